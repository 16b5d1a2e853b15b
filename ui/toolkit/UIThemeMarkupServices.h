#pragma once

#include "framework/UIMarkupServices.h"

// The colour and icon half of the text markup's services: theme tokens through the process-wide colour
// manager, icon references through the built-in icons. It knows nothing of elements: it reports no frame
// and moves nothing, and the toolkit's full services derive from it and add the element operations.
class UIThemeMarkupServices : public UIMarkupServices
{
public:
    // The token resolved by the process-wide manager; unchanged while there is none.
    uint32_t GetColor(uint32_t token) override;
    // GetIconBitmap of the built-in icons (size is the height, secondSize the width; 0 means the height).
    PDrawSurface* GetIconBitmap(uint32_t code, uint32_t colour, int32_t size, int32_t secondSize) override;
    bool GetElementFrame(UIElement* element, PRect* frame) override;
    void MoveElement(UIElement* element, PPoint position, bool invalidate) override;
};
