#pragma once

#include "ui/toolkit/UIElement.h"

#include <vector>

// A group that flows its elements into rows that fit the width: at layout time it sorts them into rows and
// rebuilds an inner structure of plain groups (one HORIZONTAL group per row, stacked in a VERTICAL group when
// there are several rows). The inner groups are named "UIAutoGroup"; callers must not use that name.
class UIAutoGroup : public UIElement
{
public:
    static constexpr const char* kInnerName = "UIAutoGroup";
    // Options bit 0x1: the group keeps its own minimum and maximum width.
    explicit UIAutoGroup(float measureWidth = 200, int options = 1);
    ~UIAutoGroup() override = default;

    bool LayoutChildren(float width, float height) override;
    void CalculateGroupLimits() override;

    const std::vector<int32_t>& RowCounts() const { return fRowCounts; }

    // The elements in row order and the inner groups that held them.
    void CollectElements(std::vector<UIElement*>* elements, std::vector<UIElement*>* inner) const;
    // The row counts of the elements at the width; *totalHeight gets the sum of the row heights.
    std::vector<int32_t> PartitionRows(const std::vector<UIElement*>& elements, float width,
                                       float* totalHeight) const;

private:
    float fMeasureWidth;
    int32_t fOptions;
    std::vector<int32_t> fRowCounts;
};
