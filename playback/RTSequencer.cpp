/*
 * Queues short MIDI events in time order and releases them, either from a timer thread that wakes
 * every millisecond or in batches to the caller of CollectDue. Scheduling calls convert their time
 * into the current time base, claim a slot and push a request into a lock-free ring; they leave
 * the ordered list alone. RunTimerPass and CollectDue consume: each takes fConsuming, applies the
 * waiting requests with TakeIn, then walks the list from its front. An event counts in fTaken from
 * its claim until it leaves or is dropped, so the paths that end an event give its slot back.
 */
#include "playback/RTSequencer.h"

#include "platform/os/PlatformAlert.h"
#include "platform/os/RealTimeScheduling.h"
#include "platform/os/SystemTime.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <limits>
#include <system_error>

namespace
{
// The lowest int64_t means "not started yet"; zero or a negative number would not do, since a
// start time worked out from the sample clock can be either.
constexpr int64_t kUnsetStart = std::numeric_limits<int64_t>::min();
constexpr int32_t kDefaultRate = 48000;
// Wall-clock events go out this early: the timer's 1 ms period would otherwise make them up to 1 ms late.
constexpr int64_t kEarlyMicros = 300;
// Reserved once: (device, channel) pairs seen before the array ever grows.
constexpr size_t kSoundingReserve = 512;
// Below the audio render thread's: a late MIDI tick costs less than an audio drop-out.
constexpr int kTimerFifoPriority = 60;
} // namespace

int64_t MonotonicSequencerClock::NowMicros()
{
    return vq::os::MonotonicMicros();
}

// A null clock selects the monotonic one. The start time stays unset until the first SyncClock, so
// time zero is the first use or timer pass, not the construction.
RTSequencer::RTSequencer(std::unique_ptr<SequencerClock> clock, bool startTimer)
    : fClock(clock ? std::move(clock) : std::make_unique<MonotonicSequencerClock>())
{
    fStartTime.store(kUnsetStart, std::memory_order_relaxed);
    fSounding.reserve(kSoundingReserve);
    if (!startTimer) return;
    try
    {
        // std::thread throws when no thread can be started. The object can still be scheduled on
        // afterwards, but nothing releases its events until someone calls RunTimerPass or
        // CollectDue.
        fTimer = std::thread([this] { TimerThread(); });
    }
    catch (const std::system_error& error)
    {
        fStatus = -1;
        char text[64];
        std::snprintf(text, sizeof(text), "CreateTimerQueueTimer() failed! Error 0x%X",
                      static_cast<unsigned>(error.code().value()));
        vq::os::PlatformAlert(vq::os::AlertKind::Error, "Fatal error", text);
    }
}

RTSequencer::~RTSequencer()
{
    {
        // The flag changes under the mutex the timer waits with; otherwise the wake-up could fall
        // between the timer's check of the flag and its sleep.
        std::lock_guard guard(fTimerMutex);
        fTimerStop = true;
    }
    fTimerWake.notify_all();
    // This join also covers a StopTimer that was called on the timer thread and could not join
    // itself.
    if (fTimer.joinable()) fTimer.join();
}

void RTSequencer::TimerThread()
{
    // MIDI leaves on this thread's ticks: it asks for FIFO scheduling and, refused, runs as it is.
    vq::os::TryRealTimeScheduling(kTimerFifoPriority);
    using namespace std::chrono;
    // The first pass waits 100 ms. After that each deadline is the previous one plus 1 ms, so the
    // time a pass takes does not add up as drift.
    auto next = steady_clock::now() + milliseconds(100);
    std::unique_lock lock(fTimerMutex);
    for (;;)
    {
        // The wait returns the predicate's value: true means stop, even when the flag was set
        // before the wait began, and false means the deadline passed and a pass is due.
        if (fTimerWake.wait_until(lock, next, [this] { return fTimerStop; })) return;
        // The pass runs unlocked because a callback may call StopTimer, which takes this same
        // mutex.
        lock.unlock();
        RunTimerPass();
        lock.lock();
        next += milliseconds(1);
        // After a stall the timer goes on from now instead of catching up with a burst of passes.
        const auto now = steady_clock::now();
        if (next < now) next = now;
    }
}

void RTSequencer::StopTimer()
{
    fExternalClock.store(true, std::memory_order_release);
    fWallClock.store(false, std::memory_order_release);
    // The exchange lets one call do the shutdown; a later one finds fActive false and only pushes
    // another flush.
    if (fActive.exchange(false, std::memory_order_acq_rel))
    {
        {
            std::lock_guard guard(fTimerMutex);
            fTimerStop = true;
        }
        fTimerWake.notify_all();
        // A thread cannot join itself. When a callback stops the timer, the loop ends by the flag
        // once the pass returns, and the destructor joins.
        if (fTimer.joinable() && fTimer.get_id() != std::this_thread::get_id()) fTimer.join();
    }
    // Whatever was scheduled in the old time base goes; the consumer frees it in order.
    Request flush;
    flush.kind = RequestKind::Flush;
    Push(flush);
}

// Only the pointers are kept, and they are read at each use, so both atomics must stay alive while
// they are linked.
void RTSequencer::LinkToHub(const std::atomic<int64_t>* clock, const std::atomic<int32_t>* sampleRate)
{
    fClockSource.store(clock, std::memory_order_release);
    fRateSource.store(sampleRate, std::memory_order_release);
}

int64_t RTSequencer::SampleClock() const
{
    const std::atomic<int64_t>* clock = fClockSource.load(std::memory_order_acquire);
    return clock != nullptr ? clock->load(std::memory_order_acquire) : 0;
}

// A linked rate of zero or less counts as the default, which keeps the divisions by Rate() in the
// time conversions valid.
int32_t RTSequencer::Rate() const
{
    const std::atomic<int32_t>* rate = fRateSource.load(std::memory_order_acquire);
    const int32_t value = rate != nullptr ? rate->load(std::memory_order_acquire) : kDefaultRate;
    return value > 0 ? value : kDefaultRate;
}

// On the wall clock the first call fixes the start time and the exchange fails for those after it,
// so threads racing here agree on one origin.
void RTSequencer::SyncClock()
{
    const int64_t now = Now();
    if (fExternalClock.load(std::memory_order_acquire))
    {
        // The start time is moved on each call so that Now() - StartTime() equals the sample clock
        // in microseconds. With the clock at 96,000 samples and 48,000 Hz it lands 2,000,000 µs
        // before now.
        fStartTime.store(now - SampleClock() * 1000000 / Rate(), std::memory_order_release);
        return;
    }
    int64_t unset = kUnsetStart;
    fStartTime.compare_exchange_strong(unset, now, std::memory_order_acq_rel);
}

// Adds the distance from the sample clock, in microseconds, to the time elapsed. At 48,000 Hz, a
// position 480 samples ahead with 5,000,000 µs elapsed gives 5,010,000; a position already passed
// gives a time before now.
int64_t RTSequencer::ToWallClock(int64_t samplePosition)
{
    return (Now() - StartTime()) + (samplePosition - SampleClock()) * 1000000 / Rate();
}

// The claim comes before the push, so events in the ring and in the list together stay within
// kSlots. A failed exchange reloads the count, and the limit is checked again with it.
bool RTSequencer::ClaimSlot()
{
    int32_t taken = fTaken.load(std::memory_order_relaxed);
    do
    {
        if (taken >= kSlots)
        {
            fDropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
    } while (!fTaken.compare_exchange_weak(taken, taken + 1, std::memory_order_relaxed));
    return true;
}

// A full ring refuses the request and counts it as dropped. A caller that claimed a slot must then
// give it back; drop, all-notes-off and flush requests claim none.
bool RTSequencer::Push(const Request& request)
{
    if (fIntake.Push(request)) return true;
    fDropped.fetch_add(1, std::memory_order_relaxed);
    return false;
}

bool RTSequencer::Schedule(int64_t time, bool absolute, void* user, uint8_t status, uint8_t channel,
                           uint8_t data1, uint8_t data2, int32_t device)
{
    // Without this a first call on the wall clock would compute with the unset start time.
    SyncClock();
    if (!ClaimSlot()) return false;
    Request request;
    SequencerSlot& slot = request.slot;
    // In wall-clock mode the distance in samples becomes microseconds on top of the time elapsed.
    // Absolute 48,960 against a sample clock at 48,000 is 960 samples, or 20,000 µs at 48,000 Hz.
    if (!IsWallClock())
        slot.time = absolute ? time : SampleClock() + time;
    else
        slot.time = ((absolute ? time - SampleClock() : time) * 1000000 / Rate()) + (Now() - StartTime());
    // Must not be null: a null callback would turn the message into a flush marker.
    slot.callback = &RTSequencer::PlainMessage;
    slot.user = user;
    slot.device = device;
    slot.status = status;
    slot.channel = channel;
    slot.data1 = data1;
    slot.data2 = data2;
    if (Push(request)) return true;
    // The ring was full, so no consumer will see the event and its slot goes back here.
    fTaken.fetch_sub(1, std::memory_order_relaxed);
    return false;
}

bool RTSequencer::ScheduleCallback(int64_t time, SequencerCallback callback, void* user, uint8_t status,
                                   uint8_t channel, uint8_t data1, uint8_t data2, int32_t device)
{
    SyncClock();
    if (!ClaimSlot()) return false;
    Request request;
    SequencerSlot& slot = request.slot;
    // The time comes in as microseconds since the start; in sample mode its distance from now is
    // converted. At 44,100 Hz an event 10,000 µs ahead lands 441 samples after the sample clock.
    if (!IsWallClock())
        slot.time = SampleClock() + (time - (Now() - StartTime())) * Rate() / 1000000;
    else
        slot.time = time;
    slot.callback = callback;
    slot.user = user;
    slot.device = device;
    // Status 0 keeps a flush marker from being taken for a note-on when the consumer marks
    // sounding notes.
    slot.status = callback == nullptr ? 0 : status;
    slot.channel = channel;
    slot.data1 = data1;
    slot.data2 = data2;
    if (Push(request)) return true;
    fTaken.fetch_sub(1, std::memory_order_relaxed);
    return false;
}

// Takes effect when the consumer reaches the request: events scheduled before the call are judged,
// later ones stay. It needs no slot, so it also works while all of them are taken.
void RTSequencer::DropAfter(int64_t time)
{
    SyncClock();
    Request request;
    request.kind = RequestKind::DropAfter;
    request.slot.time = IsWallClock() ? ToWallClock(time) : time;
    Push(request);
}

// The marker is an ordinary event and needs a free slot. Events ahead of it in the list still go
// out; those behind it are freed with it.
bool RTSequencer::ScheduleFlush(int64_t delayMicros)
{
    SyncClock();
    return ScheduleCallback((Now() - StartTime()) + delayMicros, nullptr, nullptr, 0, 0, 0, 0, 0);
}

int64_t RTSequencer::CurrentSamplePosition()
{
    if (!IsWallClock()) return SampleClock();
    SyncClock();
    return (Now() - StartTime()) * Rate() / 1000000;
}

// Only records the request. The note-offs are made in ApplyAllNotesOff, because the table of
// sounding notes belongs to the consumer.
void RTSequencer::ScheduleAllNotesOff(int64_t time, void* user, uint8_t channel, int32_t device,
                                      SequencerCallback callback)
{
    SyncClock();
    Request request;
    request.kind = RequestKind::AllNotesOff;
    request.slot.time = IsWallClock() ? ToWallClock(time) : time;
    request.slot.callback = callback != nullptr ? callback : &RTSequencer::PlainMessage;
    request.slot.user = user;
    request.slot.channel = channel;
    request.slot.device = device;
    Push(request);
}

bool RTSequencer::ScheduleCallbackAfterFrames(int64_t frames, SequencerCallback callback, void* user,
                                              uint8_t status, uint8_t channel, uint8_t data1, uint8_t data2,
                                              int32_t device)
{
    if (!IsWallClock())
    {
        SyncClock();
        if (!ClaimSlot()) return false;
        Request request;
        // Adding the frames directly avoids the rounding of a detour through microseconds.
        request.slot =
            SequencerSlot{SampleClock() + frames, callback, user, device, status, channel, data1, data2};
        if (Push(request)) return true;
        fTaken.fetch_sub(1, std::memory_order_relaxed);
        return false;
    }
    return ScheduleCallback(MicrosSinceStart() + frames * 1000000 / Rate(), callback, user, status, channel,
                            data1, data2, device);
}

// Nothing is freed inside this call; the events stay until the next consumer pass takes the
// request in.
void RTSequencer::Clear()
{
    Request flush;
    flush.kind = RequestKind::Flush;
    Push(flush);
}

// Yields until fConsuming is clear. RunTimerPass records its thread's id, which lets a callback
// that calls this leave instead of waiting for its own pass.
void RTSequencer::WaitForPass()
{
    while (fConsuming.test(std::memory_order_acquire))
    {
        if (fConsumer.load(std::memory_order_acquire) == std::this_thread::get_id()) return;
        std::this_thread::yield();
    }
}

int64_t RTSequencer::MicrosSinceStart()
{
    SyncClock();
    return Now() - StartTime();
}

// ---------------------------------------------------------------------------------------------------------
// Consumer side

int32_t RTSequencer::InsertionPoint(int64_t time) const
{
    // After every event at or before the time: equal times keep their scheduling order.
    const auto end = fPending.begin() + fPendingCount;
    // With pending times 10, 20, 20, 30 a new event at 20 gets index 3.
    return static_cast<int32_t>(std::upper_bound(fPending.begin(), end, time,
                                                 [](int64_t t, const SequencerSlot& slot)
                                                 { return t < slot.time; }) -
                                fPending.begin());
}

void RTSequencer::InsertPending(const SequencerSlot& slot, int32_t at)
{
    if (fPendingCount >= kSlots) return;
    // The ranges overlap, so the shift starts at the back; the check above guarantees room for one
    // more.
    std::move_backward(fPending.begin() + at, fPending.begin() + fPendingCount,
                       fPending.begin() + fPendingCount + 1);
    fPending[at] = slot;
    ++fPendingCount;
}

// Gives back the slots of the pending events only; events still in the ring keep theirs.
void RTSequencer::FreeAll()
{
    fTaken.fetch_sub(fPendingCount, std::memory_order_relaxed);
    fPendingCount = 0;
}

// A pair's record stays once made, so the table grows with the number of pairs and not of notes.
// Notes above 127 would index past the flags.
void RTSequencer::MarkSounding(uint8_t note, uint8_t channel, int32_t device)
{
    if (note > 127) return;
    for (SoundingNotes& record : fSounding)
        if (record.device == device && record.channel == channel)
        {
            record.notes[note] = 1;
            return;
        }
    SoundingNotes record;
    record.device = device;
    record.channel = channel;
    record.notes[note] = 1;
    fSounding.push_back(record);
}

// A flag stays set from the note-on until the next all-notes-off; an ordinary note-off does not
// clear it.
bool RTSequencer::IsSounding(int32_t device, uint8_t channel, uint8_t note)
{
    if (note > 127) return false;
    for (const SoundingNotes& record : fSounding)
        if (record.device == device && record.channel == channel) return record.notes[note] != 0;
    return false;
}

PString RTSequencer::DumpActiveNotes() const
{
    PString text = "RTSequencer active notes:\n";
    for (const SoundingNotes& record : fSounding)
    {
        text +=
            PString::Format("  MIDI Port %d, Channel %d: ", record.device, static_cast<int>(record.channel));
        bool any = false;
        for (int note = 0; note < 128; ++note)
            if (record.notes[static_cast<size_t>(note)] != 0)
            {
                text += PString::Format("%d ,", note);
                any = true;
            }
        text += any ? "\n" : "none\n";
    }
    return text;
}

// Drops the pair's later events by compacting the list in place. Events at exactly the given time
// stay, and the new messages are placed behind them.
void RTSequencer::ApplyAllNotesOff(const SequencerSlot& request)
{
    const int64_t time = request.time;
    int32_t kept = 0;
    for (int32_t i = 0; i < fPendingCount; ++i)
    {
        const SequencerSlot& slot = fPending[i];
        if (slot.time > time && slot.channel == request.channel && slot.device == request.device) continue;
        fPending[kept++] = slot;
    }
    // The slots go back before add claims new ones, so a full list can reuse them.
    fTaken.fetch_sub(fPendingCount - kept, std::memory_order_relaxed);
    fPendingCount = kept;

    auto add = [&](uint8_t status, uint8_t data1)
    {
        if (!ClaimSlot()) return;
        SequencerSlot slot;
        slot.time = time;
        slot.callback = request.callback;
        slot.user = request.user;
        slot.device = request.device;
        slot.status = status;
        slot.channel = request.channel;
        slot.data1 = data1;
        slot.data2 = 0;
        InsertPending(slot, InsertionPoint(time));
    };
    // Sustain goes off first, or a held pedal would keep the released notes sounding. The messages
    // share one time, so they leave in the order added here.
    add(0xB0, 64);
    for (SoundingNotes& record : fSounding)
        if (record.device == request.device && record.channel == request.channel)
        {
            for (uint8_t note = 0; note < 128; ++note)
                if (record.notes[note] != 0)
                {
                    record.notes[note] = 0;
                    add(0x80, note);
                }
            break;
        }
}

// Requests apply in ring order: a flush frees the events taken in before it, and those pushed
// after it survive.
void RTSequencer::TakeIn()
{
    Request request;
    while (fIntake.Pop(request))
    {
        switch (request.kind)
        {
        case RequestKind::Event:
            if (fPendingCount < kSlots)
                InsertPending(request.slot, InsertionPoint(request.slot.time));
            else
                fTaken.fetch_sub(1, std::memory_order_relaxed);
            break;
        case RequestKind::DropAfter:
        {
            int32_t kept = 0;
            for (int32_t i = 0; i < fPendingCount; ++i)
                if (fPending[i].time <= request.slot.time) fPending[kept++] = fPending[i];
            fTaken.fetch_sub(fPendingCount - kept, std::memory_order_relaxed);
            fPendingCount = kept;
            break;
        }
        case RequestKind::AllNotesOff:
            ApplyAllNotesOff(request.slot);
            break;
        case RequestKind::Flush:
            FreeAll();
            break;
        }
    }
}

void RTSequencer::RunTimerPass()
{
    if (!IsActive()) return;
    // Another consumer is at work, so this tick is skipped; the events wait for a later pass.
    if (fConsuming.test_and_set(std::memory_order_acquire)) return;
    fConsumer.store(std::this_thread::get_id(), std::memory_order_release);
    SyncClock();
    TakeIn();
    const bool wallClock = IsWallClock();
    int32_t released = 0;
    while (released < fPendingCount)
    {
        const SequencerSlot& slot = fPending[released];
        // Read anew for each event, since callbacks take time and more events can come due
        // meanwhile.
        const int64_t limit = wallClock ? (Now() - StartTime()) + kEarlyMicros : SampleClock();
        if (slot.time > limit) break;
        if (slot.callback == nullptr)
        {
            // A flush frees everything, the events after it included.
            released = 0;
            FreeAll();
            break;
        }
        // Runs with fConsuming held. The callback may schedule, as that only fills the ring; its
        // events join the list at the next pass.
        slot.callback(slot);
        if (slot.status == 0x90) MarkSounding(slot.data1, slot.channel, slot.device);
        ++released;
    }
    if (released > 0)
    {
        std::move(fPending.begin() + released, fPending.begin() + fPendingCount, fPending.begin());
        fPendingCount -= released;
        fTaken.fetch_sub(released, std::memory_order_relaxed);
    }
    // The id is reset before the flag clears; the other way round it could wipe the id of the next
    // consumer.
    fConsumer.store(std::thread::id{}, std::memory_order_release);
    fConsuming.clear(std::memory_order_release);
}

// Callbacks are not run here: the caller gets the slots themselves, flush markers included.
int32_t RTSequencer::CollectDue(int64_t until, std::span<SequencerSlot> out)
{
    SyncClock();
    const bool wallClock = IsWallClock();
    if (wallClock) until = ToWallClock(until);
    if (fConsuming.test_and_set(std::memory_order_acquire)) return 0;
    TakeIn();
    const int32_t rate = Rate();
    int32_t collected = 0;
    while (collected < fPendingCount && static_cast<size_t>(collected) < out.size())
    {
        SequencerSlot slot = fPending[collected];
        // An event at exactly until belongs to the next call, whereas the timer pass releases
        // events at exactly its limit.
        if (slot.time >= until) break;
        // Wall-clock times go out as samples since the start: 20,000 µs at 48,000 Hz becomes 960.
        if (wallClock) slot.time = slot.time * rate / 1000000;
        if (slot.status == 0x90) MarkSounding(slot.data1, slot.channel, slot.device);
        out[collected++] = slot;
    }
    if (collected > 0)
    {
        std::move(fPending.begin() + collected, fPending.begin() + fPendingCount, fPending.begin());
        fPendingCount -= collected;
        fTaken.fetch_sub(collected, std::memory_order_relaxed);
    }
    fConsuming.clear(std::memory_order_release);
    return collected;
}
