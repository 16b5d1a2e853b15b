#include "ui/toolkit/UIHorizontalGroupWithVerticalExpansion.h"

#include <algorithm>

UIHorizontalGroupWithVerticalExpansion::UIHorizontalGroupWithVerticalExpansion(float defaultWidth_,
                                                                               int32_t pairMode_)
    : UIElement(ui_group_kind::kWrappingRow, nullptr, 0, 0), defaultWidth(defaultWidth_), pairMode(pairMode_)
{
}

bool UIHorizontalGroupWithVerticalExpansion::Skipped(const UIElement* child) const
{
    return (child->Flags() & UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN) && child->HideCount() > fHideCount;
}

void UIHorizontalGroupWithVerticalExpansion::Measure(UIElement* child, bool partner, float* width,
                                                     float* height)
{
    if (child->GroupKind() != 0)
    {
        child->CalculateGroupLimits();
    }
    else if (partner && fPreferredWidth >= 0)
    {
        child->SetPreferredSize(child->GetFrame().Width(), child->GetFrame().Height());
    }
    else if (fPreferredWidth < 0 || child->PreferredWidth() <= 0)
    {
        child->CalculateLimits();
        if (child->PreferredWidth() < 0) child->CalculateLimits();
    }
    *width = child->PreferredWidth();
    *height = child->PreferredHeight();
}

void UIHorizontalGroupWithVerticalExpansion::CalculateGroupLimits()
{
    const float b = fFrame.Width() < 10 ? defaultWidth : fFrame.Width();
    const float r = std::max(0.0f, b - (fMargins[0] + fMargins[2])) + fMargins[0];
    float x = fMargins[0], lineTop = fMargins[1], lineHeight = 0;
    // A child too wide for any line still starts on the line it finds empty: breaking there would only
    // leave an empty line above it.
    auto newLine = [&]()
    {
        if (x == fMargins[0]) return;
        x = fMargins[0];
        lineTop += fSpacing + lineHeight;
        lineHeight = 0;
    };
    const int count = CountChildren();
    for (int i = 0; i < count; ++i)
    {
        UIElement* child = ChildAt(i);
        const bool pairStart = (pairMode & 1) && i % 2 == 0 && i + 1 < count;
        if (Skipped(child))
        {
            if (pairStart) ++i;
            continue;
        }
        if (pairStart && Skipped(ChildAt(i + 1)))
        {
            // A pair stays together: a hidden partner leaves both out.
            ++i;
            continue;
        }
        float w, h;
        Measure(child, false, &w, &h);
        if (pairStart)
        {
            float pw, ph;
            Measure(ChildAt(i + 1), true, &pw, &ph);
            if (r < x + w + fSpacing + pw) newLine();
            lineHeight = std::max(lineHeight, ph);
            x += fSpacing + pw;
            ++i;
        }
        else if (r < x + w)
        {
            newLine();
        }
        lineHeight = std::max(lineHeight, h);
        x += w + fSpacing;
    }
    fMinHeight = fMaxHeight = fPreferredHeight = lineTop + lineHeight;
    fPreferredWidth = fPreferredWidth < 0 ? defaultWidth : fFrame.Width();
    ApplyLimitsAndRules();
}

bool UIHorizontalGroupWithVerticalExpansion::LayoutChildren(float, float height)
{
    const float avail = std::max(0.0f, height - (fMargins[1] + fMargins[3]));
    float x = fMargins[0], lineTop = fMargins[1], lineHeight = 0;
    const int count = CountChildren();
    for (int i = 0; i < count; ++i)
    {
        UIElement* child = ChildAt(i);
        if (Skipped(child)) continue;
        float need = child->GetFrame().Width();
        bool mayBreak = true;
        if (pairMode & 1)
        {
            if (i % 2 == 0)
            {
                const UIElement* next = ChildAt(i + 1);
                need += fSpacing + (next != nullptr ? next->GetFrame().Width() : 0);
            }
            else
            {
                mayBreak = false;
            }
        }
        if (mayBreak && x > fMargins[0] && fFrame.left + x + need > fFrame.right)
        {
            lineTop = lineTop + lineHeight + fSpacing;
            if (avail <= lineTop) return true;
            lineHeight = 0;
            x = fMargins[0];
        }
        if (child->GroupKind() != 0 &&
            child->LayoutChildren(child->PreferredWidth(), child->PreferredHeight()))
            return true;
        MoveTo(child, {fFrame.left + x, fFrame.top + lineTop}, true);
        ResizeTo(child, child->PreferredWidth(), child->PreferredHeight(), true);
        x += child->GetFrame().Width() + fSpacing;
        lineHeight = std::max(lineHeight, child->GetFrame().Height());
    }
    return avail > lineTop + lineHeight;
}
