/*
 * Builds the controls of the timecode options layer and carries out what they change. Each control
 * is first set from the value its target pointer leads to, and only then gets its handler, which
 * holds its own copy of the target. A change then runs from the control to the stored setting,
 * size or colour and to the matching timecode view, which is laid out again if its size or format
 * changed. Null pointers in the target just drop their share of the work, so the pointed-to
 * objects must live as long as the controls.
 */
#include "editor/timeline/TimecodeOptions.h"

#include "editor/timeline/TimeFormat.h"
#include "editor/timeline/TimelineSettings.h"
#include "editor/timeline/UITimecodeView2.h"
#include "ui/controls/UIColorControl.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElement.h"

#include <cmath>

namespace
{
constexpr int kChoiceKind = 1;

struct SizeChoice
{
    const char* name;
    float factor;
};
// The factors scale the UI font's line height: with a line height of 16, "Small" gives 20 and
// "Largest" gives 32.
constexpr SizeChoice kSizes[] = {
    {"Smallest", 1.0f}, {"Small", 1.25f}, {"Medium", 1.5f}, {"Large", 1.75f}, {"Largest", 2.0f}};

// The limits are recalculated even for a view without a window, so they are right once it is
// shown; the relayout request and the redraw need a window.
void Relayout(UITimecodeView2* view)
{
    if (view == nullptr) return;
    view->CalculateLimits();
    if (view->Window() != nullptr)
    {
        UIElement::RequestRelayout(view);
        view->Invalidate();
    }
}

void AddRow(UIElement* group, const char* label, UIElement* control, const char* help)
{
    control->SetHelpText(help);
    group->AddLabeledChild(label, control, 0);
}

// The formats are added before the stored one is chosen, so that there is an entry to select. With
// null settings the choice keeps its initial state, but its action still works on the view.
UIUniversalControllerT<int>* FormatChoice(const TimecodeOptionsTarget& target, bool primary)
{
    auto* choice = new UIUniversalControllerT<int>(kChoiceKind, 0);
    AddTimeFormatValues(choice);
    if (target.settings != nullptr)
        choice->SetValue(primary ? target.settings->primaryFormat : target.settings->secondaryFormat);
    choice->fOnAction = [target, primary](UIUniversalControllerT<int>* control, ui_action)
    { ApplyTimecodeFormat(target, primary, control->GetValue()); };
    return choice;
}

UIUniversalControllerT<float>* SizeChoiceFor(const TimecodeOptionsTarget& target, bool primary)
{
    auto* choice = new UIUniversalControllerT<float>(kChoiceKind, 0);
    for (const SizeChoice& size : kSizes)
        choice->AddValue(size.name, size.factor);
    float* factor = primary ? target.primarySize : target.secondarySize;
    if (factor != nullptr) choice->SetValue(*factor);
    choice->fOnAction = [target, primary, factor](UIUniversalControllerT<float>* control, ui_action)
    {
        if (factor != nullptr) *factor = control->GetValue();
        ResizeTimecodeView(primary ? target.primary : target.secondary, target.lineHeight,
                           control->GetValue());
    };
    return choice;
}

UIColorControl* ColourFor(const TimecodeOptionsTarget& target, bool primary)
{
    auto* control = new UIColorControl(nullptr, 0, 18, false, false, true, nullptr, 0);
    int32_t* colour = primary ? target.primaryColour : target.secondaryColour;
    // The stored number may be a colour token, so it is resolved before it is shown. After a
    // change the handler stores the shown colour itself, which replaces the token.
    if (colour != nullptr) control->SetColor(ResolveColorToken(static_cast<uint32_t>(*colour)), false);
    control->onChange = [target, primary, colour](UIColorControl* changed)
    {
        const uint32_t shown = changed->ShownColor();
        if (colour != nullptr) *colour = static_cast<int32_t>(shown);
        if (UITimecodeView2* view = primary ? target.primary : target.secondary) view->SetColor(shown);
    };
    return control;
}
} // namespace

void ResizeTimecodeView(UITimecodeView2* view, float lineHeight, float factor)
{
    if (view == nullptr) return;
    // Rounded down to whole units: a line height of 17 at factor 1.25 is 21.25 and becomes 21.
    view->SetDisplaySize(static_cast<int>(std::floor(lineHeight * factor)));
    Relayout(view);
}

void ApplyTimecodeFormat(const TimecodeOptionsTarget& target, bool primary, int32_t format)
{
    UITimecodeView2* view = primary ? target.primary : target.secondary;
    if (view != nullptr)
    {
        // Setting the view's own position again with the new format rewrites its text without
        // moving the time.
        view->SetTime(view->GetPosition(), format, true, false);
        Relayout(view);
    }
    if (target.settings != nullptr)
        (primary ? target.settings->primaryFormat : target.settings->secondaryFormat) = format;
    // Runs last, so the callback already finds the new format in both the view and the settings.
    if (target.formatApplied) target.formatApplied();
}

void ApplyTimecodeDisplay(const TimecodeOptionsTarget& target, int32_t mode)
{
    if (target.settings != nullptr) target.settings->timecodeDisplay = mode;
    // Without stored factors the primary view falls back to 2.0 when it stands alone and to 1.0
    // when it shares the space.
    const float primaryFactor = target.primarySize != nullptr ? *target.primarySize : 2.0f;
    const float secondaryFactor = target.secondarySize != nullptr ? *target.secondarySize : 1.0f;
    if (mode == TimelineSettings::kBarPositionOnly)
    {
        if (target.secondary != nullptr && !target.secondary->IsHidden()) target.secondary->Hide();
        ResizeTimecodeView(target.primary, target.lineHeight, primaryFactor);
    }
    else
    {
        if (target.secondary != nullptr && target.secondary->IsHidden()) target.secondary->Show();
        ResizeTimecodeView(target.primary, target.lineHeight, secondaryFactor);
    }
}

UIElement* PrepareTimecodeOptions(const TimecodeOptionsTarget& target)
{
    auto* group = new UIElement(VERTICAL, "Timecode Options", 0, 0);
    group->SetMargins(16, 0, 16, 0);

    auto* display = new UIUniversalControllerT<int>(kChoiceKind, 0);
    display->AddValue("Bar Position", TimelineSettings::kBarPositionOnly)
        ->AddValue("Bar Position+Timecode", TimelineSettings::kBarPositionAndTimecode);
    if (target.settings != nullptr) display->SetValue(target.settings->timecodeDisplay);
    display->fOnAction = [target](UIUniversalControllerT<int>* control, ui_action)
    { ApplyTimecodeDisplay(target, control->GetValue()); };

    AddRow(group, "Display: ", display,
           "You can display the bar position only, or both the bar position and timecode");
    AddRow(group, "Primary format: ", FormatChoice(target, true), "Primary time format");
    AddRow(group, "Primary display: ", SizeChoiceFor(target, true), "Primary time display size");
    AddRow(group, "Primary time color: ", ColourFor(target, true), "Primary timecode color");
    AddRow(group, "Secondary format: ", FormatChoice(target, false), "Secondary time format");
    AddRow(group, "Secondary display: ", SizeChoiceFor(target, false), "Secondary time display size");
    AddRow(group, "Secondary time color: ", ColourFor(target, false), "Secondary timecode color");
    return group;
}
