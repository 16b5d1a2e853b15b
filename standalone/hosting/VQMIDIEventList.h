#pragma once

#include "framework/PLock.h"

#include <cstdint>
#include <vector>

// One MIDI event on its way to a hosted instrument.
struct VQMIDIEvent
{
    uint8_t kind = 0;    // 0 note-on, 1 note-off, otherwise the MIDI status byte without channel
    uint8_t channel = 0; // channel byte: port × 16 + channel
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    int32_t length = 0;
    int32_t owner = 0;
    int64_t time = 0; // output frames; 0: at once
};

// A time-sorted list of events for one hosted instance, with its own lock. The render thread drains the
// front in place, so taking an event never moves the others and never allocates.
class VQMIDIEventList
{
public:
    static constexpr int32_t kInitialCapacity = 1024;

    VQMIDIEventList() { fEvents.reserve(kInitialCapacity); }
    VQMIDIEventList(const VQMIDIEventList&) = delete;
    VQMIDIEventList& operator=(const VQMIDIEventList&) = delete;

    // Recursive; refuses at once while another thread is recorded as blocking, and on the real-time thread
    // whenever another thread holds it.
    bool Lock() { return fLock.Lock(); }
    void Unlock() { fLock.Unlock(); }
    PLock& LockObject() { return fLock; }

    int32_t Count() const { return static_cast<int32_t>(fEvents.size() - fHead); }
    const VQMIDIEvent& At(int32_t index) const { return fEvents[fHead + static_cast<size_t>(index)]; }
    const VQMIDIEvent* First() const { return Count() > 0 ? &fEvents[fHead] : nullptr; }
    void RemoveFirst();
    void RemoveAll();
    // Removes every event later than time.
    void RemoveAfter(int64_t time);
    int64_t BaseTime() const { return fBaseTime; }
    void SetBaseTime(int64_t time) { fBaseTime = time; }
    // After every event at or before its time, so events of one time keep their order. Takes the lock;
    // nothing when it refuses.
    bool Insert(const VQMIDIEvent& event);

private:
    PLock fLock;
    std::vector<VQMIDIEvent> fEvents;
    size_t fHead = 0; // events before it are taken
    int64_t fBaseTime = 0;
};
