// The Variations page: the chain of the inspected phrase as rows, its buttons, the carrying over of edits to
// the other selected phrases, and the variation presets.
#include "editor/inspectors/phrase/UIPhraseInspector.h"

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
#include "model/phrase/PhraseInstance.h"
#include "model/song/Track.h"
#include "ui/toolkit/ElementWindowLock.h"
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
#include <cstring>
#include <string>

namespace
{
constexpr uint32_t kVariationButtonToken = 0xa30000;
constexpr uint32_t kAddToken = 0xa00000;
constexpr uint32_t kAddPressedToken = 0xa10000;
constexpr const char* kPresetError = "Preset error. Variations preset could not be loaded.";

// Builds a small button without a message; the caller must set a click handler for it to act.
UIButton* VariationIconButton(const char* name, uint32_t icon, const char* tooltip, bool toggle)
{
    auto* button = new UIButton(name, static_cast<const PMessage*>(nullptr), nullptr);
    button->SetName(name);
    // The icon takes three quarters of the line height, and half of that is the corner radius, cut
    // to a whole number. A line height of 20 gives an icon of 15 and a radius of 7.
    const float size = 0.75f * PFontManager::Get()->GetLineHeight();
    button->SetupAsIconButton(icon, icon, !toggle, tooltip, static_cast<int>(std::lround(size)), 0.8f,
                              kVariationButtonToken, kVariationButtonToken);
    button->SetRounded(kVariationButtonToken, static_cast<int>(size / 2), false);
    return button;
}

// Builds a button that carries a command code instead of a click handler. The codes passed in by
// CreatePhraseVariationsView are the ones VariationCommand switches on, so both places must change
// together.
UIButton* VariationMessageButton(const char* name, const char* label, uint32_t icon, uint32_t code,
                                 const char* tooltip)
{
    PMessage message(code);
    auto* button = new UIButton(label, &message, nullptr);
    button->SetName(name);
    const float size = PFontManager::Get()->GetLineHeight() - 1;
    button->SetupAsIconButton(icon, icon, true, tooltip, static_cast<int>(std::lround(size)), 0.8f,
                              kVariationButtonToken, kVariationButtonToken);
    return button;
}

UIElement* FlexibleGap()
{
    auto* gap = new UIElement(HORIZONTAL, "gap", 1, 0);
    // The width may range from 0 to 64000 while the height stays at 1, so the gap takes up spare
    // room in a row and the controls after it move to the far end.
    gap->SetSizeLimits(0, 64000, 1, 1, 1, 0);
    return gap;
}

// The option n of a "Title|A|B:|C" label ends in ':'; -1 when there is no option n.
int OptionEndsWithColon(const PString& label, int32_t n)
{
    const std::string text = label.String() != nullptr ? label.String() : "";
    // Starting at the first '|' skips the title, so option 0 is the text right after it. A null
    // label was turned into empty text above and has no options.
    size_t at = text.find('|');
    for (int32_t k = 0; at != std::string::npos; ++k)
    {
        const size_t next = text.find('|', at + 1);
        const std::string option =
            text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        // For "Title|A|B:|C" and n = 1, the first pass reads "A" and moves on, the second reads
        // "B:" and returns 1. With n = 0 the result is 0, and an empty option also gives 0.
        if (k == n) return !option.empty() && option.back() == ':' ? 1 : 0;
        at = next;
    }
    // Reached when the separators run out before option n, or when n is negative. Callers must
    // keep this apart from 0, which means the option exists but has no colon.
    return -1;
}

// The list's selection: the inspector that owns the list updates its buttons.
void VariationListSelectionChanged(UIList* list, int, int)
{
    // The callback is a plain function without a captured inspector, so it finds its owner through
    // the list's context; a context of another type is ignored.
    if (auto* inspector = list != nullptr ? dynamic_cast<UIPhraseInspector*>(list->GetContext()) : nullptr)
        inspector->UpdateVariationButtons();
}
} // namespace

// Builds the page from top to bottom: toolbar, scrolling list, row of edit buttons. It only
// creates the controls and keeps pointers to those that change later; UpdatePhraseVariationsView
// fills in the rows. The click handlers capture this, so the inspector must outlive the controls.
UIElement* UIPhraseInspector::CreatePhraseVariationsView()
{
    auto* root = new UIElement(VERTICAL, "variationsview", 1, 0);
    root->SetSpacing(4);

    auto* toolbar = new UIElement(HORIZONTAL, "variationstoolbar", 0, 0.5f);
    toolbar->SetSpacing(4);
    toolbar->AddChild(new UIString("Phrase Variations:", false));
    UIButton* collapse = VariationIconButton("collapse_all_button_", FourCC("lsv^"), "Collapse All", false);
    collapse->SetClickHandler(
        [this](UIButton*)
        {
            if (fVariationList != nullptr) fVariationList->CollapseAll();
        });
    UIButton* expand = VariationIconButton("expand_all_button_", FourCC("ls^v"), "Expand All", false);
    expand->SetClickHandler(
        [this](UIButton*)
        {
            if (fVariationList != nullptr) fVariationList->ExpandAll();
        });
    fMuteAllButton = VariationIconButton("mute_all_button", FourCC("mute"), "Mute/Unmute variations", true);
    // The button is a toggle, so its state after the click says whether to mute (nonzero) or
    // unmute (0).
    fMuteAllButton->SetClickHandler([this](UIButton* button) { MuteAllVariations(button->GetState() != 0); });
    UIButton* presets = VariationIconButton(
        "Presets", FourCC("hear"),
        "Load and save variations presets\n(all variations and their muted state are saved)", false);
    presets->SetClickHandler([this](UIButton* button) { OpenVariationPresets(button); });
    toolbar->AddChild(collapse);
    toolbar->AddChild(expand);
    toolbar->AddChild(fMuteAllButton);
    toolbar->AddChild(FlexibleGap());
    toolbar->AddChild(presets);
    root->AddChild(toolbar);

    fVariationList = new UIList(UIL_SINGLE_SELECTION, &VariationListSelectionChanged);
    fVariationList->SetName("variationlist");
    fVariationList->SetSizeLimits(260, 2600, 320, 3200, 1, 0);
    fVariationList->SetHelpText(
        "Add variations to the phrase. A variation can change the rhythm,\nadd or remove notes, adjust note "
        "positions (e.g. Strumming,\nQuantize, Humanize, Swing), change note lengths (Staccato-Legato,\nJoin "
        "Notes), or change chord notes (Swap/Permute Chord Notes),\nthe possibilities are endless to change "
        "the phrase in a musically\nuseful way. The processing is non-destructive.\nThe processing order is "
        "important (top to bottom).");
    // VariationListSelectionChanged depends on this context; without it, selecting a row would no
    // longer update the buttons.
    fVariationList->SetContext(this);
    root->AddChild(new UIScrollGroup(0, "scroller", 0, 2, fVariationList));

    auto* bottom = new UIElement(HORIZONTAL, "variationbuttons", 0, 0.5f);
    bottom->SetSpacing(4);
    fAddVariationButton = new UIButton("add", static_cast<const PMessage*>(nullptr), nullptr);
    fAddVariationButton->SetName("add");
    fAddVariationButton->SetupAsIconButton(
        FourCC("add+"), FourCC("add+"), true,
        "Select the variations to add to all selected phrases.\nEven if the list shows variations for the "
        "first "
        "selected\nphrase, the variation is added to all the selected phrases.\nProcessing is "
        "non-destructive.",
        static_cast<int>(std::lround(PFontManager::Get()->GetLineHeight() - 1)), 0.8f, kAddToken,
        kAddPressedToken);
    fAddVariationButton->SetClickHandler([this](UIButton* button) { OpenAddVariationMenu(button); });
    fRemoveVariationButton = VariationMessageButton("Remove", "Remove", FourCC("dele"), FourCC("ReTV"),
                                                    "Remove selected variation.");
    fRemoveAllVariationsButton = VariationMessageButton("RemoveAll", "Remove", FourCC("clea"), FourCC("ReAV"),
                                                        "Remove all variations.");
    fVariationUpButton =
        VariationMessageButton("Up", "Up", FourCC("up!!"), FourCC("MUTV"),
                               "Move up selected variation.\nThe processing order is important "
                               "(top to bottom).");
    fVariationDownButton = VariationMessageButton("Down", "Down", FourCC("down"), FourCC("MDTV"),
                                                  "Move down selected variation.\nThe processing order is "
                                                  "important (top to bottom).");
    // Nothing is selected in a new list, so the buttons that act on one variation start disabled.
    // UpdateVariationButtons enables them once a row is selected.
    fRemoveVariationButton->SetEnabled(false);
    fVariationUpButton->SetEnabled(false);
    fVariationDownButton->SetEnabled(false);
    bottom->AddChild(fAddVariationButton);
    bottom->AddChild(fRemoveVariationButton);
    bottom->AddChild(fRemoveAllVariationsButton);
    bottom->AddChild(FlexibleGap());
    bottom->AddChild(fVariationUpButton);
    bottom->AddChild(fVariationDownButton);
    root->AddChild(bottom);
    for (UIElement* part : {static_cast<UIElement*>(toolbar), static_cast<UIElement*>(bottom)})
        part->SetContext(this);
    return root;
}

// Brings the list in line with the current phrase and keeps the selected variation selected if it
// is still in the chain. Call it after changing the chain or the inspected phrase. It does nothing
// before the page exists or when the window lock is refused.
void UIPhraseInspector::UpdatePhraseVariationsView()
{
    if (fVariationList == nullptr) return;
    ElementWindowLock lock(fVariationList);
    if (lock.Refused()) return;
    if (fCurrentPhrase != nullptr)
    {
        if (fRemoveVariationButton != nullptr && fRemoveVariationButton->IsHidden())
            fRemoveVariationButton->Show();
        // The selection has to be read before the rows are rebuilt, and is kept as a chain index
        // because the row itself may be replaced.
        const int32_t selected = fVariationList->SelectedIndex(0);
        int32_t selectedVariation = -1;
        if (selected >= 0)
            if (UIListItem* row = fVariationList->ItemAt(selected); row != nullptr)
            {
                // A parameter row stands for the variation above it, so selecting one keeps its
                // parent variation selected.
                UIListItem* top = row->parent != nullptr ? row->parent : row;
                // Row data is only compared with the chain, not followed. A variation that has
                // left the chain finds no match, and the index stays -1.
                for (int32_t i = 0; i < fCurrentPhrase->GetVariationCount(); ++i)
                    if (fCurrentPhrase->GetVariation(i) == top->data) selectedVariation = i;
            }
        std::vector<PhraseController*> chain;
        for (int32_t i = 0; i < fCurrentPhrase->GetVariationCount(); ++i)
            chain.push_back(fCurrentPhrase->GetVariation(i));
        variation_row_callbacks callbacks;
        // Edits made in the rows come back through these two callbacks, which carry them over to
        // the other selected phrases.
        callbacks.parameterChanged = [this](PhraseController* controller, int32_t index)
        { VariationParameterChanged(controller, index); };
        callbacks.enableToggled = [this](PhraseController* controller) { VariationMuteChanged(controller); };
        AddVariationListItems(fEditor, fVariationList, chain, selectedVariation, false, callbacks);
        UpdateVariationButtons();
        return;
    }
    fVariationList->RemoveAllItems();
    // No phrase is being inspected here, so the size of the selection explains why: 0 gives the
    // "no phrase" row, 2 or more the "multiple phrases" row. With exactly 1 the list stays empty.
    const size_t selected = EditorSelection().size();
    if (selected != 1)
    {
        UIListItem* row = fVariationList->AddString(
            selected >= 2 ? "* Multiple phrases selected *" : "* No phrase selected *", nullptr);
        // The row is only a message and has no variation behind it, so it must not be selectable.
        row->SetNotSelectable();
        row->SetEnabled(false);
    }
    UpdateVariationButtons();
}

// Turns the selected row, or the parent of a selected sub row, into a variation of the current
// phrase. The pointer is returned only if the chain still contains it, so callers get null rather
// than a variation that is gone.
PhraseController* UIPhraseInspector::SelectedVariation() const
{
    if (fVariationList == nullptr || fCurrentPhrase == nullptr) return nullptr;
    UIListItem* row = fVariationList->SelectedItem(0);
    if (row == nullptr) return nullptr;
    if (row->parent != nullptr) row = row->parent;
    for (int32_t i = 0; i < fCurrentPhrase->GetVariationCount(); ++i)
        if (fCurrentPhrase->GetVariation(i) == row->data) return fCurrentPhrase->GetVariation(i);
    return nullptr;
}

void UIPhraseInspector::UpdateVariationButtons()
{
    // The buttons are created after the list, so the list alone does not show that the page is
    // complete.
    if (fVariationList == nullptr || fRemoveVariationButton == nullptr) return;
    UIListItem* row = fVariationList->SelectedItem(0);
    if (row == nullptr)
    {
        fRemoveVariationButton->SetEnabled(false);
        fVariationUpButton->SetEnabled(false);
        fVariationDownButton->SetEnabled(false);
        return;
    }
    fVariationUpButton->SetEnabled(fVariationList->IndexOf(row) > 0);
    // This goes through the chain instead of using the row's data directly, so a message row or an
    // outdated row leaves Down and Remove disabled.
    PhraseController* shown = SelectedVariation();
    const int32_t count = fCurrentPhrase != nullptr ? fCurrentPhrase->GetVariationCount() : 0;
    const bool last = shown != nullptr && count > 0 && fCurrentPhrase->GetVariation(count - 1) == shown;
    fVariationDownButton->SetEnabled(shown != nullptr && !last);
    // A variation flagged kDynamics can be selected but not removed with this button;
    // MuteAllVariations passes over the same kind.
    fRemoveVariationButton->SetEnabled(shown != nullptr &&
                                       (shown->flags & PhraseControllerFlags::kDynamics) == 0);
}

// Opens one of two menus, depending on the preference; without an editor the newer one is used.
// The older menu is built here and ends in the same "TCon" command that VariationCommand handles.
void UIPhraseInspector::OpenAddVariationMenu(UIButton* button)
{
    VariationDB* library = fVariationLibrary != nullptr ? fVariationLibrary : GetVariationDB();
    const bool extended = fEditor == nullptr || fEditor->Preferences().use_new_variations_menu != 0;
    if (extended)
    {
        OpenNewVariationsMenu(button, this, nullptr, library);
        return;
    }
    auto* window = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    if (window == nullptr || library == nullptr) return;
    UIPopUp menu;
    for (VariationCategory category : {VariationCategory::NoteAndPitch, VariationCategory::RhythmAndTiming,
                                       VariationCategory::ExpressionAndDynamics,
                                       VariationCategory::PhraseOperations, VariationCategory::MidiUtilities})
    {
        auto* sub = new UIPopUp;
        // The exclusion comes from the palette code, so which variations are left out is decided
        // there and not in this menu.
        TArray<const PhraseController*> found =
            library->CollectByCategory(category, false, VariationsPaletteExclusion(false));
        for (int32_t i = 0; i < found.CountItems(); ++i)
        {
            // The "name" field is what VariationCommand looks up in the library, so it must hold
            // the variation's library name.
            PMessage message(FourCC("TCon"));
            message.AddString("name", (*found.ItemAt(i))->name.String());
            sub->AddItem(new UIMenuItem((*found.ItemAt(i))->name.String(), &message, 0, 0));
        }
        menu.AddItem(new UIMenuItem(VariationCategoryTitle(category), sub));
    }
    const PRect frame = button->GetFrame();
    // The result may be null when nothing is chosen, in which case no command is sent.
    UIMenuItem* chosen = menu.Go(PPoint{frame.left, frame.bottom}, window, button);
    if (chosen != nullptr && chosen->Message() != nullptr)
    {
        // The command is sent from a local message, so it does not rely on the item inside the
        // menu while it is being handled.
        PMessage message(*chosen->Message());
        SendMessage(&message, false, 0);
    }
}

// Mutes or unmutes the variations shown in the list, which belong to the inspected phrase; other
// selected phrases are not touched. Flags and check boxes are changed in place, so the rows, their
// open state and the selection remain.
void UIPhraseInspector::MuteAllVariations(bool on)
{
    if (fVariationList == nullptr) return;
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    // The result is kept because the window may be unlocked at the end only if this call locked
    // it.
    const bool locked = window != nullptr && window->LockWindow();
    for (int32_t i = 0; i < fVariationList->CountItems(); ++i)
    {
        UIListItem* row = fVariationList->ItemAt(i);
        auto* controller = static_cast<PhraseController*>(row->data);
        // The parent test comes first, so the data of a sub row is never treated as a variation.
        if (row->parent != nullptr || controller == nullptr ||
            (controller->flags & PhraseControllerFlags::kDynamics) != 0)
            continue;
        if (on)
            controller->flags |= PhraseControllerFlags::kDisabled;
        else
            controller->flags &= ~PhraseControllerFlags::kDisabled;
        // The check box shows "enabled", the opposite of the mute flag: muting sets it to 0,
        // unmuting to 1.
        if (auto* item = dynamic_cast<UIStringCheckBoxItem*>(row);
            item != nullptr && item->checkElement != nullptr)
            if (auto* box = dynamic_cast<UIButton*>(item->checkElement)) box->SetState(on ? 0 : 1);
        row->Repaint();
    }
    Mark(fCurrentPhrase);
    PostTrackContents(false);
    if (window != nullptr) window->RedrawAll();
    if (locked) window->UnlockWindow();
}

// Runs after a control in a row has changed a parameter. It copies the new values to the matching
// variation in the other selected phrases, marks the track dirty, and may enable or disable the
// control that follows.
void UIPhraseInspector::VariationParameterChanged(PhraseController* controller, int32_t index)
{
    if (controller == nullptr || fCurrentPhrase == nullptr) return;
    const PhraseParameter* parameter = controller->ParameterAt(index);
    if (parameter == nullptr) return;
    const std::vector<PhraseInstance*> selection = EditorSelection();
    if (selection.size() >= 2)
    {
        int32_t position = -1;
        for (int32_t i = 0; i < fCurrentPhrase->GetVariationCount(); ++i)
            if (fCurrentPhrase->GetVariation(i) == controller) position = i;
        for (PhraseInstance* phrase : selection)
        {
            if (phrase == fCurrentPhrase) continue;
            // The same position is tried first, so that with two equal variations in a chain the
            // second one updates the second.
            PhraseController* target = phrase->GetVariation(position);
            if (target == nullptr || target->name != controller->name)
            {
                // Chains may be ordered differently, so the first variation of the same name is
                // used instead. If Strum is edited at 1 and the other phrase has Strum, Swing,
                // position 1 holds Swing and the search finds Strum at 0.
                target = nullptr;
                for (int32_t i = 0; i < phrase->GetVariationCount() && target == nullptr; ++i)
                    if (phrase->GetVariation(i)->name == controller->name) target = phrase->GetVariation(i);
            }
            // The index is reused unchanged, which relies on variations of one name listing their
            // parameters in the same order. A phrase without a match is skipped and not marked.
            PhraseParameter* other = target != nullptr ? target->ParameterAt(index) : nullptr;
            if (other == nullptr) continue;
            // The value fields are copied together, since a parameter may use more than one of
            // them.
            other->value = parameter->value;
            other->value2 = parameter->value2;
            other->value3 = parameter->value3;
            other->int_value = parameter->int_value;
            other->text_min = parameter->text_min;
            Mark(phrase);
        }
    }
    if (Track* track = fCurrentPhrase->track)
        track->MarkDirty(0, 0x7fffff, (controller->flags & PhraseControllerFlags::kVelocity) == 0);
    // Only parameters with this flag post the track contents; the others just leave the track
    // marked dirty.
    if ((parameter->flags & PhraseParameter::kRegeneratesTrack) != 0) PostTrackContents(false);
    // A choice that governs the next control: an option ending in ':' turns it on.
    if ((parameter->flags & PhraseParameter::kControlsNext) != 0 && controller->CountParameters() > 0)
    {
        // The parameter's value is used as the option number, cut to a whole number: with
        // "Title|A|B:|C", a value of 1 picks "B:" and gives 1.
        const int ends = OptionEndsWithColon(parameter->label, static_cast<int32_t>(parameter->value));
        // Clamped to stay inside the parameter array: with 3 parameters, index 0 leads to 1, while
        // index 2 stays at 2.
        const int32_t next = std::min(index + 1, controller->CountParameters() - 1);
        auto* control = static_cast<UIElement*>(controller->parameters[static_cast<size_t>(next)].control);
        // A result of -1 means the label has no such option, and the control is left as it is.
        // Comparing first avoids a repaint when nothing changes.
        if (ends >= 0 && control != nullptr && control->IsEnabled() != (ends == 1))
        {
            control->SetEnabled(ends == 1);
            control->Invalidate();
        }
    }
    Do("*Phrase variation parameter changed");
}

// Carries the mute state of a variation over to other selected phrases. It does not toggle
// anything itself: the controller's flag must already hold the new state.
void UIPhraseInspector::VariationMuteChanged(PhraseController* controller)
{
    if (controller == nullptr || fCurrentPhrase == nullptr) return;
    const std::vector<PhraseInstance*> selection = EditorSelection();
    if (selection.size() >= 2)
        for (size_t s = 1; s < selection.size(); ++s)
        {
            PhraseInstance* phrase = selection[s];
            if (phrase == fCurrentPhrase) continue;
            for (int32_t i = 0; i < phrase->GetVariationCount(); ++i)
                if (PhraseController* other = phrase->GetVariation(i); other->name == controller->name)
                {
                    // Only the kDisabled bit is replaced, so the other flags of the target
                    // variation survive.
                    other->flags = (other->flags & ~PhraseControllerFlags::kDisabled) |
                                   (controller->flags & PhraseControllerFlags::kDisabled);
                    Mark(phrase);
                    // Just the first variation of that name in each phrase follows; later ones
                    // with the same name keep their state.
                    break;
                }
        }
    if (Track* track = fCurrentPhrase->track)
        track->MarkDirty(0, 0x7fffff, (controller->flags & PhraseControllerFlags::kVelocity) == 0);
    PostTrackContents(false);
    Do("*Phrase variation muted/unmuted");
}

GenericPresetDB* UIPhraseInspector::VariationPresets()
{
    // A store set on the inspector takes precedence over the shared one, so the result is never
    // null.
    return fVariationPresets != nullptr ? fVariationPresets : &SharedVariationPresets();
}

void UIPhraseInspector::OpenVariationPresets(UIButton* button)
{
    auto* window = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    GenericPresetDB* store = VariationPresets();
    if (window == nullptr || store == nullptr) return;
    // The panel does not know about phrases. It calls back with a group and name to load a preset,
    // or with a buffer to fill when saving.
    UIElement* panel = BuildPresetMenu(
        *store, "", "Variations Presets",
        [this](const char* group, const char* name) { return SelectVariationPreset(group, name); },
        [this](const char*, PBuffer* data) { SaveVariationPreset(data); });
    const layer_id id = window->OpenStandardModalLayer(button->GetFrame(), 1, panel, nullptr, 0, 0, {});
    // Ties the layer to the button that opened it, which needs the id returned by the line above.
    window->SetLayerOpener(id, button);
}

// Writes the current phrase's chain into the buffer supplied by the preset panel. Without a
// current phrase an empty chain is written.
void UIPhraseInspector::SaveVariationPreset(PBuffer* data)
{
    if (data == nullptr) return;
    std::vector<PhraseController*> chain;
    if (fCurrentPhrase != nullptr)
        for (int32_t i = 0; i < fCurrentPhrase->GetVariationCount(); ++i)
            chain.push_back(fCurrentPhrase->GetVariation(i));
    WriteVariationPreset(data, chain);
}

// Replaces the whole chain of the current phrase, or of each selected phrase when there are two or
// more, with the variations of a preset. The preset is read completely before any chain is
// cleared, so one that cannot be read leaves the phrases as they were.
bool UIPhraseInspector::SelectVariationPreset(const char* group, const char* name)
{
    GenericPresetDB* store = VariationPresets();
    GenericPreset* preset = store != nullptr ? store->FindPreset(group, name) : nullptr;
    if (preset == nullptr) return false;
    VariationDB* library = fVariationLibrary != nullptr ? fVariationLibrary : GetVariationDB();
    UIWindowBase* window = fEditor != nullptr ? fEditor->GetWindow() : nullptr;
    // From here on, each way out must release the window if it was locked here.
    const bool locked = window != nullptr && window->LockWindow();
    // Reading goes through a view, separate from the buffer object stored in the preset.
    PBuffer reading = preset->data.ReadingView();
    // These objects belong to this function and are released when it returns; phrases receive them
    // by reference through AddVariation.
    std::vector<std::unique_ptr<PhraseController>> loaded;
    if (library == nullptr || ReadVariationPreset(&reading, *library, &loaded) != 0)
    {
        if (locked) window->UnlockWindow();
        ErrorFeedback(kPresetError);
        return false;
    }
    // The expression of a phrase is its own; a preset never brings one.
    std::erase_if(loaded, [](const std::unique_ptr<PhraseController>& c) { return c->name == "Expression"; });
    // Checked after reading, so an unreadable preset is reported even when no phrase is being
    // inspected.
    if (fCurrentPhrase == nullptr)
    {
        if (locked) window->UnlockWindow();
        return false;
    }
    const std::vector<PhraseInstance*> selection = EditorSelection();
    const char* label = "Phrase variation preset selected";
    if (selection.size() < 2)
    {
        // The old chain is cleared first, so a preset replaces variations and does not add to
        // them. The loaded order is kept, which matters because variations are processed from top
        // to bottom.
        fCurrentPhrase->ClearVariations();
        for (const std::unique_ptr<PhraseController>& controller : loaded)
            fCurrentPhrase->AddVariation(*controller, -1);
    }
    else
    {
        for (size_t s = 0; s < selection.size(); ++s)
        {
            selection[s]->ClearVariations();
            // The loaded set is reused for each phrase, so it must stay intact until the loop is
            // done.
            for (const std::unique_ptr<PhraseController>& controller : loaded)
                selection[s]->AddVariation(*controller, -1);
            Mark(selection[s]);
        }
        label = "Phrase variation preset used to multiple phrases";
    }
    UpdatePhraseVariationsView();
    Do("%s", label);
    Mark(fCurrentPhrase);
    PostTrackContents(true);
    if (locked) window->UnlockWindow();
    return false;
}
