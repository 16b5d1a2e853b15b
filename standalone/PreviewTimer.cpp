#include "standalone/PreviewTimer.h"

#include "framework/PThread.h"
#include "platform/os/SystemTime.h"

#include <chrono>

PreviewTimer& PreviewTimer::Get()
{
    static PreviewTimer timer;
    return timer;
}

PreviewTimer::PreviewTimer() = default;

PreviewTimer::~PreviewTimer()
{
    std::unique_ptr<PThread> thread;
    {
        std::lock_guard lock(fMutex);
        thread = std::move(fThread);
        fStartCount = 0;
    }
    if (thread == nullptr) return;
    {
        std::lock_guard lock(fWakeMutex);
        fStop.store(true, std::memory_order_release);
    }
    fWake.notify_all();
    thread->Wait();
}

void PreviewTimer::SetActions(Actions actions)
{
    std::lock_guard lock(fMutex);
    fActions = std::move(actions);
}

void PreviewTimer::SetClock(Clock clock)
{
    std::lock_guard lock(fMutex);
    fClock = std::move(clock);
}

int64_t PreviewTimer::Now() const
{
    Clock clock;
    {
        std::lock_guard lock(fMutex);
        clock = fClock;
    }
    return clock ? clock() : vq::os::SystemTimeMicros();
}

void PreviewTimer::Start()
{
    std::lock_guard lock(fMutex);
    if (fStartCount > 0)
    {
        ++fStartCount;
        return;
    }
    fStop.store(false, std::memory_order_release);
    fChordDeadline.store(0, std::memory_order_release);
    fPreviewFlags.store(kInitialPreviewFlags, std::memory_order_release);
    fThread = std::make_unique<PThread>();
    if (fThread->Create("previewtimer", ThreadEntry, kThreadLevelBelowNormal, this) != 0)
    {
        fThread.reset();
        return;
    }
    fThread->Resume();
    fStartCount = 1;
}

void PreviewTimer::Stop()
{
    std::unique_ptr<PThread> thread;
    {
        std::lock_guard lock(fMutex);
        if (fStartCount >= 2)
        {
            --fStartCount;
            return;
        }
        fStartCount = 0;
        thread = std::move(fThread);
    }
    if (thread == nullptr) return;
    {
        std::lock_guard lock(fWakeMutex);
        fStop.store(true, std::memory_order_release);
    }
    fWake.notify_all();
    thread->Wait();
}

int32_t PreviewTimer::StartCount() const
{
    std::lock_guard lock(fMutex);
    return fStartCount;
}

bool PreviewTimer::IsThreadRunning() const
{
    std::lock_guard lock(fMutex);
    return fThread != nullptr;
}

void PreviewTimer::ChordPreviewed(int32_t flags)
{
    const int64_t now = Now();
    fPreviewFlags.store(flags, std::memory_order_release);
    fLastPreview.store(now, std::memory_order_release);
    fChordDeadline.store(now + kChordPreviewDelay, std::memory_order_release);
}

void PreviewTimer::InstrumentAuditioned()
{
    const int64_t now = Now();
    fLastPreview.store(now, std::memory_order_release);
    fRestoreDeadline.store(now + kRestoreDelay, std::memory_order_release);
}

void PreviewTimer::Tick(int64_t now)
{
    Actions actions;
    {
        std::lock_guard lock(fMutex);
        actions = fActions;
    }
    const int64_t chord = fChordDeadline.load(std::memory_order_acquire);
    // Cleared only if no newer preview moved it meanwhile: that one fires at its own time.
    if (chord != 0 && chord <= now)
    {
        int64_t seen = chord;
        if (fChordDeadline.compare_exchange_strong(seen, 0, std::memory_order_acq_rel) &&
            actions.chordPreview)
            actions.chordPreview(fPreviewFlags.load(std::memory_order_acquire));
    }
    const int64_t restore = fRestoreDeadline.load(std::memory_order_acquire);
    if (restore != 0 && restore <= now)
    {
        int64_t seen = restore;
        if (fRestoreDeadline.compare_exchange_strong(seen, 0, std::memory_order_acq_rel) &&
            actions.restoreInstrument)
            actions.restoreInstrument();
    }
}

uint32_t PreviewTimer::ThreadEntry(void* timer)
{
    static_cast<PreviewTimer*>(timer)->Loop();
    return 0;
}

void PreviewTimer::Loop()
{
    for (;;)
    {
        {
            std::unique_lock lock(fWakeMutex);
            if (fWake.wait_for(lock, std::chrono::milliseconds(kPeriodMillis),
                               [this] { return fStop.load(std::memory_order_acquire); }))
                return;
        }
        Tick(Now());
    }
}

void StartPreviewTimer()
{
    PreviewTimer::Get().Start();
}

void StopPreviewTimer()
{
    PreviewTimer::Get().Stop();
}
