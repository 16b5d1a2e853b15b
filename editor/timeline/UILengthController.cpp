/*
 * Edits a length as a count of note units through two labels that react to dragging and the wheel.
 * SetLength derives unit and count from a length, while the mouse goes the other way: TryCount and
 * TryUnit compute a length from a new count or unit and store all the values together only if it
 * is in range. ShowLength then writes the labels, and onChange tells the owner. The label frames
 * depend on the current text and frame, so drawing and hit tests call PlaceLabels first.
 */
#include "editor/timeline/UILengthController.h"

#include "framework/PFontManager.h"
#include "platform/kit/KeyCodes.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace
{
constexpr uint32_t kLengthFlags = 0x5A;
constexpr int32_t kWholeNote = 1024;
constexpr int32_t kFinestPossibleUnit = 1024;

// The position of the unit among 1, 2, 4, ..., 1024; -1 when it is none of them.
int UnitIndex(int32_t unit)
{
    for (int index = 0; index <= 10; ++index)
        if ((1 << index) == unit) return index;
    return -1;
}

int64_t StepsCovering(int64_t length, int32_t unit)
{
    // The unit has to be between 1 and 1024, as a larger one would make the step 0 and the
    // division below fail.
    const int32_t step = kWholeNote / unit;
    // Rounds up: length 300 in eighths has step 128, and (300 + 127) / 128 gives 3.
    return (length + step - 1) / step;
}
} // namespace

UILengthController::UILengthController(int32_t flags) : UIElement(kLengthFlags, NO_RESIZE), fFlags(flags)
{
    AddLayoutRule(UI_SET_MINW | UI_SET_MAXW | UI_TO_PREFW, 1);
    AddLayoutRule(UI_SET_MINH | UI_SET_MAXH | UI_TO_PREFH, 1);
    fCountLabel.SetText("999");
    fUnitLabel.SetText("4");
    fCountMinimumWidth = fCountLabel.Width();
    fUnitMinimumWidth = fUnitLabel.Width();
}

// The length is stored as given, without a range check or rounding. If the limits below force a
// unit too coarse for it, only the shown count is rounded up: length 8 with finest unit 32 shows
// 1/32 while fLength stays 8.
void UILengthController::SetLength(int32_t length, bool notify, int32_t forcedUnit)
{
    fLength = length;
    // Doubles the unit until its step divides the length: 384 is no multiple of 1024, 512 or 256
    // but is 3 times 128, so it becomes 3/8. The search ends at 1024 at the latest, where the step
    // is 1. Length 0 skips it and keeps unit 1, which the default limits turn into 0/4.
    int32_t unit = 1;
    if (length != 0)
        while (unit < kFinestPossibleUnit && length % (kWholeNote / unit) != 0)
            unit *= 2;
    if (forcedUnit != 0)
        unit = std::max(unit, forcedUnit);
    else if (fFinestUnit > 4)
    {
        if (unit < 4) unit = 4;
        if (unit > fFinestUnit) unit = fFinestUnit;
    }
    else
    {
        // With a finest unit of 4 or coarser the two limits swap roles: a finest unit of 2 keeps
        // the result between 2 and 4.
        if (unit < fFinestUnit) unit = fFinestUnit;
        if (unit > 4) unit = 4;
    }
    fUnit = unit;
    fCount = static_cast<int32_t>(StepsCovering(length, unit));
    ShowLength();
    if (notify && onChange) onChange(this);
}

void UILengthController::SetFinestUnit(int32_t unit)
{
    fFinestUnit = unit;
    fCoarsestUnit = 1;
    char text[16];
    std::snprintf(text, sizeof text, "%d", unit);
    // The label itself does the measuring, so its text is copied first and put back afterwards.
    // The current unit and length stay as they are, even if the unit is finer than the new limit.
    const std::string shown = fUnitLabel.Text();
    fUnitLabel.SetText(text);
    fUnitMinimumWidth = fUnitLabel.Width();
    fUnitLabel.SetText(shown.c_str());
}

void UILengthController::ShowLength()
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", fCount);
    fCountLabel.SetText(text);
    std::snprintf(text, sizeof text, "/%d", fUnit);
    fUnitLabel.SetText(text);
    if (Window() != nullptr)
    {
        RequestRelayout();
        Invalidate();
    }
}

void UILengthController::CalculateLimits()
{
    float width = fCountLabel.Width() + 2 * fUnitLabel.Width() + static_cast<float>(gap);
    // With this flag the preferred width stays the same as long as neither label outgrows its
    // minimum width.
    if ((fFlags & kSteadyWidth) != 0)
        width = std::max(fCountLabel.Width(), fCountMinimumWidth) +
                std::max(fUnitLabel.Width(), fUnitMinimumWidth) + static_cast<float>(gap);
    SetPreferredSize(width, PFontManager::Get()->GetLineHeight());
    ApplyLimitsAndRules();
}

void UILengthController::PlaceLabels()
{
    const PRect frame = GetFrame();
    float countWidth = fCountLabel.Width();
    if ((fFlags & kSteadyWidth) != 0) countWidth = std::max(countWidth, fCountMinimumWidth);
    fCountLabel.frame = PRect(frame.left, frame.top, frame.left + countWidth, frame.bottom);
    const float unitLeft = fCountLabel.frame.right + static_cast<float>(gap);
    fUnitLabel.frame = PRect(unitLeft, frame.top, unitLeft + fUnitLabel.Width(), frame.bottom);
}

void UILengthController::Draw(PDrawSurface* surface)
{
    PlaceLabels();
    fCountLabel.Draw(surface, fCountLabel.frame.LeftTop(), IsEnabled());
    fUnitLabel.Draw(surface, fUnitLabel.frame.LeftTop(), IsEnabled());
}

// A refused count leaves unit, count and length untouched. The product is formed in 64 bits so
// that a large count from a drag is compared with the range before it is narrowed.
bool UILengthController::TryCount(int64_t count)
{
    if (count < 0) return false;
    const int64_t length = count * (kWholeNote / fUnit);
    if (!InRange(length)) return false;
    fCount = static_cast<int32_t>(count);
    fLength = static_cast<int32_t>(length);
    return true;
}

bool UILengthController::TryUnit(int32_t unit, int32_t length)
{
    // A coarser unit can lengthen the value: 384 ticks in quarters need 2 steps of 256, so the
    // length becomes 512.
    const int64_t count = StepsCovering(length, unit);
    const int64_t rounded = count * (kWholeNote / unit);
    if (!InRange(rounded)) return false;
    fUnit = unit;
    fCount = static_cast<int32_t>(count);
    fLength = static_cast<int32_t>(rounded);
    return true;
}

void UILengthController::MouseDown(PPoint point, int, int, int modifiers)
{
    if (!IsEnabled()) return;
    PlaceLabels();
    const bool onCount = fCountLabel.frame.Contains(point);
    if (!onCount && !fUnitLabel.frame.Contains(point)) return;
    UIElementWindow* window = Window();
    if (window == nullptr) return;
    const bool fine = (modifiers & key_modifier::kShift) != 0;
    const int32_t startCount = fCount;
    const int32_t startLength = fLength;
    const int startIndex = UnitIndex(fUnit);
    UICursor::SetTo(CURSOR_SIZE_NS, window);
    // The callback holds locals of this method by reference, so tracking must be over before the
    // method returns.
    window->TrackMouse(
        [&](PPoint now)
        {
            // Positive when the pointer is above the press. Each move is computed from the values
            // at the press and not from the last move, so rounding doesn't add up.
            const float d = point.y - now.y;
            const int32_t before = fLength;
            const int32_t unitBefore = fUnit;
            if (onCount)
            {
                // From count 4, 21 pixels up give floor(4 + 3.15) = 7, or 5 with Shift. Because of
                // the floor, one pixel down already gives 3.
                const float step = fine ? 0.05f : 0.15f;
                // A fast drag downwards stops at nothing rather than being refused.
                const auto count = std::max<int64_t>(
                    static_cast<int64_t>(std::floor(static_cast<float>(startCount) + d * step)), 0);
                if (count == fCount || !TryCount(count)) return;
            }
            else
            {
                const float step = fine ? 0.05f : 0.1f;
                const int index = static_cast<int>(std::floor(static_cast<float>(startIndex) + d * step));
                if (index < 0 || index > 10) return;
                const int32_t unit = 1 << index;
                // Rounded from the length at the press, so that dragging back gives that length back.
                if (unit == fUnit || unit < fCoarsestUnit || unit > fFinestUnit ||
                    !TryUnit(unit, startLength))
                    return;
            }
            // A new unit is reported here even if the length stays the same, unlike in MouseWheel.
            if (fLength == before && fUnit == unitBefore) return;
            ShowLength();
            if (onChange) onChange(this);
        },
        false);
    UICursor::SetTo(CURSOR_ARROW, window);
}

void UILengthController::MouseWheel(PPoint point, float delta, int)
{
    if (!IsEnabled()) return;
    PlaceLabels();
    const bool up = delta >= 0;
    if (fCountLabel.frame.Contains(point))
    {
        if (!TryCount(int64_t{fCount} + (up ? 1 : -1))) return;
        ShowLength();
        if (onChange) onChange(this);
        return;
    }
    if (!fUnitLabel.frame.Contains(point)) return;
    int32_t unit = up ? fUnit * 2 : fUnit / 2;
    unit = std::clamp(unit, 1, kFinestPossibleUnit);
    // std::clamp needs its lower bound not above the upper one, which the max ensures.
    unit = std::clamp(unit, fCoarsestUnit, std::max(fCoarsestUnit, fFinestUnit));
    const int32_t before = fLength;
    // This rounds from the current length, so turning back doesn't undo it: 3/8 becomes 2/4, and
    // then 4/8.
    if (!TryUnit(unit, fLength)) return;
    ShowLength();
    if (fLength != before && onChange) onChange(this);
}

void UILengthController::MouseMoved(PPoint point, UITransitMode mode, PMessage* message)
{
    if (!IsEnabled()) return;
    PlaceLabels();
    const bool inside = mode != UI_TRANSIT_EXITED;
    if (!inside && message == nullptr) UICursor::SetTo(CURSOR_ARROW, Window());
    const bool overCount = inside && fCountLabel.frame.Contains(point);
    const bool overUnit = inside && fUnitLabel.frame.Contains(point);
    // Redrawing is skipped while the pointer stays over the same label.
    if (overCount == fCountLabel.hovered && overUnit == fUnitLabel.hovered) return;
    fCountLabel.hovered = overCount;
    fUnitLabel.hovered = overUnit;
    if (Window() != nullptr) Invalidate();
}

void UILengthController::UpdateHelpText(PPoint)
{
    char text[512];
    if (name.IsEmpty())
        std::snprintf(text, sizeof text,
                      "[b]Length[/b] is %d/%d\n\nUse the mouse wheel or drag for setting the length.", fCount,
                      fUnit);
    else
    {
        std::string capital = name.String();
        if (capital[0] >= 'a' && capital[0] <= 'z') capital[0] = static_cast<char>(capital[0] - 'a' + 'A');
        std::snprintf(text, sizeof text,
                      "[b]%s[/b] is %d/%d\n\nUse the mouse wheel or drag for setting the %s.",
                      capital.c_str(), fCount, fUnit, name.String());
    }
    SetHelpText(text);
}
