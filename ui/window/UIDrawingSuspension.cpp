#include "ui/window/UIDrawingSuspension.h"

#include "ui/window/UIWindowBase.h"

UIDrawingSuspension::UIDrawingSuspension(UIWindowBase* window, int32_t) : fWindow(window)
{
    if (fWindow == nullptr) return;
    // A lock refused (bound to a quitting thread) still suspends drawing; only the lock is not held.
    if (fWindow->IsValid()) fLocked = fWindow->GetWindowLock().Lock();
    if (fWindow->AdjustUpdateCounter(-1) >= 0) fWindow->RedrawAll();
}

UIDrawingSuspension::~UIDrawingSuspension()
{
    if (fWindow == nullptr) return;
    if (fWindow->AdjustUpdateCounter(1) >= 0 && fRedraw) fWindow->RedrawAll();
    if (fLocked) fWindow->GetWindowLock().Unlock();
}
