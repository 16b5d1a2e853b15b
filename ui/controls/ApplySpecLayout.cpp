/*
 * Passes a descriptor's limits to the element in up to three steps: sizes first, then weight, then
 * ortho. The heights are looked at just when both a minimum and a maximum width are given.
 */
#include "ui/controls/ApplySpecLayout.h"

#include "framework/PFontManager.h"
#include "ui/controls/UIspec.h"
#include "ui/toolkit/UIElement.h"

namespace
{
constexpr float kUnboundedPixels = 64000.0f;

float ScaledSize(float units)
{
    if (units >= kSpecUnboundedSize) return kUnboundedPixels;
    return PFontManager::ScaleSize(units);
}
} // namespace

void ApplySpecLayout(UIElement* element, const UIspec& spec)
{
    if (element == nullptr) return;
    if (spec.flags & SF_CLEARLAYOUTRULES) element->ClearLayoutRules();
    if (spec.minWidth >= 0)
    {
        const float minWidth = ScaledSize(spec.minWidth);
        if (spec.maxWidth >= 0)
        {
            const float maxWidth = ScaledSize(spec.maxWidth);
            if (spec.minHeight >= 0 && spec.maxHeight >= 0)
            {
                // Compared in descriptor units, before scaling. Widths 100/100 with heights 20/20
                // count as fixed and get weight -2; widths 100/200 get 0.
                const bool fixed = spec.minWidth >= spec.maxWidth && spec.minHeight >= spec.maxHeight;
                element->SetSizeLimits(minWidth, maxWidth, ScaledSize(spec.minHeight),
                                       ScaledSize(spec.maxHeight), fixed ? -2.0f : 0.0f, -1.0f);
            }
            else
            {
                element->SetSizeLimits(minWidth, maxWidth, -1, -1,
                                       spec.minWidth >= spec.maxWidth ? -2.0f : 0.0f, -1.0f);
            }
        }
        else
        {
            // With no maximum width, the minimum serves as both limits and the height is left
            // open.
            const float width = minWidth >= 0 ? minWidth : -1.0f;
            element->SetSizeLimits(width, width, 1, kUnboundedPixels, 1.0f, 0.5f);
        }
    }
    // -100 marks a value that was not set. These calls come last, after the size branches have
    // passed their own weights.
    if (spec.weight != -100) element->SetSizeLimits(-1, -1, -1, -1, spec.weight, -1);
    if (spec.ortho != -100) element->SetSizeLimits(-1, -1, -1, -1, -100, spec.ortho);
}
