#include "ui/toolkit/UIRoundedBackground.h"

#include "framework/PDrawSurface.h"
#include "framework/PMessage.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIRoundedShape.h"

#include <algorithm>
#include <cmath>

namespace
{
// The font size the design values of SetScaledSize are given for.
constexpr double kDesignFontSize = 14;
} // namespace

UIRoundedBackground::UIRoundedBackground(uint32_t colorToken_)
    : UIElement(PRect(0, 0, 100, 100), nullptr, UI_WILL_DRAW, 1, 64000, 1, 64000, 0, 0),
      colorToken(colorToken_)
{
}

UIRoundedBackground::UIRoundedBackground(uint32_t colorToken_, uint32_t secondColorToken_)
    : UIRoundedBackground(colorToken_)
{
    gradientKind = 1;
    secondColorToken = secondColorToken_;
}

UIRoundedBackground::~UIRoundedBackground()
{
    // The handler may hold what the children use; it goes before them.
    clickHandler = nullptr;
}

void UIRoundedBackground::SetScaledSize(int32_t value)
{
    const double radius = std::trunc(double(value) * double(UIScale(1)) / kDesignFontSize);
    cornerRadius = static_cast<int32_t>(std::clamp(radius, -1.0e6, 1.0e6));
}

void UIRoundedBackground::Draw(PDrawSurface* renderer)
{
    if (renderer == nullptr) return;
    const uint32_t colour = ResolveColorToken(colorToken);
    if ((colour >> 24) == 0 && fillMode == pixel_mode::Blend) return;

    const float left = fFrame.left, top = fFrame.top, right = fFrame.right, bottom = fFrame.bottom;
    if (gradientKind == 0)
        renderer->FillRect(fFrame, fillMode, colour);
    else if (gradientKind == 1)
        renderer->FillGradientRect(fFrame, {left, top}, {left, bottom}, colour,
                                   ResolveColorToken(secondColorToken));
    else
        renderer->FillGradientRect(fFrame, {left, top}, {right, top}, colour,
                                   ResolveColorToken(secondColorToken));

    const float r = float(cornerRadius);
    CutRoundedCorners(renderer, fFrame, r);
    if (edgeStyle == kSolidEdge)
        DrawRoundedEdge(renderer, fFrame, r, edgeWidth, edgeColor);
    else if (edgeStyle == kBevelledEdge)
        DrawRoundedBevel(renderer, fFrame, r, edgeWidth, 0x60FFFFFF, 0x60000000);

    if (resizeGrip && CanBeResized(this)) DrawResizeGrip(renderer, {right, bottom});
    if (holeRect.IsValid())
    {
        const PRect hole = holeRect & renderer->Clip();
        if (hole.IsValid()) renderer->FillRect(hole, pixel_mode::Copy, 0x00FFFFFF);
    }
}

void UIRoundedBackground::MouseDown(PPoint point, int buttons, int, int)
{
    // A handler may close the panel and so delete this element: everything the rest needs is read first,
    // and the handler runs from a copy of its own.
    UIElementWindow* window = fWindow;
    const uint32_t code = clickMessage;
    Context* target = code != 0 ? GetContext() : nullptr;
    const bool moves = movableFrame;
    const bool sizes =
        point.y > fFrame.bottom - UIBackground::kGripSize && point.x > fFrame.right - UIBackground::kGripSize;
    if (clickHandler)
    {
        const std::function<void(PPoint, int)> handler = clickHandler;
        handler(point, buttons);
    }
    if (window == nullptr) return;
    if (code != 0)
    {
        PMessage message(code);
        message.target = target;
        window->PostToLooper(message);
    }
    if (moves)
    {
        if (sizes)
            window->PlatformSmoothResize();
        else
            window->PlatformSmoothMove();
    }
}
