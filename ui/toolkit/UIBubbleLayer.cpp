#include "ui/toolkit/UIBubbleLayer.h"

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

// Pointer lengths beyond this cannot fit any window; capping them keeps the arithmetic finite.
constexpr float kLongestPointer = 1.0e6f;

float UsablePointerLength(float length)
{
    return std::isfinite(length) ? std::clamp(length, -kLongestPointer, kLongestPointer) : 0.0f;
}

bool PointerDrawn(int32_t side)
{
    return side >= UIBubbleLayer::kLeft && side <= UIBubbleLayer::kBottom;
}

} // namespace

UIBubbleLayer::UIBubbleLayer(uint32_t fillToken_)
    : UIElement(PRect(0, 0, 100, 100), nullptr, UI_WILL_DRAW, 1, 64000, 1, 64000, 0, 0), fillToken(fillToken_)
{
}

UIBubbleLayer::UIBubbleLayer(uint32_t fillToken_, uint32_t secondToken_) : UIBubbleLayer(fillToken_)
{
    gradientKind = 1;
    secondToken = secondToken_;
}

float UIBubbleLayer::TravelLength(float sideLength) const
{
    return sideLength - 2 * float(cornerRadius) - 2 * UsablePointerLength(pointerLength);
}

PPoint UIBubbleLayer::GetPointerTip() const
{
    const float start = float(cornerRadius) + UsablePointerLength(pointerLength);
    const float position = std::isfinite(pointerPosition) ? pointerPosition : 0.0f;
    // A side too short for the corners and the pointer keeps the tip where its travel starts.
    auto along = [&](float sideLength)
    {
        const float travel = TravelLength(sideLength);
        return start + (travel > 0 ? std::floor(travel * position) : 0.0f);
    };
    const float width = fFrame.Width(), height = fFrame.Height();
    switch (pointerSide)
    {
    case kLeft:
        return {0, along(height)};
    case kTop:
        return {along(width), 0};
    case kRight:
        return {width, along(height)};
    case kBottom:
        return {along(width), height};
    default:
        return {0, 0};
    }
}

void UIBubbleLayer::MovePointerX(float dx)
{
    if (pointerSide != kTop && pointerSide != kBottom) return;
    const float travel = TravelLength(fFrame.Width());
    const float start = float(cornerRadius) + UsablePointerLength(pointerLength);
    const float position = travel > 0 ? (GetPointerTip().x + dx - start) / travel : 0.0f;
    pointerPosition = std::isfinite(position) ? std::clamp(position, 0.0f, 1.0f) : 0.0f;
}

void UIBubbleLayer::MovePointerY(float dy)
{
    if (pointerSide != kLeft && pointerSide != kRight) return;
    const float travel = TravelLength(fFrame.Height());
    const float start = float(cornerRadius) + UsablePointerLength(pointerLength);
    const float position = travel > 0 ? (GetPointerTip().y + dy - start) / travel : 0.0f;
    pointerPosition = std::isfinite(position) ? std::clamp(position, 0.0f, 1.0f) : 0.0f;
}

void UIBubbleLayer::Draw(PDrawSurface* renderer)
{
    if (renderer == nullptr) return;
    const uint32_t fill = ResolveColorToken(fillToken);
    if ((fill >> 24) == 0 && fillMode == pixel_mode::Blend) return;

    const float m = UsablePointerLength(pointerLength);
    PRect body = fFrame;
    switch (pointerSide)
    {
    case kLeft:
        body.left += m;
        break;
    case kTop:
        body.top += m;
        break;
    case kRight:
        body.right -= m;
        break;
    case kBottom:
        body.bottom -= m;
        break;
    default:
        break;
    }

    if (gradientKind == 0)
        renderer->FillRect(body, fillMode, fill);
    else if (gradientKind == 1)
        renderer->FillGradientRect(body, {body.left, body.top}, {body.left, body.bottom}, fill,
                                   ResolveColorToken(secondToken));
    else
        renderer->FillGradientRect(body, {body.left, body.top}, {body.right, body.top}, fill,
                                   ResolveColorToken(secondToken));

    const float r = float(cornerRadius);
    CutRoundedCorners(renderer, body, r);
    if (edgeStyle == 1)
        DrawRoundedEdge(renderer, body, r, float(edgeWidth), edgeColor);
    else if (edgeStyle == 2)
        DrawRoundedBevel(renderer, body, r, 1, 0xA0FFFFFF, 0xA0000000);

    if (PointerDrawn(pointerSide)) DrawPointer(renderer, body, fill);

    if (resizeGrip && CanBeResized(this))
    {
        for (int i = 0; i <= 4; ++i)
            for (int j = 0; j <= 4 - i; ++j)
            {
                const float x = fFrame.right - 3 - 2 * float(j), y = fFrame.bottom - 3 - 2 * float(i);
                renderer->FillRect({x, y, x + 1, y + 1}, pixel_mode::Blend,
                                   (i + j) % 2 == 1 ? 0xA0000000 : 0xA0FFFFFF);
            }
    }
}

void UIBubbleLayer::DrawPointer(PDrawSurface* renderer, const PRect& body, uint32_t fill)
{
    const float m = UsablePointerLength(pointerLength);
    const PPoint relative = GetPointerTip();
    const PPoint tip{fFrame.left + relative.x, fFrame.top + relative.y};
    const float left = fFrame.left, top = fFrame.top, right = fFrame.right, bottom = fFrame.bottom;

    // The strip beside the body becomes transparent; the triangle is then drawn into it.
    PRect strip;
    switch (pointerSide)
    {
    case kTop:
        strip = {left, top, right, top + m};
        break;
    case kBottom:
        strip = {left, bottom - m, right, bottom};
        break;
    case kLeft:
        strip = {left, top, left + m, bottom};
        break;
    default:
        strip = {right - m, top, right, bottom};
        break;
    }
    renderer->FillRect(strip, pixel_mode::Copy, 0);

    // Line i lies i units outside the body edge (negative i inside it, over the edge band), at the position
    // base + direction x i across the side; its half-length shrinks from floor(m) + w to 1 at the tip.
    const bool horizontalSide = pointerSide == kTop || pointerSide == kBottom;
    double base, direction;
    switch (pointerSide)
    {
    case kTop:
        base = double(body.top) - 1;
        direction = -1;
        break;
    case kBottom:
        base = body.bottom;
        direction = 1;
        break;
    case kLeft:
        base = double(body.left) - 1;
        direction = -1;
        break;
    default:
        base = body.right;
        direction = 1;
        break;
    }
    const int64_t w = edgeWidth;
    const int64_t depth = int64_t(std::floor(m));
    int64_t first = -w, last = depth - 1;
    // Only the lines inside the clip can show: the others are skipped, whatever the widths ask for.
    const PRect clip = renderer->Clip();
    const double low = horizontalSide ? clip.top : clip.left;
    const double high = horizontalSide ? clip.bottom : clip.right;
    if (direction > 0)
    {
        first = std::max<int64_t>(first, int64_t(std::floor(low - base)));
        last = std::min<int64_t>(last, int64_t(std::ceil(high - base)));
    }
    else
    {
        first = std::max<int64_t>(first, int64_t(std::floor(base - high)));
        last = std::min<int64_t>(last, int64_t(std::ceil(base - low)));
    }

    const float centre = horizontalSide ? tip.x : tip.y;
    const float ends = float(w + w / 2);
    for (int64_t i = first; i <= last; ++i)
    {
        const float at = float(base + direction * double(i));
        const float half = float(depth - i);
        const float start = centre - half, end = centre + half;
        auto line = [&](float from, float to)
        { return horizontalSide ? PRect(from, at, to, at + 1) : PRect(at, from, at + 1, to); };
        renderer->FillRect(line(start, end), pixel_mode::Copy, fill);
        if (edgeStyle == 1)
        {
            renderer->FillRect(line(start, std::min(start + ends, end)), pixel_mode::Blend, edgeColor);
            renderer->FillRect(line(std::max(start, end - ends), end), pixel_mode::Blend, edgeColor);
        }
    }
}

void UIBubbleLayer::MouseDown(PPoint, int, int, int)
{
    if (clickCode == 0 || fWindow == nullptr) return;
    PMessage message(clickCode);
    message.target = GetContext();
    fWindow->PostToLooper(message);
}
