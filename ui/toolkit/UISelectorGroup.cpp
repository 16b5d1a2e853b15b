/*
 * Keeps its children attached and lets one of them fill the group. Select settles which child is
 * free of hides beyond the group's own and asks for a relayout; CalculateGroupLimits copies that
 * child's limits and LayoutChildren gives it the group's frame. The selection is a plain pointer,
 * so both look it up among the children before using it.
 */
#include "ui/toolkit/UISelectorGroup.h"

#include "framework/PDrawSurface.h"
#include "ui/toolkit/UIColorManager.h"

#include <algorithm>

UISelectorGroup::UISelectorGroup() : UIElement(ui_group_kind::kSelectorGroup, nullptr, 0, 0)
{
    fFlags |= UI_WILL_DRAW;
}

void UISelectorGroup::Select(int32_t index)
{
    UIElement* child = ChildAt(index);
    if (child == nullptr) return;
    selected = child;
    for (int i = 0; i < CountChildren(); ++i)
    {
        UIElement* c = ChildAt(i);
        // A child's count is measured against the group's own: with the group at 1, a child at 1
        // is not hidden here and a child at 2 is. The test keeps repeated selections from stacking
        // up Show or Hide calls.
        const bool hiddenInside = c->HideCount() > fHideCount;
        if (c == selected && hiddenInside)
            c->Show();
        else if (c != selected && !hiddenInside)
            c->Hide();
    }
    RequestRelayout(this, 0, nullptr);
}

void UISelectorGroup::Draw(PDrawSurface* renderer)
{
    if (renderer == nullptr || CountChildren() > 0) return;
    renderer->FillRect(fFrame, pixel_mode::Copy, ResolveColorToken(0xF00000));
}

bool UISelectorGroup::LayoutChildren(float width, float height)
{
    if (selected == nullptr || IndexOfChild(selected) < 0) return false;
    if (selected->LayoutChildren(width, height)) return true;
    MoveTo(selected, fFrame.LeftTop(), false);
    if (selected->GroupKind() != 0 && selected->LayoutChildren(width, height))
    {
        // The child's limits may have changed with the first pass: clamp into them and try again.
        auto clampInto = [](float value, float minimum, float maximum)
        {
            // Limits that cross are taken the other way round, since std::clamp needs them in
            // order: with minimum 100 and maximum 80, 50 gives 80, 90 stays and 120 gives 100.
            if (maximum <= minimum) return value < maximum ? maximum : std::min(minimum, value);
            return std::clamp(value, minimum, maximum);
        };
        // Bounded, so that a child that keeps asking for another pass cannot hold up the layout.
        for (int round = 0; round < 10; ++round)
        {
            selected->CalculateGroupLimits();
            width = clampInto(width, selected->MinWidth(), selected->MaxWidth());
            height = clampInto(height, selected->MinHeight(), selected->MaxHeight());
            if (!selected->LayoutChildren(width, height)) break;
        }
    }
    MoveTo(selected, fFrame.LeftTop(), false);
    ResizeTo(selected, fFrame.Width(), fFrame.Height(), false);
    return false;
}

void UISelectorGroup::CalculateGroupLimits()
{
    if (CountChildren() == 0) selected = nullptr;
    if (selected == nullptr || IndexOfChild(selected) < 0) return;
    selected->CalculateGroupLimits();
    fMinWidth = selected->MinWidth();
    fMaxWidth = selected->MaxWidth();
    fMinHeight = selected->MinHeight();
    fMaxHeight = selected->MaxHeight();
    fPreferredWidth = selected->PreferredWidth();
    fPreferredHeight = selected->PreferredHeight();
}
