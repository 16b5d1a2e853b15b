#include "model/song/TimedEventList.h"

#include <algorithm>

TimedEventList::TimedEventList()
{
    events.SetCapacity(kInitialCapacity);
}

TimedEventList::~TimedEventList()
{
    // A renderer still inside an insertion finishes it before the storage goes.
    if (lock.Lock()) lock.Unlock();
}

namespace
{
void RelaxWhileDeferredBusy()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
} // namespace

void TimedEventList::InsertEvent(int32_t tick, int32_t length, int32_t status, int32_t data2, int32_t data1,
                                 int32_t extra, int32_t source)
{
    TimedEvent event;
    event.status = static_cast<uint8_t>(status);
    event.data1 = static_cast<uint8_t>(data1);
    event.data2 = static_cast<uint8_t>(data2);
    event.tick = tick;
    event.length = length;
    event.extra = extra;
    event.source = source;

    PAutoLock guard(lock);
    if (guard)
    {
        InsertLocked(event);
        return;
    }
    // Held elsewhere: the event is kept for the next TakeDeferred rather than lost.
    while (fDeferredBusy.test_and_set(std::memory_order_acquire))
        RelaxWhileDeferredBusy();
    const int count = fDeferredCount.load(std::memory_order_relaxed);
    if (count < kMaxDeferred)
    {
        fDeferred[static_cast<size_t>(count)] = event;
        fDeferredCount.store(count + 1, std::memory_order_relaxed);
    }
    else
        fLost.fetch_add(1, std::memory_order_relaxed);
    fDeferredBusy.clear(std::memory_order_release);
}

void TimedEventList::TakeDeferred(int32_t earliestTick)
{
    if (fDeferredCount.load(std::memory_order_relaxed) == 0) return;
    PAutoLock guard(lock);
    if (!guard) return;
    while (fDeferredBusy.test_and_set(std::memory_order_acquire))
        RelaxWhileDeferredBusy();
    const int count = fDeferredCount.load(std::memory_order_relaxed);
    // In tick order, equal ticks as they came (a few events: no buffer for a stable sort on the audio
    // thread).
    for (int i = 1; i < count; ++i)
        for (int j = i;
             j > 0 && fDeferred[static_cast<size_t>(j)].tick < fDeferred[static_cast<size_t>(j - 1)].tick;
             --j)
            std::swap(fDeferred[static_cast<size_t>(j)], fDeferred[static_cast<size_t>(j - 1)]);
    // Those moved later go before the events already at earliestTick, in their own order: a note's release
    // never comes after the next start of its pitch, nor before its own start.
    const auto byTick = [](const TimedEvent& e, int32_t t) { return e.tick < t; };
    const auto late = static_cast<int>(std::lower_bound(events.begin(), events.end(), earliestTick, byTick) -
                                       events.begin());
    int moved = 0;
    for (int i = 0; i < count; ++i)
    {
        TimedEvent event = fDeferred[static_cast<size_t>(i)];
        if (event.tick >= earliestTick)
        {
            InsertLocked(event);
            continue;
        }
        event.tick = earliestTick;
        if (event.length < 0) event.length = 0;
        events.Insert(event, late + moved++);
    }
    fDeferredCount.store(0, std::memory_order_relaxed);
    fDeferredBusy.clear(std::memory_order_release);
}

void TimedEventList::InsertLocked(const TimedEvent& given)
{
    // At one tick a note-off goes before the other events, so that a note ending where the next of its pitch
    // begins ends first. The note-off of a note of no length (given with a negative length) goes after them:
    // it must follow its own note-on, or the note would sound on.
    TimedEvent event = given;
    const bool noteOff = (event.status & 0xF0) == 0x80;
    const bool ownTickOff = noteOff && event.length < 0;
    if (ownTickOff) event.length = 0;
    const int32_t tick = event.tick;
    const auto byTick = [](const TimedEvent& e, int32_t t) { return e.tick < t; };
    const auto tickBefore = [](int32_t t, const TimedEvent& e) { return t < e.tick; };
    const TimedEvent* position = noteOff && !ownTickOff
                                     ? std::lower_bound(events.begin(), events.end(), tick, byTick)
                                     : std::upper_bound(events.begin(), events.end(), tick, tickBefore);
    events.Insert(event, static_cast<int>(position - events.begin()));
}

namespace
{
bool MatchesKind(const TimedEvent& event, uint8_t kind)
{
    const uint8_t status = event.status & 0xF0;
    if (kind < 128) return status == 0xB0 && event.data1 == kind;
    switch (kind)
    {
    case timed_event_kind::kPitchBend:
        return status == 0xE0;
    case timed_event_kind::kChannelPressure:
        return status == 0xD0;
    case timed_event_kind::kPolyPressure:
        return status == 0xA0;
    default:
        return false;
    }
}
} // namespace

void TimedEventList::RemoveEvents(uint8_t kind, int32_t from, int32_t to)
{
    // The events are in tick order: only the window [from, to] can hold matches.
    TimedEvent* first =
        std::find_if(events.begin(), events.end(), [&](const TimedEvent& e) { return e.tick >= from; });
    TimedEvent* last = std::find_if(first, events.end(), [&](const TimedEvent& e) { return e.tick > to; });
    TimedEvent* kept = std::remove_if(first, last, [&](const TimedEvent& e) { return MatchesKind(e, kind); });
    if (kept == last) return;
    TimedEvent* newEnd = std::move(last, events.end(), kept);
    events.SetCount(static_cast<int>(newEnd - events.begin()));
}
