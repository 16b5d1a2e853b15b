#pragma once

#include "framework/PPoint.h"
#include "ui/window/UIWindowBase.h"

#include <cstdint>

class PFont;
class UIRoundedBackground;
class UIString;

// A rounded box with one line of text that floats above everything in a layer of its own and never takes the
// mouse, for drag loops that show what is being dragged. The object holds nothing: its owner closes the
// layer (Layer()) when done.
class UIFloatingLabel
{
public:
    // The box is added at position (written back as AddLayer placed it). A text colour of 0 is black.
    UIFloatingLabel(UIWindowBase* window, PPoint& position, const char* text, uint32_t backgroundColor,
                    PFont* font, uint32_t textColor, int32_t cornerRadius, float margin);

    // A colour of 0 keeps the current one. Nothing once the layer is gone.
    void SetText(const char* text, uint32_t backgroundColor);
    void MoveTo(PPoint position);
    layer_id Layer() const { return fLayer; }

private:
    UIWindowBase* fWindow;
    UIRoundedBackground* fBackground;
    layer_id fLayer = 0;
    UIString* fLabel;
};
