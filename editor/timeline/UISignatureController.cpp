/*
 * Shows a time signature as two labels and turns vertical drags and wheel steps over either one
 * into a new signature. User changes go through SetSignature, which stores the value, rewrites
 * both labels, asks for a new layout and then calls onChange. Label positions are worked out again
 * by PlaceLabels before each draw and each hit test, so they follow the current frame. An invalid
 * signature is stored as it is and shown with dashes.
 */
#include "editor/timeline/UISignatureController.h"

#include "framework/PFontManager.h"
#include "platform/kit/KeyCodes.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace
{
constexpr uint32_t kSignatureFlags = 0x5A;
constexpr std::array<int, 5> kDenominators{1, 2, 4, 8, 16};

// Gives the place of the denominator in the table, so 8 gives 3, or -1 when the table does not
// hold it. A drag moves along these places, which makes each step a doubling or a halving.
int DenominatorIndex(int denominator)
{
    const auto* found = std::find(kDenominators.begin(), kDenominators.end(), denominator);
    return found == kDenominators.end() ? -1 : static_cast<int>(found - kDenominators.begin());
}

TimeSignature MakeSignature(int numerator, int denominator)
{
    return TimeSignature(static_cast<int8_t>(numerator), static_cast<uint8_t>(denominator));
}
} // namespace

UISignatureController::UISignatureController() : UIElement(kSignatureFlags, NO_RESIZE)
{
    AddLayoutRule(UI_SET_MINW | UI_SET_MAXW | UI_TO_PREFW, 1);
    AddLayoutRule(UI_SET_MINH | UI_SET_MAXH | UI_TO_PREFH, 1);
    fNumerator.SetText("4");
    fDenominator.SetText("/4");
}

void UISignatureController::SetSignature(TimeSignature signature, bool notify)
{
    fSignature = signature;
    char text[16];
    if (signature.IsValid())
    {
        std::snprintf(text, sizeof text, "%d", signature.numerator);
        fNumerator.SetText(text);
        std::snprintf(text, sizeof text, "/%d", signature.denominator);
        fDenominator.SetText(text);
    }
    else
    {
        fNumerator.SetText("-");
        fDenominator.SetText("/-");
    }
    // The new text can be wider or narrower, as from 4 to 12, so the limits are needed again.
    // Before the element is in a window there is nothing to lay out or repaint.
    if (Window() != nullptr)
    {
        RequestRelayout();
        Invalidate();
    }
    // Comes last, so a callback that reads the signature or the label texts sees the new ones.
    if (notify && onChange) onChange(this);
}

void UISignatureController::CalculateLimits()
{
    const float width = fNumerator.Width() + 2 * fDenominator.Width() + static_cast<float>(gap);
    SetPreferredSize(width, PFontManager::Get()->GetLineHeight());
    ApplyLimitsAndRules();
}

void UISignatureController::PlaceLabels()
{
    const PRect frame = GetFrame();
    const float numeratorRight = frame.left + fNumerator.Width();
    fNumerator.frame = PRect(frame.left, frame.top, numeratorRight, frame.bottom);
    const float denominatorLeft = numeratorRight + static_cast<float>(gap);
    fDenominator.frame =
        PRect(denominatorLeft, frame.top, denominatorLeft + fDenominator.Width(), frame.bottom);
}

void UISignatureController::Draw(PDrawSurface* surface)
{
    PlaceLabels();
    fNumerator.Draw(surface, fNumerator.frame.LeftTop(), IsEnabled());
    fDenominator.Draw(surface, fDenominator.frame.LeftTop(), IsEnabled());
}

void UISignatureController::MouseDown(PPoint point, int, int, int modifiers)
{
    if (!IsEnabled()) return;
    PlaceLabels();
    const bool onNumerator = fNumerator.frame.Contains(point);
    if (!onNumerator && !fDenominator.frame.Contains(point)) return;
    UIElementWindow* window = Window();
    if (window == nullptr) return;
    const bool fine = (modifiers & key_modifier::kShift) != 0;
    const int startNumerator = fSignature.numerator;
    const int startIndex = DenominatorIndex(fSignature.denominator);
    UICursor::SetTo(CURSOR_SIZE_NS, window);
    // The lambda holds this method's locals by reference, so it may be called only while this call
    // is still running.
    window->TrackMouse(
        [&](PPoint now)
        {
            // Upward movement counts as positive, because y grows downward. The distance is taken
            // from the press, not from the last position, so small moves add up without losing
            // fractions.
            const float d = point.y - now.y;
            TimeSignature wanted = fSignature;
            if (onNumerator)
            {
                const float step = fine ? 0.05f : 0.15f;
                // From 4, ten pixels up give 4 + 1.5, floored to 5. One pixel down gives 3.85,
                // floored to 3, so the first step down comes sooner than the first step up. With
                // Shift the same step needs three times the distance.
                const int numerator =
                    static_cast<int>(std::floor(static_cast<float>(startNumerator) + d * step));
                wanted = MakeSignature(std::clamp(numerator, 1, 16), fSignature.denominator);
            }
            else
            {
                const float step = fine ? 0.05f : 0.1f;
                // From /4, which is place 2, fifteen pixels up give 3.5, floored to 3, which is
                // /8. The clamp keeps the place inside the five table entries.
                const int index = static_cast<int>(std::floor(static_cast<float>(startIndex) + d * step));
                wanted = MakeSignature(fSignature.numerator,
                                       kDenominators[static_cast<size_t>(std::clamp(index, 0, 4))]);
            }
            // Many mouse positions map to the same value, so the callback runs only when the value
            // really differs.
            if (wanted != fSignature) SetSignature(wanted, true);
        },
        false);
    UICursor::SetTo(CURSOR_ARROW, window);
}

void UISignatureController::MouseWheel(PPoint point, float delta, int)
{
    if (!IsEnabled()) return;
    PlaceLabels();
    const bool up = delta >= 0;
    TimeSignature wanted = fSignature;
    if (fNumerator.frame.Contains(point))
    {
        // A shown dash has no number to step from, so the first wheel step on either label sets
        // 4/4, whatever its direction.
        if (!fSignature.IsValid())
            wanted = TimeSignature::FourFour();
        else if (up && fSignature.numerator < 16)
            wanted.numerator = static_cast<int8_t>(fSignature.numerator + 1);
        else if (!up && fSignature.numerator > 1)
            wanted.numerator = static_cast<int8_t>(fSignature.numerator - 1);
    }
    else if (fDenominator.frame.Contains(point))
    {
        if (!fSignature.IsValid())
            wanted = TimeSignature::FourFour();
        else if (up && fSignature.denominator < 16)
            wanted.denominator = static_cast<uint8_t>(fSignature.denominator * 2);
        else if (!up && fSignature.denominator > 1)
            wanted.denominator = static_cast<uint8_t>(fSignature.denominator / 2);
    }
    else
        return;
    // At a limit the signature stays as it was, yet onChange is still called for the wheel step.
    SetSignature(wanted, true);
}

void UISignatureController::MouseMoved(PPoint point, UITransitMode mode, PMessage* message)
{
    if (!IsEnabled()) return;
    PlaceLabels();
    // Leaving the element clears both hover marks, wherever the point lies.
    const bool inside = mode != UI_TRANSIT_EXITED;
    if (!inside && message == nullptr) UICursor::SetTo(CURSOR_ARROW, Window());
    const bool overNumerator = inside && fNumerator.frame.Contains(point);
    const bool overDenominator = inside && fDenominator.frame.Contains(point);
    // Repaints only when a hover mark changes, not for each move within a label.
    if (overNumerator == fNumerator.hovered && overDenominator == fDenominator.hovered) return;
    fNumerator.hovered = overNumerator;
    fDenominator.hovered = overDenominator;
    if (Window() != nullptr) Invalidate();
}

void UISignatureController::UpdateHelpText(PPoint)
{
    char signature[16] = "-/-";
    if (fSignature.IsValid())
        std::snprintf(signature, sizeof signature, "%d/%d", fSignature.numerator, fSignature.denominator);
    char text[256];
    if (usesHostSignature)
        std::snprintf(
            text, sizeof text,
            "[b]Signature[/b] is %s (using host signature).\n\nClick on  '['morh']'  to override the "
            "host signature.",
            signature);
    else
        std::snprintf(text, sizeof text,
                      "[b]Signature[/b] is %s\n\nUse the mouse wheel or drag for setting the signature.",
                      signature);
    SetHelpText(text);
}
