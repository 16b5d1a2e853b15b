/*
 * Makes the action buttons for copying, swapping, the timeline region and the structure set-up,
 * and carries out their command codes. A known code goes to the command object with the current
 * selection; afterwards the selection and the current fragment are brought in line with the song's
 * tree and the views are refreshed. Some codes then go on to the base inspector. The structure
 * button is the exception: its click calls the command object directly.
 */
#include "editor/inspectors/mastertrack/UIMasterTrackInspector.h"

#include "editor/TESKEditor.h"
#include "editor/inspectors/UIStructureMasterTrackCommands.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"

#include <initializer_list>

namespace
{
// The chord-slot commands; the second list are those that also reach the base handler afterwards.
constexpr uint32_t kMasterCommandCodes[] = {FourCC("nexC"), FourCC("prvC"), FourCC("extR"), FourCC("extL"),
                                            FourCC("MIn1"), FourCC("MInM"), FourCC("MDl!"), FourCC("Xmas"),
                                            FourCC("Cmas"), FourCC("Vmas"), FourCC("Vma2"), FourCC("2xma"),
                                            FourCC("ChGl"), FourCC("SwCh"), FourCC("CpMA"), FourCC("CpMB"),
                                            FourCC("CpMO"), FourCC("CpMS"), FourCC("TimR"), FourCC("Stru")};
// Each code here must be in kMasterCommandCodes too: one listed only here would be turned away by
// the first test in CommandMessage and never passed on.
constexpr uint32_t kMasterCommandsPassedOn[] = {FourCC("SwCh"), FourCC("CpMA"), FourCC("CpMB"),
                                                FourCC("CpMO"), FourCC("CpMS")};

template <size_t N> bool IsOneOfMasterCodes(const uint32_t (&codes)[N], uint32_t code)
{
    for (uint32_t each : codes)
        if (each == code) return true;
    return false;
}

// An action button of these commands: it reaches this inspector even while the panel is not in a window.
UIButton* MasterCommandButton(UIMasterTrackInspector& inspector, const char* text, uint32_t code,
                              const char* name, const char* help)
{
    UIButton* button = inspector.CreateOperationsButton(text, code, 0);
    button->SetName(name);
    button->SetHelpText(help);
    button->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    // Only a message without a target is pointed at the inspector; a target set by
    // CreateOperationsButton is kept.
    if (PMessage* message = button->Message(); message != nullptr && message->target == nullptr)
        message->target = &inspector;
    return button;
}
} // namespace

bool UIMasterTrackInspector::CommandMessage(uint32_t code, PMessage* message)
{
    // False means that the code is not one of these and nothing was touched. A listed code gives
    // true even when there is no command object to run it.
    if (!IsOneOfMasterCodes(kMasterCommandCodes, code)) return false;
    if (fCommands != nullptr)
    {
        fCommands->Handle(code, selection);
        // The commands' broadcasts do not come back here: the inspector's own selection and views follow the
        // song now, and never keep a chord slot the command took out of it.
        Song* song = CurrentSong();
        // Read after the command has run, so the checks below use the tree as the command left it.
        // Root stays null without a song.
        SongFragment* root = song != nullptr ? song->rootFragment : nullptr;
        // For these four codes the selection is collected anew from the tree. The other codes keep
        // the inspector's own selection and only drop entries from it.
        const bool moved = code == FourCC("nexC") || code == FourCC("prvC") || code == FourCC("extR") ||
                           code == FourCC("extL");
        if (moved && root != nullptr)
        {
            selection.MakeEmpty();
            root->CollectSelected(selection, 0, 6);
        }
        // Runs from the end so that a removal does not shift entries still to be checked: with
        // three entries and the middle one gone, index 1 is removed and index 0 is still the
        // first. Without a root, every entry goes.
        for (int i = selection.CountItems(); i-- > 0;)
            if (root == nullptr || root->FindInTree(selection.ItemAt(i)) == nullptr) selection.RemoveAt(i);
        // Cleared before the refresh, so the views are not rebuilt around a fragment that is no
        // longer in the song.
        if (currentFragment != nullptr && (root == nullptr || root->FindInTree(currentFragment) == nullptr))
            currentFragment = nullptr;
        // For these two codes the clean-up above still runs, but the views are left as they are.
        if (code != FourCC("Cmas") && code != FourCC("Stru")) Refresh(nullptr, false);
    }
    // Comes last, so the base handler meets a selection that is already in step with the song. It
    // runs without a command object as well.
    if (IsOneOfMasterCodes(kMasterCommandsPassedOn, code)) UIInspector::MessageReceived(message);
    return true;
}

void UIMasterTrackInspector::BuildCopySection()
{
    struct copy_button
    {
        const char* text;
        uint32_t code;
        const char* name;
        const char* help;
    };
    // The four entries differ only in their texts and code, and the loop gives them the same
    // target and layout flag. A new entry also needs its code in kMasterCommandCodes to have an
    // effect.
    for (const copy_button& each :
         {copy_button{"Copy master track A to B", FourCC("CpMA"), "CpMA", "Copies master track A to B."},
          copy_button{"Copy master track B to A", FourCC("CpMB"), "CpMB", "Copies master track B to A."},
          copy_button{"Copy to other master track", FourCC("CpMO"), "CpMO",
                      "Copies the current master track to the other (inactive) master track."},
          copy_button{"Copy selection to other master track", FourCC("CpMS"), "CpMS",
                      "Copies the selected chords from current master track to the other (inactive) master "
                      "track."}})
    {
        actionsView->AddChild(MasterCommandButton(*this, each.text, each.code, each.name, each.help));
    }
}

void UIMasterTrackInspector::BuildSwapSection()
{
    actionsView->AddChild(
        MasterCommandButton(*this, "Swap chords", FourCC("SwCh"), "SwCh", "Swaps the selected two chords."));
}

void UIMasterTrackInspector::BuildTimelineRegionButton()
{
    actionsView->AddChild(MasterCommandButton(
        *this, "Set as timeline region", FourCC("TimR"), "TimR",
        "Automatically adjust the timeline region selection\nto match the selected chord sections."));
}

void UIMasterTrackInspector::BuildStructureSetupButton()
{
    UIButton* button = MasterCommandButton(*this, "Set up structure", FourCC("Stru"), "Stru",
                                           "Existing tracks, phrases, chords are not affected.");
    // The set-up opens straight from the click, not through the message.
    button->SetClickHandler(
        [this](UIButton*)
        {
            // The command object is tested at the click, not when the button is built, so the
            // button can be made before it exists. The selection is also the one at the time of
            // the click.
            if (fCommands != nullptr) fCommands->Handle(FourCC("Stru"), selection);
        });
    actionsView->AddChild(button);
}
