// The browsers' tests draw their panels the one way: laid out in the window they belong to (or at the
// picture's size when they have none), then drawn as the window would.
#include "framework/PDrawSurface.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"

#include <algorithm>

PDrawSurface BrowserPicture(UIKitWindow* window, UIElement* element, int width, int height)
{
    window->RecalculateLayout2(true);
    if (element->Parent() == nullptr && element->Window() == nullptr)
    {
        element->SetFrame(PRect(0, 0, static_cast<float>(width), static_cast<float>(height)));
        element->RecalculateLayout(static_cast<float>(width), static_cast<float>(height));
    }
    PDrawSurface surface = WindowCanvas(width, height);
    DrawElementTree(&surface, element, surface.Bounds());
    return surface;
}

// A properties editor at the size it asks for, at least 320 pixels wide.
PDrawSurface PropertiesPicture(UIKitWindow* window, UIElement* properties)
{
    properties->CalculateGroupLimits();
    const int width = std::max(320, static_cast<int>(properties->PreferredWidth()));
    const int height = static_cast<int>(properties->PreferredHeight());
    return BrowserPicture(window, properties, width, height);
}
