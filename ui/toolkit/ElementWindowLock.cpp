#include "ui/toolkit/ElementWindowLock.h"

#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementWindow.h"

ElementWindowLock::ElementWindowLock(const UIElement* element)
{
    UIElementWindow* window = element != nullptr ? element->Window() : nullptr;
    if (window == nullptr) return;
    if (window->LockWindow())
        fWindow = window;
    else
        fRefused = true;
}

ElementWindowLock::~ElementWindowLock()
{
    if (fWindow != nullptr) fWindow->UnlockWindow();
}
