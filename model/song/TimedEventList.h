#pragma once

#include "framework/PLock.h"
#include "framework/TArray.h"

#include <array>
#include <atomic>
#include <cstdint>

// One MIDI event placed in song time, as the renderer plays it.
struct TimedEvent
{
    uint8_t status = 0; // without channel: 0x80 … 0xE0, or 0xF8 for the song's clock
    uint8_t reserved = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    int32_t tick = 0;
    int32_t length = 0; // notes only
    // Block positions of tick and tick + length, written by the song renderer when it loads the window.
    int64_t start = 0;
    int64_t end = 0;
    int32_t source = 0;  // id of the producing track, or 0
    int32_t extra = 100; // producer's value; note events pack their attributes here
};

// Controller kinds understood by TimedEventList::RemoveEvents besides the controller numbers 0..127.
namespace timed_event_kind
{
inline constexpr uint8_t kPitchBend = 128;
inline constexpr uint8_t kChannelPressure = 131;
inline constexpr uint8_t kPolyPressure = 132;
} // namespace timed_event_kind

// A track's rendered events, kept sorted by tick. The editor thread fills one buffer while the audio thread
// plays the other, so each list carries its own lock.
class TimedEventList
{
public:
    static constexpr int kInitialCapacity = 1024;

    TimedEventList();
    TimedEventList(const TimedEventList&) = delete;
    TimedEventList& operator=(const TimedEventList&) = delete;
    ~TimedEventList();

    // Inserts in tick order after the events of the same tick, except that a note off goes before them so a
    // note ending at a tick is released before one starting there. When the lock is refused (the audio
    // thread only tries it) the event waits aside for TakeDeferred.
    void InsertEvent(int32_t tick, int32_t length, int32_t status, int32_t data2, int32_t data1,
                     int32_t extra, int32_t source);
    // Under the lock, if it is free: the events that waited aside join the list, those due before
    // earliestTick at earliestTick (in their order). While the lock stays refused they wait on.
    void TakeDeferred(int32_t earliestTick);
    int DeferredCount() const { return fDeferredCount.load(std::memory_order_relaxed); }
    // Events refused while kMaxDeferred waited aside already.
    uint64_t LostCount() const { return fLost.load(std::memory_order_relaxed); }
    // Removes the events of one kind in [from, to]: 0..127 controllers of that number, 128 pitch bend,
    // 131 channel pressure, 132 polyphonic pressure; other kinds match nothing. Takes no lock: the caller
    // holds it.
    void RemoveEvents(uint8_t kind, int32_t from, int32_t to);

    int CountEvents() const { return events.CountItems(); }
    void MakeEmpty() { events.SetCount(0); }

    TArray<TimedEvent> events;
    PLock lock;

    static constexpr int kMaxDeferred = 128;

private:
    void InsertLocked(const TimedEvent& event);

    // Any refused thread adds, the lock's holder takes out: a spin flag guards the few copies either makes.
    std::atomic_flag fDeferredBusy = ATOMIC_FLAG_INIT;
    std::atomic<int> fDeferredCount{0};
    std::atomic<uint64_t> fLost{0};
    std::array<TimedEvent, kMaxDeferred> fDeferred{};
};
