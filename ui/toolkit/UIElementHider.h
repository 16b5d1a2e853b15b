#pragma once

#include "ui/toolkit/UIElement.h"

#include <cstdint>

class PFont;

// A disclosure triangle that shows or hides another element (not owned) and mirrors its state into an
// optional variable. It does not hide the element when made: the caller does when it starts hidden.
class UIElementHider : public UIElement
{
public:
    UIElementHider(UIElement* target, bool shown, int* binding, PFont* font);
    ~UIElementHider() override;

    void Draw(PDrawSurface* surface) override;
    void MouseDown(PPoint where, int buttons, int clicks, int modifiers) override;

    bool IsShown() const { return fShown; }
    UIElement* Target() const { return fTarget; }
    float Size() const { return fSize; }
    PDrawSurface* ExpandedIcon() const { return fExpandedIcon; }
    PDrawSurface* CollapsedIcon() const { return fCollapsedIcon; }

private:
    UIElement* fTarget;
    bool fShown;
    int* fBinding;
    // The icon cache's bitmaps.
    PDrawSurface* fExpandedIcon = nullptr;
    PDrawSurface* fCollapsedIcon = nullptr;
    float fSize = 0;
};
