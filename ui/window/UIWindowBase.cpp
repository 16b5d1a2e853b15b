#include "ui/window/UIWindowBase.h"

#include "framework/HeldWindowLocks.h"
#include "framework/PMessage.h"
#include "framework/PTime.h"
#include "framework/PTimer.h"
#include "platform/os/OsThread.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIFlyingTextControl.h"
#include "ui/toolkit/UIToolkitMarkupServices.h"

#include <cmath>

UIWindowBase::UIWindowBase(const PRect& frame, const char* name, const char*, WindowType type,
                           WindowBehaviour behaviour)
    : PLooper(name), fBehaviour(behaviour), fType(type), fRequestedFrame(frame)
{
    // The user's quiet time counts from the window's making.
    NoteUserInput();
    // Text drawn in a window may hold elements; the markup needs the toolkit's services for them.
    UIToolkitMarkupServices::Install();
}

UIWindowBase::~UIWindowBase()
{
    NoteDestroying(this);
    EndFeedbackLooper();
    StopTickThread();
    {
        std::lock_guard lock(fTimersMutex);
        fTimers.reset();
    }
    for (int i = 0; i < fLayers.CountItems(); ++i)
    {
        layer_info* layer = fLayers.ItemAt(i);
        delete layer->element;
        delete layer;
    }
    fLayers.MakeEmpty();
    delete fRoot;
    fRoot = nullptr;
}

bool UIWindowBase::LockWindow()
{
    if (!fValid.load(std::memory_order_acquire) || !fWindowLock.Lock()) return false;
    NoteWindowLockTaken(&fWindowLock);
    return true;
}

bool UIWindowBase::TryLockWindow()
{
    if (!fValid.load(std::memory_order_acquire) || !fWindowLock.TryLock()) return false;
    NoteWindowLockTaken(&fWindowLock);
    return true;
}

void UIWindowBase::UnlockWindow()
{
    NoteWindowLockReleased(&fWindowLock);
    fWindowLock.Unlock();
}

void UIWindowBase::SetRootElement(UIElement* root, void*, bool deleteOld, bool sizeWindow)
{
    if (!LockWindow()) return;
    UIElement* old = fRoot;
    if (old != nullptr && old != root)
    {
        UIElement::SetWindow(old, nullptr);
        ClearPressedAndHoverBelow(old, true);
        if (old->IsAttached()) old->DetachedFromWindow();
        if (deleteOld) DisposeElement(old);
    }
    fRoot = root;
    if (root == nullptr)
    {
        UnlockWindow();
        return;
    }
    UIElementWindow* previous = root->Window();
    root->MoveTo(PPoint(0, 0), false);
    const float scale = GetUIScale();
    if (sizeWindow)
    {
        const PRect frame = root->GetFrame();
        ResizeTo(std::floor(frame.Width() / scale), std::floor(frame.Height() / scale), true);
    }
    else
    {
        const PRect bounds = GetBounds();
        root->ResizeTo(bounds.Width(), bounds.Height(), false);
    }
    if (previous != nullptr && previous != this)
    {
        PRect frame = root->GetFrame();
        previous->Invalidate(frame, false);
    }
    UIElement::SetWindow(root, this);
    if (sizeWindow)
    {
        root->SetPreferredSize(root->GetFrame().Width(), root->GetFrame().Height());
    }
    else
    {
        root->CalculateGroupLimits();
        const PRect bounds = GetBounds();
        root->SetPreferredSize(bounds.Width(), bounds.Height());
    }
    UnlockWindow();
}

void UIWindowBase::SetInitialSize(float width, float height)
{
    const float scale = GetUIScale();
    fInitialSize = PPoint(std::ceil(width * scale), std::ceil(height * scale));
}

void UIWindowBase::SetInitialFrame(const PRect& frame)
{
    SetInitialSize(frame.Width(), frame.Height());
    fInitialPosition = frame.LeftTop();
}

PRect UIWindowBase::GetInitialFrame() const
{
    return {fInitialPosition.x, fInitialPosition.y, fInitialPosition.x + fInitialSize.x,
            fInitialPosition.y + fInitialSize.y};
}

void UIWindowBase::KeepStartPosition(PPoint position)
{
    if (!fShown && fInitialPosition.x >= 0 && fInitialPosition.y >= 0 && position.x >= 0 && position.y >= 0)
        fInitialPosition = position;
}

void UIWindowBase::KeepStartSize(PPoint pixels)
{
    if (!fShown && fInitialSize.x > 0 && fInitialSize.y > 0 && pixels.x > 0 && pixels.y > 0)
        fInitialSize = pixels;
}

uint32_t UIWindowBase::Run()
{
    if (IsRunning() || ThreadId() != 0) return 0;
    if (GetParentHandle() == 0 && fRoot != nullptr && IsValid() && LockWindow())
    {
        fRoot->CalculateGroupLimits();
        PPoint size(fRoot->PreferredWidth(), fRoot->PreferredHeight());
        if (fInitialSize.x > 0 && fInitialSize.y > 0) size = fInitialSize;
        if (fInitialPosition.x >= 0 && fInitialPosition.y >= 0) MoveTo(fInitialPosition);
        size.x = std::min(size.x, fRoot->MaxWidth());
        size.y = std::min(size.y, fRoot->MaxHeight());
        fRoot->ResizeTo(size.x, size.y, false);
        const float scale = GetUIScale();
        SetSizeLimits(std::floor(fRoot->MinWidth() / scale), std::floor(fRoot->MaxWidth() / scale),
                      std::floor(fRoot->MinHeight() / scale), std::floor(fRoot->MaxHeight() / scale));
        ResizeTo(std::floor(size.x / scale), std::floor(size.y / scale), true);
        fRoot->LayoutChildren(size.x, size.y);
        fRoot->Invalidate(false);
        fShown = true;
        UnlockWindow();
    }
    return PLooper::Run();
}

uint32_t UIWindowBase::RunAndOpen()
{
    const uint32_t result = Run();
    OpenWindow();
    return result;
}

void UIWindowBase::BindLockToThread(uint32_t threadId)
{
    fWindowLock.SetBlockingThread(threadId);
    PLooper::BindLockToThread(threadId);
}

bool UIWindowBase::DispatchMessage(PMessage* message)
{
    Context::BusScope bus(Bus());
    if (message != nullptr && message->what == kResizeMessage)
    {
        int32_t w = 0;
        int32_t h = 0;
        if (message->FindInt32("w", &w) == 0 && message->FindInt32("h", &h) == 0)
            ResizeNativeWindow(static_cast<float>(w), static_cast<float>(h));
        return false;
    }
    if (message != nullptr && message->what == looper_code::kQuitRequest &&
        (fBehaviour & window_behaviour::kHideOnClose))
    {
        Hide();
        message->AddBool("quit", false);
    }
    return PLooper::DispatchMessage(message);
}

int32_t UIWindowBase::Quit()
{
    if (fQuittingWindow.exchange(true)) return PLooper::Quit();
    if (fQuitHandler) fQuitHandler(this);
    if (std::shared_ptr<UIFlyingTextControl> editor = CurrentEditor())
    {
        EndEditing(false);
        // Its close step may still be queued for the UI thread and must not reach a deleted window.
        editor->DetachWindow();
    }
    if (LockWindow())
    {
        while (fLayers.CountItems() > 0)
            RemoveLayer(fLayers.LastItem(), true, true);
        UnlockWindow();
    }
    StopTickThread();
    if (fRoot != nullptr && LockWindow())
    {
        fRoot->RemoveAllChildren(false, true);
        UnlockWindow();
    }
    SleepMicroseconds(50000);
    fValid.store(false, std::memory_order_release);
    DeleteWindow();
    // Waits for any thread still inside the lock; every later attempt from another thread is refused.
    fWindowLock.SetBlockingThread(vq::os::OsThread::CurrentThreadId());
    fWindowLock.Lock();
    fWindowLock.Unlock();
    return PLooper::Quit();
}

PTimer* UIWindowBase::GetTimers()
{
    std::lock_guard lock(fTimersMutex);
    if (!fTimers) fTimers = std::make_unique<PTimer>(PTimer::kMaxTick);
    return fTimers.get();
}

PTimer* UIWindowBase::ExistingTimers()
{
    std::lock_guard lock(fTimersMutex);
    return fTimers.get();
}

void UIWindowBase::DestroyTimers()
{
    std::unique_ptr<PTimer> timers;
    {
        std::lock_guard lock(fTimersMutex);
        timers = std::move(fTimers);
    }
    timers.reset();
}
