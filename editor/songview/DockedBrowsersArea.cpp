#include "editor/songview/DockedBrowsersArea.h"

#include "framework/PFontManager.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIScrollGroup.h"

#include <algorithm>
#include <cmath>

namespace
{
// In base font sizes: at the default size below the area's first width (200), so the page looks as it did; at
// 48 pt a row one group down shows six letters and its dots beside the list's expander, indent and scroll
// bar, where the first width leaves room for none.
constexpr float kLeastWidthInFontSizes = 7.5f;
// Rows a list keeps in a short window, where the area scrolls for the rest.
constexpr float kLeastListRows = 3;

// Every list below element, shown or not; with shownOnly, only those the layout places (the shown page's).
void CollectLists(UIElement* element, bool shownOnly, std::vector<UIList*>* lists)
{
    if (shownOnly && element->IsHidden()) return;
    if (auto* list = dynamic_cast<UIList*>(element))
    {
        lists->push_back(list);
        return;
    }
    for (int i = 0; i < element->CountChildren(); ++i)
        CollectLists(element->ChildAt(i), shownOnly, lists);
}
} // namespace

DockedBrowsersArea::DockedBrowsersArea(const float* keptWidth)
    : UIElement(VERTICAL, "browsers area", 0, 0), fKeptWidth(keptWidth)
{
    SetSizeLimits(-1, -1, 100, 64000, 0, 1);
    TakeWidth(ShownWidth());
    fColumn = new UIElement(VERTICAL, "browsers column", 0, 1);
    // The column's least height only as far as the room below the area's top: the rest scrolls.
    fScroller =
        new UIScrollGroup(UISG_FILL_OR_SCROLL | UISG_CONTENT_MINIMUM, "browsers scroller", 0, 0, fColumn);
    // A group of weight 0 fills the area's height (as the tab group did before it); a weight would share
    // out only what the area's other children leave, and it has none.
    fScroller->SetSizeLimits(-1, -1, -1, -1, 0, 1);
    AddChild(fScroller);
}

float DockedBrowsersArea::LeastWidth()
{
    return PFontManager::ScaleSize(kLeastWidthInFontSizes);
}

float DockedBrowsersArea::LeastListHeight()
{
    return std::ceil(kLeastListRows * PFontManager::Get()->GetLineHeight());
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
    RestoreLists();
    UIElement::CalculateGroupLimits();
    FitListsInRoom();
    TakeWidth(ShownWidth());
    // The page's layout gives the area its width (FitBeside); the window's smallest width counts only the
    // least, so a wide area dragged by the user gives way in a narrower window rather than widen it.
    fMinWidth = LeastWidth();
    // Nor does its height make the page taller than the room below it (a short screen, a window held
    // shorter than it asked), where the page beside it scrolls: the column scrolls inside the area there.
    if (fWindow != nullptr)
        fMinHeight = std::max(1.0f, std::min(fMinHeight, fWindow->RoomHeight() - fFrame.top));
}

void DockedBrowsersArea::FitListsInRoom()
{
    if (fWindow == nullptr) return;
    float excess = fColumn->MinHeight() - (fWindow->RoomHeight() - fFrame.top);
    if (excess <= 0) return;
    std::vector<UIList*> lists;
    CollectLists(fColumn, true, &lists);
    const float least = LeastListHeight();
    bool lowered = false;
    for (UIList* list : lists)
    {
        const float own = list->HardMinHeight();
        const float given = std::min(excess, own - least);
        if (given <= 0) continue;
        fShortLists.emplace_back(list, own);
        list->SetSizeLimits(-1, -1, own - given, -1, -10, -1);
        excess -= given;
        lowered = true;
        if (excess <= 0) break;
    }
    if (lowered) UIElement::CalculateGroupLimits();
}

void DockedBrowsersArea::RestoreLists()
{
    if (fShortLists.empty()) return;
    // Only lists still in the area are touched: a browser may have gone, and its list with it.
    std::vector<UIList*> present;
    CollectLists(fColumn, false, &present);
    for (const auto& [list, own] : fShortLists)
        if (std::find(present.begin(), present.end(), list) != present.end())
            list->SetSizeLimits(-1, -1, own, -1, -10, -1);
    fShortLists.clear();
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
