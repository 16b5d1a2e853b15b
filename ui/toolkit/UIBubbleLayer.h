#pragma once

#include "ui/toolkit/UIElement.h"

#include <cstdint>

// The ground of every balloon: modal layers, pop-up panels, help and feedback bubbles. A rounded rectangle
// (flat or a gradient, with an optional solid or bevelled edge and resize grip) with a pointer on one side, a
// small triangle whose tip points at what the bubble belongs to. The content is added as children; the window
// layer sets the fields, places the bubble so that the tip lands on its target and shows it as a layer.
class UIBubbleLayer : public UIElement
{
public:
    // Pointer sides; any other value draws no pointer.
    static constexpr int32_t kLeft = 0;
    static constexpr int32_t kTop = 1;
    static constexpr int32_t kRight = 2;
    static constexpr int32_t kBottom = 3;

    // Flat in the fill token.
    explicit UIBubbleLayer(uint32_t fillToken);
    // A vertical gradient from the fill token at the top to the second token at the bottom.
    UIBubbleLayer(uint32_t fillToken, uint32_t secondToken);
    ~UIBubbleLayer() override = default;

    // Where the tip sits, relative to the frame's top-left corner.
    PPoint GetPointerTip() const;
    // Moves the tip along a top or bottom side by dx (left or right side: by dy), the pointer position kept
    // within its side; the window layer uses them to keep the tip on its target after moving the bubble.
    void MovePointerX(float dx);
    void MovePointerY(float dy);

    void Draw(PDrawSurface* renderer) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;

    // 0 copies the body, 1 blends it by its alpha.
    int32_t fillMode = 0;
    // 0 flat, 1 vertical gradient, anything else horizontal.
    int32_t gradientKind = 0;
    uint32_t fillToken;
    uint32_t secondToken = 0;
    int32_t cornerRadius = 6;
    // An ARGB colour, not a token.
    uint32_t edgeColor = 0xFF444444;
    // Also widens the pointer, whose lines start this far inside the body.
    int32_t edgeWidth = 1;
    // 0 none, 1 solid, 2 bevelled.
    int32_t edgeStyle = 0;
    // Posted, empty, on a press; 0 posts nothing.
    uint32_t clickCode = 0;
    bool resizeGrip = false;
    int32_t pointerSide = kTop;
    // From 0 (the start of its side) to 1 (the end).
    float pointerPosition = 0;
    // The depth of the pointer: the body is inset by this much on the pointer side.
    float pointerLength = 0;

private:
    // The length of the side the tip travels along, less the corners and the pointer's own half-width at both
    // ends.
    float TravelLength(float sideLength) const;
    void DrawPointer(PDrawSurface* renderer, const PRect& body, uint32_t fill);
};
