#pragma once

#include "playback/MpscRing.h"

#include <array>
#include <atomic>
#include <cstdint>

// One MIDI event for the internal synthesiser, due at a synthesiser frame. Frames are 64-bit so that no
// session is long enough for them to wrap.
struct SynthEvent
{
    int64_t time = 0;
    uint8_t status = 0;  // 0x80, 0x90, 0xA0, 0xB0, 0xD0 or 0xE0; others are ignored
    uint8_t channel = 0; // 0 … 63 are synthesiser channels
    uint8_t data1 = 0;
    uint8_t data2 = 0;
};

// Where the queue's due events go: the synthesiser, on the thread that renders it.
class SynthEventSink
{
public:
    virtual ~SynthEventSink() = default;
    virtual void PlayQueuedEvent(const SynthEvent& event) = 0;
    // Silences the channel at once (every voice stopped, controllers reset).
    virtual void ResetQueuedChannel(int32_t channel) = 0;
};

// The timed event queue in front of the internal synthesiser. Any thread queues events (and drop, clear and
// reset requests); the render thread takes the due ones out before each 64-frame step it renders.
//
// Producers never touch the time-ordered ring: they push into a lock-free intake, and the render thread moves
// what arrived into the ring, in arrival order, before it looks for due events. So the render thread never
// waits for a producer, and requests keep their order relative to the events queued around them.
class SynthEventQueue
{
public:
    // Events that can wait at once; one more is dropped.
    static constexpr int32_t kMaxWaiting = 1023;

    SynthEventQueue() = default;
    SynthEventQueue(const SynthEventQueue&) = delete;
    SynthEventQueue& operator=(const SynthEventQueue&) = delete;

    // Any thread. Queues the event behind those with the same or an earlier time. False (and counted) when
    // kMaxWaiting events are waiting already or the intake is full.
    bool QueueEvent(int64_t time, uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2);
    // Any thread: removes every event queued so far that is due later than time.
    void DropLaterEvents(int64_t time);
    // Any thread: removes every event queued so far.
    void Clear();
    // Any thread: the channel is reset at the next dispatch, before any event queued after this call.
    void ResetChannel(int32_t channel);

    // The render thread, before rendering the step that starts at frame: takes in what producers queued,
    // then plays, in order, every event due at or before frame.
    void DispatchDueEvents(int64_t frame, SynthEventSink& sink);
    // The render thread, after a dispatch: the time of the next event waiting, or INT64_MAX when none is.
    int64_t NextEventTime() const;

    // Events queued and not yet played or dropped.
    int32_t WaitingCount() const { return fWaiting.load(std::memory_order_relaxed); }
    // Events and requests refused because the queue or its intake was full.
    uint64_t DroppedCount() const { return fDropped.load(std::memory_order_relaxed); }

private:
    enum class RequestKind : uint8_t
    {
        Event,
        DropLater,
        Clear,
        ResetChannel,
    };
    struct Request
    {
        SynthEvent event;
        RequestKind kind = RequestKind::Event;
    };

    static constexpr int32_t kRingSize = kMaxWaiting + 1;
    // Room for a full queue's events plus many requests queued while nothing renders.
    static constexpr size_t kIntakeSize = 4096;

    bool PushRequest(const Request& request);
    void TakeIn(SynthEventSink& sink);
    void Insert(const SynthEvent& event);
    void ForgetWaiting(int32_t count);

    MpscRing<Request, kIntakeSize> fIntake;
    std::atomic<int32_t> fWaiting{0};
    std::atomic<uint64_t> fDropped{0};

    // The render thread's own: events in ascending time from fRead to fWrite, equal times in arrival order.
    std::array<SynthEvent, kRingSize> fRing{};
    int32_t fRead = 0;
    int32_t fWrite = 0;
};
