/*
 * Lays children side by side in columns that begin at the tab stops. LayoutChildren ignores the
 * width passed in and measures the last column from fFrame, so the frame must be set first.
 * CalculateGroupLimits derives the width limits from the last stop and shares the Skipped test
 * with the layout.
 */
#include "ui/toolkit/UITabulatorGroup.h"

#include <algorithm>
#include <cmath>

UITabulatorGroup::UITabulatorGroup() : UIElement(ui_group_kind::kTabulator, nullptr, 0, 0)
{
    tabStops.SetCapacity(128);
}

bool UITabulatorGroup::Skipped(const UIElement* child) const
{
    // Measured against the group's own count, so a child hidden no deeper than the group keeps its
    // column.
    return (child->Flags() & UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN) && child->HideCount() > fHideCount;
}

bool UITabulatorGroup::LayoutChildren(float, float height)
{
    float avail = height - (fMargins[1] + fMargins[3]);
    if (fFlags & UI_CHECK_CHILDREN_FOR_EXCLUDING_FROM_LAYOUT)
        for (int i = 0; i < CountChildren(); ++i)
            ChildAt(i)->ClearFlags(UI_TEMPORARILY_EXCLUDED_FROM_LAYOUT);
    // Without stops there are no columns to place the children in.
    if (fGroupKind != ui_group_kind::kTabulator || tabStops.IsEmpty()) return false;
    avail = std::max(avail, 0.0f);
    float x = float(*tabStops.ItemAt(0));
    for (int i = 0; i < CountChildren(); ++i)
    {
        UIElement* child = ChildAt(i);
        // x stays put, so the next child also takes this column: with stops 0, 100, 200 and child
        // 1 skipped, child 2 starts at 100.
        if (Skipped(child)) continue;
        const float cw = i + 1 < tabStops.CountItems() ? float(*tabStops.ItemAt(i + 1)) - fSpacing - x
                                                       : fFrame.Width() - x;
        const float left = std::floor(x + fFrame.left);
        const float right = std::floor(left + cw);
        const float ch = child->Weight() == NO_RESIZE
                             ? child->PreferredHeight()
                             : std::max(child->MinHeight(), std::min(child->MaxHeight(), avail));
        // Ortho shares out the spare height: avail 100, ch 40 and Ortho 0.5 put the child 30 below
        // the top margin.
        const float top = std::floor((avail - ch) * child->Ortho() + fFrame.top) + fMargins[1];
        const float bottom = std::floor(ch + top);
        // The frame comes before the nested layout because a nested tabulator reads its own
        // fFrame. A true result ends the pass with later children unplaced.
        child->SetFrame({left, top, right, bottom});
        if (child->GroupKind() != 0 && child->LayoutChildren(right - left, bottom - top)) return true;
        ResizeTo(child, cw, child->Weight() == NO_RESIZE ? ch : bottom - top, false);
        MoveTo(child, {left, top}, false);
        x = x + fSpacing + cw;
    }
    return false;
}

void UITabulatorGroup::CalculateGroupLimits()
{
    const child_limits limits = GatherChildLimits(fPreferredWidth < 0);
    int n = 0;
    for (int i = 0; i < CountChildren(); ++i)
    {
        const UIElement* child = ChildAt(i);
        if (!Skipped(child) && !(child->Flags() & UI_TEMPORARILY_EXCLUDED_FROM_LAYOUT)) ++n;
    }
    if (fGroupKind == ui_group_kind::kTabulator && !tabStops.IsEmpty())
    {
        const int lastStop = tabStops.CountItems() - 1;
        const float l = float(*tabStops.ItemAt(lastStop));
        const float m = fMargins[1] + fMargins[3];
        float p;
        fMinWidth = l;
        // With fewer children than stops the last column is empty, and ChildAt(lastStop) would be
        // out of range.
        if (CountChildren() < tabStops.CountItems())
        {
            fMaxWidth = 64000;
            p = 200;
        }
        else
        {
            const UIElement* last = ChildAt(lastStop);
            fMaxWidth = l + last->MaxWidth();
            p = last->PreferredWidth();
        }
        fPreferredWidth = l + p;
        fMinHeight = limits.largestMinH + m;
        // The largest minimum wins over a smaller maximum, keeping fMaxHeight at or above
        // fMinHeight.
        fMaxHeight = (fFlags & UI_MAXIMUM_HEIGHT_IS_MINIMUM_OF_MAXHS)
                         ? std::max(limits.smallestMaxH, limits.largestMinH) + m
                         : limits.largestMaxH + m;
        fPreferredHeight = limits.largestPrefH + m;
        if (n > 1)
        {
            const float s = float(n - 1) * fSpacing;
            fMaxWidth += s;
            fMinWidth = l + s;
            fPreferredWidth = l + p + s;
        }
    }
    ApplyLimitsAndRules();
}
