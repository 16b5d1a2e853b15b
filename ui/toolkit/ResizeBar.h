#pragma once

#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>

constexpr int32_t RB_HORIZONTAL = 0x1;
constexpr int32_t RB_VERTICAL = 0x2;
constexpr int32_t RB_FIX_NEXT = 0x4;
constexpr int32_t RB_FIX_PREVIOUS = 0x8;
constexpr int32_t RB_CURSOR_ON_HOVER = 0x10;
constexpr int32_t RB_HIGHLIGHT_ON_HOVER = 0x20;

// A thin strip between two siblings: dragging it moves the boundary between them, within both siblings'
// hard limits, and can fix the new size of either so that later layouts keep it.
class ResizeBar : public UIElement
{
public:
    explicit ResizeBar(int32_t flags);
    ~ResizeBar() override = default;

    void Draw(PDrawSurface* renderer) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint point, UITransitMode mode, PMessage* message) override;
    void CalculateLimits() override;

    // One step of the drag from the press point to the mouse point, with the siblings' lengths at the press.
    // True when the following sibling's size changed and is to be fixed.
    bool DragTo(PPoint press, PPoint mouse, float previousLength, float nextLength);

    int32_t barFlags;
    float barThickness;
    bool hovered = false;
    bool pressed = false;
    std::function<void(float)> onPreviousResized;
    std::function<void(float)> onNextResized;

private:
    UIElement* Sibling(int offset) const;
};
