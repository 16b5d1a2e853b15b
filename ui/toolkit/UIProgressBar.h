#pragma once

#include "ui/toolkit/UIElement.h"

#include <cstdint>

// A rounded bar filled up to a fraction. Creators set the fields directly.
class UIProgressBar : public UIElement
{
public:
    UIProgressBar();
    ~UIProgressBar() override = default;

    void SetProgress(float value);
    float Progress() const { return progress; }

    void Draw(PDrawSurface* renderer) override;
    void CalculateLimits() override;

    // 0 to 1.
    float progress = 0;
    int32_t cornerRadius = 3;
    // A colour token or an ARGB colour.
    uint32_t barColor = 0xF10000;
};
