#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class PThread;

// The delayed-action runner of the MIDI chord entry: one pending action and the time it is due, polled by a
// thread of its own every 100 ms. Scheduling replaces the pending action; the thread moves a due action out
// under the lock and runs it outside it, so an action may schedule the next one.
class MIDIEntryTimer
{
public:
    static constexpr int64_t kPollMicros = 100000;
    // System time in microseconds (file time / 10); tests pass a clock of their own.
    using Clock = int64_t (*)();

    explicit MIDIEntryTimer(Clock clock = nullptr);
    // Stops the thread when it still runs.
    ~MIDIEntryTimer();
    MIDIEntryTimer(const MIDIEntryTimer&) = delete;
    MIDIEntryTimer& operator=(const MIDIEntryTimer&) = delete;

    // Starts the polling thread, whose actions work for the editor of the starting thread (its bus); false
    // when it could not be made.
    bool Start();
    // Clears the running flag and drops the pending action; an action already moved out sees the flag
    // cleared when it checks IsRunning.
    void RequestStop();
    // RequestStop, then waits for the thread's end.
    void Stop();
    bool IsRunning() const { return fRunning.load(); }

    void Schedule(int64_t dueMicros, std::function<void()> action);
    void Cancel();
    int64_t Now() const;

    // One poll: runs the pending action when its time has come; true when one ran.
    bool Poll(int64_t nowMicros);

private:
    static uint32_t ThreadEntry(void* timer);

    Clock fClock;
    std::atomic<bool> fRunning{false};
    std::mutex fLock;
    std::condition_variable fWake;
    int64_t fDue = 0;
    std::function<void()> fAction;
    std::unique_ptr<PThread> fThread;
    uint64_t fBus = 0;
};
