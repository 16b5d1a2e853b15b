#include "ui/toolkit/UIBackground.h"

#include "framework/ColorConversion.h"
#include "framework/PDrawSurface.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>

namespace
{

// Above this base font size the hatching is drawn thick, so that it stays visible on large interfaces.
constexpr float kThinHatchLargestFont = 22;

// The bottom line's tint: the body's hue, strongly saturated and at full value, with the green kept below
// 231 so that yellows and greens do not glare.
uint32_t DerivedHighlight(uint32_t body)
{
    uint8_t h, s, v, r, g, b;
    RGBToHSV(uint8_t(body >> 16), uint8_t(body >> 8), uint8_t(body), &h, &s, &v);
    HSVToRGB(h, 150, 255, &r, &g, &b);
    g = std::min<uint8_t>(g, 230);
    return (body & 0xFF000000) | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

} // namespace

bool CanBeResized(const UIElement* element)
{
    return element->MinWidth() != element->MaxWidth() || element->MinHeight() != element->MaxHeight();
}

UIBackground::UIBackground(uint32_t colorToken_, int32_t fillMode_)
    : UIElement(PRect(0, 0, 100, 100), nullptr, UI_WILL_DRAW, 1, 64000, 1, 64000, 0, 0), fillMode(fillMode_),
      colorToken(colorToken_)
{
}

void UIBackground::Draw(PDrawSurface* renderer)
{
    if (renderer == nullptr) return;
    const bool blending = fillMode == pixel_mode::Blend;
    if (colorToken == 0 && blending && hatchColor == 0) return;
    const uint32_t colour = ResolveColorToken(colorToken);
    if ((colour >> 24) == 0 && blending && hatchColor == 0) return;

    const float left = fFrame.left, top = fFrame.top, right = fFrame.right, bottom = fFrame.bottom;
    switch (gradientKind)
    {
    case kFlat:
        if (!blending || (colour >> 24) != 0) renderer->FillRect(fFrame, fillMode, colour);
        break;
    case kFlatWithBottomLine:
    {
        renderer->FillRect({left, top, right, bottom - 1}, fillMode, colour);
        const uint32_t line = secondColorToken == kDerivedHighlight ? DerivedHighlight(colour)
                                                                    : ResolveColorToken(secondColorToken);
        renderer->FillRect({left, bottom - 1, right, bottom}, pixel_mode::Copy, line);
        break;
    }
    case kVerticalGradient:
        renderer->FillGradientRect(fFrame, {left, top}, {left, bottom}, colour,
                                   ResolveColorToken(secondColorToken));
        break;
    case kHorizontalGradient:
        renderer->FillGradientRect(fFrame, {left, top}, {right, top}, colour,
                                   ResolveColorToken(secondColorToken));
        break;
    default:
        break;
    }

    if (hatchColor != 0)
        renderer->FillHatched(fFrame, pixel_mode::Copy, hatchColor,
                              UIScale(1) > kThinHatchLargestFont ? 1 : 0);
    if (resizeGrip) DrawResizeGrip(renderer, {right, bottom});
    if (movableFrame)
    {
        renderer->FillRect({left, top, right, top + 1}, pixel_mode::Blend, 0xA0FFFFFF);
        renderer->FillRect({left, top, left + 1, bottom}, pixel_mode::Blend, 0xA0FFFFFF);
        renderer->FillRect({left, bottom - 1, right, bottom}, pixel_mode::Blend, 0xA0000000);
        renderer->FillRect({right - 1, top, right, bottom}, pixel_mode::Blend, 0xA0000000);
        if (CanBeResized(this)) DrawResizeGrip(renderer, {right, bottom});
    }
}

void UIBackground::MouseDown(PPoint point, int, int, int)
{
    const float right = fFrame.right, bottom = fFrame.bottom;
    if (resizeGrip && right - kGripSize <= point.x && point.x < right && bottom - kGripSize <= point.y &&
        point.y < bottom)
    {
        if (fWindow != nullptr) fWindow->PlatformSmoothResize();
        return;
    }
    if (!movableFrame || fWindow == nullptr) return;
    if (point.y <= bottom - kGripSize || point.x <= right - kGripSize)
        fWindow->PlatformSmoothMove();
    else
        fWindow->PlatformSmoothResize();
}
