#pragma once

#include "ui/toolkit/UIElement.h"

#include <functional>

// The live picture of the function generator's function over its first 8 quarter notes.
class UIFunctionToolDisplay : public UIElement
{
public:
    explicit UIFunctionToolDisplay(std::function<float(float)> level);
    void Draw(PDrawSurface* surface) override;

    // The curve level (0 to 1) at a position in quarter notes.
    std::function<float(float)> level;
};
