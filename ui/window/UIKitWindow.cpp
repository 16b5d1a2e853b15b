#include "ui/window/UIKitWindow.h"

#include "framework/PDrawSurface.h"
#include "framework/PMessage.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitEvent.h"
#include "platform/kit/KitTextEditor.h"
#include "platform/kit/WindowSurface.h"
#include "platform/os/OsThread.h"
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
        const kit_window native = fPlatform->CreateWindow(spec);
        fNative.store(native, std::memory_order_release);
        if (native != 0) fPlatform->SetWindowEvents(native, this);
    }
}

UIKitWindow::~UIKitWindow()
{
    DeleteWindow();
}

bool UIKitWindow::GetMouse(PPoint* where, uint32_t* buttons)
{
    // Callers read the outputs whatever the answer.
    if (where != nullptr) *where = PPoint();
    if (buttons != nullptr) *buttons = 0;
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
    // The surface may be larger than the window (it only grows): the window's own size counts.
    PRect frame;
    if (fPlatform == nullptr || GetNativeWindow() == 0 ||
        !fPlatform->GetWindowFrame(GetNativeWindow(), &frame))
        return PRect();
    return PRect(0, 0, frame.Width(), frame.Height());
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

void UIKitWindow::ResizeSurface(int32_t width, int32_t height)
{
    // The sizes are pixels already: OnResize scaled them.
    const kit_window native = GetNativeWindow();
    if (fPlatform == nullptr || native == 0 || fPlatform->ResizeWindowSurface(native, width, height)) return;
    const PString text = WindowSurface::FailureText(width, height);
    if (fLockOwner.load(std::memory_order_acquire) == vq::os::OsThread::CurrentThreadId() && fLockDepth > 0)
        fPendingFailure = text;
    else
        ShowSurfaceFailure(text);
}

void UIKitWindow::ShowSurfaceFailure(const PString& text)
{
    if (fPlatform != nullptr)
        fPlatform->ShowMessageBox(MessageBoxIcon::Warning, MessageBoxButtons::OK, "Fatal error",
                                  text.String());
}

bool UIKitWindow::LockWindow()
{
    if (!UIWindowBase::LockWindow()) return false;
    fLockOwner.store(vq::os::OsThread::CurrentThreadId(), std::memory_order_release);
    ++fLockDepth;
    return true;
}

void UIKitWindow::UnlockWindow()
{
    PString failure;
    if (--fLockDepth == 0)
    {
        fLockOwner.store(0, std::memory_order_release);
        failure = fPendingFailure;
        fPendingFailure = PString();
    }
    UIWindowBase::UnlockWindow();
    if (failure.Length() > 0) ShowSurfaceFailure(failure);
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
    if (fPlatform != nullptr && native != 0)
    {
        fPlatform->SetWindowEvents(native, nullptr);
        fPlatform->DestroyWindow(native);
    }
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

void UIKitWindow::OnKeyDown(int32_t key, uint32_t modifiers, bool modifierKey)
{
    // A focused editor takes every key, as a native child window would.
    if (std::shared_ptr<KitTextEditor> editor = KitEditor(); editor != nullptr && editor->HasFocus())
    {
        if (!modifierKey) editor->KeyDown(key, modifiers & key_modifier::kMessageBits);
        RepaintEditor(editor);
        return;
    }
    // Shift, Control and Alt alone type nothing; the pointer refresh they cause belongs to the mouse
    // dispatch.
    if (modifierKey) return;
    PMessage message(kit_message::kKeyDown);
    message.AddInt32("key", key);
    message.AddInt32("char", key);
    message.AddString("mappedchar", "");
    message.AddInt32("modifiers", static_cast<int32_t>(modifiers));
    PostMessage(&message);
}

void UIKitWindow::OnFocusChanged(bool focused)
{
    fFocused.store(focused, std::memory_order_release);
}

void UIKitWindow::OnResized(int32_t width, int32_t height)
{
    OnResize(static_cast<int32_t>(std::floor(static_cast<float>(width) / fUIScale + 0.5f)),
             static_cast<int32_t>(std::floor(static_cast<float>(height) / fUIScale + 0.5f)));
}

void UIKitWindow::OnCloseRequested()
{
    // The window's own dispatch decides between hiding and quitting.
    PostMessage(looper_code::kQuitRequest);
}

void UIKitWindow::OnFilesDropped(const PMessage& drop)
{
    PostMessage(&drop);
}

// ---- Kit frame
// ----------------------------------------------------------------------------------------------

std::shared_ptr<KitTextEditor> UIKitWindow::KitEditor()
{
    std::lock_guard lock(fKitMutex);
    return fKitEditor;
}

void UIKitWindow::AddKitEditor(std::shared_ptr<KitTextEditor> editor)
{
    if (editor == nullptr) return;
    std::shared_ptr<KitTextEditor> old;
    {
        std::lock_guard lock(fKitMutex);
        old = std::exchange(fKitEditor, editor);
    }
    if (old != nullptr) RepaintEditor(old);
    if (fPlatform != nullptr && GetNativeWindow() != 0) fPlatform->StartTextInput(GetNativeWindow());
    RepaintEditor(editor);
}

void UIKitWindow::RemoveKitEditor(const KitTextEditor* editor)
{
    std::shared_ptr<KitTextEditor> removed;
    {
        std::lock_guard lock(fKitMutex);
        if (fKitEditor == nullptr || fKitEditor.get() != editor) return;
        removed = std::move(fKitEditor);
        fKitEditor = nullptr;
    }
    fEditorPressed = false;
    if (fPlatform != nullptr && GetNativeWindow() != 0) fPlatform->StopTextInput(GetNativeWindow());
    RepaintEditor(removed);
}

void UIKitWindow::RepaintEditor(const std::shared_ptr<KitTextEditor>& editor)
{
    PRect area = editor->Bounds();
    Invalidate(area, false);
}

void UIKitWindow::DrawAboveLayers(PDrawSurface* target, const PRect& area)
{
    std::shared_ptr<KitTextEditor> editor = KitEditor();
    if (editor == nullptr || !(editor->Bounds() & area).IsValid()) return;
    editor->Draw(target);
}

void UIKitWindow::OnTextInput(const char* text)
{
    if (std::shared_ptr<KitTextEditor> editor = KitEditor(); editor != nullptr && editor->HasFocus())
    {
        editor->TextInput(text);
        RepaintEditor(editor);
    }
}

void UIKitWindow::OnMouseDown(PPoint where, uint32_t, int32_t clicks, uint32_t modifiers)
{
    if (std::shared_ptr<KitTextEditor> editor = KitEditor())
    {
        const PRect bounds = editor->Bounds();
        if (where.x >= bounds.left && where.x < bounds.right && where.y >= bounds.top &&
            where.y < bounds.bottom)
        {
            editor->MouseDown(where, clicks, modifiers & key_modifier::kMessageBits);
            fEditorPressed = true;
            RepaintEditor(editor);
            return;
        }
    }
    // A press anywhere else in the window ends the edit as the user left it.
    if (EditState() != 0) EndEditing(true);
}

void UIKitWindow::OnMouseMoved(PPoint where)
{
    if (!fEditorPressed) return;
    if (std::shared_ptr<KitTextEditor> editor = KitEditor())
    {
        editor->MouseDragged(where);
        RepaintEditor(editor);
    }
}

void UIKitWindow::OnMouseUp(PPoint, uint32_t)
{
    fEditorPressed = false;
}
