#include "ui/toolkit/UIAutoGroup.h"

#include <algorithm>
#include <cstring>

UIAutoGroup::UIAutoGroup(float measureWidth, int options)
    : UIElement(PRect(0, 0, 1, 1), nullptr,
                UI_ALLOW_H_RESIZE | UI_ALLOW_V_RESIZE | UI_ADJUST_MINIMUM_WIDTH | UI_ADJUST_MINIMUM_HEIGHT, 1,
                64000, 1, 1024, 0, 0),
      fMeasureWidth(measureWidth), fOptions(options)
{
    fGroupKind = ui_group_kind::kAutoGroup;
}

namespace
{
bool IsInner(const UIElement* element)
{
    return element->GetName() != nullptr && std::strcmp(element->GetName(), UIAutoGroup::kInnerName) == 0;
}

// The room an element takes in a row.
void Extent(const UIElement* element, float* width, float* height)
{
    if (element->Weight() == NO_RESIZE)
    {
        *width = element->PreferredWidth();
        *height = element->PreferredHeight();
    }
    else
    {
        *width = element->MinWidth();
        *height = element->MinHeight();
    }
}

void Collect(const UIElement* group, std::vector<UIElement*>* elements, std::vector<UIElement*>* inner)
{
    for (int i = 0; i < group->CountChildren(); ++i)
    {
        UIElement* child = group->ChildAt(i);
        if (IsInner(child))
        {
            Collect(child, elements, inner);
            if (inner != nullptr) inner->push_back(child);
        }
        else
        {
            elements->push_back(child);
        }
    }
}
} // namespace

void UIAutoGroup::CollectElements(std::vector<UIElement*>* elements, std::vector<UIElement*>* inner) const
{
    Collect(this, elements, inner);
}

std::vector<int32_t> UIAutoGroup::PartitionRows(const std::vector<UIElement*>& elements, float width,
                                                float* totalHeight) const
{
    std::vector<int32_t> counts{0};
    std::vector<float> heights{0};
    float x = 0;
    for (size_t i = 0; i < elements.size(); ++i)
    {
        float w, h;
        Extent(elements[i], &w, &h);
        if (i == 0)
        {
            counts.back() = 1;
            heights.back() = h;
            x = w;
        }
        else if (x + fSpacing + w > width)
        {
            counts.push_back(1);
            heights.push_back(h);
            x = w;
        }
        else
        {
            ++counts.back();
            heights.back() = std::max(heights.back(), h);
            x += fSpacing + w;
        }
    }
    if (totalHeight != nullptr)
    {
        *totalHeight = 0;
        for (float h : heights)
            *totalHeight += h;
    }
    return counts;
}

void UIAutoGroup::CalculateGroupLimits()
{
    const bool stale = fPreferredWidth < 0;
    GatherChildLimits(stale);
    if (stale)
    {
        std::vector<UIElement*> elements;
        CollectElements(&elements, nullptr);
        float total = 0;
        PartitionRows(elements, fMeasureWidth, &total);
        fPreferredWidth = fMeasureWidth;
        fPreferredHeight = total;
    }
    else if (UIElement* inner = ChildAt(0))
    {
        inner->CalculateGroupLimits();
        if (fFrame.Width() > 1)
        {
            fPreferredWidth = fFrame.Width();
            fPreferredHeight = fFrame.Height();
        }
    }
    if (UIElement* q = ChildAt(0))
    {
        if (!(fOptions & 0x1))
        {
            fMinWidth = q->MinWidth();
            fMaxWidth = q->MaxWidth();
        }
        fMinHeight = q->MinHeight();
        fMaxHeight = q->MaxHeight();
        fPreferredWidth = std::max(fPreferredWidth, q->MinWidth());
        fPreferredHeight = std::max(fPreferredHeight, q->MinHeight());
    }
    ApplyLimitsAndRules();
}

bool UIAutoGroup::LayoutChildren(float width, float height)
{
    std::vector<UIElement*> elements;
    std::vector<UIElement*> inner;
    CollectElements(&elements, &inner);
    std::vector<int32_t> rows = PartitionRows(elements, width, nullptr);
    const PRect box(fFrame.left, fFrame.top, fFrame.left + width, fFrame.top + height);
    if (rows == fRowCounts && !inner.empty())
    {
        if (UIElement* structure = ChildAt(0))
        {
            structure->SetFrame(box);
            structure->CalculateGroupLimits();
            structure->LayoutChildren(width, height);
        }
        return false;
    }

    // Detaching the auto group and every inner group leaves each element without a parent.
    DetachAllChildren();
    for (UIElement* group : inner)
        group->DetachAllChildren();
    fRowCounts = rows;

    UIElement* column = rows.size() > 1 ? new UIElement(VERTICAL, kInnerName, 0, 0) : nullptr;
    UIElement* structure = column;
    size_t next = 0;
    for (int32_t count : rows)
    {
        auto* row = new UIElement(HORIZONTAL, kInnerName, 0, 0);
        row->SetSpacing(fSpacing);
        for (int32_t k = 0; k < count && next < elements.size(); ++k)
            row->AddChild(elements[next++], -1);
        if (column != nullptr)
            column->AddChild(row, -1);
        else
            structure = row;
    }
    AddChild(structure, -1);
    structure->SetFrame(box);
    structure->CalculateGroupLimits();
    structure->LayoutChildren(width, height);
    for (UIElement* group : inner)
        delete group;
    return true;
}
