#pragma once

#include "framework/PRect.h"
#include "framework/PString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class KitTextEditor;
class UIElementWindow;

// The transient editor a window opens over a rectangle of its content so that the user can type a value in
// place. Not an element: a record that owns one kit text editor, shown in the window's kit frame above the
// tree while the edit lasts. The window makes it, keeps at most one, and finishes it.
//
// The open and close steps run on the window's UI-kit thread; GoNonBlocking and ForceClose may be called on
// any thread. Both steps hold the record alive (it is shared), so a ForceClose before the open step has run
// leaves the open step nothing to do.
class UIFlyingTextControl : public std::enable_shared_from_this<UIFlyingTextControl>
{
public:
    // Only bit 0 of the flags is read: a single-line editor.
    static constexpr uint32_t kSingleLine = 0x1;

    UIFlyingTextControl(const char* text, const char* hint, float fontSize, const PRect& rect,
                        uint32_t flags);
    ~UIFlyingTextControl();

    // Posts the open step and returns at once; editing ends through the editor's notifications or
    // ForceClose.
    void GoNonBlocking(UIElementWindow* window, std::function<bool(bool, UIFlyingTextControl*)> result);
    void ForceClose(bool unused);
    // The editor's current text (the last one it had, once it is closed).
    PString GetText();
    bool IsClosed() const { return fClosed.load(std::memory_order_acquire); }
    // The window is going: later steps leave it alone.
    void DetachWindow();

    // Set by the window layer before GoNonBlocking.
    void (*enterCallback)(UIFlyingTextControl* control, void* user) = nullptr;
    void (*changeCallback)(UIFlyingTextControl* control, int32_t key, void* user) = nullptr;
    void* user = nullptr;

    const float fontSize;
    const PRect rect;
    const uint32_t flags;

private:
    void Open();
    void Close();

    std::recursive_mutex fMutex;
    PString fText; // guarded by fMutex
    PString fHint;
    std::atomic<bool> fClosed{false};
    // fWindow for a ForceClose that cannot take fMutex and hands its work to the UI thread.
    std::atomic<UIElementWindow*> fPostWindow{nullptr};
    std::function<bool(bool, UIFlyingTextControl*)> fResult;
    UIElementWindow* fWindow = nullptr;     // guarded by fMutex once the record is shared
    std::shared_ptr<KitTextEditor> fEditor; // guarded by fMutex
};
