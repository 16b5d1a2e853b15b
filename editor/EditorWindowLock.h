#pragma once

// The editor window's lock for a step of an inspector's command that reads or changes the song or its lanes:
// the commands run on the window's looper thread, while the window's input and frames run on the main thread
// under this lock.

#include "editor/TESKEditor.h"
#include "ui/window/UIWindowBase.h"

class EditorWindowLock
{
public:
    explicit EditorWindowLock(TESKEditor* editor) : fWindow(editor != nullptr ? editor->GetWindow() : nullptr)
    {
        fLocked = fWindow != nullptr && fWindow->LockWindow();
    }
    ~EditorWindowLock()
    {
        if (fLocked) fWindow->UnlockWindow();
    }
    EditorWindowLock(const EditorWindowLock&) = delete;
    EditorWindowLock& operator=(const EditorWindowLock&) = delete;
    // Headless (no window) the step runs: nothing else can hold a lock that does not exist. Refused (the
    // window is going away), the step is skipped.
    bool Held() const { return fWindow == nullptr || fLocked; }

private:
    UIWindowBase* fWindow = nullptr;
    bool fLocked = false;
};
