#include "ui/toolkit/UIBorder.h"

#include "framework/PDrawSurface.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIStyledRect.h"

#include <algorithm>
#include <cmath>

namespace
{

// The engraved rule: a dark and a light line in the middle of twelve.
constexpr uint32_t kEngravedLines[12] = {0, 0, 0, 0, 0, 0x80000000, 0x80FFFFFF, 0, 0, 0, 0, 0};

uint32_t TokenAt(const std::vector<uint32_t>& tokens, int32_t index)
{
    return index >= 0 && size_t(index) < tokens.size() ? tokens[size_t(index)] : 0;
}

// How many of the requested rings or lines can touch the frame at all: a hostile width then costs nothing.
int32_t VisibleCount(int32_t requested, float extent)
{
    if (requested <= 0 || !(extent > 0)) return 0;
    const float limit = std::min(extent, 65536.0f);
    return std::min(requested, int32_t(std::ceil(limit)));
}

float ClampInto(float value, float low, float high)
{
    return std::min(std::max(value, low), high);
}

} // namespace

UIBorder::UIBorder(uint32_t colour)
    : UIElement(PRect(0, 0, 1, 1), nullptr, UI_WILL_DRAW, 1, 64000, 1, 64000, 0, 0), kind(kUniform),
      lineWidth(1), frameColor(colour)
{
    fGroupKind = ui_group_kind::kBorder;
}

UIBorder::UIBorder(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom)
    : UIElement(PRect(0, 0, 1, 1), nullptr, UI_WILL_DRAW, 1, 64000, 1, 64000, 0, 0), kind(kFourTokens),
      lineWidth(1), leftToken(left), topToken(top), rightToken(right), bottomToken(bottom)
{
    fGroupKind = ui_group_kind::kBorder;
}

UIBorder::UIBorder(int32_t orientation, float length)
    : UIElement(PRect(0, 0, 100, kSeparatorThickness), nullptr, UI_WILL_DRAW, 1, 64000, 1, 64000, 0, 0),
      kind(kLines), lineWidth(12), vertical(orientation != 1),
      lineTokens(std::begin(kEngravedLines), std::end(kEngravedLines))
{
    const float along = length >= 0 ? length : 1;
    if (vertical)
        SetLimits(kSeparatorThickness, kSeparatorThickness, along, 64000);
    else
        SetLimits(along, 64000, kSeparatorThickness, kSeparatorThickness);
    fHardMinWidth = fMinWidth;
    fHardMaxWidth = fMaxWidth;
    fHardMinHeight = fMinHeight;
    fHardMaxHeight = fMaxHeight;
}

void UIBorder::Draw(PDrawSurface* renderer)
{
    if (renderer == nullptr) return;
    const float l = fFrame.left, t = fFrame.top, r = fFrame.right, b = fFrame.bottom;
    switch (kind)
    {
    case kUniform:
    {
        const float w = FrameWidth();
        renderer->FillRect({l, t, r, t + w}, pixel_mode::Blend, frameColor);
        renderer->FillRect({l, t, l + w, b}, pixel_mode::Blend, frameColor);
        renderer->FillRect({r - w, t, r, b}, pixel_mode::Blend, frameColor);
        renderer->FillRect({l, b - w, r, b}, pixel_mode::Blend, frameColor);
        break;
    }
    case kFourTokens:
    case kRingTokens:
        DrawRings(renderer, VisibleCount(lineWidth, std::max(fFrame.Width(), fFrame.Height())));
        break;
    case kLines:
        DrawLines(renderer, VisibleCount(lineWidth, vertical ? fFrame.Width() : fFrame.Height()));
        break;
    case kStyledFrame:
    {
        PRect rect = fFrame;
        DrawStyledRect(renderer, &rect, styleEdgeWidth, styleEdgeColor, styleRadius, styleFill, styleShading,
                       false, false, styled_corners::kAll);
        break;
    }
    default:
        break;
    }
}

void UIBorder::DrawRings(PDrawSurface* renderer, int32_t rings)
{
    const float l = fFrame.left, t = fFrame.top, r = fFrame.right, b = fFrame.bottom;
    const bool perRing = kind == kRingTokens;
    // Kind 1 stops the top and bottom lines one unit short of the right column; kind 2 reaches it.
    const float reach = perRing ? 0 : 1;
    auto token = [&](const std::vector<uint32_t>& tokens, uint32_t single, int32_t ring)
    { return ResolveColorToken(perRing ? TokenAt(tokens, ring) : single); };

    for (int32_t ring = 0; ring < rings; ++ring)
    {
        const float o = float(ring);
        renderer->FillRect({l + o, t + o, r - o - reach, t + o + 1}, pixel_mode::Blend,
                           token(topTokens, topToken, ring));
    }
    for (int32_t ring = 0; ring < rings; ++ring)
    {
        const float o = float(ring);
        renderer->FillRect({l + o, b - o - 1, r - o - reach, b - o}, pixel_mode::Blend,
                           token(bottomTokens, bottomToken, ring));
    }
    for (int32_t ring = 0; ring < rings; ++ring)
    {
        const float o = float(ring);
        renderer->FillRect({l + o, t + o + 1, l + o + 1, b - o - 1}, pixel_mode::Blend,
                           token(leftTokens, leftToken, ring));
    }
    for (int32_t ring = 0; ring < rings; ++ring)
    {
        const float o = float(ring);
        renderer->FillRect({r - o - 1, t + o + 1, r - o, b - o - 1}, pixel_mode::Blend,
                           token(rightTokens, rightToken, ring));
    }
}

void UIBorder::DrawLines(PDrawSurface* renderer, int32_t lines)
{
    const float l = fFrame.left, t = fFrame.top, r = fFrame.right, b = fFrame.bottom;
    lines = std::min(lines, int32_t(lineTokens.size()));
    for (int32_t line = 0; line < lines; ++line)
    {
        const uint32_t token = lineTokens[size_t(line)];
        if (token == 0) continue;
        const float i = float(line);
        const PRect rect = vertical ? PRect(l + i, t + startInset, l + i + 1, b - endInset)
                                    : PRect(l + startInset, t + i, r - endInset, t + i + 1);
        renderer->FillRect(rect, pixel_mode::Blend, ResolveColorToken(token));
    }
    // An element of another window may be gone or drawn by another thread: only our own window's is drawn.
    if (attachedElement == nullptr || attachedElement == this || attachedElement->Window() != fWindow) return;
    const PRect saved = renderer->Clip();
    renderer->SetClip(saved & fFrame);
    attachedElement->Draw(renderer);
    renderer->SetClip(saved);
}

void UIBorder::CalculateLimits()
{
    if (kind == kLines)
    {
        if (vertical)
            fMinWidth = fMaxWidth = fPreferredWidth = kSeparatorThickness;
        else
            fMinHeight = fMaxHeight = fPreferredHeight = kSeparatorThickness;
    }
    ApplyLimitsAndRules();
}

void UIBorder::CalculateGroupLimits()
{
    if (fGroupKind != ui_group_kind::kBorder)
    {
        UIElement::CalculateGroupLimits();
        return;
    }
    UIElement* child = ChildAt(0);
    if (child == nullptr) return;

    if (child->GroupKind() != 0)
        child->CalculateGroupLimits();
    else if (fPreferredWidth < 0)
        child->CalculateLimits();
    else
        child->SetPreferredSize(child->GetFrame().Width(), child->GetFrame().Height());

    fMinWidth = std::min(std::max(fMinWidth, fHardMinWidth), fHardMaxWidth);
    fMaxWidth = std::max(std::min(fMaxWidth, fHardMaxWidth), fHardMinWidth);
    fMinHeight = std::min(std::max(fMinHeight, fHardMinHeight), fHardMaxHeight);
    fMaxHeight = std::max(std::min(fMaxHeight, fHardMaxHeight), fHardMinHeight);
    child->SetPreferredSize(ClampInto(child->PreferredWidth(), child->MinWidth(), child->MaxWidth()),
                            ClampInto(child->PreferredHeight(), child->MinHeight(), child->MaxHeight()));

    float across, down;
    if (kind == kStyledFrame)
    {
        across = fMargins[0] + fMargins[2];
        down = fMargins[1] + fMargins[3];
    }
    else
    {
        across = down = 2 * FrameWidth();
    }
    fMinWidth = child->MinWidth() + across;
    fMaxWidth = child->MaxWidth() + across;
    fPreferredWidth = child->PreferredWidth() + across;
    fMinHeight = child->MinHeight() + down;
    fMaxHeight = child->MaxHeight() + down;
    fPreferredHeight = child->PreferredHeight() + down;
    ApplyLimitsAndRules();
}

bool UIBorder::LayoutChildren(float width, float height)
{
    UIElement* child = ChildAt(0);
    if (fGroupKind != ui_group_kind::kBorder || child == nullptr) return false;
    float left, top, innerWidth, innerHeight;
    if (kind == kStyledFrame)
    {
        left = fMargins[0];
        top = fMargins[1];
        innerWidth = width - fMargins[0] - fMargins[2];
        innerHeight = height - fMargins[1] - fMargins[3];
    }
    else
    {
        left = top = FrameWidth();
        innerWidth = width - 2 * FrameWidth();
        innerHeight = height - 2 * FrameWidth();
    }
    UIElement::MoveTo(child, {fFrame.left + left, fFrame.top + top}, false);
    UIElement::ResizeTo(child, innerWidth, innerHeight, false);
    if (child->GroupKind() == 0) return false;
    return child->LayoutChildren(innerWidth, innerHeight);
}
