#pragma once

#include "ui/toolkit/UIElement.h"

#include <cstdint>

// Children left to right, wrapping into further lines when the width runs out: the height follows the
// width. With pair mode, children 0 and 1, 2 and 3, ... always share a line.
class UIHorizontalGroupWithVerticalExpansion : public UIElement
{
public:
    UIHorizontalGroupWithVerticalExpansion(float defaultWidth, int32_t pairMode);
    ~UIHorizontalGroupWithVerticalExpansion() override = default;

    bool LayoutChildren(float width, float height) override;
    void CalculateGroupLimits() override;

    // The width measured for while the group is narrower than 10 units.
    float defaultWidth;
    int32_t pairMode;

private:
    bool Skipped(const UIElement* child) const;
    // The child's preferred size, measured as the wrapping pass needs it.
    void Measure(UIElement* child, bool partner, float* width, float* height);
};
