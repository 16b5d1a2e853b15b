#pragma once

#include "ui/toolkit/UIElement.h"

#include <cstdint>

class PhraseController;

// The value curve of one parameter of a controller over its first beats, as a bar per pixel column with beat
// lines: what the Velocity Generator's "Function" parameter shows. Display only; 240 by 48 pixels. The
// controller must outlive the display.
class UIFunctionDisplay : public UIElement
{
public:
    static constexpr float kWidth = 240;
    static constexpr float kHeight = 48;

    UIFunctionDisplay(PhraseController* controller, int32_t parameter);
    ~UIFunctionDisplay() override;

    void Draw(PDrawSurface* surface) override;
    void CalculateLimits() override;

    PhraseController* Controller() const { return fController; }
    int32_t ParameterIndex() const { return fParameter; }

private:
    PhraseController* fController;
    int32_t fParameter;
};
