#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class PThread;

// The "previewtimer" thread: two deferred preview actions, fired when their deadline has passed. The chord
// preview runs once, three seconds after the last of a burst of chord previews; the default preview
// instrument comes back two seconds after a note was auditioned with a track's instrument. Deadlines are
// microseconds of the system clock, 0 for none; the user-interface threads set them, the timer thread reads
// and clears them.
class PreviewTimer
{
public:
    static constexpr int64_t kChordPreviewDelay = 3'000'000;
    static constexpr int64_t kRestoreDelay = 2'000'000;
    static constexpr int32_t kPeriodMillis = 100;
    static constexpr int32_t kInitialPreviewFlags = 8;

    struct Actions
    {
        std::function<void(int32_t flags)> chordPreview; // the chord preview on the active track
        std::function<void()> restoreInstrument;         // the default preview instrument again
    };
    using Clock = std::function<int64_t()>;

    // The process-wide timer.
    static PreviewTimer& Get();

    PreviewTimer();
    ~PreviewTimer();
    PreviewTimer(const PreviewTimer&) = delete;
    PreviewTimer& operator=(const PreviewTimer&) = delete;

    void SetActions(Actions actions);
    // Null: the system clock.
    void SetClock(Clock clock);

    // One more user; the first starts the thread (clearing the stop flag and the chord deadline, flags 8).
    void Start();
    // One user less; the last one stops the thread and waits for it.
    void Stop();
    int32_t StartCount() const;
    bool IsThreadRunning() const;

    // A chord was previewed now: its flags, and the deadline three seconds on.
    void ChordPreviewed(int32_t flags);
    // A note was auditioned with a track's instrument now: the default comes back two seconds on.
    void InstrumentAuditioned();

    int64_t ChordDeadline() const { return fChordDeadline.load(std::memory_order_acquire); }
    int64_t RestoreDeadline() const { return fRestoreDeadline.load(std::memory_order_acquire); }
    int32_t PreviewFlags() const { return fPreviewFlags.load(std::memory_order_acquire); }

    // What one wake of the thread does at the time now: the due actions, each deadline cleared as it fires.
    void Tick(int64_t now);

private:
    static uint32_t ThreadEntry(void* timer);
    void Loop();
    int64_t Now() const;

    mutable std::mutex fMutex; // the start count, the thread, the actions and the clock
    int32_t fStartCount = 0;
    std::unique_ptr<PThread> fThread;
    Actions fActions;
    Clock fClock;

    std::mutex fWakeMutex;
    std::condition_variable fWake;
    std::atomic<bool> fStop{false};
    std::atomic<int64_t> fChordDeadline{0};
    std::atomic<int64_t> fRestoreDeadline{0};
    std::atomic<int64_t> fLastPreview{0};
    std::atomic<int32_t> fPreviewFlags{0};
};

// The user counts of the process-wide timer.
void StartPreviewTimer();
void StopPreviewTimer();
