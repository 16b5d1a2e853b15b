#include "ui/window/UIKitWindow.h"

#include "framework/PApplication.h"
#include "framework/PDrawSurface.h"
#include "framework/PEvent.h"
#include "framework/PMessage.h"
#include "framework/PTimer.h"
#include "platform/kit/KitEvent.h"
#include "platform/kit/KitTextEditor.h"
#include "platform/kit/WindowSurface.h"
#include "platform/os/OsThread.h"
#include "ui/toolkit/UIElement.h"

#include <cmath>
#include <mutex>

namespace
{
// The windows whose native window exists. Notifications and deferred work for a window first make sure it
// is still here, so that late ones for a deleted window do nothing. Never destroyed: the timers of a process
// that exits with windows open (a host that calls exit() with the plug-in loaded) still ask it.
std::recursive_mutex gWindowListMutex;
TList<UIKitWindow*>& gWindowList = *new TList<UIKitWindow*>;

std::atomic<int32_t> gTrackpadMode{255};
std::atomic<int32_t> gScrollInversion{0};

constexpr uint32_t kKitHelpTimerId = 0x68656C70; // 'help'
} // namespace

struct UIKitWindow::creation_record
{
    UIKitWindow* window = nullptr;
    PRect frame;
    PString title;
    WindowType type = 0;
    WindowBehaviour behaviour = 0;
};

UIKitWindow::UIKitWindow(Platform* platform, const PRect& frame, const char* name, const char* title,
                         WindowType type, WindowBehaviour behaviour, float uiScale, PApplication* application)
    : UIWindowBase(frame, name, title, type, behaviour),
      fPlatform(platform != nullptr ? platform : Platform::Current()), fUIScale(uiScale > 0 ? uiScale : 1.0f),
      fApplication(application)
{
    if (fPlatform != nullptr)
    {
        fPlatformUsers = fPlatform->Users();
        // A platform already ending is never called: the window stays without a native window.
        if (!fPlatformUsers->Add(this)) fPlatform = nullptr;
    }
    Setup(frame, title, type, behaviour);
    const int32_t delay = HelpDelayMilliseconds();
    fHelpDelaySeen.store(delay, std::memory_order_release);
    GetTimers()->AddTimer(
        [this](int32_t)
        {
            HelpTimerFired();
            return true;
        },
        static_cast<int32_t>(kKitHelpTimerId), 0, HelpTimerPeriod(delay), 0);
}

UIKitWindow::~UIKitWindow()
{
    // Waits while the platform's end is telling this window; from here on the platform never calls it.
    if (fPlatformUsers != nullptr) fPlatformUsers->Remove(this);
    // The help timer and the tick thread (its fades and timed callbacks ask this object for its bounds) read
    // this object: both must be quiet before anything of it goes, not only once the base is destroyed.
    DestroyTimers();
    StopTickThread();
    DeleteWindow();
}

void UIKitWindow::Setup(const PRect& frame, const char* title, WindowType type, WindowBehaviour behaviour)
{
    fTitle.SetTo(title != nullptr ? title : "", -1);
    creation_record record;
    record.window = this;
    record.frame = frame;
    record.title.SetTo(title != nullptr ? title : "", -1);
    record.type = type;
    record.behaviour = behaviour;
    // The record lives on this stack, so the call waits for the main thread.
    if (CallOnMainThread([&record] { window_creator_thread(&record); }, true) != MainThreadCall::Ran)
        return; // the main thread is gone: the window stays without a native window
}

int UIKitWindow::window_creator_thread(void* data)
{
    auto* record = static_cast<creation_record*>(data);
    UIKitWindow* window = record->window;
    if (window->fPlatform == nullptr) return 0;
    kit_window_spec spec;
    spec.title = record->title;
    spec.x = static_cast<int32_t>(record->frame.left);
    spec.y = static_cast<int32_t>(record->frame.top);
    spec.width = static_cast<int32_t>(std::ceil(record->frame.Width() * window->fUIScale));
    spec.height = static_cast<int32_t>(std::ceil(record->frame.Height() * window->fUIScale));
    const kit_window native = window->fPlatform->CreateWindow(spec);
    if (native == 0) return 0;
    window->fNative.store(native, std::memory_order_release);
    {
        std::lock_guard lock(gWindowListMutex);
        gWindowList.AddItem(window);
    }
    window->fPlatform->SetWindowEvents(native, window);
    if (window->fAlwaysOnTop.load(std::memory_order_acquire))
        window->fPlatform->SetWindowAlwaysOnTop(native, true);
    if (record->behaviour & window_behaviour::kDeferShow)
        window->SetInitialFrame(record->frame);
    else
    {
        // A window the platform places itself (a negative coordinate) is left to it.
        if (record->frame.left >= 0 && record->frame.top >= 0) window->KeepInsideWorkArea();
        window->fPlatform->ShowWindow(native, true);
    }
    return 0;
}

bool UIKitWindow::IsWindowAlive(UIKitWindow* window)
{
    std::lock_guard lock(gWindowListMutex);
    return window != nullptr && gWindowList.IndexOf(window) >= 0;
}

std::vector<UIKitWindow*> UIKitWindow::LiveWindows()
{
    std::lock_guard lock(gWindowListMutex);
    std::vector<UIKitWindow*> windows;
    for (int32_t i = 0; i < gWindowList.CountItems(); ++i)
        windows.push_back(gWindowList.ItemAt(i));
    return windows;
}

void UIKitWindow::NotifyLiveWindows(uint32_t code)
{
    const auto notify = [code](UIKitWindow* window)
    {
        if (!window->LockWindow()) return;
        if (UIElement* root = window->GetRootElement()) root->NotifySubtree(code);
        for (int32_t i = 0; i < window->CountLayers(); ++i)
            if (UIElement* element = window->LayerAt(i)->element) element->NotifySubtree(code);
        window->UnlockWindow();
        window->RedrawAll();
    };
    for (UIKitWindow* window : LiveWindows())
    {
        // A window whose looper runs on another thread takes it there: this thread may hold its own window's
        // lock, and two windows locking each other would wait for ever.
        if (window->IsRunning() && window->ThreadId() != vq::os::OsThread::CurrentThreadId())
            window->PostLambda(
                [window, notify](PMessage*, void*)
                {
                    notify(window);
                    return true;
                });
        else if (IsWindowAlive(window))
            notify(window);
    }
}

int32_t UIKitWindow::CountLiveWindows()
{
    std::lock_guard lock(gWindowListMutex);
    return gWindowList.CountItems();
}

bool UIKitWindow::IsOnMainThread()
{
    if (fApplication != nullptr && fApplication->MainThreadId() != 0) return fApplication->IsMainThread();
    return fPlatform == nullptr || fPlatform->IsMainThread();
}

MainThreadCall UIKitWindow::CallOnMainThread(std::function<void()> function, bool wait)
{
    if (!function) return MainThreadCall::Refused;
    if (IsOnMainThread())
    {
        function();
        return MainThreadCall::Ran;
    }
    if (fApplication != nullptr && fApplication->MainThreadId() != 0)
        return wait ? fApplication->Jobs().CallAndWait(std::move(function))
                    : fApplication->Jobs().Call(std::move(function));
    // Without an application's loop nothing drains a queue this could wait on; the platform's own calls hop
    // to its main thread by themselves.
    if (wait || fPlatform == nullptr)
    {
        function();
        return MainThreadCall::Ran;
    }
    // The main thread serves every editor: the call works for the caller's (the application's queue keeps
    // that itself).
    fPlatform->RunOnMainThread(
        [bus = Context::CurrentBus(), inner = std::move(function)]
        {
            Context::BusScope scope(bus);
            inner();
        });
    return MainThreadCall::Queued;
}

void UIKitWindow::OnPlatformEnding()
{
    // The help timer posts to the platform and the tick thread asks it for the window's frame: their work in
    // progress ends while the platform still works, and whatever they do later finds no platform.
    DestroyTimers();
    StopTickThread();
    {
        std::lock_guard lock(gWindowListMutex);
        gWindowList.RemoveItem(this);
    }
    MessageDragRegistry::UnregisterSource(this);
    // The platform destroys its native windows itself, and with them what they tell their receivers.
    fNative.store(0, std::memory_order_release);
    fPlatform = nullptr;
}

void UIKitWindow::DestroyNativeWindow(PEvent* done)
{
    {
        std::lock_guard lock(gWindowListMutex);
        gWindowList.RemoveItem(this);
    }
    // A drag out of this window ends with it: its message is no longer found by the windows it is over.
    MessageDragRegistry::UnregisterSource(this);
    const kit_window native = fNative.exchange(0, std::memory_order_acq_rel);
    if (fPlatform != nullptr && native != 0)
    {
        fPlatform->SetWindowEvents(native, nullptr);
        fPlatform->DestroyWindow(native);
    }
    if (done != nullptr) done->Signal();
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
    if (fPlatform == nullptr || GetNativeWindow() == 0) return;
    fPlatform->SetWindowPosition(GetNativeWindow(), static_cast<int32_t>(position.x),
                                 static_cast<int32_t>(position.y));
    KeepStartPosition(PPoint(std::floor(position.x), std::floor(position.y)));
}

void UIKitWindow::ResizeTo(float width, float height, bool relayout)
{
    const kit_window native = GetNativeWindow();
    if (fPlatform == nullptr || native == 0) return;
    PRect before;
    const bool known = fPlatform->GetWindowFrame(native, &before);
    const auto wantWidth = static_cast<int32_t>(std::ceil(width * fUIScale));
    const auto wantHeight = static_cast<int32_t>(std::ceil(height * fUIScale));
    // A window that grows past the work area's edge moves back inside; one that shrinks stays put, and so
    // does one the user is dragging larger by its grip (it would slide away under the pointer). The work
    // area is that of the monitor the window is on before it grows: grown, its centre may lie on the next
    // monitor, and it must not jump there.
    PRect area;
    if (known && GetParentHandle() == 0 && !IsResizingByUser() &&
        (static_cast<float>(wantWidth) > before.Width() || static_cast<float>(wantHeight) > before.Height()))
        area = fPlatform->WindowWorkArea(native);
    // A height of the window's own asking replaces the one the user gave; a width alone keeps it.
    if (!known || std::floor(before.Height() / fUIScale) != std::floor(height))
        fHeightFromOutside.store(false, std::memory_order_release);
    fPlatform->SetWindowSize(native, wantWidth, wantHeight);
    PRect after;
    if (area.IsValid() && fPlatform->GetWindowFrame(native, &after) &&
        (after.Width() > before.Width() || after.Height() > before.Height()))
        KeepInsideArea(area);
    // The size asked for is the one a window not yet running starts at (a platform that hops to its main
    // thread may not report it yet); the start keeps it inside the content's limits.
    KeepStartSize(PPoint(static_cast<float>(wantWidth), static_cast<float>(wantHeight)));
    // The platform may have kept the window inside its limits: lay out at the size it really has.
    PRect frame;
    if (relayout && fPlatform->GetWindowFrame(native, &frame))
        OnResize(static_cast<int32_t>(std::floor(frame.Width() / fUIScale)),
                 static_cast<int32_t>(std::floor(frame.Height() / fUIScale)));
}

void UIKitWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
    fSizeLimits[0].store(minWidth, std::memory_order_relaxed);
    fSizeLimits[1].store(maxWidth, std::memory_order_relaxed);
    fSizeLimits[2].store(minHeight, std::memory_order_relaxed);
    fSizeLimits[3].store(maxHeight, std::memory_order_relaxed);
    if (fPlatform != nullptr && GetNativeWindow() != 0)
        fPlatform->SetWindowSizeLimits(GetNativeWindow(), minWidth * fUIScale, maxWidth * fUIScale,
                                       minHeight * fUIScale, maxHeight * fUIScale);
}

void UIKitWindow::SetAlwaysOnTop(bool onTop)
{
    fAlwaysOnTop.store(onTop, std::memory_order_release);
    const kit_window native = GetNativeWindow();
    if (fPlatform != nullptr && native != 0) fPlatform->SetWindowAlwaysOnTop(native, onTop);
}

PString UIKitWindow::GetTitle()
{
    const kit_window native = GetNativeWindow();
    if (fPlatform != nullptr && native != 0 && fPlatform->HasWindow(native))
        return fPlatform->GetWindowTitle(native);
    return fTitle;
}

void UIKitWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight)
{
    float* const outputs[4] = {minWidth, maxWidth, minHeight, maxHeight};
    for (int i = 0; i < 4; ++i)
        if (outputs[i] != nullptr) *outputs[i] = fSizeLimits[i].load(std::memory_order_relaxed);
}

void UIKitWindow::WindowToScreen(PPoint* screen, PPoint point)
{
    if (screen == nullptr) return;
    const PRect frame = GetScreenFrame();
    *screen = PPoint(frame.left + point.x * fUIScale, frame.top + point.y * fUIScale);
}

void UIKitWindow::ScreenToWindow(PPoint* point, PPoint screen)
{
    if (point == nullptr) return;
    const PRect frame = GetScreenFrame();
    *point = PPoint((screen.x - frame.left) / fUIScale, (screen.y - frame.top) / fUIScale);
}

bool UIKitWindow::HasKeyboardFocus()
{
    const kit_window native = GetNativeWindow();
    return fPlatform != nullptr && native != 0 && fPlatform->HasKeyboardFocus(native);
}

uint32_t UIKitWindow::GetMouseButtons()
{
    uint32_t buttons = 0;
    GetMouse(nullptr, &buttons);
    return buttons;
}

void UIKitWindow::FlushDrawing()
{
    // No layout pass here: the caller is inside its own press, in the middle of the tree's input.
    if (!IsOnMainThread() || !IsWindowAlive(this) || !LockWindow()) return;
    const std::vector<std::function<void()>> shown = ShowPendingLocked();
    UnlockWindow();
    RunAfterFrameCalls(shown);
}

std::vector<std::function<void()>> UIKitWindow::ShowPendingLocked()
{
    std::vector<std::function<void()>> shown;
    if (!fDirty) return shown;
    const PRect pending = fPendingDirty;
    DrawInto(pending);
    DrawRectNow(pending);
    shown.swap(fAfterNextFrame);
    return shown;
}

void UIKitWindow::RunAfterFrameCalls(const std::vector<std::function<void()>>& calls)
{
    // Outside the lock: a call may take it, or post work that does.
    for (const std::function<void()>& call : calls)
        call();
}

void UIKitWindow::OpenWindow()
{
    if (fPlatform == nullptr || GetNativeWindow() == 0) return;
    if (IsHidden()) KeepInsideWorkArea();
    fPlatform->ShowWindow(GetNativeWindow(), true);
}

void UIKitWindow::OpenWindowWithoutKeys()
{
    if (fPlatform == nullptr || GetNativeWindow() == 0) return;
    if (IsHidden()) KeepInsideWorkArea();
    fPlatform->ShowWindowWithoutKeys(GetNativeWindow());
}

PRect UIKitWindow::ClientWorkArea()
{
    const kit_window native = GetNativeWindow();
    if (fPlatform == nullptr || native == 0) return UIWindowBase::ClientWorkArea();
    const PRect area = fPlatform->WindowWorkArea(native);
    const window_frame_extents extents = fPlatform->WindowFrameExtents(native);
    return PRect(area.left + static_cast<float>(extents.left), area.top + static_cast<float>(extents.top),
                 area.right - static_cast<float>(extents.right),
                 area.bottom - static_cast<float>(extents.bottom));
}

void UIKitWindow::KeepInsideWorkArea()
{
    const kit_window native = GetNativeWindow();
    if (fPlatform == nullptr || native == 0 || GetParentHandle() != 0) return;
    KeepInsideArea(fPlatform->WindowWorkArea(native));
}

void UIKitWindow::KeepInsideArea(const PRect& area)
{
    const kit_window native = GetNativeWindow();
    if (fPlatform == nullptr || native == 0 || GetParentHandle() != 0) return;
    PRect frame;
    if (!fPlatform->GetWindowFrame(native, &frame)) return;
    const PPoint at = KeepFrameInsideArea(frame, fPlatform->WindowFrameExtents(native), area);
    if (at.x != frame.left || at.y != frame.top) MoveTo(at);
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

bool UIKitWindow::TryLockWindow()
{
    if (!UIWindowBase::TryLockWindow()) return false;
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
    // A caller on another thread may be waiting for a menu of this window: it must not wait for a window
    // that is going.
    ReleaseMenuWaiters();
    ReleaseQuestionWaiters();
    if (fNative.load(std::memory_order_acquire) == 0 && !IsWindowAlive(this)) return;
    // Refused only when the main thread no longer runs its queue: then nothing there can touch the window.
    if (CallOnMainThread([this] { DestroyNativeWindow(nullptr); }, true) != MainThreadCall::Ran)
        DestroyNativeWindow(nullptr);
}

void UIKitWindow::RunOnWindowThread(std::function<void()> function)
{
    if (!function) return;
    // Run on the main thread, which serves every window: it works for this window's editor.
    function = [bus = Bus(), inner = std::move(function)]
    {
        Context::BusScope scope(bus);
        inner();
    };
    if (fApplication != nullptr && fApplication->MainThreadId() != 0)
        fApplication->Jobs().Call(std::move(function));
    else if (fPlatform != nullptr)
        fPlatform->RunOnMainThread(std::move(function));
    else
        function();
}

bool UIKitWindow::AskForPath(const char* title, const char* text,
                             std::function<std::string(const std::string&)> check,
                             std::function<void(std::optional<std::string>)> answer)
{
    if (!IsValid()) return false;
    // A job the queue drops, or a window gone before it runs, lets go of the reply, which answers nothing.
    auto reply = std::make_shared<path_prompt_reply>(std::move(answer));
    RunOnWindowThread(
        [this, title = std::string(title != nullptr ? title : ""),
         text = std::string(text != nullptr ? text : ""), check = std::move(check), reply]() mutable
        {
            if (!IsWindowAlive(this) || !IsValid()) return;
            OpenPathPromptLayer(title.c_str(), text.c_str(), std::move(check), reply);
        });
    return true;
}

PPoint UIKitWindow::MaximumWindowSize()
{
    return fPlatform != nullptr ? fPlatform->MaximumWindowSize() : PPoint(8192, 8192);
}

void UIKitWindow::RunFrame()
{
    RecalculateLayout2(false);
    if (!LockWindow()) return;
    const std::vector<std::function<void()>> shown = ShowPendingLocked();
    UnlockWindow();
    RunAfterFrameCalls(shown);
}

void UIKitWindow::OnFocusChanged(bool focused)
{
    fFocused.store(focused, std::memory_order_release);
    if (focused || !LockWindow()) return;
    // A button released while another window has the focus never reaches us: what holds a press (a
    // sounding key) lets go now.
    if (fRoot != nullptr) fRoot->NotifySubtree(ui_notify::kFocusLost);
    for (int32_t i = 0; i < CountLayers(); ++i)
        if (UIElement* element = LayerAt(i)->element) element->NotifySubtree(ui_notify::kFocusLost);
    UnlockWindow();
}

void UIKitWindow::OnResized(int32_t width, int32_t height)
{
    // The window system's size: the user's, which may be shorter than the window asked for.
    fHeightFromOutside.store(true, std::memory_order_release);
    OnResize(static_cast<int32_t>(std::floor(static_cast<float>(width) / fUIScale + 0.5f)),
             static_cast<int32_t>(std::floor(static_cast<float>(height) / fUIScale + 0.5f)));
}

void UIKitWindow::OnCloseRequested()
{
    // The window's own dispatch decides between hiding and quitting.
    PostMessage(looper_code::kQuitRequest);
}

PRect UIKitWindow::GetScreenFrame()
{
    PRect frame;
    if (fPlatform == nullptr || GetNativeWindow() == 0 ||
        !fPlatform->GetWindowFrame(GetNativeWindow(), &frame))
        return PRect();
    return frame;
}

bool UIKitWindow::GetScreenMouse(PPoint* where, uint32_t* buttons)
{
    if (fPlatform == nullptr || GetNativeWindow() == 0)
    {
        if (where != nullptr) *where = PPoint();
        if (buttons != nullptr) *buttons = 0;
        return false;
    }
    return fPlatform->GetScreenMouseState(GetNativeWindow(), where, buttons);
}

void UIKitWindow::PumpPendingWindowMessages()
{
    if (fPlatform != nullptr && fPlatform->IsMainThread()) fPlatform->PumpPendingEvents();
}

void UIKitWindow::SetTrackpadMode(int32_t mode)
{
    gTrackpadMode.store(mode, std::memory_order_release);
}

int32_t UIKitWindow::TrackpadMode()
{
    return gTrackpadMode.load(std::memory_order_acquire);
}

void UIKitWindow::SetScrollInversion(int32_t bits)
{
    gScrollInversion.store(bits, std::memory_order_release);
}

int32_t UIKitWindow::ScrollInversion()
{
    return gScrollInversion.load(std::memory_order_acquire);
}

void UIKitWindow::HelpTimerFired()
{
    if (!IsWindowAlive(this)) return;
    if (!InLocalMouseLoop() && !IsQuitting() && HasFocus())
    {
        RunOnWindowThread(
            [this]
            {
                if (!IsWindowAlive(this) || !IsValid()) return;
                if (fApplication != nullptr && fApplication->IsQuitting()) return;
                PPoint where;
                GetMouse(&where, nullptr);
                if (!LockWindow()) return;
                UIElement* element = FindHelpElement(where);
                // A help belongs to its element as the user sees it: once another page, layer or element is
                // under the pointer (a tab changed by a key, a page that replaced itself), it goes.
                if (fHelpShown && fHelpOfPointedElement && element != fHelpElement)
                {
                    HideHelpText();
                    fHelpCandidate = nullptr;
                }
                if (element != nullptr && (element->Flags() & UI_SHOW_HELP_TEXT) &&
                    element->HideCount() <= 0 && element->IsAttached() && element->Window() != nullptr &&
                    element != fHelpCandidate && !fHelpHeldByPress.load(std::memory_order_acquire))
                {
                    fHelpElement = element;
                    fHelpCandidate = nullptr;
                    element->UpdateHelpText(where);
                    UIElement* content = element->HelpElement();
                    if (element->HelpText().Length() > 0 || content != nullptr)
                    {
                        ShowHelpText(element->HelpText().Length() > 0 ? element->HelpText().String()
                                                                      : nullptr,
                                     where, content);
                        fHelpOfPointedElement = fHelpShown;
                    }
                    element->SetHelpElement(nullptr);
                }
                UnlockWindow();
            });
    }
    const int32_t delay = HelpDelayMilliseconds();
    if (fHelpDelaySeen.exchange(delay, std::memory_order_acq_rel) != delay)
        if (PTimer* timers = ExistingTimers())
            timers->SetTimersPeriod(static_cast<int32_t>(kKitHelpTimerId), HelpTimerPeriod(delay));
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
    if (const PRect grip = CornerGripFrame() & area; grip.IsValid())
    {
        target->SetClip(grip);
        const PRect bounds = GetBounds();
        DrawResizeGrip(target, PPoint(bounds.right, bounds.bottom));
        target->SetClip(area);
    }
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
