#include "framework/HeldWindowLocks.h"
#include "framework/PApplication.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIMenuTracker.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One pop-up shown for a caller on another thread: the main thread stores the answer, the caller waits for
// it. Shared by both, so that neither outlives the other's use.
struct UIKitWindow::popup_request
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    int32_t id = 0;

    void Finish(int32_t chosen)
    {
        {
            std::lock_guard lock(mutex);
            if (done) return;
            done = true;
            id = chosen;
        }
        finished.notify_all();
    }
};

// The callers waiting for a menu of this window. The list outlives the window for the waiters that hold it,
// so that a waiter the window released never touches the window again.
struct UIKitWindow::menu_waiters
{
    std::mutex mutex;
    std::vector<std::shared_ptr<popup_request>> waiting;
    bool closed = false;
};

namespace
{
// Travels with the job handed to the main thread, shared by every copy of it: when the last copy goes (the
// job ran, or was dropped unrun because the loop shut down and cleared its queue) an unanswered waiter is
// released as dismissed.
template <typename Request> struct dismiss_when_dropped
{
    std::shared_ptr<Request> request;
    explicit dismiss_when_dropped(std::shared_ptr<Request> r) : request(std::move(r)) {}
    dismiss_when_dropped(const dismiss_when_dropped&) = delete;
    dismiss_when_dropped& operator=(const dismiss_when_dropped&) = delete;
    ~dismiss_when_dropped() { request->Finish(0); }
};
} // namespace

void UIKitWindow::ReleaseMenuWaiters()
{
    std::shared_ptr<menu_waiters> waiters = MenuWaiters();
    std::vector<std::shared_ptr<popup_request>> released;
    {
        std::lock_guard lock(waiters->mutex);
        waiters->closed = true;
        released.swap(waiters->waiting);
    }
    for (const std::shared_ptr<popup_request>& request : released)
        request->Finish(0);
}

std::shared_ptr<UIKitWindow::menu_waiters> UIKitWindow::MenuWaiters()
{
    std::lock_guard lock(fKitMutex);
    if (!fMenuWaiters) fMenuWaiters = std::make_shared<menu_waiters>();
    return fMenuWaiters;
}

UIMenuItem* UIKitWindow::OpenPopUp(PPoint where, UIPopUp* popUp, UIElement*)
{
    if (popUp == nullptr || fPlatform == nullptr || GetNativeWindow() == 0) return nullptr;
    const kit_menu menu = popUp->NativeMenu();
    const PPoint point(std::trunc(where.x), std::trunc(where.y));
    Platform* platform = fPlatform;
    const float scale = fUIScale;
    // Runs on the main thread: the menu opens at the point of the native window as it stands then.
    auto track = [this, platform, menu, point, scale]() -> int32_t
    {
        if (!IsWindowAlive(this)) return 0;
        const kit_window native = GetNativeWindow();
        PRect frame;
        if (native == 0 || !platform->GetWindowFrame(native, &frame)) return 0;
        return UIMenuTracker::Track(platform, native, menu,
                                    PPoint(frame.left + point.x * scale, frame.top + point.y * scale));
    };

    int32_t id = 0;
    if (IsOnMainThread())
        id = track();
    else if (popUp->WhileOpen())
        id = TrackWhileWorking(popUp, track);
    else if (fApplication != nullptr && fApplication->MainThreadId() != 0)
    {
        // The application's queue releases its waiters when it shuts down and refuses a caller that holds a
        // window lock: either way the menu counts as dismissed.
        if (fApplication->Jobs().CallAndWait([&id, &track] { id = track(); }) != MainThreadCall::Ran) id = 0;
    }
    else
    {
        // Nothing waits for the main thread while holding a window, which the main thread may need first.
        if (CountHeldWindowLocks() > 0) return nullptr;
        std::shared_ptr<menu_waiters> waiters = MenuWaiters();
        auto request = std::make_shared<popup_request>();
        {
            std::lock_guard lock(waiters->mutex);
            if (waiters->closed) return nullptr;
            waiters->waiting.push_back(request);
        }
        auto guard = std::make_shared<dismiss_when_dropped<popup_request>>(request);
        platform->RunOnMainThread([guard = std::move(guard), track] { guard->request->Finish(track()); });
        // From here on this thread touches only what it shares: the window may be deleted meanwhile, having
        // released the wait.
        {
            std::unique_lock lock(request->mutex);
            request->finished.wait(lock, [&request] { return request->done; });
            id = request->id;
        }
        std::lock_guard lock(waiters->mutex);
        std::erase(waiters->waiting, request);
    }
    return id == 0 ? nullptr : UIPopUp::FindMenuItem(popUp, id);
}

int32_t UIKitWindow::TrackWhileWorking(UIPopUp* popUp, const std::function<int32_t()>& track)
{
    // Nothing waits for the main thread while holding a window, which the main thread may need first.
    if (CountHeldWindowLocks() > 0) return 0;
    std::shared_ptr<menu_waiters> waiters = MenuWaiters();
    auto request = std::make_shared<popup_request>();
    {
        std::lock_guard lock(waiters->mutex);
        if (waiters->closed) return 0;
        waiters->waiting.push_back(request);
    }
    auto guard = std::make_shared<dismiss_when_dropped<popup_request>>(request);
    std::function<void()> job = [guard = std::move(guard), track] { guard->request->Finish(track()); };
    Platform* platform = fPlatform;
    // A refused job is dropped unrun, which releases the wait below as a dismissal.
    if (fApplication != nullptr && fApplication->MainThreadId() != 0)
        fApplication->Jobs().Call(std::move(job));
    else
        platform->RunOnMainThread(std::move(job));
    {
        std::unique_lock lock(request->mutex);
        while (!request->finished.wait_for(lock, std::chrono::milliseconds(50),
                                           [&request] { return request->done; }))
        {
            lock.unlock();
            // A copy: the work may put other work in its place.
            const std::function<bool(UIPopUp*)> work = popUp->WhileOpen();
            // The tracker looks at the menu at every turn of its loop; a waiting loop is woken for it.
            if (work && work(popUp)) platform->WakeNestedLoop();
            lock.lock();
        }
    }
    const int32_t id = request->id;
    std::lock_guard lock(waiters->mutex);
    std::erase(waiters->waiting, request);
    return id;
}
