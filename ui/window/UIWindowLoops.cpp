#include "framework/PTime.h"
#include "framework/PTimer.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>

namespace
{
// The system's clock for the loops: wall time, and real sleeps.
class SystemLoopClock final : public PTimerClock
{
public:
    int64_t Now() override { return SystemTimeMicros(); }
    void Sleep(int64_t micros) override { SleepMicroseconds(micros); }
    void Wake() override {}
};

SystemLoopClock gSystemLoopClock;

constexpr int64_t kTrackPeriod = 20000;
constexpr int64_t kContinuousPeriod = 4000;
constexpr int64_t kRepeatStep = 10000;
constexpr int64_t kDragPollPeriod = 4000;
// Holding the button still this long turns a press into a drag.
constexpr int64_t kDragHoldTime = 1200000;
// Moving more than this (on either axis) from the press starts a drag.
constexpr float kDragStartDistance = 5;
} // namespace

UIWindowBase::local_loop::local_loop(UIWindowBase* owner, bool clearStop) : window(owner)
{
    if (clearStop) window->fStopLocalLoop.store(false, std::memory_order_release);
    window->fLocalLoopDepth.fetch_add(1, std::memory_order_acq_rel);
    window->fInLocalMouseLoop.store(true, std::memory_order_release);
}

UIWindowBase::local_loop::~local_loop()
{
    window->fLocalLoopDepth.fetch_sub(1, std::memory_order_acq_rel);
    window->fInLocalMouseLoop.store(false, std::memory_order_release);
}

void UIWindowBase::SetLoopClock(PTimerClock* clock)
{
    fLoopClock.store(clock, std::memory_order_release);
}

PTimerClock* UIWindowBase::LoopClock()
{
    PTimerClock* clock = fLoopClock.load(std::memory_order_acquire);
    return clock != nullptr ? clock : &gSystemLoopClock;
}

int64_t UIWindowBase::LoopNow()
{
    return LoopClock()->Now();
}

void UIWindowBase::LoopSleep(int64_t micros)
{
    LoopClock()->Sleep(micros);
}

bool UIWindowBase::GetScreenMouse(PPoint* where, uint32_t* buttons)
{
    PPoint point;
    const bool read = GetMouse(&point, buttons);
    const PRect frame = GetScreenFrame();
    if (where != nullptr) *where = PPoint(point.x + frame.left, point.y + frame.top);
    return read;
}

namespace
{
// The window's mouse-tracking counter raised for a scope.
struct mouse_tracking
{
    explicit mouse_tracking(UIWindowBase* w) : window(w) { window->RaiseMouseTracking(); }
    ~mouse_tracking() { window->LowerMouseTracking(); }
    mouse_tracking(const mouse_tracking&) = delete;
    mouse_tracking& operator=(const mouse_tracking&) = delete;
    UIWindowBase* window;
};
} // namespace

void UIWindowBase::TrackMouse(const std::function<void(PPoint)>& function, bool screen)
{
    local_loop loop(this, true);
    const mouse_tracking tracking(this);
    auto read = [&](PPoint* where, uint32_t* buttons)
    { return screen ? GetScreenMouse(where, buttons) : GetMouse(where, buttons); };
    PPoint previous;
    uint32_t buttons = 0;
    read(&previous, &buttons);
    while (buttons != 0 && IsValid())
    {
        // The pointer is seen only through the window's input: the pump sits between the sleep and the
        // reading.
        LoopSleep(kTrackPeriod);
        PumpPendingWindowMessages();
        PPoint now;
        read(&now, &buttons);
        // A release read together with a move still gets that move: a quick drag lands where it let go.
        if (now == previous)
        {
            if (buttons == 0) break;
            continue;
        }
        previous = now;
        if (function) function(now);
        if (buttons == 0 || fStopLocalLoop.load(std::memory_order_acquire)) break;
    }
}

void UIWindowBase::TrackMouseContinuous(const std::function<void(PPoint, bool)>& function)
{
    local_loop loop(this, true);
    const mouse_tracking tracking(this);
    PPoint previous;
    uint32_t buttons = 0;
    GetMouse(&previous, &buttons);
    while (buttons != 0 && IsValid())
    {
        LoopSleep(kContinuousPeriod);
        PumpPendingWindowMessages();
        PPoint now;
        GetMouse(&now, &buttons);
        const bool moved = now != previous;
        if (buttons == 0)
        {
            // As above: the move read with the release is still reported.
            if (moved && function) function(now, true);
            break;
        }
        previous = now;
        if (function) function(now, moved);
        if (moved && fStopLocalLoop.load(std::memory_order_acquire)) break;
    }
}

void UIWindowBase::RepeatWhilePressed(const std::function<int64_t(PPoint)>& function)
{
    local_loop loop(this, false);
    PPoint where;
    uint32_t buttons = 0;
    GetMouse(&where, &buttons);
    while (buttons != 0 && IsValid())
    {
        const int64_t delay = function ? function(where) : kRepeatStep;
        PumpPendingWindowMessages();
        // The wait is read in steps, so that a release ends it within one step.
        for (int64_t step = 0; step < delay / kRepeatStep && buttons != 0; ++step)
        {
            LoopSleep(kRepeatStep);
            PumpPendingWindowMessages();
            GetMouse(&where, &buttons);
        }
        if (delay < kRepeatStep) GetMouse(&where, &buttons);
    }
}

bool UIWindowBase::WaitForDragOrRelease()
{
    PPoint start;
    uint32_t buttons = 0;
    GetMouse(&start, &buttons);
    const int64_t began = LoopNow();
    while (buttons != 0 && IsValid())
    {
        LoopSleep(kDragPollPeriod);
        // The pointer is seen only through the window's input, which this thread delivers.
        PumpPendingWindowMessages();
        PPoint now;
        GetMouse(&now, &buttons);
        if (buttons == 0) return false;
        if (std::fabs(now.x - start.x) > kDragStartDistance ||
            std::fabs(now.y - start.y) > kDragStartDistance)
            return true;
        if (LoopNow() - began >= kDragHoldTime) return true;
    }
    return false;
}
