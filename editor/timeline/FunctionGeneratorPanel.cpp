/*
 * Builds the panel that shapes a waveform for a controller lane and writes that waveform into the
 * lane's curve. The controls read and write one shared settings object,
 * FunctionGeneratorSettings::Current(), so the preview, Set and Replace work from the same state.
 * Set and Replace ask FindGeneratorTarget for a curve and a tick range, change the curve inside an
 * edit scope and then report it through CurveChanged. Reset changes only the settings, after which
 * its button brings the controls back in line. The buttons hold a plain pointer to the lane, so
 * the lane has to outlive the panel.
 */
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/FunctionGenerator.h"
#include "editor/timeline/UIFunctionToolDisplay.h"
#include "editor/timeline/UIMIDICCEditor.h"
#include "framework/PFontManager.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>

namespace
{
// The position in this array is the number kept in the function setting, and the menu is filled in
// the same order, so 2 means Sawtooth in both. The panel code uses a literal 4 for the count and
// looks up "Sine" by its text on reset, so both depend on this list.
const char* const kFunctionNames[] = {"Sine", "Triangle", "Sawtooth", "Square"};

// Ties a slider to its setting through a pointer to member, so that building, moving and resetting
// share one piece of code. Another float setting gets its slider from one more row in the table.
struct SliderSpec
{
    // Doubles as the element name by which Reset finds the slider again, so it must be unique
    // within the panel.
    const char* label;
    float FunctionGeneratorSettings::*setting;
    float minimum;
    float maximum;
    // The texts at the two ends are not derived from minimum and maximum and have to be kept in
    // step with them by hand.
    const char* left;
    const char* right;
    // Null where no help is wanted; SetHelpText is then skipped.
    const char* help;
};

const SliderSpec kSliders[] = {
    {"Frequency", &FunctionGeneratorSettings::frequency, 0, 8, "0.0", "8.0",
     "A frequency of 1.0 means: once per quarter note.\n8.0: eight times per quarter note."},
    {"Amplitude", &FunctionGeneratorSettings::amplitude, -1, 1, "-1.0", "1.0", nullptr},
    {"Phase", &FunctionGeneratorSettings::phase, 0, 1, "0.0", "1.0", nullptr},
    {"Offset", &FunctionGeneratorSettings::offset, -1, 1, "-1.0", "1.0", nullptr},
    {"Linearity", &FunctionGeneratorSettings::linearity, -1, 1, "-1.0", "1.0",
     "Please note: the effect of linearity is simulated.\nInstead of transforming each point, the curvatures "
     "are "
     "set.\nThis works not so well with 'sine' but all other waveforms look good."},
    {"Randomness", &FunctionGeneratorSettings::randomness, 0, 1, "0.0", "1.0",
     "Randomness is applied to curve points only, or all events affected"},
};

// Wraps the action so that the button pops back up afterwards. The button is still used once the
// action has returned, so an action must not destroy the panel it sits in.
UIButton* PanelButton(const char* label, const char* help, std::function<void()> action)
{
    auto* button = new UIButton(label,
                                [action = std::move(action)](UIButton* clicked)
                                {
                                    action();
                                    clicked->SetState(0);
                                    clicked->Invalidate();
                                });
    button->SetHelpText(help);
    return button;
}
} // namespace

// Builds a new panel from the current settings on each call. The element is returned without a
// parent and the caller passes it on, as OpenFunctionGenerator does to the modal layer.
UIElement* UIMIDICCEditor::PrepareFunctionGeneratorElement()
{
    FunctionGeneratorSettings& settings = FunctionGeneratorSettings::Current();
    auto* group = new UIElement(2, "functiongenerator", 0, 0);

    auto* popUp = new UIPopUp();
    for (int i = 0; i < 4; ++i)
    {
        auto* item = new UIMenuItem(kFunctionNames[i], static_cast<uint32_t>(0));
        popUp->AddItem(item);
        // Nothing is marked while the setting lies outside 0 to 3; the menu field then shows
        // "Select".
        if (i == settings.function) item->SetMarked(true);
    }
    // The preview fetches the shared settings whenever it needs a value, so a control only has to
    // invalidate it. The position is scaled by 256 and cut to a whole number: q = 1.5 gives 384.
    // Drawing leaves the lane's randomState alone.
    auto* display = new UIFunctionToolDisplay(
        [](float q)
        {
            return function_generator::EvaluateFunctionAt(FunctionGeneratorSettings::Current(),
                                                          static_cast<int32_t>(256 * q), 8 * 256, nullptr);
        });
    auto* menu = new UIMenuField(
        "Function:",
        settings.function >= 0 && settings.function < 4 ? kFunctionNames[settings.function] : "Select", -1,
        popUp, UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
        [display](UIMenuField* field, UIMenuItem* chosen)
        {
            UIPopUp* items = field->GetPopUp();
            // A missing choice is stored as -1, which the range test above turns into "Select"
            // when the panel is next built.
            FunctionGeneratorSettings::Current().function = chosen != nullptr ? items->IndexOf(chosen) : -1;
            // The qualified name calls the base class version directly, past any override in the
            // display class.
            display->UIElement::Invalidate();
        });
    menu->SetName("function");
    group->AddChild(menu, -1);
    group->AddChild(display, -1);

    const float width = PFontManager::ScaleSize(20);
    for (const SliderSpec& spec : kSliders)
    {
        auto* slider =
            new UISliderControl(spec.label, "%.3f", spec.minimum, spec.maximum, spec.left, spec.right);
        slider->SetName(spec.label);
        slider->SetFixedWidth(width);
        slider->SetValue(settings.*spec.setting, 1);
        if (spec.help != nullptr) slider->SetHelpText(spec.help);
        // The callback captures a copy of this member pointer and fetches the settings object
        // again on each move, so it holds no reference to locals of this function.
        float FunctionGeneratorSettings::*setting = spec.setting;
        slider->changeCallback = [setting, display](UISliderControl* moved, ui_action)
        {
            FunctionGeneratorSettings::Current().*setting = moved->GetValue();
            display->UIElement::Invalidate();
        };
        group->AddChild(slider, -1);
    }

    if (phrase == nullptr)
    {
        // The typed choice bound to the setting itself: a row of buttons where it fits, else a menu.
        auto* range = new UIUniversalControllerT<signed char>(1, UNICTRL_BUTTONGROUP | UNICTRL_MENU);
        range->SetLabel("Range:");
        range->AddValue("All", 0)->AddValue("Timeline selection", 1);
        // The setting is bound by address. The value 1 is what FindGeneratorTarget tests before it
        // asks for the timeline selection.
        range->BindVariable(&FunctionGeneratorSettings::Current().range);
        range->SetName("range");
        range->SetHelpText(
            "Make sure you have a valid selection on the timeline, if you select 'Timeline selection'");
        group->AddChild(range, -1);
    }

    auto* row = new UIElement(1, "buttons", 0, 0);
    row->AddChild(PanelButton("Reset", "Reset to default values",
                              [this, group]
                              {
                                  // The settings must be reset first, because the sliders below
                                  // are refilled from them.
                                  FunctionGeneratorReset();
                                  FunctionGeneratorSettings& current = FunctionGeneratorSettings::Current();
                                  // Controls are looked up by name at the time of the click, and
                                  // one that is not found is skipped.
                                  if (auto* field = dynamic_cast<UIMenuField*>(group->FindChild("function")))
                                  {
                                      // Changing the setting does not reach the menu field, so its
                                      // mark and label are set by hand.
                                      field->GetPopUp()->UnmarkAll();
                                      field->GetPopUp()->MarkItemWithLabel("Sine");
                                      field->UpdateLabel();
                                  }
                                  for (const SliderSpec& spec : kSliders)
                                      if (auto* slider =
                                              dynamic_cast<UISliderControl*>(group->FindChild(spec.label)))
                                      {
                                          slider->SetValue(current.*spec.setting, 1);
                                          slider->UIElement::Invalidate();
                                      }
                                  if (UIElement* shown = group->FindChild("fn")) shown->Invalidate();
                              }),
                  -1);
    row->AddChild(new UIElement(0, nullptr, 1, 0), -1);
    row->AddChild(PanelButton("Set", "Set existing values without adding new points",
                              [this] { FunctionGeneratorSet(); }),
                  -1);
    // Velocities belong to notes that already exist, so there is nothing to generate for them.
    // FunctionGeneratorReplace refuses this controller as well.
    if (controller != midicc::kNoteOnVelocity)
        row->AddChild(PanelButton("Replace", "Overwrite with new generated values",
                                  [this] { FunctionGeneratorReplace(); }),
                      -1);
    group->AddChild(row, -1);
    return group;
}

namespace
{
// The curve the generator writes into and its range, by the lane editor's binding.
struct GeneratorTarget
{
    // Null when the lane has no curve to write to; callers check this before anything else.
    MIDICCCurve* curve = nullptr;
    // In ticks, taken from the piano roll's view, or counted from the start of the note when
    // noteCurve is set.
    int32_t start = 0;
    int32_t end = 0;
    // Tells Replace to cut the curve at the note's length afterwards.
    bool noteCurve = false;
};
} // namespace

// The binding decides the curve: without a phrase it is the one shown in the editor, with a note
// it is the note's own, otherwise the phrase's. forSet matters only for note on velocity, where
// Set works on the phrase's curve even if a note is bound.
static GeneratorTarget FindGeneratorTarget(UIMIDICCEditor& lane, bool forSet)
{
    GeneratorTarget target;
    int32_t start = lane.pianoRoll != nullptr ? lane.pianoRoll->viewStartTick : 0;
    int32_t end = lane.pianoRoll != nullptr ? lane.pianoRoll->viewEndTick : 0;
    int32_t selectionStart = 0, selectionEnd = 0;
    // The selection can narrow the visible range but not widen it: a view of 0 to 4096 and a
    // selection of 1024 to 8192 give 1024 to 4096. If the callback is unset or returns false, the
    // view range stays.
    if (FunctionGeneratorSettings::Current().range == 1 && lane.timelineSelection &&
        lane.timelineSelection(&selectionStart, &selectionEnd))
    {
        start = std::max(start, selectionStart);
        end = std::min(end, selectionEnd);
    }
    target.start = start;
    target.end = end;
    if (lane.phrase == nullptr)
        target.curve = lane.curveEditor != nullptr ? lane.curveEditor->curve : nullptr;
    else if (lane.note != nullptr && lane.noteCurve != nullptr &&
             !(forSet && lane.controller == midicc::kNoteOnVelocity))
    {
        target.curve = lane.noteCurve;
        // View and selection do not count for a note's curve, which is covered over the whole
        // length of the note.
        target.start = 0;
        target.end = lane.note->length;
        target.noteCurve = true;
    }
    else
        target.curve = lane.phraseCurve;
    return target;
}

void UIMIDICCEditor::FunctionGeneratorSet()
{
    GeneratorTarget target = FindGeneratorTarget(*this, true);
    if (target.curve == nullptr || curveEditor == nullptr) return;
    {
        // The inner block ends the edit scope before CurveChanged reports the edit.
        UICurveEditor::EditScope scope(curveEditor);
        function_generator::SetValuesInRange(*target.curve, FunctionGeneratorSettings::Current(),
                                             target.start, target.end, curveEditor->valueMin,
                                             curveEditor->valueMax, &randomState);
        // New velocity values also have to reach the notes, so the points are applied one by one,
        // those outside the target range included.
        if (controller == midicc::kNoteOnVelocity)
            for (const MIDICCPoint& point : target.curve->Points())
                MIDICCCurve::ApplyToNoteVelocity(point);
    }
    CurveChanged(curveEditor, false);
    if (curveEditor != nullptr) curveEditor->Invalidate();
}

void UIMIDICCEditor::FunctionGeneratorReplace()
{
    if (controller == midicc::kNoteOnVelocity) return;
    GeneratorTarget target = FindGeneratorTarget(*this, false);
    if (target.curve == nullptr || curveEditor == nullptr) return;
    const FunctionGeneratorSettings& settings = FunctionGeneratorSettings::Current();
    {
        UICurveEditor::EditScope scope(curveEditor);
        // Bit 0x80 separates curves made of single events from curves with interpolated points;
        // 128 and 192 both have it and take the event path.
        if ((target.curve->Density() & 0x80) != 0)
            function_generator::ReplaceEventsInRange(*target.curve, settings, target.start, target.end,
                                                     curveEditor->valueMin, curveEditor->valueMax,
                                                     &randomState);
        else
        {
            // With range 0 the whole curve is emptied, points outside the visible ticks included,
            // before the target range is filled.
            if (settings.range == 0) target.curve->RemoveAllPoints();
            function_generator::GenerateCurveInRange(*target.curve, settings, target.start, target.end,
                                                     curveEditor->valueMin, curveEditor->valueMax,
                                                     &randomState);
        }
        // A note's curve must not run on past the end of its note.
        if (target.noteCurve && note != nullptr) target.curve->TruncateAfter(note->length);
    }
    CurveChanged(curveEditor, false);
    curveEditor->Invalidate();
}

// Touches the shared settings only; open controls keep their old values until the panel's button
// refreshes them.
void UIMIDICCEditor::FunctionGeneratorReset()
{
    FunctionGeneratorSettings::Current().Reset();
}
