#include "editor/LevelMeters.h"

#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIOutputLevelMeter.h"

#include "framework/Context.h"
#include "framework/HeldWindowLocks.h"
#include "framework/PRect.h"
#include "framework/PThread.h"
#include "playback/AudioRenderer.h"
#include "playback/SF2Roster.h"
#include "ui/window/UIWindowBase.h"

#include <chrono>
#include <utility>

LevelMeters::LevelMeters(std::function<AudioRenderer*()> renderer) : fRenderer(std::move(renderer)) {}

LevelMeters::~LevelMeters() = default;

uint32_t LevelMeters::MeterThreadEntry(void* meters)
{
    auto* self = static_cast<LevelMeters*>(meters);
    const Context::BusScope onBus(self->fMeterBus);
    if (self->MeterStopRequested()) return 0;
    while (self->WaitForMeterTick())
        self->MeterTick();
    return 0;
}

void LevelMeters::CreateMeterThread()
{
    fMeterStop.store(false, std::memory_order_release);
    fMeterBus = Context::CurrentBus();
    fMeterThread = std::make_unique<PThread>();
    fMeterThread->Create("meterrenderer", MeterThreadEntry, kThreadLevelBelowNormal, this);
}

bool LevelMeters::WaitForMeterTick()
{
    std::unique_lock lock(fMeterMutex);
    return !fMeterWake.wait_for(lock, std::chrono::milliseconds(50),
                                [this] { return fMeterStop.load(std::memory_order_acquire); });
}

void LevelMeters::StopMeterThread()
{
    if (fMeterThread == nullptr) return;
    {
        std::lock_guard lock(fMeterMutex);
        fMeterStop.store(true, std::memory_order_release);
    }
    fMeterWake.notify_all();
    // Also when the thread set the flag itself: it may still be on its way out.
    fMeterThread->Wait();
}

void LevelMeters::SetTrackMetersRedraw(std::function<void()> redraw)
{
    std::lock_guard lock(fTrackMetersLock);
    fTrackMetersRedraw = std::move(redraw);
}

void LevelMeters::RedrawTrackMeters()
{
    // Called under the lock so that a view clearing its hook knows no call is still running; the hook itself
    // must not wait for the window's lock.
    std::lock_guard lock(fTrackMetersLock);
    if (fTrackMetersRedraw) fTrackMetersRedraw();
}

void LevelMeters::SetOutputLevelMeter(UIOutputLevelMeter* meter)
{
    std::lock_guard lock(fOutputMeterMutex);
    fOutputMeter = meter;
}

void LevelMeters::ReleaseOutputLevelMeter(UIOutputLevelMeter* meter)
{
    std::lock_guard lock(fOutputMeterMutex);
    if (fOutputMeter == meter) fOutputMeter = nullptr;
}

void LevelMeters::SetMeterTickHook(std::function<void()> hook)
{
    std::lock_guard lock(fOutputMeterMutex);
    fMeterTickHook = std::move(hook);
}

void LevelMeters::SetHostedLevelsReader(HostedLevelsReader reader)
{
    std::lock_guard lock(fHostedLevelsMutex);
    fHostedLevelsReader = std::move(reader);
}

void LevelMeters::ReadHostedLevels(uint32_t instance, float& left, float& right)
{
    left = 0;
    right = 0;
    std::lock_guard lock(fHostedLevelsMutex);
    if (!fHostedLevelsReader || fHostedLevelsReader(instance, left, right)) return;
    left = 0;
    right = 0;
}

void LevelMeters::MeterTick()
{
    AudioRenderer* renderer = fRenderer ? fRenderer() : nullptr;
    UIOutputLevelMeter* meter = nullptr;
    UIElementWindow* window = nullptr;
    std::function<void()> hook;
    {
        std::lock_guard lock(fOutputMeterMutex);
        hook = fMeterTickHook;
    }
    // The control surface's lights go out before the meters' work of the tick, whatever the window does.
    if (hook) hook();
    {
        std::lock_guard lock(fOutputMeterMutex);
        meter = fOutputMeter;
        if (meter != nullptr)
        {
            if (renderer != nullptr) meter->Update(renderer->Peak(0), renderer->Peak(1));
            window = meter->Window();
        }
    }
    // A peak that lands between the read and this reset is lost: one tick of the display is shorter.
    if (renderer != nullptr) renderer->ResetPeaks();
    if (SF2Roster* roster = SF2Roster::Instance()) roster->ResetMasterPeaks();
    // The meter is taken out of its window under the window's lock before it is deleted: once the window is
    // locked and still holds it, the meter is alive. A busy lock skips this tick's redraw rather than wait:
    // the window's thread may be the one stopping this thread.
    auto* base = dynamic_cast<UIWindowBase*>(window);
    bool locked = false;
    if (window != nullptr)
    {
        if (base != nullptr)
        {
            locked = base->IsValid() && base->GetWindowLock().TryLock();
            if (locked) NoteWindowLockTaken(&base->GetWindowLock());
        }
        else
            locked = window->LockWindow();
    }
    if (locked)
    {
        // Whether it shows is read under the lock too: switching pages hides and shows it under the lock.
        if (window->ContainsElement(meter) && !meter->IsHiddenInParent())
        {
            PRect frame = meter->GetFrame();
            if (frame.left <= frame.right && frame.top <= frame.bottom) window->Invalidate(frame, false);
        }
        if (base != nullptr)
        {
            NoteWindowLockReleased(&base->GetWindowLock());
            base->GetWindowLock().Unlock();
        }
        else
            window->UnlockWindow();
    }
    RedrawTrackMeters();
}
