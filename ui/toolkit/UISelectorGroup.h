#pragma once

#include "ui/toolkit/UIElement.h"

// Shows one of its children, the selected one, over its whole frame: a page switcher.
class UISelectorGroup : public UIElement
{
public:
    UISelectorGroup();
    ~UISelectorGroup() override = default;

    // An index outside the children changes nothing.
    void Select(int32_t index);
    UIElement* Selected() const { return selected; }

    void Draw(PDrawSurface* renderer) override;
    bool LayoutChildren(float width, float height) override;
    void CalculateGroupLimits() override;

    UIElement* selected = nullptr;
};
