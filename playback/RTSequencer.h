#pragma once

#include "framework/PString.h"

#include "playback/MpscRing.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

// The sequencer's time source: microseconds on a clock that never goes back. Tests drive their own.
class SequencerClock
{
public:
    virtual ~SequencerClock() = default;
    virtual int64_t NowMicros() = 0;
};

// CLOCK_MONOTONIC.
class MonotonicSequencerClock : public SequencerClock
{
public:
    int64_t NowMicros() override;
};

struct SequencerSlot;
using SequencerCallback = void (*)(const SequencerSlot& slot);

// One scheduled short message. A null callback marks a flush; a plain message has the do-nothing callback.
struct SequencerSlot
{
    int64_t time = -1; // µs since the start time (wall-clock mode) or a sample position; -1 free
    SequencerCallback callback = nullptr;
    void* user = nullptr;
    int32_t device = 0;
    uint8_t status = 0;  // 0 for a flush marker
    uint8_t channel = 0; // port × 16 + channel
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

// A time-ordered scheduler of short MIDI messages (previews, live-input forwarding, all-notes-off, panic).
// Its own timer thread releases due events every millisecond on a monotonic clock; or, after StopTimer, the
// playback hub drains it once per audio block with CollectDue against the output position.
//
// Any thread schedules; one thread at a time consumes (the timer thread, or the thread calling CollectDue).
// Scheduling threads never touch the ordered list: they push requests into a lock-free intake, which the
// consumer applies in order before it looks for due events. So the audio thread that collects never waits
// for a window thread that schedules, and nothing on its path allocates.
class RTSequencer
{
public:
    static constexpr int32_t kSlots = 1024;

    // startTimer false: no thread is started (tests drive RunTimerPass themselves).
    explicit RTSequencer(std::unique_ptr<SequencerClock> clock = nullptr, bool startTimer = true);
    ~RTSequencer();
    RTSequencer(const RTSequencer&) = delete;
    RTSequencer& operator=(const RTSequencer&) = delete;

    // From now on times are sample positions on the linked clock, and the timer is gone for good.
    void StopTimer();
    // Points the sample clock and the rate at the output interface's (null: back to 0 and 48,000).
    void LinkToHub(const std::atomic<int64_t>* clock, const std::atomic<int32_t>* sampleRate);

    // Schedules one short message. absolute: time is a sample position; otherwise samples from now. False
    // (and counted) when all slots are taken.
    bool Schedule(int64_t time, bool absolute, void* user, uint8_t status, uint8_t channel, uint8_t data1,
                  uint8_t data2, int32_t device);
    // Schedules an event at time µs since the start time; a null callback makes a flush marker.
    bool ScheduleCallback(int64_t time, SequencerCallback callback, void* user, uint8_t status,
                          uint8_t channel, uint8_t data1, uint8_t data2, int32_t device);
    // Frees every event later than time (a sample position).
    void DropAfter(int64_t time);
    // A flush marker delayMicros after now: everything pending when it comes due is freed.
    bool ScheduleFlush(int64_t delayMicros);
    // The sequencer's current time as a sample position: the linked clock once the hub drains it, otherwise
    // the wall clock since the start time converted at the linked rate.
    int64_t CurrentSamplePosition();
    // At time: sustain off, then note-offs for the notes released as note-ons on (device, channel) since the
    // last all-notes-off; later events of that channel and device go first. The messages go to callback with
    // user (a plain message without one).
    void ScheduleAllNotesOff(int64_t time, void* user, uint8_t channel, int32_t device,
                             SequencerCallback callback = &RTSequencer::PlainMessage);
    // An event frames sample frames after the current clock, in the sequencer's own time base.
    bool ScheduleCallbackAfterFrames(int64_t frames, SequencerCallback callback, void* user, uint8_t status,
                                     uint8_t channel, uint8_t data1, uint8_t data2, int32_t device);
    // Frees every queued event, those queued before the call only (the consumer applies it in order).
    void Clear();
    // Returns once no consumer pass that began before the call is still running: after Clear, no callback
    // queued before it runs any more. From inside a callback (the consumer's own thread) it returns at once.
    void WaitForPass();
    // Microseconds since the start time (the wall clock's "now").
    int64_t MicrosSinceStart();

    // Consumer: moves every pending event due before until (a sample position) into out, in order, with
    // times in samples; returns how many. Events that do not fit stay pending. Returns 0 without waiting
    // while the timer thread is releasing events.
    int32_t CollectDue(int64_t until, std::span<SequencerSlot> out);
    // Consumer: one pass of the timer thread (released events run their callbacks on the calling thread).
    void RunTimerPass();

    bool IsActive() const { return fActive.load(std::memory_order_acquire); }
    bool IsWallClock() const { return fWallClock.load(std::memory_order_acquire); }
    // 0 when the timer started, -1 when it could not.
    int32_t Status() const { return fStatus; }
    int64_t StartTime() const { return fStartTime.load(std::memory_order_acquire); }
    // Events refused because every slot was taken.
    uint64_t DroppedCount() const { return fDropped.load(std::memory_order_relaxed); }
    int32_t PendingCount() const { return fTaken.load(std::memory_order_relaxed); }
    // The sounding-note flag of (device, channel, note), as the consumer last left it.
    bool IsSounding(int32_t device, uint8_t channel, uint8_t note);
    // The developer's dump of the sounding-note table: one line per port and channel with its sounding notes
    // ("%d ," each) or "none". On the consumer's thread, like IsSounding.
    PString DumpActiveNotes() const;

    // The do-nothing callback of plain messages.
    static void PlainMessage(const SequencerSlot&) {}

private:
    enum class RequestKind : uint8_t
    {
        Event,
        DropAfter,
        AllNotesOff,
        Flush,
    };
    struct Request
    {
        SequencerSlot slot;
        RequestKind kind = RequestKind::Event;
    };
    struct SoundingNotes
    {
        int32_t device = 0;
        int16_t channel = 0;
        std::array<uint8_t, 128> notes{};
    };

    int64_t Now() { return fClock->NowMicros(); }
    int64_t SampleClock() const;
    int32_t Rate() const;
    void SyncClock();
    int64_t ToWallClock(int64_t samplePosition);
    bool ClaimSlot();
    bool Push(const Request& request);

    // Consumer side
    void TakeIn();
    void InsertPending(const SequencerSlot& slot, int32_t at);
    int32_t InsertionPoint(int64_t time) const;
    void FreeAll();
    void MarkSounding(uint8_t note, uint8_t channel, int32_t device);
    void ApplyAllNotesOff(const SequencerSlot& request);
    void TimerThread();

    std::unique_ptr<SequencerClock> fClock;
    std::atomic<bool> fActive{true};
    std::atomic<bool> fExternalClock{false};
    std::atomic<bool> fWallClock{true};
    std::atomic<int64_t> fStartTime{0};
    std::atomic<const std::atomic<int64_t>*> fClockSource{nullptr};
    std::atomic<const std::atomic<int32_t>*> fRateSource{nullptr};
    int32_t fStatus = 0;

    MpscRing<Request, 4096> fIntake;
    std::atomic<int32_t> fTaken{0}; // slots claimed: waiting in the intake or pending
    std::atomic<uint64_t> fDropped{0};
    std::atomic_flag fConsuming = ATOMIC_FLAG_INIT;
    std::atomic<std::thread::id> fConsumer{};

    // The consumer's own: the pending events in time order (equal times in scheduling order).
    std::array<SequencerSlot, kSlots> fPending{};
    int32_t fPendingCount = 0;
    std::vector<SoundingNotes> fSounding; // reserved up front; grows only past many devices and channels

    std::mutex fTimerMutex;
    std::condition_variable fTimerWake;
    bool fTimerStop = false;
    std::thread fTimer;
};
