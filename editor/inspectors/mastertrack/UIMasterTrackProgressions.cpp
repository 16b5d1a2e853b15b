// The master track inspector's progressions from the selection: the selected chords saved in the chord
// progression library, opened in the progression editor, or added to a chord progression rule set. The song
// does not change.
#include "editor/BrowserPages.h"
#include "editor/ChordSelectorCommands.h"
#include "editor/EditorCommandTable.h"
#include "editor/TESKEditor.h"
#include "editor/browsers/LibraryBrowser.h"
#include "editor/inspectors/InspectorRows.h"
#include "editor/inspectors/mastertrack/UIMasterTrackInspector.h"
#include "editor/rules/ProgressionRulesEditorContext.h"
#include "editor/rules/RuleSetSaving.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/ChordProgressionDB.h"
#include "theory/Scale.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>

namespace
{
// Shown in the Name field when the chords give no name text. If the user leaves it unchanged, the
// save handler builds the name from the chords again, so this text is not itself stored as a name.
constexpr const char* kChordListName = "{list of chords}";
// One name serves two lookups in ShowSavedProgression: the page among the browser pages, and the
// browser as a child of the bus. Both depend on this exact spelling.
constexpr const char* kProgressionBrowserName = "UIProgressionDB";
constexpr uint32_t kModalOKCancel = 3;

// Returns the row around the control, and that row is what the caller must add to the view. The
// flag is set on the row, so hiding the row gives up the indent's space together with the
// control's.
UIElement* ProgressionsIndented(UIElement* control)
{
    auto* row = new UIElement(HORIZONTAL, "indent", 0, 0);
    const float indent = PFontManager::ScaleSize(1.0f);
    row->AddChild(new InspectorIndent(indent, 1));
    row->AddChild(control);
    row->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    return row;
}

// Any nonzero state becomes 1 and zero stays 0, so options kept as integers and options kept as
// bool can both be passed in. The box may grow in width but keeps its own height limits.
UICheckBox* OptionBox(const char* label, uint32_t code, int32_t state, const char* help)
{
    auto* box = new UICheckBox(label, code, nullptr, false);
    box->SetState(state != 0 ? 1 : 0);
    box->SetHelpText(help);
    box->SetSizeLimits(10, 64000, box->MinHeight(), box->MaxHeight(), 0, 0.5f);
    return box;
}
} // namespace

// Lays out the three operations with their options beneath them. Controls given a code come back
// through ProgressionsMessage, while the rule button and the weights box use click handlers. Each
// option box starts from the member that its click later writes, so building the section again
// shows the last choices.
void UIMasterTrackInspector::BuildProgressionsSection()
{
    UIButton* save = CreateOperationsButton("Save selected chords as progression", FourCC("SaCh"), 0);
    save->SetName("SaCh");
    save->Message()->AddPointer("button", save);
    save->SetHelpText("Saves the selected chords as a chord progression.");
    save->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    actionsView->AddChild(save);
    actionsView->AddChild(ProgressionsIndented(
        OptionBox("Open progressions browser", FourCC("opn!"), openProgressionsBrowser,
                  "Check to open the progression browser when the progression is saved.")));
    actionsView->AddChild(ProgressionsIndented(
        OptionBox("Remove repeated chords", FourCC("rem!"), removeRepeatedChords,
                  "Check to remove repeated chords, for example C - C - G is saved as C - G.")));
    actionsView->AddChild(ProgressionsIndented(OptionBox("Do not save chord lengths", FourCC("don!"),
                                                         doNotSaveChordLengths ? 1 : 0,
                                                         "Check to inhibit saving lengths for the chords.")));

    UIButton* open = CreateOperationsButton("Open chords in progression editor", FourCC("ChPR"), 0);
    open->SetName("ChPR");
    open->SetHelpText("Copies the selected chords into the progression editor for further editing.");
    open->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    actionsView->AddChild(open);

    // The code is 0 because the click handler does the work. The handler passes the button on,
    // which lets AddChordsToRules find the window for its feedback message.
    UIButton* add = CreateOperationsButton("Add chords to progression rules", 0, 0);
    add->SetName("add to rules");
    add->SetHelpText("Add the selected chords into the progression rules.");
    add->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    add->SetClickHandler([this](UIButton* button) { AddChordsToRules(button); });
    actionsView->AddChild(add);

    // Only an empty name is filled from the composition's own rule set, so a set picked earlier
    // stays the target when the section is built again. Without a song or root fragment it remains
    // empty until the menu supplies one.
    if (addToRulesRuleName.IsEmpty())
        if (Song* song = CurrentSong(); song != nullptr && song->rootFragment != nullptr)
            addToRulesRuleName.SetTo(song->rootFragment->ruleSetName.String());
    addRulesMenu = new UIMenuField("Rule set:", "Select", -1, new UIPopUp(),
                                   UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
    addRulesMenu->SetSizeLimits(10, 300, addRulesMenu->MinHeight(), addRulesMenu->MaxHeight(), 0, 0);
    addRulesMenu->SetHelpText("Select the chord progression rules to add the chords to.");
    // Pattern for the menu's items: a chosen item sends 'rul+' to this inspector, and
    // ProgressionsMessage reads the set's name from its "rulename" string.
    PMessage item(FourCC("rul+"));
    item.target = this;
    UIPopUp* popUp = addRulesMenu->GetPopUp();
    const bool marked =
        PrepareRuleSetMenu(popUp, GetChordProgressionRuleDB(), item, addToRulesRuleName.String(), true);
    // When no item matches the remembered name, for example because that set is no longer in the
    // library, the first item becomes the target. The name and the mark change together, so the
    // menu shows the set the chords will really go to. This has to come before UpdateLabel, which
    // follows the mark.
    if (UIMenuItem* first = popUp->ItemAt(0); !marked && first != nullptr && first->Message() != nullptr)
    {
        addToRulesRuleName.SetTo(first->Message()->GetString("rulename", 0));
        first->SetMarked(true);
    }
    addRulesMenu->UpdateLabel();
    actionsView->AddChild(ProgressionsIndented(addRulesMenu));
    UICheckBox* weights = OptionBox("Adjust weights", 0, adjustWeights ? 1 : 0,
                                    "You can increase the weights for the added chords (optional).");
    weights->SetClickHandler([this](UIButton* box) { adjustWeights = box->GetState() > 0; });
    actionsView->AddChild(ProgressionsIndented(weights));
}

// Returns true when the code was dealt with here, and false to tell the caller that it was not.
bool UIMasterTrackInspector::ProgressionsMessage(uint32_t code, PMessage* message)
{
    // FindInt32 gives 0 on success. A message without "state" leaves the value at 0, which looks
    // like an unticked box, so "clicked" is needed to tell the two apart.
    int32_t state = 0;
    const bool clicked = message->FindInt32("state", &state) == 0;
    const bool on = state != 0;
    switch (code)
    {
    case FourCC("SaCh"):
        SaveChordsAsProgression();
        return true;
    case FourCC("ChPR"):
        OpenChordsInProgressionEditor();
        return true;
    case FourCC("opn!"):
        // The base's own 'opn!' (the panel was shown) carries no state: only a box's click changes the
        // option.
        if (clicked) openProgressionsBrowser = on ? 1 : 0;
        return clicked;
    case FourCC("rem!"):
        removeRepeatedChords = on ? 1 : 0;
        return true;
    case FourCC("don!"):
        doNotSaveChordLengths = on;
        return true;
    case FourCC("rul+"):
        // A message without a name leaves the current target set as it was.
        if (const char* name = message->GetString("rulename", 0)) addToRulesRuleName.SetTo(name);
        return true;
    default:
        return false;
    }
}

// Builds a new progression from the current selection and hands it to the caller. It does not
// refresh the selection, so a caller that needs the latest one calls CollectSelection first. An
// empty selection gives a progression with no chords, not null.
std::unique_ptr<ChordProgression> UIMasterTrackInspector::CollectSelectedChords(bool withLengths)
{
    auto progression = std::make_unique<ChordProgression>();
    Scale scale = SongFragment::DefaultScale();
    // The current fragment's scale is used for the whole selection, both to compare neighbouring
    // chords and to write the name, even if a selected chord lies under another scale.
    if (currentFragment != nullptr) scale = *currentFragment->GetScale();
    for (SongFragment* fragment : selection)
    {
        // The chord is copied before its length is set, so the song's own chord stays untouched.
        // Without lengths, each copy gets 0.
        BasicChord chord(*fragment->GetChord());
        chord.length = withLengths ? fragment->length : 0;
        const int count = progression->CountChords();
        // Each chord is compared only with the last one kept, so C - C - G - C becomes C - G - C:
        // the second C goes, and the final C stays because G precedes it. The count test keeps the
        // first chord from looking up index -1.
        if (removeRepeatedChords != 0 && count > 0 &&
            BasicChord::IsSameChord(*progression->chords.ItemAt(count - 1), chord, &scale))
            continue;
        progression->InsertChord(chord, -1);
    }
    progression->SetName(progression->GetChordListText(&scale).String());
    return progression;
}

bool UIMasterTrackInspector::OpenChordsInProgressionEditor()
{
    // The selection as the inspector holds it: the chord tools and the shortcut act on what it shows. The
    // lengths always go along, whatever "Do not save chord lengths" says: it is about saving.
    if (fEditor == nullptr || selection.IsEmpty()) return false;
    const std::unique_ptr<ChordProgression> progression = CollectSelectedChords(true);
    if (progression->CountChords() == 0) return false;
    // The Chord Selector copies the chords at once.
    PMessage open(kOpenProgressionInChordSelector);
    // The message carries a plain pointer, while the progression is freed when this method
    // returns. The receiver must therefore finish reading it during Dispatch and must not keep the
    // pointer.
    open.AddPointer("progression", progression.get());
    open.AddString("group", "New");
    return fEditor->GetCommandTable().Dispatch(*fEditor, open);
}

// Takes the chords first and asks for group and name afterwards. The progression is complete
// before the dialog opens, so a later change of selection does not alter which chords are saved.
void UIMasterTrackInspector::SaveChordsAsProgression()
{
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    CollectSelection(3, 6);
    if (window == nullptr || selection.IsEmpty()) return;
    // Shared ownership lets the save handler keep the progression alive after this method has
    // returned, and keeps the handler copyable, which a captured unique_ptr would prevent.
    std::shared_ptr<ChordProgression> progression(CollectSelectedChords(!doNotSaveChordLengths).release());

    auto* content = new UIElement(VERTICAL, "save progression", 0, 0);
    // Both captions get the measured width of "Group:" plus 10, so the two text fields line up.
    const float caption =
        static_cast<float>(PFontManager::Get()->StringWidth("Group:", nullptr, nullptr, nullptr)) + 10;
    auto* group = new UITextControl(200, "Group:", caption, 227);
    group->SetText(progressionGroup.String(), "Group");
    auto* name = new UITextControl(200, "Name:", caption, 1763);
    name->SetName("labl");
    name->SetText(progression->name.IsEmpty() ? kChordListName : progression->name.String(), "Name");
    content->AddChild(group);
    content->AddChild(name);
    const auto save = [this, progression, group, name, window]
    {
        PString typed;
        typed.SetTo(name->GetText());
        // An empty name saves nothing and returns before the group is remembered. After this point
        // the typed group is kept for the next dialog.
        if (typed.IsEmpty()) return;
        progressionGroup.SetTo(group->GetText());
        if (typed == kChordListName)
        {
            Scale scale =
                currentFragment != nullptr ? *currentFragment->GetScale() : SongFragment::DefaultScale();
            progression->SetName(progression->GetChordListText(&scale).String());
        }
        else
            progression->SetName(typed.String());
        ChordProgressionDB* library = GetChordProgressionDB();
        if (library == nullptr) return;
        // The lookup uses the name and the group together, and the final name at that, so it has
        // to come after SetName.
        if (library->FindRecord(progression->name.String(), progressionGroup.String()) != nullptr &&
            window->AskOKCancel("Progression exists",
                                "A chord progression already exists with that name. Overwrite?"))
            return;
        // The library is given its own heap copy, which is not deleted here. The handler's
        // progression stays separate and still supplies the name for showing the saved record.
        auto* stored = new ChordProgression;
        stored->CopyFrom(progression.get(), false);
        library->AddProgression(stored, progressionGroup.String());
        if (openProgressionsBrowser != 0)
            ShowSavedProgression(progression->name.String(), progressionGroup.String());
    };
    // The dialog is opened only under the window's lock. If the lock fails, no window has taken
    // the content, so it is deleted here along with its fields.
    if (window->LockWindow())
    {
        window->OpenStandardModalLayer2(content, "Save chord progression", kModalOKCancel, 0, save);
        window->UnlockWindow();
    }
    else
        delete content;
}

// Adds the selected chords straight to the target rule set. Unlike CollectSelectedChords, it keeps
// repeated chords and always carries the lengths, so the saving options have no effect here.
void UIMasterTrackInspector::AddChordsToRules(UIButton* button)
{
    Song* song = CurrentSong();
    if (song == nullptr || song->rootFragment == nullptr) return;
    CollectSelection(3, 6);
    ChordProgression chords;
    for (SongFragment* fragment : selection)
    {
        BasicChord chord(*fragment->GetChord());
        chord.length = fragment->length;
        chords.InsertChord(chord, -1);
    }
    SongFragment* root = song->rootFragment;
    // The last position inside the composition: with start 0 and length 256 it is 255, and a
    // region start of 300 is looked up at 255. For length 0 the maximum keeps it at the start,
    // because std::clamp needs its lower bound not to exceed its upper one.
    const int32_t last = root->start + std::max(root->length - 1, 0);
    const SongFragment* at =
        SongFragment::FindFragmentAt(std::clamp(fRegionStart, root->start, last), root, -1);
    // The scale is copied from the fragment at the region's start, or from the root when none is
    // found there.
    const Scale scale = at != nullptr ? *at->GetScale() : *root->GetScale();
    ChordProgressionRuleDB* rules = GetChordProgressionRuleDB();
    if (rules == nullptr || addToRulesRuleName.IsEmpty()) return;
    ChordProgressionRule* set = nullptr;
    {
        // The lock covers finding the set, changing it and marking it changed as one step. It is
        // released before saving, refreshing the page and broadcasting.
        PAutoLock lock(rules->GetLock());
        DatabaseRecord* record = rules->FindRecord(addToRulesRuleName.String(), "");
        if (record == nullptr || record->payload == nullptr) return;
        set = static_cast<ChordProgressionRule*>(record->payload);
        set->AddProgression(chords, scale, adjustWeights);
        rules->MarkRuleSetChanged(set);
    }
    // Written from the main window's thread, where the rules editor page edits the sets.
    SaveRuleSetChangesSoon(fEditor->GetWindow());
    // The rules editor page shows the new rules at once when it shows that set.
    if (ProgressionRulesEditorContext* page = ProgressionRulesEditorContext::Of(*fEditor))
        page->RefreshIfShown(set);
    if (Context* bus = fEditor->GetBusContext())
        bus->Broadcast("ChordRulesChanged", nullptr, nullptr, 0, nullptr, false);
    PString text("Chords added to ");
    text += addToRulesRuleName;
    // The message appears in the window that holds the clicked button. Without a button, or in a
    // window of another type, the chords are still added but nothing is announced.
    if (auto* window = dynamic_cast<UIWindowBase*>(button != nullptr ? button->Window() : nullptr))
        window->ShowFeedbackMessage(ResolveColorToken(0xAF0000), 0, 0, text.String(), 0, 0, nullptr, 0, 0,
                                    true);
}

// Brings the browser's tab to the front first and then selects the record. The two steps are
// independent: if the song editor or the tab is not found, the record is still selected in a
// browser that exists on the bus.
void UIMasterTrackInspector::ShowSavedProgression(const char* name, const char* group)
{
    Context* bus = fEditor != nullptr ? fEditor->GetBusContext() : nullptr;
    if (bus == nullptr) return;
    // The docked browsers skip those not built, so the tab is found by its page, not by a fixed index.
    if (auto* songEditor = dynamic_cast<SongEditorContext*>(bus->FindChild("songeditor")))
        if (UITabGroup* tabs = songEditor->BrowserTabs())
        {
            // If the page was not built this is null, and the test in the loop keeps it from
            // matching a tab whose page is null as well.
            UIElement* page = browser_pages::Find(kProgressionBrowserName);
            for (int i = 0; i < tabs->CountTabs(); ++i)
                if (page != nullptr && tabs->TabAt(i)->page == page) songEditor->ShowBrowserTab(i);
        }
    auto* browser = dynamic_cast<LibraryBrowser*>(bus->FindChild(kProgressionBrowserName));
    if (browser != nullptr && browser->ListModel() != nullptr)
        browser->ListModel()->SelectRecordByName(name, group);
}
