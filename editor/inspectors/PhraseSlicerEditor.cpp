/*
 * Builds the rows for editing a phrase's slice order: two choices, four sliders and a group of
 * buttons, one per position of the order. The order lives in the formula parameter's curve, one
 * point per position, with the entry packed into the point's tick. The handlers share one
 * slicer_state and look parameters up by index when they run. A changed setting is stored, a
 * request may be left in the formula, the owner is told through changed, and the buttons are
 * rebuilt after a bounded wait. Edits of a single position write the entry directly and do not
 * wait. RegeneratePhraseSlicer enters the same path from outside the rows.
 */
#include "editor/inspectors/PhraseSlicerEditor.h"

#include "editor/inspectors/VariationListRows.h"
#include "framework/PFontManager.h"
#include "generate/variations/PhraseOperationVariations.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/curves/MIDICCCurve.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIButtonGroup.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIHorizontalGroupWithVerticalExpansion.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIURLString.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>

namespace
{

// An entry packs three things: the slice's index from 0 in the low 16 bits, the lock in bit 30 and
// the mute in bit 31. So 0xC0000002 is the third slice, locked and muted.
constexpr int32_t kSliceIndexMask = 0xFFFF;
constexpr uint32_t kLockedBit = 0x40000000u;
constexpr uint32_t kMutedBit = 0x80000000u;
constexpr int32_t kSlicerCtrl = 0x2;
// Bounds WaitForRun: 200 waits of 2 ms each. The wait blocks the calling thread, so a larger
// product holds up the window for longer.
constexpr int kSlicerRunWaits = 200;
constexpr auto kSlicerRunWait = std::chrono::milliseconds(2);
constexpr float kSlicerLargest = 64000;

// Declared ahead because the group holds the state while the state points back at the group.
struct slicer_state;

// The slice-button groups that exist now: a parameter's control pointer is only followed to one of them.
std::unordered_set<const void*>& LiveSliceGroups()
{
    // A group enters itself in its constructor and leaves in its destructor, so an address found
    // here belongs to a live group. The set holds bare addresses and owns nothing.
    static std::unordered_set<const void*> groups;
    return groups;
}

// The slice-button group; it tells the editor's handlers when the row's panel has gone.
class SliceButtonGroup : public UIButtonGroup
{
public:
    explicit SliceButtonGroup(std::shared_ptr<slicer_state> state)
        : UIButtonGroup(UIButtonGroup::kWrapWidest, false, false, 0, 2, 400, false, true),
          state(std::move(state))
    {
        SetName("slices");
        LiveSliceGroups().insert(this);
    }
    // Defined below slicer_state, because it needs the complete type to clear the pointers kept
    // there.
    ~SliceButtonGroup() override;

    // Shared with the handlers. The state's pointer back is a raw one, so group and state do not
    // keep each other alive.
    std::shared_ptr<slicer_state> state;
};

// What the handlers of one set of rows have in common. They hold it by shared_ptr, so it outlives
// a control that goes while a handler or the replace layer still needs it. The controller is not
// owned and must exist for as long as a handler may run.
struct slicer_state
{
    PhraseController* controller = nullptr;
    std::function<void()> changed;
    // Null before the group is made and again after it has gone; Rebuild and the replace layer
    // test it before use.
    SliceButtonGroup* buttons = nullptr;
    UISliderControl2* countSlider = nullptr;

    // An index outside the list is clamped rather than refused: with 8 parameters, 9 gives the
    // last and -1 the first. Null comes back only without a controller or with an empty list.
    PhraseParameter* Parameter(int32_t index) const
    {
        if (controller == nullptr || controller->parameters.empty()) return nullptr;
        const auto last = static_cast<int32_t>(controller->parameters.size()) - 1;
        return &controller->parameters[static_cast<size_t>(std::clamp(index, 0, last))];
    }
    PhraseParameter* Formula() const { return Parameter(slice_phrase_param::kFormula); }
    // The fraction is cut off, not rounded: 2.9 gives 2. A missing parameter counts as 0.
    int32_t IntValue(int32_t index) const
    {
        const PhraseParameter* p = Parameter(index);
        return p != nullptr ? static_cast<int32_t>(p->value) : 0;
    }
    // The request travels in the formula's random_state.s1, where any value but 0 counts as
    // pending for WaitForRun. A second request overwrites one not yet taken.
    void Request(uint64_t request) const
    {
        if (PhraseParameter* formula = Formula()) formula->random_state.s1 = request;
    }
    // The stored formula is made valid for the settings as they stand now.
    void Sign() const
    {
        if (PhraseParameter* formula = Formula())
            formula->int_value = SliceSignature(
                IntValue(slice_phrase_param::kCount), IntValue(slice_phrase_param::kBoundary),
                IntValue(slice_phrase_param::kNoteSlicing), IntValue(slice_phrase_param::kPermutationSteps));
    }
    void Announce() const
    {
        if (changed) changed();
    }
    // The variation's next run takes the request and stores its formula; a request left pending after about
    // 400 ms stays so, and the buttons show whatever formula is stored.
    void WaitForRun() const
    {
        // Without a callback nobody was told of the request, so waiting for it would only cost the
        // full time.
        if (!changed) return;
        const PhraseParameter* formula = Formula();
        for (int i = 0; i < kSlicerRunWaits && formula != nullptr && formula->random_state.s1 != 0; ++i)
            std::this_thread::sleep_for(kSlicerRunWait);
    }
    // The order matters: the owner must hear of the change before the wait can end, and the
    // buttons are read from the curve only after the wait. With no request pending the wait ends
    // at once.
    void AnnounceWaitRebuild(const std::shared_ptr<slicer_state>& self) const
    {
        Announce();
        WaitForRun();
        Rebuild(self);
    }
    // self must be the shared pointer to this same object; the new buttons' handlers keep it.
    void Rebuild(const std::shared_ptr<slicer_state>& self) const;
};

SliceButtonGroup::~SliceButtonGroup()
{
    LiveSliceGroups().erase(this);
    // The state may already point at another group; only the group it names clears the pointers.
    // Formula() reads the controller's parameters, so the controller must still exist when the
    // group is destroyed.
    if (state && state->buttons == this)
    {
        state->buttons = nullptr;
        if (PhraseParameter* formula = state->Formula())
            if (formula->control == this) formula->control = nullptr;
    }
}

uint32_t SliceEntryAt(const PhraseParameter& formula, int32_t position)
{
    return static_cast<uint32_t>(formula.curve.PointAt(position).tick);
}

// A position without a point is ignored. The whole entry is replaced, so callers who want to keep
// the lock or the mute must pass those bits in.
void SetSliceEntry(PhraseParameter& formula, int32_t position, uint32_t entry)
{
    if (MIDICCPoint* point = formula.curve.MutablePointAt(position))
        point->tick = static_cast<int32_t>(entry);
}

// A muted entry shows "-" whatever its index; otherwise the number counts from 1. Entry 0x40000002
// gives "3", as the lock does not alter the label.
std::string SliceLabel(uint32_t entry)
{
    if ((entry & kMutedBit) != 0) return "-";
    return std::to_string((entry & kSliceIndexMask) + 1);
}

std::string SliceHelp(uint32_t entry)
{
    const bool muted = (entry & kMutedBit) != 0;
    const bool locked = (entry & kLockedBit) != 0;
    const char* state = muted && locked ? "(Muted, locked)" : locked ? "(Locked)" : muted ? "(Muted)" : "";
    char text[256];
    std::snprintf(text, sizeof text,
                  "Slice number %d %s\nClick to edit, Ctrl-click to mute/unmute.\nRight-click toggles "
                  "locked/unlocked state.",
                  static_cast<int>(entry & kSliceIndexMask) + 1, state);
    return text;
}

float SlicerRounded(const PhraseParameter& parameter, float value)
{
    const char* format = parameter.format.String();
    return format != nullptr && std::strstr(format, "%.0f") != nullptr ? std::round(value) : value;
}

// The bounds may come in either order, since std::clamp requires the lower one first: 12 between
// 10 and 0 gives 10.
float SlicerClamped(float value, float a, float b)
{
    return std::clamp(value, std::min(a, b), std::max(a, b));
}

void OpenReplaceLayer(const std::shared_ptr<slicer_state>& state, UIButton* clicked, int32_t position);

// What a press on the slice button at position does.
void SliceClicked(const std::shared_ptr<slicer_state>& state, UIButton* button, int32_t position)
{
    PhraseParameter* formula = state->Formula();
    // The order may have become shorter since the button was made, so the position is checked
    // against the curve on every press.
    if (formula == nullptr || position >= formula->curve.CountPoints()) return;
    const uint32_t entry = SliceEntryAt(*formula, position);
    if (button->LastButtons() != 1)
    {
        // A lock only guards the position against the next new order: nothing is regenerated.
        SetSliceEntry(*formula, position, entry ^ kLockedBit);
        // entry still holds the old bits: a lock that was clear has just been set, hence state 1.
        button->SetState((entry & kLockedBit) == 0 ? 1 : 0);
        button->Invalidate();
        return;
    }
    if ((button->LastModifiers() & kSlicerCtrl) == 0)
    {
        OpenReplaceLayer(state, button, position);
        return;
    }
    // Only the mute bit flips. The index and the lock stay in the entry, so unmuting brings the
    // same slice number back.
    const uint32_t muted = entry ^ kMutedBit;
    SetSliceEntry(*formula, position, muted);
    state->Sign();
    // The label first: the owner's reaction may rebuild the row.
    button->SetLabel(SliceLabel(muted).c_str());
    button->Invalidate();
    state->Announce();
}

// Opens a modal layer with one number button per position of the order and a mute button below
// them. Each of them ends in finish, which stores the entry, signs the formula, relabels the slice
// button, tells the owner and closes the layer.
void OpenReplaceLayer(const std::shared_ptr<slicer_state>& state, UIButton* clicked, int32_t position)
{
    auto* window = dynamic_cast<UIWindowBase*>(clicked->Window());
    PhraseParameter* formula = state->Formula();
    if (window == nullptr || formula == nullptr) return;
    const uint32_t entry = SliceEntryAt(*formula, position);
    // The id is known only once the layer is open, after the handlers have been made. They share
    // this cell and read the id from it when clicked; 0 means there is nothing to close.
    auto layer = std::make_shared<layer_id>(0);
    auto* content = new UIElement(VERTICAL, "replaceslice", 0, 0);
    auto* numbers = new UIButtonGroup(UIButtonGroup::kWrapWidest, false, false, 0, 2, 400, false, true);
    numbers->SetName("slicenumbers");
    // The clicked button may go while the layer is open (a refill of the rows); it is looked up by position.
    auto finish = [state, position, layer, window](uint32_t newEntry)
    {
        // Everything is looked up anew, as the order may have changed while the layer was open.
        PhraseParameter* f = state->Formula();
        if (f == nullptr || position >= f->curve.CountPoints()) return;
        SetSliceEntry(*f, position, newEntry);
        state->Sign();
        // A child's index equals its position because Rebuild adds the buttons in curve order.
        if (state->buttons != nullptr && position < state->buttons->CountChildren())
            if (auto* button = dynamic_cast<UIButton*>(state->buttons->ChildAt(position)))
            {
                button->SetLabel(SliceLabel(newEntry).c_str());
                button->Invalidate();
            }
        state->Announce();
        // Comes last because the layer holds the button whose handler is running; nothing captured
        // is used after it.
        if (*layer != 0) window->CloseLayer(*layer, true, false);
    };
    for (int32_t k = 0; k < formula->curve.CountPoints(); ++k)
    {
        // The new entry is the bare index, without flags: choosing 3 for a muted, locked position
        // stores 2 and so clears both bits.
        auto* number = new UIButton(std::to_string(k + 1).c_str(),
                                    [finish, k](UIButton*) { finish(static_cast<uint32_t>(k)); });
        number->SetBehaviour(number->Behaviour() | UIB_NO_STATE_CHANGE);
        number->SetHelpText("Slice number\nClick to replace");
        number->SetState(static_cast<int32_t>(entry & kSliceIndexMask) == k ? 1 : 0);
        numbers->AddChild(number);
    }
    content->AddChild(numbers);
    const bool muted = (entry & kMutedBit) != 0;
    auto* mute = new UIButton(muted ? "Unmute Slice" : "Mute Slice",
                              [finish, state, position](UIButton*)
                              {
                                  // Reads the entry as it is at the click, so the toggle applies
                                  // to the current mute bit and keeps the index and lock.
                                  PhraseParameter* f = state->Formula();
                                  if (f == nullptr || position >= f->curve.CountPoints()) return;
                                  finish(SliceEntryAt(*f, position) ^ kMutedBit);
                              });
    mute->SetName("mutetoggle");
    mute->SetHelpText(
        muted ? "Click to unmute the slice"
              : "Click to mute the slice.\nThe slice length does not change\nDirectly mute slices "
                "by Ctrl-clicking.");
    content->AddChild(mute);
    *layer = window->OpenStandardModalLayer(clicked->GetFrame(), 1, content, "Replace/Mute Slice", 0, 0, {});
}

// Replaces all buttons with ones made from the stored curve and brings the count slider up to
// date. The slice buttons' own handlers do not call it, since it would remove the button being
// handled; they change just the one label or state.
void slicer_state::Rebuild(const std::shared_ptr<slicer_state>& self) const
{
    SliceButtonGroup* group = buttons;
    if (group == nullptr) return;
    UIElementWindow* window = group->Window();
    // A group without a window is filled all the same, just without the lock. Only a lock that was
    // obtained is released at the end.
    const bool locked = window != nullptr && window->LockWindow();
    group->RemoveAllChildren(false, true);
    if (const PhraseParameter* formula = Formula())
        for (int32_t p = 0; p < formula->curve.CountPoints(); ++p)
        {
            const uint32_t entry = SliceEntryAt(*formula, p);
            auto* button =
                new UIButton(SliceLabel(entry).c_str(), [self, p](UIButton* b) { SliceClicked(self, b, p); });
            // The handler sets the look itself (a lock shows pressed); right clicks reach it as well.
            button->SetBehaviour(UIB_TOGGLE | UIB_NO_STATE_CHANGE);
            button->SetState((entry & kLockedBit) != 0 ? 1 : 0);
            button->SetHelpText(SliceHelp(entry).c_str());
            group->AddChild(button);
        }
    // The group keeps its present size; the new buttons are laid out within it.
    const PRect frame = group->GetFrame();
    group->CalculateGroupLimits();
    group->LayoutChildren(frame.Width(), frame.Height());
    group->Invalidate();
    if (countSlider != nullptr)
        if (const PhraseParameter* count = Parameter(slice_phrase_param::kCount))
        {
            // The maximum is read again on each rebuild and kept at 1 or more, so the range never
            // runs backwards: a maximum of 0 gives the range 1 to 1, and a stored count of 5 then
            // shows as 1.
            const float top = std::max(1.0f, count->max);
            char text[32];
            std::snprintf(text, sizeof text, "%.0f", top);
            countSlider->SetRange(1, top);
            countSlider->SetCaptions("1", text);
            countSlider->SetValue(SlicerClamped(count->value, 1, top));
        }
    if (locked) window->UnlockWindow();
}

// Makes a slider bound to the parameter at index. The parameter must exist, which the check for an
// empty list in CreatePhraseSlicerEditor ensures. Each accepted move stores the value, leaves
// request in the formula and runs the announce, wait and rebuild steps.
UISliderControl2* SlicerSlider(const std::shared_ptr<slicer_state>& state, int32_t index, const char* caption,
                               float width, bool pressAndReleaseOnly, uint64_t request)
{
    PhraseParameter* parameter = state->Parameter(index);
    auto* slider = new UISliderControl2(caption, parameter->format.String(), parameter->min, parameter->max,
                                        parameter->text_min.String(), parameter->text_max.String(), 0);
    slider->SetName(parameter->key.IsEmpty() ? "slider" : parameter->key.String());
    slider->SetHelpText(parameter->help);
    slider->SetSizeLimits(width, kSlicerLargest, 5, 240, 0, 0);
    slider->SetValue(SlicerClamped(parameter->value, parameter->min, parameter->max));
    parameter->control = slider;
    slider->changeCallback =
        [state, index, pressAndReleaseOnly, request](UISliderControl2* s, ui_action action)
    {
        // The count slices anew on the press and on the release, never while the knob is dragged.
        if (pressAndReleaseOnly && (action & ~UI_ACTION_SECOND_VALUE) == UI_ACTION_CHANGING) return;
        PhraseParameter* p = state->Parameter(index);
        if (p == nullptr) return;
        // Stored before the request is made and announced, so that the run already finds the new
        // value.
        p->value = SlicerRounded(*p, s->GetValue());
        state->Request(request);
        state->AnnounceWaitRebuild(state);
    };
    return slider;
}

// Gives only the captioned, empty choice. The caller adds the values, selects the current one and
// sets the action.
UIUniversalController* SlicerChoice(const std::shared_ptr<slicer_state>& state, int32_t index,
                                    const char* caption, float captionWidth)
{
    PhraseParameter* parameter = state->Parameter(index);
    auto* choice = new UIUniversalController(1, 6);
    choice->fLabel = caption;
    choice->fCaptionWidth = captionWidth;
    choice->SetSizeLimits(10, kSlicerLargest, 10, PFontManager::Get()->GetLineHeight(), 0, 0);
    choice->SetHelpText(parameter->help);
    return choice;
}
} // namespace

// Adds the rows to parent in display order and does nothing without a parent, a controller or
// parameters. The controller is kept as a plain pointer, so it must outlive the rows and their
// handlers.
void CreatePhraseSlicerEditor(UIElement* parent, PhraseController* controller, std::function<void()> changed)
{
    if (parent == nullptr || controller == nullptr || controller->parameters.empty()) return;
    auto state = std::make_shared<slicer_state>();
    state->controller = controller;
    state->changed = std::move(changed);

    const float measure = VariationRowMeasureWidth();
    const float captionWidth =
        static_cast<float>(PFontManager::Get()->StringWidth("Slice Boundary:", nullptr, nullptr, nullptr)) +
        8;

    // Slicing by 1/16 and 3/16 is not offered.
    UIUniversalController* boundary =
        SlicerChoice(state, slice_phrase_param::kBoundary, "Slice Boundary:", captionWidth);
    boundary->SetName("boundary");
    // The values are what the boundary parameter stores, not places in the list; they skip 1 and 3
    // and must not be renumbered.
    static const struct
    {
        const char* label;
        int32_t value;
    } kBoundaries[] = {{"Notes", 0}, {"1/8", 2}, {"1/4", 4}, {"2/4", 5},
                       {"3/4", 6},   {"4/4", 7}, {"6/4", 8}, {"8/4", 9}};
    for (const auto& entry : kBoundaries)
        boundary->AddValue(entry.label, entry.value);
    boundary->SetValue(state->IntValue(slice_phrase_param::kBoundary));
    parent->AddChild(boundary);

    UIUniversalController* notes =
        SlicerChoice(state, slice_phrase_param::kNoteSlicing, "Slice Notes:", captionWidth);
    notes->SetName("nonoteslicing");
    notes->AddValue("Never", 0);
    notes->AddValue("Shorten", 1);
    notes->AddValue("Split", 2);
    notes->SetValue(state->IntValue(slice_phrase_param::kNoteSlicing));
    // Boundary 0, "Notes", leaves this choice disabled. The boundary's action applies the same
    // test after each change.
    notes->SetEnabled(state->IntValue(slice_phrase_param::kBoundary) != 0);
    state->Parameter(slice_phrase_param::kNoteSlicing)->control = notes;
    parent->AddChild(notes);

    // Set only now because it captures notes, which it enables or disables.
    boundary->fAction = [state, notes](UIUniversalController* c, int32_t)
    {
        const int32_t chosen = c->GetValue();
        state->Parameter(slice_phrase_param::kBoundary)->value = static_cast<float>(chosen);
        state->Request(slice_edit_mark::kChanged);
        notes->SetEnabled(chosen != 0);
        state->AnnounceWaitRebuild(state);
    };
    notes->fAction = [state](UIUniversalController* c, int32_t)
    {
        const int32_t chosen = c->GetValue();
        state->Parameter(slice_phrase_param::kNoteSlicing)->value = static_cast<float>(chosen);
        // "Split" leaves no request, so for it the wait ends at once unless an earlier request is
        // still pending. "Never" and "Shorten" ask for a run.
        if (chosen != 2) state->Request(slice_edit_mark::kChanged);
        state->AnnounceWaitRebuild(state);
    };

    auto* counts = new UIHorizontalGroupWithVerticalExpansion(100, 0);
    // Remembered in the state because Rebuild adjusts this slider's range; the other three keep
    // the range they are made with.
    state->countSlider = SlicerSlider(state, slice_phrase_param::kCount, "Slice Count:", measure, true,
                                      slice_edit_mark::kChanged);
    counts->AddChild(state->countSlider);
    counts->AddChild(SlicerSlider(state, slice_phrase_param::kPermutationSteps, "Permutation Steps:", measure,
                                  false, slice_edit_mark::kRedraw));
    parent->AddChild(counts);

    auto* amounts = new UIHorizontalGroupWithVerticalExpansion(100, 0);
    amounts->AddChild(SlicerSlider(state, slice_phrase_param::kRepeat, "Repeat:", measure, false,
                                   slice_edit_mark::kRedraw));
    amounts->AddChild(SlicerSlider(state, slice_phrase_param::kSilence, "Silence:", measure, false,
                                   slice_edit_mark::kRedraw));
    parent->AddChild(amounts);

    // The buttons exist (and are filled) before the formula's caption row is added above them.
    state->buttons = new SliceButtonGroup(state);
    // RegeneratePhraseSlicer finds the group through this pointer, and the group's destructor
    // clears it.
    state->Formula()->control = state->buttons;
    // Needs state->buttons to be set, as it returns at once without a group.
    state->Rebuild(state);

    auto* caption = new UIElement(HORIZONTAL, "formularow", 0, 0);
    caption->AddChild(new UIString("Formula: [i](click to replace, right-click to lock)[/i]", nullptr,
                                   UIString::kTextColor, false));
    auto* reset = new UIURLString(
        "Reset Order",
        [state](UIURLString*)
        {
            // A plain order: every position plays its own slice, nothing locked or
            // muted; the signature stays.
            if (PhraseParameter* formula = state->Formula())
                for (int32_t p = 0; p < formula->curve.CountPoints(); ++p)
                    SetSliceEntry(*formula, p, static_cast<uint32_t>(p));
            // No request is made here, so the new order is announced and shown without a wait,
            // unless an earlier request is still pending.
            state->AnnounceWaitRebuild(state);
        },
        false);
    reset->SetName("resetorder");
    caption->AddChild(reset);
    parent->AddChild(caption);
    parent->AddChild(state->buttons);
}

// Asks for a new order on behalf of code that has only the parameter. False means that no live
// slice group is attached to it and nothing was requested; true means that the request was
// announced, not that a run has finished.
bool RegeneratePhraseSlicer(PhraseParameter& formula)
{
    if (formula.control == nullptr || LiveSliceGroups().count(formula.control) == 0) return false;
    // The cast relies on the lookup above: only slice groups enter the set.
    auto* group = static_cast<SliceButtonGroup*>(formula.control);
    if (!group->state) return false;
    // A copy of its own, because the owner's reaction may remove the group. The state then
    // survives, and Rebuild finds no buttons and returns.
    std::shared_ptr<slicer_state> state = group->state;
    state->Request(slice_edit_mark::kRedraw);
    state->AnnounceWaitRebuild(state);
    return true;
}
