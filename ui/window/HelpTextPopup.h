#pragma once

#include "framework/PPoint.h"
#include "ui/window/UIWindowBase.h"

class UIElement;

// The help bubble the window shows next to the pointer: the help text (or a help element) in a rounded box
// of the pop-up help colours, opened as a click-through layer that fades in. It is kept inside the window:
// at the right or bottom edge it moves left or up.
//
// The record only opens the layer; the window closes the layer, which owns the bubble.
struct HelpTextPopup
{
    // Opens the bubble with its top-left at the point. With a null or empty text the element (given to the
    // bubble) is shown instead.
    HelpTextPopup(UIWindowBase* window, PPoint point, const char* text, UIElement* element);

    UIWindowBase* window = nullptr;
    // 0 when the window refused the layer.
    layer_id layerId = 0;
    float x = 0;
    float y = 0;
    UIElement* background = nullptr;
};
