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

void TimedEventList::InsertEvent(int32_t tick, int32_t length, int32_t status, int32_t data2, int32_t data1,
                                 int32_t extra, int32_t source)
{
    PAutoLock guard(lock);
    if (!guard) return;

    // At one tick a note-off goes before the other events, so that a note ending where the next of its pitch
    // begins ends first. The note-off of a note of no length (given with a negative length) goes after them:
    // it must follow its own note-on, or the note would sound on.
    const bool noteOff = (status & 0xF0) == 0x80;
    const bool ownTickOff = noteOff && length < 0;
    if (ownTickOff) length = 0;
    const auto byTick = [](const TimedEvent& event, int32_t t) { return event.tick < t; };
    const auto tickBefore = [](int32_t t, const TimedEvent& event) { return t < event.tick; };
    const TimedEvent* position = noteOff && !ownTickOff
                                     ? std::lower_bound(events.begin(), events.end(), tick, byTick)
                                     : std::upper_bound(events.begin(), events.end(), tick, tickBefore);

    TimedEvent event;
    event.status = static_cast<uint8_t>(status);
    event.data1 = static_cast<uint8_t>(data1);
    event.data2 = static_cast<uint8_t>(data2);
    event.tick = tick;
    event.length = length;
    event.extra = extra;
    event.source = source;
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
