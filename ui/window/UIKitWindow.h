#pragma once

#include "platform/kit/PlatformWindowEvents.h"
#include "ui/window/UIWindowBase.h"

#include <memory>
#include <mutex>

// A window on our UI kit: its native window is a window record of a Platform (the SDL one on screen, the
// headless one in tests), its render target that window's surface. It hears its native window's events:
// keys become '_KYD' messages, a close request '_QRQ', a user's resize the layout pass, dropped files a
// '_DRP' message, and each frame the platform runs paints what is pending.
class UIKitWindow : public UIWindowBase, public PlatformWindowEvents
{
public:
    // A null platform means Platform::Current(). The native window is made at once, hidden, with the
    // frame's size.
    UIKitWindow(Platform* platform, const PRect& frame, const char* name, const char* title,
                WindowType type = 0, WindowBehaviour behaviour = 0, float uiScale = 1.0f);
    ~UIKitWindow() override;

    bool GetMouse(PPoint* where, uint32_t* buttons) override;
    PRect GetBounds() override;
    void MoveTo(PPoint position) override;
    void ResizeTo(float width, float height, bool relayout) override;
    void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight) override;
    void OpenWindow() override;
    void Hide() override;
    bool IsHidden() override;
    void ResizeSurface(int32_t width, int32_t height) override;
    PDrawSurface* GetRenderTarget() override;
    void DrawRect(const PRect& rect) override;
    void DrawRectNow(const PRect& rect) override;
    void DeleteWindow() override;
    void RunOnWindowThread(std::function<void()> function) override;
    PPoint MaximumWindowSize() override;
    float GetUIScale() override { return fUIScale; }
    Platform* GetPlatform() override { return fPlatform; }
    kit_window GetNativeWindow() override { return fNative.load(std::memory_order_acquire); }

    bool LockWindow() override;
    void UnlockWindow() override;

    // What a frame of the platform does: the layout pass, then the pending area drawn and shown.
    void RunFrame();
    bool HasFocus() const { return fFocused.load(std::memory_order_acquire); }

    // PlatformWindowEvents (main thread).
    void OnKeyDown(int32_t key, uint32_t modifiers, bool modifierKey) override;
    void OnFocusChanged(bool focused) override;
    void OnResized(int32_t width, int32_t height) override;
    void OnCloseRequested() override;
    void OnFilesDropped(const PMessage& drop) override;
    void OnFrame() override { RunFrame(); }
    void OnTextInput(const char* text) override;
    void OnMouseDown(PPoint where, uint32_t button, int32_t clicks, uint32_t modifiers) override;
    void OnMouseMoved(PPoint where) override;
    void OnMouseUp(PPoint where, uint32_t button) override;

    // The kit frame: the in-place editor above the tree, which gets the keys and text input while shown.
    void AddKitEditor(std::shared_ptr<KitTextEditor> editor) override;
    void RemoveKitEditor(const KitTextEditor* editor) override;
    std::shared_ptr<KitTextEditor> KitEditor();

protected:
    void DrawAboveLayers(PDrawSurface* target, const PRect& area) override;

private:
    void RepaintEditor(const std::shared_ptr<KitTextEditor>& editor);

    std::mutex fKitMutex;
    std::shared_ptr<KitTextEditor> fKitEditor; // guarded by fKitMutex
    bool fEditorPressed = false;               // main thread
    void ShowSurfaceFailure(const PString& text);

    // The thread inside the window lock and how deep, so that a failure found under the lock is told only
    // after it: a message box waits for the user, and nothing may wait while holding the window.
    std::atomic<uint32_t> fLockOwner{0};
    std::atomic<int32_t> fLockDepth{0};
    PString fPendingFailure; // guarded by the window lock
    std::atomic<bool> fFocused{false};
    Platform* fPlatform;
    std::atomic<kit_window> fNative{0};
    float fUIScale;
};
