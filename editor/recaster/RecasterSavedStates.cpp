// The recaster's saved states ("Presets"): the whole recaster state as one preset of its store, saved
// under the local time or a name of the user's, and loaded back with the option pages rebuilt to show it.
#include "editor/chords/UIScaleController2.h"
#include "editor/recaster/MIDIRecasterContext.h"
#include "framework/PApplication.h"
#include "framework/PBuffer.h"
#include "library/GenericPresetDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/widgets/GenericPresetPanel.h"
#include "ui/window/UIWindowBase.h"

#include <ctime>
#include <iterator>
#include <memory>
#include <string>

namespace
{
// Writes the whole recaster state into a preset store and reads it back, driven by one button. A
// press with button 2 opens a menu over the store, and a press with another button saves at once
// under the local time. Loading unflattens the preset into the options and fRestored, applies that
// to the engine, and only then rebuilds the option pages, which take their values from the engine
// as they are created. The store itself is created on first use, unless a folder was set before.
constexpr int kSavedStatesRightButton = 2;

PString SavedStateTimeName()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[81] = {};
    // strftime returns 0 when the text doesn't fit, and the buffer is then unspecified, so a fixed
    // name stands in. The length can vary because %X follows the locale.
    if (std::strftime(text, sizeof text, "%Y-%m-%d %X", &local) == 0) return PString("State");
    return PString::Format("%s", text);
}
} // namespace

GenericPresetDB& MIDIRecasterContext::SavedStates()
{
    if (!fSavedStates)
    {
        // Stays empty when there is no application or no data folder; the store is still created,
        // with an empty path.
        std::string folder;
        if (PApplication* application = PApplication::Current())
        {
            const PString data = application->GetDataFolder();
            if (!data.IsEmpty()) folder = std::string(data.String()) + "/" + kSavedStatesFolder;
        }
        fSavedStates = std::make_unique<GenericPresetDB>(folder.c_str(), kSavedStateExtension);
    }
    return *fSavedStates;
}

void MIDIRecasterContext::SetSavedStatesFolder(const char* folder)
{
    // Destroys the previous store, so a reference taken earlier from SavedStates() is no longer
    // valid.
    fSavedStates = std::make_unique<GenericPresetDB>(folder, kSavedStateExtension);
}

PString MIDIRecasterContext::SaveState()
{
    const PString name = SavedStateTimeName();
    PBuffer data;
    FlattenState(data);
    // The empty group matches the one LoadSavedState falls back to for a null group. An empty
    // returned name tells the caller that saving failed.
    if (SavedStates().SavePreset("", name.String(), data) != 0)
    {
        Feedback("The state could not be saved.", true);
        return PString();
    }
    Feedback((PString("State saved as ") + name).String(), false);
    return name;
}

bool MIDIRecasterContext::LoadSavedState(const char* group, const char* name)
{
    const GenericPreset* preset = SavedStates().FindPreset(group != nullptr ? group : "", name);
    if (preset == nullptr) return false;
    PBuffer data = preset->data.ReadingView();
    if (UnflattenState(data) != 0)
    {
        // What was read before the damage stays in the options; the phrase is left as it was.
        fHasRestored = false;
        fRestored = RecastRestoredState();
        Feedback(kSavedStateFailedText, true);
        // Options read before the failure may already differ from what the pages show.
        RebuildSectionPages();
        return false;
    }
    me_restore_scale = 1;
    ApplyRecastState(fEngine, fRestored);
    // Cleared only after ApplyRecastState has used fRestored, so the same state doesn't remain
    // pending.
    fHasRestored = false;
    fRestored = RecastRestoredState();
    if (fScaleControl != nullptr) fScaleControl->SetScale(fEngine.GetScale(), false);
    RebuildSectionPages();
    Refresh(true);
    return true;
}

void MIDIRecasterContext::PresetsPressed(UIButton* button)
{
    if (button == nullptr) return;
    if (button->LastButtons() != kSavedStatesRightButton)
    {
        SaveState();
        return;
    }
    auto* window = dynamic_cast<UIWindowBase*>(button->Window());
    if (window == nullptr) return;
    // Both callbacks capture this, so the context must outlive the panel.
    UIElement* panel = BuildPresetMenu(
        SavedStates(), "", "Saved phrases",
        [this](const char* group, const char* name) { return LoadSavedState(group, name); },
        [this](const char*, PBuffer* data) { FlattenState(*data); });
    const layer_id id = window->OpenStandardModalLayer(button->GetFrame(), 1, panel, nullptr, 0, 0, {});
    window->SetLayerOpener(id, button);
}

void MIDIRecasterContext::RebuildSectionPages()
{
    if (fSectionPages.empty()) return;
    UIElement* holder = fPanel != nullptr ? fPanel->FindChild("sectionpages") : nullptr;
    if (holder == nullptr) return;
    // The pages fill the two lists again.
    fMonophonicControls.clear();
    fPolyphonicControls.clear();
    fShowingMonophonic = -1;
    // Order matters: each new page replaces the one at the same index in fSectionPages, so index 3
    // must be the timing page. Creating that page also points fTimingEditor at its new editor.
    UIElement* const rebuilt[] = {CreateRecasterNewRhythmOptions(), CreateRecasterRhythmOptions(),
                                  CreateRecasterMelodyOptions(),    CreateRecasterTimingOptions(),
                                  CreateRecasterAccentOptions(),    CreateRecasterChordsOptions(),
                                  CreateRecasterShapeOptions()};
    for (size_t i = 0; i < fSectionPages.size() && i < std::size(rebuilt); ++i)
    {
        rebuilt[i]->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
        // Zero means the swap succeeded; the old page is then out of the tree and is deleted here.
        // Otherwise the old page stays and the new one is deleted.
        if (holder->ReplaceChild(fSectionPages[i], rebuilt[i]) == 0)
        {
            delete fSectionPages[i];
            fSectionPages[i] = rebuilt[i];
            if (i < fSectionPageHidden.size()) fSectionPageHidden[i] = false;
        }
        else
        {
            delete rebuilt[i];
        }
    }
    // The pages start shown: hide all but the chosen one again.
    ShowSectionPage(fSectionPage);
    // Runs last, once the new pages have refilled the control lists.
    UpdateControlLists();
}
