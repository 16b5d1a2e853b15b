// The Variations page of the track inspector: the track's processor chain as rows, the bulk mute and copy
// commands, variation presets, and the list commands ('TCon', 'ReTV', 'ReAV', 'MUTV', 'MDTV').
#include "editor/inspectors/track/UITrackInspector.h"

#include "editor/EditorPreferences.h"
#include "editor/TESKEditor.h"
#include "editor/inspectors/VariationListRows.h"
#include "editor/inspectors/VariationPresetStore.h"
#include "editor/inspectors/VariationsPalette.h"
#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "generate/variations/VariationDB.h"
#include "generate/variations/VariationPreset.h"
#include "library/GenericPresetDB.h"
#include "loader/LibraryLoader.h"
#include "model/controller/PhraseController.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextListItems.h"
#include "ui/widgets/GenericPresetPanel.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kTrackVariationToken = 0xa30000;
constexpr uint32_t kTrackAddToken = 0xa00000;
constexpr uint32_t kTrackAddPressedToken = 0xa10000;
// Upper end of the range given to MarkDirty together with 0 when a change concerns the track as a
// whole.
constexpr int32_t kWholeTrackTicks = 0x7FFFFF;

// The button carries no message, so it does nothing until the caller sets a click handler. With a
// line height of 20 the icon size is 15 and the corner radius 7, as the halving is done in
// integers.
UIButton* TrackIconButton(const char* name, uint32_t icon, float scale, const char* help, bool toggle)
{
    auto* button = new UIButton(name, static_cast<const PMessage*>(nullptr), nullptr);
    button->SetName(name);
    const int size = static_cast<int>(0.75f * PFontManager::Get()->GetLineHeight());
    button->SetupAsIconButton(icon, icon, !toggle, help, size, scale, kTrackVariationToken,
                              kTrackVariationToken);
    button->SetRounded(kTrackVariationToken, size / 2, false);
    return button;
}

// Unlike TrackIconButton, this one needs no click handler: it carries a message with `code`, and
// VariationMessage holds the answer to the codes used here.
UIButton* TrackMessageButton(const char* name, uint32_t icon, uint32_t code, const char* help)
{
    PMessage message(code);
    auto* button = new UIButton(name, &message, nullptr);
    button->SetName(name);
    const int size = static_cast<int>(PFontManager::Get()->GetLineHeight() - 1);
    button->SetupAsIconButton(icon, icon, true, help, size, 1.0f, kTrackVariationToken, kTrackVariationToken);
    return button;
}

UIElement* TrackFlexibleGap()
{
    auto* gap = new UIElement(HORIZONTAL, "gap", 1, 0);
    // The width may grow from 1 to 64000 while the height stays at 1, so whatever is added to the
    // row after the gap is pushed to its far end.
    gap->SetSizeLimits(1, 64000, 1, 1, 1, 0);
    return gap;
}

// The list takes a plain function, which has no inspector of its own; it gets one from the list's
// context. A context of another type gives null and the call does nothing.
void TrackVariationListChanged(UIList* list, int, int)
{
    if (auto* inspector = list != nullptr ? dynamic_cast<UITrackInspector*>(list->GetContext()) : nullptr)
        inspector->UpdateVariationListButtons();
}

// Sets or clears the muted flag of every processor but the dynamics.
void MuteChain(Track* track, bool on)
{
    // Changes the processors alone. Marking the track dirty and refreshing the view are left to
    // the caller, which must also hold the song.
    for (int32_t i = 0; i < track->GetProcessorCount(); ++i)
        if (PhraseController* p = track->GetProcessor(i);
            p != nullptr && (p->flags & PhraseControllerFlags::kDynamics) == 0)
        {
            if (on)
                p->flags |= PhraseControllerFlags::kDisabled;
            else
                p->flags &= ~PhraseControllerFlags::kDisabled;
        }
}

// The option a governing choice shows ends in ':'; -1 when there is no such option.
int TrackOptionEndsWithColon(const PString& label, int32_t n)
{
    // The text before the first '|' is a title and is not counted. For "Mode|Off|Custom:", n = 0
    // finds "Off" and gives 0, n = 1 finds "Custom:" and gives 1, and n = 2 runs out of separators
    // and gives -1. An empty option gives 0.
    const std::string text = label.String() != nullptr ? label.String() : "";
    size_t at = text.find('|');
    for (int32_t k = 0; at != std::string::npos; ++k)
    {
        const size_t next = text.find('|', at + 1);
        const std::string option =
            text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        if (k == n) return !option.empty() && option.back() == ':' ? 1 : 0;
        at = next;
    }
    return -1;
}
} // namespace

// Fills `menu` with one sub-menu for each category that has something to offer. The items hold no
// pointer to a variation, only a 'TCon' message with its name; VariationMessage looks that name up
// again, so it must be the one the library knows.
void PrepareVariationMenu(UIPopUp* menu, Track* track, const VariationDB* library)
{
    if (menu == nullptr || library == nullptr) return;
    for (VariationCategory category : {VariationCategory::NoteAndPitch, VariationCategory::RhythmAndTiming,
                                       VariationCategory::ExpressionAndDynamics,
                                       VariationCategory::PhraseOperations, VariationCategory::MidiUtilities})
    {
        // The excluded variations depend on whether the menu is opened for a track, which is why
        // `track` is passed though it is only tested for null.
        TArray<const PhraseController*> found =
            library->CollectByCategory(category, false, VariationsPaletteExclusion(track != nullptr));
        if (found.CountItems() == 0) continue;
        auto* sub = new UIPopUp;
        for (int32_t i = 0; i < found.CountItems(); ++i)
        {
            PMessage message(FourCC("TCon"));
            message.AddString("name", (*found.ItemAt(i))->name.String());
            sub->AddItem(new UIMenuItem((*found.ItemAt(i))->name.String(), &message, 0, 0));
        }
        menu->AddItem(new UIMenuItem(VariationCategoryTitle(category), sub));
    }
}

// Builds the page once and keeps the list and the buttons in members. The rows are not made here;
// UpdateTrackVariationsView fills the list, and the methods that use these members test them for
// null because they may run before the page exists.
UIElement* UITrackInspector::CreateTrackVariationsView()
{
    auto* page = new UIElement(VERTICAL, "Variations", 0, 0);
    page->SetMargins(pageMargin, pageMargin, pageMargin, pageMargin);
    page->SetSpacing(4);

    auto* top = new UIElement(HORIZONTAL, "variationstoolbar", 0, 0.5f);
    top->SetSpacing(4);
    top->AddChild(new UIString("Track variations:", false));
    UIButton* collapse = TrackIconButton("collapse_all_button_", FourCC("lsv^"), 0.8f, "Collapse All", false);
    collapse->SetClickHandler(
        [this](UIButton*)
        {
            if (variationList != nullptr) variationList->CollapseAll();
        });
    UIButton* expand = TrackIconButton("expand_all_button_", FourCC("ls^v"), 0.8f, "Expand All", false);
    expand->SetClickHandler(
        [this](UIButton*)
        {
            if (variationList != nullptr) variationList->ExpandAll();
        });
    UIButton* mute =
        TrackIconButton("mute_all_button_", FourCC("mute"), 1.0f, "Mute/unmute variations", true);
    // A state other than 0 means mute. The second argument confines this button to the current
    // track, while the next one reaches every track of the song.
    mute->SetClickHandler([this](UIButton* button) { MuteTrackVariations(button->GetState() != 0, false); });
    UIButton* muteEverywhere =
        TrackIconButton("mute_all_button_", 0x6D757441, 1.0f, "Mute/unmute variations in all tracks", true);
    muteEverywhere->SetClickHandler([this](UIButton* button)
                                    { MuteTrackVariations(button->GetState() != 0, true); });
    copyToAllButton =
        TrackIconButton("Copy to all tracks", FourCC("2all"), 1.1f, "Copy variations to all tracks", false);
    copyToAllButton->SetClickHandler([this](UIButton*) { CopyVariationsToAllTracks(); });
    UIButton* presets =
        TrackIconButton("Presets", FourCC("hear"), 0.9f,
                        "Load and save variations presets\n(all variations and their muted state "
                        "are saved).\nFor tracks 'Expression' is mandatory to have.",
                        false);
    presets->SetClickHandler([this](UIButton* button) { OpenTrackVariationPresets(button); });
    for (UIElement* element :
         {static_cast<UIElement*>(collapse), static_cast<UIElement*>(expand), static_cast<UIElement*>(mute),
          static_cast<UIElement*>(muteEverywhere), static_cast<UIElement*>(copyToAllButton),
          TrackFlexibleGap(), static_cast<UIElement*>(presets)})
        top->AddChild(element);
    page->AddChild(top);

    variationList = new UIList(UIL_SINGLE_SELECTION, &TrackVariationListChanged);
    variationList->SetName("variationlist");
    variationList->SetSizeLimits(260, 64000, 320, 64000, 1, 0);
    variationList->SetHelpText(
        "Add variations to the track.\nThe processing is non-destructive.\nThe processing "
        "order is important (top to bottom).");
    // TrackVariationListChanged reads this context. Without it, the remove, up and down buttons
    // would not follow the selection.
    variationList->SetContext(this);
    page->AddChild(new UIScrollGroup(0, "scroller", 0, 2, variationList));

    auto* bottom = new UIElement(HORIZONTAL, "variationbuttons", 0, 0.5f);
    bottom->SetSpacing(4);
    addVariationButton = new UIButton("add", static_cast<const PMessage*>(nullptr), nullptr);
    addVariationButton->SetName("add");
    const float line = PFontManager::Get()->GetLineHeight();
    addVariationButton->SetupAsIconButton(FourCC("add+"), FourCC("add+"), true,
                                          "Select the variations to add\nto the track. Processing is "
                                          "non-destructive.",
                                          static_cast<int>(line - 1), 1.0f, kTrackAddToken,
                                          kTrackAddPressedToken);
    addVariationButton->SetRounded(kTrackVariationToken, static_cast<int>(line / 2), false);
    addVariationButton->SetClickHandler([this](UIButton* button) { OpenTrackAddVariation(button); });
    removeVariationButton =
        TrackMessageButton("Remove", FourCC("dele"), FourCC("ReTV"), "Remove selected variation.");
    removeAllVariationsButton =
        TrackMessageButton("Remove All", FourCC("clea"), FourCC("ReAV"), "Remove all variations.");
    variationUpButton =
        TrackMessageButton("Up", FourCC("up!!"), FourCC("MUTV"),
                           "Move up selected variation.\nThe processing order is important (top "
                           "to bottom).");
    variationDownButton =
        TrackMessageButton("Down", FourCC("down"), FourCC("MDTV"),
                           "Move down selected variation.\nThe processing order is important "
                           "(top to bottom).");
    // These three need a selected row, and the new list has none. The add and remove-all buttons
    // depend on the track's type instead.
    removeVariationButton->SetEnabled(false);
    variationUpButton->SetEnabled(false);
    variationDownButton->SetEnabled(false);
    for (UIElement* element :
         {static_cast<UIElement*>(addVariationButton), static_cast<UIElement*>(removeVariationButton),
          static_cast<UIElement*>(removeAllVariationsButton), TrackFlexibleGap(),
          static_cast<UIElement*>(variationUpButton), static_cast<UIElement*>(variationDownButton)})
        bottom->AddChild(element);
    page->AddChild(bottom);
    for (UIElement* part : {top, bottom})
        part->SetContext(this);
    return page;
}

// Brings the rows in line with the current track's chain and keeps the selection on the same
// processor where it is still there. Without a track the list is emptied, so no row is left
// pointing at a processor of an earlier one.
void UITrackInspector::UpdateTrackVariationsView()
{
    if (variationList == nullptr) return;
    Track* track = CurrentTrack();
    if (track == nullptr)
    {
        variationList->RemoveAllItems();
        UpdateVariationListButtons();
        return;
    }
    int32_t selected = -1;
    if (UIListItem* row = variationList->SelectedItem(0); row != nullptr)
    {
        // A selected parameter row is a child, so its parent names the processor. `selected` stays
        // -1 when nothing is selected or when the processor is no longer in this chain.
        UIListItem* top = row->parent != nullptr ? row->parent : row;
        for (int32_t i = 0; i < track->GetProcessorCount(); ++i)
            if (track->GetProcessor(i) == top->data) selected = i;
    }
    std::vector<PhraseController*> chain;
    for (int32_t i = 0; i < track->GetProcessorCount(); ++i)
        chain.push_back(track->GetProcessor(i));
    variation_row_callbacks callbacks;
    callbacks.parameterChanged = [this](PhraseController* p, int32_t index)
    { TrackVariationChanged(p, index); };
    // The index -1 tells TrackVariationChanged that the on/off switch was used and no parameter
    // value changed.
    callbacks.enableToggled = [this](PhraseController* p) { TrackVariationChanged(p, -1); };
    callbacks.envelopeModeChanged = [this](PhraseController*, int32_t)
    {
        if (Track* t = CurrentTrack()) t->MarkDirty(0, kWholeTrackTicks, true);
        BroadcastTrack("SongStructureChanged", nullptr, CurrentTrack(), true);
        Record("Track controller envelope mode changed");
    };
    // Opening or closing a processor's rows does not alter what the track plays, so nothing is
    // marked dirty or recorded; the broadcast alone is enough.
    callbacks.showToggled = [this](PhraseController*, int32_t)
    { BroadcastTrack("SongStructureChanged", nullptr, CurrentTrack(), false); };
    AddVariationListItems(fEditor, variationList, chain, selected, true, callbacks);
    const bool usable = track->GetType() != Track::kTypeAudio && track->GetType() != Track::kTypeFolder;
    for (UIButton* button :
         {addVariationButton, removeVariationButton, removeAllVariationsButton, copyToAllButton})
        if (button != nullptr) button->SetEnabled(usable);
    // Has to come after the loop, which enables the remove button by track type alone. This call
    // turns it off again when no row or the dynamics processor is selected.
    UpdateVariationListButtons();
}

// Serves both the on/off switch and the parameter controls of a row. The track is marked and
// rendered in either case; after that, a missing parameter leads to the mute branch and a present
// one to its own flags.
void UITrackInspector::TrackVariationChanged(PhraseController* processor, int32_t index)
{
    Track* track = CurrentTrack();
    if (track == nullptr || processor == nullptr) return;
    track->MarkDirty(0, kWholeTrackTicks, (processor->flags & PhraseControllerFlags::kVelocity) == 0);
    track->processorsChanged = 1;
    // Follows the dirty marking so that the rendering takes in the change, and precedes the
    // broadcasts so that it has been asked for before listeners react.
    if (Song* song = CurrentSong()) song->RenderPhrases2(false);
    const PhraseParameter* parameter = index >= 0 ? processor->ParameterAt(index) : nullptr;
    if (parameter == nullptr)
    {
        BroadcastTrack("TrackContentsChanged", nullptr, track, false);
        Record("Track variation muted/unmuted");
        return;
    }
    if ((parameter->flags & PhraseParameter::kRegeneratesTrack) != 0)
        BroadcastTrack("TrackContentsChanged", nullptr, track, false);
    if ((parameter->flags & PhraseParameter::kControlsNext) != 0)
    {
        // The chosen option of this parameter decides whether the next control is usable. With the
        // label "Mode|Off|Custom:", value 1 enables it and value 0 disables it; a value without an
        // option gives -1 and leaves the control alone.
        const int ends = TrackOptionEndsWithColon(parameter->label, static_cast<int32_t>(parameter->value));
        // Limited to the last parameter so that the access below stays inside the vector: with 4
        // parameters, index 1 gives 2 and index 3 stays 3.
        const int32_t next = std::min(index + 1, processor->CountParameters() - 1);
        auto* control = static_cast<UIElement*>(processor->parameters[static_cast<size_t>(next)].control);
        // The control may be null, as a parameter need not have one on screen. Comparing the
        // states first avoids a repaint when nothing changes.
        if (ends >= 0 && control != nullptr && control->IsEnabled() != (ends == 1))
        {
            control->SetEnabled(ends == 1);
            control->Invalidate();
        }
    }
    Record("*Track variation parameter changed");
}

// Finds the processor behind the selected row by looking for the row's data in the current chain.
// The row's pointer is only compared, never followed, so a row that no longer matches the chain
// gives null instead of a stale processor.
PhraseController* UITrackInspector::SelectedProcessor() const
{
    Track* track = CurrentTrack();
    UIListItem* row = variationList != nullptr ? variationList->SelectedItem(0) : nullptr;
    if (track == nullptr || row == nullptr) return nullptr;
    if (row->parent != nullptr) row = row->parent;
    for (int32_t i = 0; i < track->GetProcessorCount(); ++i)
        if (track->GetProcessor(i) == row->data) return track->GetProcessor(i);
    return nullptr;
}

void UITrackInspector::UpdateVariationListButtons()
{
    // The list can report a change before the bottom buttons are built; the remove button is the
    // first of the three to be made and is tested for all of them.
    if (variationList == nullptr || removeVariationButton == nullptr) return;
    UIListItem* row = variationList->SelectedItem(0);
    if (row == nullptr)
    {
        removeVariationButton->SetEnabled(false);
        variationUpButton->SetEnabled(false);
        variationDownButton->SetEnabled(false);
        return;
    }
    Track* track = CurrentTrack();
    PhraseController* processor = SelectedProcessor();
    const int32_t count = track != nullptr ? track->GetProcessorCount() : 0;
    variationUpButton->SetEnabled(variationList->IndexOf(row) > 0);
    // The test of `count` has to come first, since count - 1 would be -1 for an empty chain. In a
    // chain of three, the processor at index 2 cannot move down.
    variationDownButton->SetEnabled(processor != nullptr && count > 0 &&
                                    track->GetProcessor(count - 1) != processor);
    // The dynamics processor cannot be removed from here, just as the mute commands pass over it.
    removeVariationButton->SetEnabled(processor != nullptr &&
                                      (processor->flags & PhraseControllerFlags::kDynamics) == 0);
}

// Offers the variations in one of two menus, chosen by a preference; without an editor there is no
// preference to read and the new menu is used. A library set on the inspector takes precedence
// over the shared one.
void UITrackInspector::OpenTrackAddVariation(UIButton* button)
{
    VariationDB* library = variationLibrary != nullptr ? variationLibrary : GetVariationDB();
    Track* track = CurrentTrack();
    if (track == nullptr) return;
    if (fEditor == nullptr || fEditor->Preferences().use_new_variations_menu != 0)
    {
        OpenNewVariationsMenu(button, this, track, library);
        return;
    }
    auto* window = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    if (window == nullptr) return;
    UIPopUp menu;
    PrepareVariationMenu(&menu, track, library);
    const PRect frame = button->GetFrame();
    UIMenuItem* chosen = menu.Go(PPoint{frame.left, frame.top}, window, button);
    if (chosen != nullptr && chosen->Message() != nullptr)
    {
        // The chosen item belongs to `menu`, which ends with this method, so a copy of its message
        // is sent.
        PMessage message(*chosen->Message());
        SendMessage(&message, false, 0);
    }
}

// Mutes or unmutes the current track by way of its rows, so that the check boxes change along with
// the processors. The other tracks have no rows here and go through MuteChain. Dynamics are left
// out in both cases.
void UITrackInspector::MuteTrackVariations(bool on, bool everyTrack)
{
    Track* track = CurrentTrack();
    if (everyTrack && track == nullptr) return;
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    const bool locked = window != nullptr && window->LockWindow();
    // Holds back the redraw while many rows change. Every lowering needs the matching raise below,
    // made while the window is still locked.
    if (locked) window->AdjustUpdateCounter(-1);
    if (variationList != nullptr)
        for (int32_t i = 0; i < variationList->CountItems(); ++i)
        {
            UIListItem* row = variationList->ItemAt(i);
            auto* processor = static_cast<PhraseController*>(row->data);
            // Child rows are skipped so that a processor is handled once, by its top row.
            if (row->parent != nullptr || processor == nullptr ||
                (processor->flags & PhraseControllerFlags::kDynamics) != 0)
                continue;
            if (on)
                processor->flags |= PhraseControllerFlags::kDisabled;
            else
                processor->flags &= ~PhraseControllerFlags::kDisabled;
            // The box shows "enabled", the reverse of muted: `on` sets it to 0.
            if (auto* item = dynamic_cast<UIStringCheckBoxItem*>(row); item != nullptr)
                if (auto* box = dynamic_cast<UIButton*>(item->checkElement)) box->SetState(on ? 0 : 1);
            row->Repaint();
        }
    if (track != nullptr) track->MarkDirty(0, kWholeTrackTicks, true);
    bool rebuild = false;
    if (everyTrack)
    {
        // The other tracks change only while the song is held; a refused lock leaves them as they are.
        if (Song* song = fEditor != nullptr ? fEditor->LockSong() : nullptr)
        {
            for (int32_t t = 0; t < song->GetTrackCount(); ++t)
                if (Track* other = song->GetTrack(t); other != nullptr && other != track)
                {
                    MuteChain(other, on);
                    other->MarkDirty(0, kWholeTrackTicks, true);
                }
            // The song is released before RefreshSongView runs. That refresh is needed only if the
            // other tracks were really changed, which `rebuild` remembers.
            TESKEditor::UnlockSong(song);
            rebuild = true;
        }
    }
    if (locked)
    {
        const int32_t counter = window->AdjustUpdateCounter(1);
        window->UnlockWindow();
        // A negative counter means that redrawing is still held elsewhere, so the repaint is left
        // to whoever ends that hold.
        if (counter >= 0) window->RedrawAll();
    }
    if (rebuild) RefreshSongView(true);
    BroadcastTrack("TrackContentsChanged", nullptr, track, false);
}

// The lambda writes into `other` and takes `current` as its source; swapping the two would
// overwrite the chain on display.
void UITrackInspector::CopyVariationsToAllTracks()
{
    // Audio and folder tracks keep their chains either way (the copy refuses them).
    CopyToAllTracks([](Track& other, Track& current) { other.CopyProcessorsFrom(&current); },
                    "Variations are copied to all tracks");
}

void UITrackInspector::OpenTrackVariationPresets(UIButton* button)
{
    auto* window = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    if (window == nullptr) return;
    // The panel calls back for both directions: the first function applies a preset picked by
    // group and name, the second fills the buffer that is to be stored.
    UIElement* panel = BuildPresetMenu(
        *TrackVariationPresets(), "", "Variations Presets",
        [this](const char* group, const char* name) { return SelectTrackVariationPreset(group, name); },
        [this](const char*, PBuffer* data) { SaveTrackVariationPreset(data); });
    const layer_id id = window->OpenStandardModalLayer(button->GetFrame(), 1, panel, nullptr, 0, 0, {});
    window->SetLayerOpener(id, button);
}

// Never returns null, which lets the callers use the result without a test.
GenericPresetDB* UITrackInspector::TrackVariationPresets()
{
    return variationPresets != nullptr ? variationPresets : &SharedVariationPresets();
}

// Writes the chain in processing order. Without a track the chain is empty and a preset with no
// processors is written.
void UITrackInspector::SaveTrackVariationPreset(PBuffer* data)
{
    if (data == nullptr) return;
    std::vector<PhraseController*> chain;
    if (Track* track = CurrentTrack())
        for (int32_t i = 0; i < track->GetProcessorCount(); ++i)
            chain.push_back(track->GetProcessor(i));
    WriteVariationPreset(data, chain);
}

// Reads the entire preset into `loaded` before the track is touched, so a preset that cannot be
// read leaves the chain as it was. The result is false on every path, after success too, so it
// does not tell a caller whether the preset was applied.
bool UITrackInspector::SelectTrackVariationPreset(const char* group, const char* name)
{
    GenericPreset* preset = TrackVariationPresets()->FindPreset(group, name);
    if (preset == nullptr) return false;
    VariationDB* library = variationLibrary != nullptr ? variationLibrary : GetVariationDB();
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    // Remembers whether there is a lock to give back; each return below has to release it first.
    const bool locked = window != nullptr && window->TryLockWindow();
    PBuffer reading = preset->data.ReadingView();
    std::vector<std::unique_ptr<PhraseController>> loaded;
    if (library == nullptr || ReadVariationPreset(&reading, *library, &loaded) != 0)
    {
        if (locked) window->UnlockWindow();
        if (window != nullptr)
            UIWindowBase::ShowErrorFeedback(window, "Preset error. Variations preset could not be loaded.");
        return false;
    }
    Track* track = CurrentTrack();
    if (track == nullptr)
    {
        if (locked) window->UnlockWindow();
        return false;
    }
    // The rows point into the chain that goes.
    if (variationList != nullptr) variationList->RemoveAllItems();
    // A track keeps its "Expression" unless the preset brings one.
    PhraseController* kept = nullptr;
    for (int32_t i = 0; i < track->GetProcessorCount() && kept == nullptr; ++i)
        if (track->GetProcessor(i)->name == "Expression") kept = track->GetProcessor(i);
    // RemoveProcessor takes the processor out without deleting it. That must happen before
    // DeleteAllProcessors, and from here on `expression` owns it and deletes it if it is not put
    // back.
    if (kept != nullptr) track->RemoveProcessor(kept);
    std::unique_ptr<PhraseController> expression(kept);
    track->DeleteAllProcessors();
    bool bringsExpression = false;
    for (std::unique_ptr<PhraseController>& processor : loaded)
    {
        bringsExpression |= processor->name == "Expression";
        // The track takes over ownership, and -1 appends, so the preset's order is kept.
        track->InsertProcessor(processor.release(), -1);
    }
    // With the chain Expression, A and a preset of B, C the track ends up with Expression, B, C.
    // If the preset has its own "Expression", that one stays at its place in the preset and the
    // old one is deleted on return.
    if (!bringsExpression && expression != nullptr) track->InsertProcessor(expression.release(), 0);
    track->processorsChanged = 1;
    if (locked) window->UnlockWindow();
    // The list was emptied above, so this turns off the buttons that need a selected row.
    UpdateVariationListButtons();
    Record("Variation preset selected");
    track->MarkDirty(0, kWholeTrackTicks, true);
    BroadcastTrack("TrackPropertiesChanged", nullptr, track, true);
    return false;
}

// Returns false only for codes that are not its own. For its five codes it returns true even if
// nothing could be done, for want of a track, a selection or a lock, so the result means "handled"
// and not "changed".
bool UITrackInspector::VariationMessage(uint32_t code, PMessage* message, Track* track)
{
    if (code != FourCC("TCon") && code != FourCC("ReTV") && code != FourCC("ReAV") &&
        code != FourCC("MUTV") && code != FourCC("MDTV"))
        return false;
    if (track == nullptr) return true;
    if (code == FourCC("TCon"))
    {
        const char* name = nullptr;
        if (message->FindString("name", &name) != 0 || name == nullptr) return true;
        VariationDB* library = variationLibrary != nullptr ? variationLibrary : GetVariationDB();
        std::unique_ptr<PhraseController> added = library != nullptr ? library->FindVariation(name) : nullptr;
        if (added == nullptr) return true;
        // A new variation goes right behind the selected one: with A, B, C and A selected, i is 0,
        // `at` becomes 1 and the chain reads A, new, B, C. Without a selection -1 puts it at the
        // end.
        int32_t at = -1;
        if (PhraseController* selected = SelectedProcessor())
            for (int32_t i = 0; i < track->GetProcessorCount(); ++i)
                if (track->GetProcessor(i) == selected) at = i + 1;
        // Copied before the release, after which `added` is empty and can no longer give the name.
        const PString addedName = added->name;
        track->InsertProcessor(added.release(), at);
        track->processorsChanged = 1;
        UpdateVariationListButtons();
        Record("Track variation '%s' added", addedName.String());
        track->MarkDirty(0, kWholeTrackTicks, true);
        BroadcastTrack("SongStructureChanged", nullptr, track, true);
        return true;
    }
    if (code == FourCC("ReAV"))
    {
        UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
        if (!LockWindowForEdit(window, kNothingRemoved)) return true;
        // The rows hold pointers to the processors, so they have to go before the first processor
        // is deleted.
        if (variationList != nullptr) variationList->RemoveAllItems();
        // The processors are collected first because removing shifts the indices: in Expression,
        // A, B, taking out A at 1 moves B to 1 while the loop goes on to 2, and B would be missed.
        std::vector<PhraseController*> doomed;
        for (int32_t i = 0; i < track->GetProcessorCount(); ++i)
            if (track->GetProcessor(i)->name != "Expression") doomed.push_back(track->GetProcessor(i));
        for (PhraseController* processor : doomed)
        {
            track->RemoveProcessor(processor);
            delete processor;
        }
        track->processorsChanged = 1;
        RefreshSongView(true);
        if (window != nullptr) window->UnlockWindow();
        UpdateVariationListButtons();
        track->MarkDirty(0, kWholeTrackTicks, true);
        BroadcastTrack("SongStructureChanged", nullptr, track, true);
        Record("All variations removed");
        return true;
    }
    // The three codes left all act on the selected processor. It has to be fetched now, as
    // emptying the list also loses the selection it is found by.
    PhraseController* selected = SelectedProcessor();
    if (selected == nullptr) return true;
    if (code == FourCC("ReTV"))
    {
        // The window's redraw is held while the rows go, so that no painting sees a row of the removed
        // processor.
        UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
        // A refused lock ends the command before any row or processor is touched.
        if (!LockWindowForEdit(window, kNothingRemoved)) return true;
        if (window != nullptr) window->AdjustUpdateCounter(-1);
        if (variationList != nullptr) variationList->RemoveAllItems();
        track->RemoveProcessor(selected);
        // RemoveProcessor only unlinks, so the processor is deleted here; `selected` must not be
        // used after this line.
        delete selected;
        track->processorsChanged = 1;
        RefreshSongView(true);
        if (window != nullptr)
        {
            // The hold is ended while the window is locked, and the repaint follows only after the
            // unlock, when the rows of the deleted processor are long gone.
            const int32_t counter = window->AdjustUpdateCounter(1);
            window->UnlockWindow();
            if (counter >= 0) window->RedrawAll();
        }
        UpdateVariationListButtons();
        track->MarkDirty(0, kWholeTrackTicks, true);
        BroadcastTrack("SongStructureChanged", nullptr, track, true);
        Record("Variation removed");
        return true;
    }
    const bool up = code == FourCC("MUTV");
    if (up)
        track->MoveProcessorUp(selected);
    else
        track->MoveProcessorDown(selected);
    track->processorsChanged = 1;
    track->MarkDirty(0, kWholeTrackTicks, true);
    // The moved processor's row stays selected at its new place.
    if (variationList != nullptr)
    {
        // Clearing the selection first makes UpdateTrackVariationsView rebuild with -1. The loop
        // below then selects by processor and not by position: when C moves up in A, B, C, the
        // chain is A, C, B and the row at the new place is found through its data.
        variationList->DeselectAll();
        UpdateTrackVariationsView();
        for (int32_t i = 0; i < variationList->CountItems(); ++i)
            if (variationList->ItemAt(i)->parent == nullptr && variationList->ItemAt(i)->data == selected)
                variationList->ItemAt(i)->Activate();
    }
    UpdateVariationListButtons();
    BroadcastTrack("SongStructureChanged", nullptr, track, false);
    Record(up ? "Variation moved up" : "Variation moved down");
    return true;
}
