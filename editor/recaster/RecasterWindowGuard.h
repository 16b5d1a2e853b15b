#pragma once

#include "ui/window/UIWindowBase.h"

// Locks the window and holds its drawing while the page changes several controls; a page not yet in a
// window needs neither.
class RecasterWindowGuard
{
public:
    explicit RecasterWindowGuard(UIWindowBase* window) : fWindow(window)
    {
        if (fWindow == nullptr) return;
        fLocked = fWindow->LockWindow();
        fWindow->SuspendDrawing();
    }
    ~RecasterWindowGuard()
    {
        if (fWindow == nullptr) return;
        fWindow->ResumeDrawing();
        if (fLocked) fWindow->UnlockWindow();
    }
    RecasterWindowGuard(const RecasterWindowGuard&) = delete;
    RecasterWindowGuard& operator=(const RecasterWindowGuard&) = delete;

private:
    UIWindowBase* fWindow = nullptr;
    bool fLocked = false;
};
