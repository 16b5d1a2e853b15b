#pragma once

#include "ui/toolkit/UIElement.h"

#include <cstdint>

// The ground of panels, inspectors and floating windows: fills its frame with a theme colour (flat, as a
// gradient, or flat with a highlight line at the bottom), may hatch it, and may carry a bevel and a resize
// grip with which the user moves or sizes the window. The panel's content is added as children.
//
// The fields are set directly by the code that builds a panel.
class UIBackground : public UIElement
{
public:
    // Body kinds.
    static constexpr int32_t kFlat = 0;
    static constexpr int32_t kVerticalGradient = 1;
    static constexpr int32_t kHorizontalGradient = 2;
    static constexpr int32_t kFlatWithBottomLine = 3;
    // As the second token of kFlatWithBottomLine: a light tint of the body's hue instead of a theme colour.
    static constexpr uint32_t kDerivedHighlight = 1;
    // The square at the bottom-right corner in which a press sizes instead of moving.
    static constexpr float kGripSize = 16;

    // The fill mode is the renderer's: 0 copies the colour, 1 blends it by its alpha.
    UIBackground(uint32_t colorToken, int32_t fillMode);
    ~UIBackground() override = default;

    void Draw(PDrawSurface* renderer) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;

    int32_t fillMode;
    int32_t gradientKind = kFlat;
    uint32_t colorToken;
    uint32_t secondColorToken = 0;
    // An ARGB colour, not a token; 0 draws no hatching.
    uint32_t hatchColor = 0;
    bool movableFrame = false;
    bool resizeGrip = false;
};

// True when the element's minimum and maximum differ in width or in height: only then is a grip drawn.
bool CanBeResized(const UIElement* element);
