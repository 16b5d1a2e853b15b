#include "ui/window/UIKitWindow.h"

#include "framework/PDrawSurface.h"
#include "ui/toolkit/UIElement.h"

#include <cmath>

UIKitWindow::UIKitWindow(Platform* platform, const PRect& frame, const char* name, const char* title,
                         WindowType type, WindowBehaviour behaviour, float uiScale)
    : UIWindowBase(frame, name, title, type, behaviour),
      fPlatform(platform != nullptr ? platform : Platform::Current()), fUIScale(uiScale > 0 ? uiScale : 1.0f)
{
    if (fPlatform != nullptr)
    {
        kit_window_spec spec;
        spec.title.SetTo(title != nullptr ? title : "", -1);
        spec.x = static_cast<int32_t>(frame.left);
        spec.y = static_cast<int32_t>(frame.top);
        spec.width = static_cast<int32_t>(std::ceil(frame.Width() * fUIScale));
        spec.height = static_cast<int32_t>(std::ceil(frame.Height() * fUIScale));
        fNative.store(fPlatform->CreateWindow(spec), std::memory_order_release);
    }
}

UIKitWindow::~UIKitWindow()
{
    DeleteWindow();
}

bool UIKitWindow::GetMouse(PPoint* where, uint32_t* buttons)
{
    const kit_window native = GetNativeWindow();
    if (fPlatform == nullptr || native == 0) return false;
    PPoint point;
    uint32_t pressed = 0;
    if (!fPlatform->GetMouseState(native, &point, &pressed)) return false;
    if (where != nullptr) *where = point;
    if (buttons != nullptr) *buttons = pressed;
    return true;
}

PRect UIKitWindow::GetBounds()
{
    PDrawSurface* surface = GetRenderTarget();
    if (surface == nullptr) return PRect();
    return PRect(0, 0, static_cast<float>(surface->Width()), static_cast<float>(surface->Height()));
}

void UIKitWindow::MoveTo(PPoint position)
{
    if (fPlatform != nullptr && GetNativeWindow() != 0)
        fPlatform->SetWindowPosition(GetNativeWindow(), static_cast<int32_t>(position.x),
                                     static_cast<int32_t>(position.y));
}

void UIKitWindow::ResizeTo(float width, float height, bool relayout)
{
    const kit_window native = GetNativeWindow();
    if (fPlatform == nullptr || native == 0) return;
    fPlatform->SetWindowSize(native, static_cast<int32_t>(std::ceil(width * fUIScale)),
                             static_cast<int32_t>(std::ceil(height * fUIScale)));
    // The platform may have kept the window inside its limits: lay out at the size it really has.
    PRect frame;
    if (relayout && fPlatform->GetWindowFrame(native, &frame))
        OnResize(static_cast<int32_t>(std::floor(frame.Width() / fUIScale)),
                 static_cast<int32_t>(std::floor(frame.Height() / fUIScale)));
}

void UIKitWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
    if (fPlatform != nullptr && GetNativeWindow() != 0)
        fPlatform->SetWindowSizeLimits(GetNativeWindow(), minWidth * fUIScale, maxWidth * fUIScale,
                                       minHeight * fUIScale, maxHeight * fUIScale);
}

void UIKitWindow::OpenWindow()
{
    if (fPlatform != nullptr && GetNativeWindow() != 0) fPlatform->ShowWindow(GetNativeWindow(), true);
}

void UIKitWindow::Hide()
{
    if (fPlatform != nullptr && GetNativeWindow() != 0) fPlatform->ShowWindow(GetNativeWindow(), false);
}

bool UIKitWindow::IsHidden()
{
    return fPlatform == nullptr || GetNativeWindow() == 0 || !fPlatform->IsWindowShown(GetNativeWindow());
}

void UIKitWindow::ResizeSurface(int32_t, int32_t)
{
    // The platform's surface follows the native window's size.
}

PDrawSurface* UIKitWindow::GetRenderTarget()
{
    if (fPlatform == nullptr || GetNativeWindow() == 0) return nullptr;
    return fPlatform->GetWindowSurface(GetNativeWindow());
}

void UIKitWindow::DrawRect(const PRect& rect)
{
    if (fPlatform != nullptr && GetNativeWindow() != 0) fPlatform->RequestFrame(GetNativeWindow(), rect);
}

void UIKitWindow::DrawRectNow(const PRect& rect)
{
    if (fPlatform != nullptr && GetNativeWindow() != 0) fPlatform->PresentRects(GetNativeWindow(), &rect, 1);
}

void UIKitWindow::DeleteWindow()
{
    const kit_window native = fNative.exchange(0, std::memory_order_acq_rel);
    if (fPlatform != nullptr && native != 0) fPlatform->DestroyWindow(native);
}

void UIKitWindow::RunOnWindowThread(std::function<void()> function)
{
    if (fPlatform != nullptr)
        fPlatform->RunOnMainThread(std::move(function));
    else if (function)
        function();
}

PPoint UIKitWindow::MaximumWindowSize()
{
    return fPlatform != nullptr ? fPlatform->MaximumWindowSize() : PPoint(8192, 8192);
}

void UIKitWindow::RunFrame()
{
    RecalculateLayout2(false);
    if (!LockWindow()) return;
    const PRect pending = fPendingDirty;
    const bool dirty = fDirty;
    if (dirty)
    {
        DrawInto(pending);
        DrawRectNow(pending);
    }
    UnlockWindow();
}
