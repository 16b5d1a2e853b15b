#include "editor/songview/DockedBrowsersArea.h"

#include "framework/PFontManager.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <cmath>

namespace
{
// In base font sizes: at the default size below the area's first width (200), so the page looks as it did; at
// 48 pt a row one group down shows six letters and its dots beside the list's expander, indent and scroll
// bar, where the first width leaves room for none.
constexpr float kLeastWidthInFontSizes = 7.5f;
} // namespace

DockedBrowsersArea::DockedBrowsersArea(const float* keptWidth)
    : UIElement(VERTICAL, "browsers area", 0, 0), fKeptWidth(keptWidth)
{
    SetSizeLimits(-1, -1, 100, 64000, 0, 1);
    TakeWidth(ShownWidth());
}

float DockedBrowsersArea::LeastWidth()
{
    return PFontManager::ScaleSize(kLeastWidthInFontSizes);
}

float DockedBrowsersArea::ShownWidth() const
{
    const float kept = fKeptWidth != nullptr ? *fKeptWidth : 0;
    return std::max(kept, LeastWidth());
}

void DockedBrowsersArea::FitBeside(float rowWidth, float pageNeeds)
{
    const float least = LeastWidth();
    const float left = std::max(least, std::floor(rowWidth - pageNeeds));
    TakeWidth(std::min(ShownWidth(), left));
    // A drag leaves the page what it needs, as a narrow window does.
    fDragCeiling = left;
    OpenDragLimits();
}

void DockedBrowsersArea::OpenDragLimits()
{
    fHardMinWidth = LeastWidth();
    fHardMaxWidth = std::max(fHardMinWidth, fDragCeiling);
}

void DockedBrowsersArea::CalculateGroupLimits()
{
    OpenDragLimits();
    UIElement::CalculateGroupLimits();
    TakeWidth(ShownWidth());
    // The page's layout gives the area its width (FitBeside); the window's smallest width counts only the
    // least, so a wide area dragged by the user gives way in a narrower window rather than widen it.
    fMinWidth = LeastWidth();
    // Nor does its height make the page taller than the room below it (a short screen, a window held
    // shorter than it asked), where the page beside it scrolls: the area's foot is cut there instead.
    if (fWindow != nullptr)
        fMinHeight = std::max(1.0f, std::min(fMinHeight, fWindow->RoomHeight() - fFrame.top));
}

void DockedBrowsersArea::TakeWidth(float width)
{
    fMinWidth = fMaxWidth = fPreferredWidth = width;
}

DockedBrowsersBar::DockedBrowsersBar(DockedBrowsersArea* area)
    : ResizeBar(RB_HORIZONTAL | RB_FIX_NEXT | RB_HIGHLIGHT_ON_HOVER), fArea(area)
{
}

void DockedBrowsersBar::MouseDown(PPoint point, int buttons, int clicks, int modifiers)
{
    ResizeBar::MouseDown(point, buttons, clicks, modifiers);
    // The bar fixed the area at the width it was dragged to, which the kept width now holds.
    if (fArea == nullptr) return;
    fArea->OpenDragLimits();
    if (fArea->Window() != nullptr && fArea->Parent() != nullptr) fArea->Parent()->RequestRelayout();
}
