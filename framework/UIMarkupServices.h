#pragma once

#include "framework/PPoint.h"
#include "framework/PRect.h"

#include <cstdint>

class PDrawSurface;
class UIElement;

// What the text markup needs of the widget toolkit: theme colours, icon bitmaps and the placing of elements
// inside text. The framework never includes the toolkit; the toolkit installs its services at start-up.
// Until then colour tokens stay as they are, icons draw nothing (their room stays reserved) and elements
// take no room and are not moved.
class UIMarkupServices
{
public:
    virtual ~UIMarkupServices() = default;
    // UIColorManager::GetColor: a theme colour token to an ARGB colour.
    virtual uint32_t GetColor(uint32_t token) = 0;
    // GetIconBitmap: the built-in icon with this four-character code in the colour at the size, or null.
    // The surface stays the toolkit's (its icon cache).
    virtual PDrawSurface* GetIconBitmap(uint32_t code, uint32_t colour, int32_t size, int32_t secondSize) = 0;
    // The element's frame, whose width and height the layout reserves; false when it cannot tell.
    virtual bool GetElementFrame(UIElement* element, PRect* frame) = 0;
    // UIElement::MoveTo: moves the element and its subtree so that its frame's top-left is at position.
    virtual void MoveElement(UIElement* element, PPoint position, bool invalidate) = 0;
};

// Installs the toolkit's services (null uninstalls); the caller keeps them alive while installed.
void InstallUIMarkupServices(UIMarkupServices* services);
UIMarkupServices* GetUIMarkupServices();

// A colour token of the theme as the colour manager resolves it. 0, values below 256 and values above
// 0xFFFFFF are returned unchanged, as is every value while no services are installed.
uint32_t ResolveThemeColor(uint32_t token);
