#include "ui/toolkit/ResizeBar.h"

#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint16_t kFixedWidthRule = UI_SET_PREFW | UI_SET_MINW | UI_SET_MAXW;  // 0x0D00
constexpr uint16_t kFixedHeightRule = UI_SET_PREFH | UI_SET_MINH | UI_SET_MAXH; // 0x3200
constexpr float kKeepWeight = -10;

// A sibling relaid with the window's updates held back: drawn once when the counter is back at 0.
void RelayoutQuietly(UIElement* element, float width, float height)
{
    UIElementWindow* window = element->Window();
    if (window != nullptr) window->DisableUpdates();
    element->LayoutChildren(width, height);
    if (window != nullptr) window->EnableUpdates();
}

// The rule word in the first slot takes the new size as its factor.
void SetFirstRuleFactor(UIElement* element, uint16_t word, float factor)
{
    if (element->RuleWord(0) == word) element->AddLayoutRule(word, factor);
}
} // namespace

ResizeBar::ResizeBar(int32_t flags)
    : UIElement(PRect(0, 0, 100, 100), nullptr,
                UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN | UI_WILL_DRAW | UI_REQUIRES_MOUSE_DOWN_EVENTS |
                    UI_REQUIRES_MOUSE_MOVED_EVENTS,
                0, 64000, 0, 64000, 0, 0),
      barFlags(flags), barThickness(std::max(4.0f, std::floor(PFontManager::ScaleSize(1) * 0.25f + 0.5f)))
{
    fHardMinWidth = fHardMinHeight = 0;
}

void ResizeBar::CalculateLimits()
{
    if (barFlags & RB_VERTICAL)
    {
        fMinHeight = fMaxHeight = fPreferredHeight = barThickness;
        fMinWidth = 1, fMaxWidth = 64000, fPreferredWidth = 100;
    }
    else if (barFlags & RB_HORIZONTAL)
    {
        fMinWidth = fMaxWidth = fPreferredWidth = barThickness;
        fMinHeight = 1, fMaxHeight = 64000, fPreferredHeight = 100;
    }
}

void ResizeBar::Draw(PDrawSurface* renderer)
{
    if (renderer == nullptr) return;
    const uint32_t a = ResolveColorToken(0xF00000);
    const uint32_t b = ResolveColorToken(0xF10000);
    uint32_t colour = b;
    if (!pressed)
    {
        colour = a & 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8)
        {
            const uint32_t ca = a >> shift & 0xFF, cb = b >> shift & 0xFF;
            const uint32_t c = hovered ? (ca + cb) * 128 >> 8 : (ca * 224 + 8160) >> 8;
            colour |= (c & 0xFF) << shift;
        }
    }
    renderer->FillRect(fFrame, pixel_mode::Copy, colour);
}

void ResizeBar::MouseMoved(PPoint, UITransitMode mode, PMessage*)
{
    if (!(barFlags & (RB_CURSOR_ON_HOVER | RB_HIGHLIGHT_ON_HOVER))) return;
    if (mode == UI_TRANSIT_ENTERED)
    {
        if (barFlags & RB_HIGHLIGHT_ON_HOVER)
        {
            hovered = true;
            Invalidate(false);
        }
        if (barFlags & RB_CURSOR_ON_HOVER)
            UICursor::SetTo((barFlags & RB_VERTICAL) ? CURSOR_SIZE_NS : CURSOR_SIZE_WE, fWindow);
    }
    else if (mode == UI_TRANSIT_EXITED)
    {
        hovered = false;
        if (barFlags & RB_CURSOR_ON_HOVER) UICursor::SetTo(CURSOR_ARROW, fWindow);
        Invalidate(false);
    }
}

UIElement* ResizeBar::Sibling(int offset) const
{
    if (fParent == nullptr) return nullptr;
    const int index = fParent->IndexOfChild(const_cast<ResizeBar*>(this));
    return index < 0 ? nullptr : fParent->ChildAt(index + offset);
}

bool ResizeBar::DragTo(PPoint press, PPoint mouse, float previousLength, float nextLength)
{
    UIElement* prev = Sibling(-1);
    UIElement* next = Sibling(+1);
    // Without a neighbour on either side there is no boundary to move.
    if (prev == nullptr || next == nullptr) return false;
    bool nextChanged = false;
    const float a = previousLength, b = nextLength;
    if (barFlags & RB_HORIZONTAL)
    {
        float d = mouse.x - press.x;
        d = std::max(d, prev->HardMinWidth() - a);
        d = std::min(d, prev->HardMaxWidth() - a);
        d = std::min(d, b - next->HardMinWidth());
        d = std::max(d, b - next->HardMaxWidth());
        const PRect pf = prev->GetFrame();
        prev->SetFrame({pf.left, pf.top, pf.left + a + d, pf.bottom});
        prev->SetPreferredSize(a + d, prev->PreferredHeight());
        if (barFlags & RB_FIX_PREVIOUS)
        {
            prev->SetSizeLimits(a + d, a + d, -1, -1, kKeepWeight, -1);
            SetFirstRuleFactor(prev, kFixedWidthRule, a + d);
            if (onPreviousResized) onPreviousResized(a + d);
        }
        RelayoutQuietly(prev, a + d, pf.Height());
        const float left = prev->GetFrame().right;
        fFrame.left = left;
        fFrame.right = left + barThickness;
        const PRect nf = next->GetFrame();
        next->SetFrame({nf.right - (b - d), nf.top, nf.right, nf.bottom});
        next->SetPreferredSize(b - d, next->PreferredHeight());
        if (barFlags & RB_FIX_NEXT)
        {
            nextChanged = true;
            if (onNextResized) onNextResized(b - d);
        }
        RelayoutQuietly(next, b - d, nf.Height());
    }
    if (barFlags & RB_VERTICAL)
    {
        float d = mouse.y - press.y;
        d = std::max(d, prev->HardMinHeight() - a);
        d = std::min(d, prev->HardMaxHeight() - a);
        d = std::min(d, b - next->HardMinHeight());
        d = std::max(d, b - next->HardMaxHeight());
        const PRect pf = prev->GetFrame();
        prev->SetFrame({pf.left, pf.top, pf.right, pf.top + a + d});
        prev->SetPreferredSize(prev->PreferredWidth(), a + d);
        if (barFlags & RB_FIX_PREVIOUS)
        {
            prev->SetSizeLimits(-1, -1, a + d, a + d, kKeepWeight, -1);
            SetFirstRuleFactor(prev, kFixedHeightRule, a + d);
            if (prev->RuleWord(1) == UI_SET_PREFH) prev->AddLayoutRule(UI_SET_PREFH, a + d);
            if (onPreviousResized) onPreviousResized(a + d);
        }
        RelayoutQuietly(prev, pf.Width(), a + d);
        const float top = prev->GetFrame().bottom;
        fFrame.top = top;
        fFrame.bottom = top + barThickness;
        if (next->RuleWord(0) == 0) next->AddLayoutRule(kFixedHeightRule, next->PreferredHeight());
        const PRect nf = next->GetFrame();
        next->SetFrame({nf.left, nf.bottom - (b - d), nf.right, nf.bottom});
        next->SetPreferredSize(next->PreferredWidth(), b - d);
        if (barFlags & RB_FIX_NEXT)
        {
            nextChanged = true;
            if (onNextResized) onNextResized(b - d);
        }
        RelayoutQuietly(next, nf.Width(), b - d);
    }
    return nextChanged;
}

void ResizeBar::MouseDown(PPoint point, int, int, int)
{
    pressed = true;
    Invalidate(false);
    const CursorShape resize = (barFlags & RB_VERTICAL) ? CURSOR_SIZE_NS : CURSOR_SIZE_WE;
    if (!(barFlags & RB_CURSOR_ON_HOVER)) UICursor::SetTo(resize, fWindow);
    UIElement* prev = Sibling(-1);
    UIElement* next = Sibling(+1);
    const bool horizontal = (barFlags & RB_HORIZONTAL) != 0;
    const float a = prev == nullptr ? 0 : horizontal ? prev->GetFrame().Width() : prev->GetFrame().Height();
    const float b = next == nullptr ? 0 : horizontal ? next->GetFrame().Width() : next->GetFrame().Height();
    bool changed = false;
    if (fWindow != nullptr && prev != nullptr && next != nullptr)
        fWindow->TrackMouse([&](PPoint m) { changed = DragTo(point, m, a, b) || changed; }, false);
    if (changed && next != nullptr)
    {
        if (horizontal)
        {
            const float w = next->GetFrame().Width();
            next->SetSizeLimits(w, w, -1, -1, kKeepWeight, -1);
            SetFirstRuleFactor(next, kFixedWidthRule, w);
        }
        else
        {
            const float h = next->GetFrame().Height();
            next->SetSizeLimits(-1, -1, h, h, kKeepWeight, -1);
            SetFirstRuleFactor(next, kFixedHeightRule, h);
        }
    }
    if (!(barFlags & RB_CURSOR_ON_HOVER)) UICursor::SetTo(CURSOR_ARROW, fWindow);
    pressed = false;
    Invalidate(false);
}
