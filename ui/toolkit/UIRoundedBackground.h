#pragma once

#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>

// A ground with rounded corners (the corner pixels outside a quarter circle are made transparent), for
// pop-ups and floating panels: flat or a gradient, with an optional solid or bevelled edge, a click message
// or handler, a resize grip, a movable frame, and a fully transparent hole punched into it.
//
// The fields are set directly by the code that builds a panel.
class UIRoundedBackground : public UIElement
{
public:
    static constexpr int32_t kNoEdge = 0;
    static constexpr int32_t kSolidEdge = 1;
    static constexpr int32_t kBevelledEdge = 2;

    // Flat, copied.
    explicit UIRoundedBackground(uint32_t colorToken);
    // A vertical gradient from the first colour at the top to the second at the bottom, copied.
    UIRoundedBackground(uint32_t colorToken, uint32_t secondColorToken);
    ~UIRoundedBackground() override;

    // The corner radius for a design value at the base font size of 14 (8 gives 6 at the default 12).
    void SetScaledSize(int32_t value);

    void Draw(PDrawSurface* renderer) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;

    int32_t fillMode = 0;
    // 0 flat, 1 vertical gradient, anything else horizontal.
    int32_t gradientKind = 0;
    uint32_t colorToken;
    uint32_t secondColorToken = 0;
    int32_t cornerRadius = 6;
    // An ARGB colour, not a token.
    uint32_t edgeColor = 0xFF444444;
    float edgeWidth = 1;
    int32_t edgeStyle = kNoEdge;
    // Posted, empty, on a press; 0 posts nothing.
    uint32_t clickMessage = 0;
    bool resizeGrip = false;
    bool movableFrame = false;
    // Invalid (the default) means no hole.
    PRect holeRect{0, 0, -1, -1};
    std::function<void(PPoint, int)> clickHandler;
};
