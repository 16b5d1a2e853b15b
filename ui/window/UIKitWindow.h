#pragma once

#include "ui/window/UIWindowBase.h"

// A window on our UI kit: its native window is a window record of a Platform (the SDL one on screen, the
// headless one in tests), its render target that window's surface.
class UIKitWindow : public UIWindowBase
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

    // What a frame of the platform does: the layout pass, then the pending area drawn and shown.
    void RunFrame();

private:
    Platform* fPlatform;
    std::atomic<kit_window> fNative{0};
    float fUIScale;
};
