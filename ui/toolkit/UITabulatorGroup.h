#pragma once

#include "framework/TArray.h"
#include "ui/toolkit/UIElement.h"

// Each child in a column that starts at a fixed tab stop, so that rows of a table line up. The owner
// appends the stops (offsets from the left edge, ascending) before it adds the children; the child in the
// last column reaches the group's right edge.
class UITabulatorGroup : public UIElement
{
public:
    UITabulatorGroup();
    ~UITabulatorGroup() override = default;

    bool LayoutChildren(float width, float height) override;
    void CalculateGroupLimits() override;

    TArray<int> tabStops;

private:
    bool Skipped(const UIElement* child) const;
};
