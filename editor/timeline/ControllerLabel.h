#pragma once

#include "framework/PFormattedText.h"
#include "framework/PRect.h"

#include <cstdint>
#include <memory>

class PDrawSurface;

// One text block of the tempo, signature and length controllers: a short text in the chord font that the
// pointer can hover. The controllers place their blocks side by side from their top-left corner.
class ControllerLabel
{
public:
    ControllerLabel();

    void SetText(const char* text);
    const char* Text() const { return fText.String(); }
    float Width();
    // Draws at the point in "Global selection active" when hovered, else "Button text"; a disabled
    // controller draws at half opacity.
    void Draw(PDrawSurface* surface, PPoint at, bool enabled);

    bool hovered = false;
    // Where the block was last placed (window units), for hit tests.
    PRect frame;

private:
    std::unique_ptr<PFormattedText> fBlock;
    PString fText;
};
