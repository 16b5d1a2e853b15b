#include "model/song/Song.h"

#include "model/song/SongFragment.h"
#include "model/song/SongRenderWorker.h"
#include "model/song/TimedEventList.h"
#include "model/song/Track.h"

#include <array>
#include <atomic>

namespace
{
std::atomic<bool> gSendMIDIClock{false};

constexpr uint8_t kTimingClock = 0xF8;
constexpr int32_t kRangeTicksPerQuarter = 256;
// The 24 clocks of a quarter note: k × 256 / 24 to the nearest tick.
constexpr std::array<int32_t, 24> kClockOffsets = {0,   11,  21,  32,  43,  53,  64,  75,
                                                   85,  96,  107, 117, 128, 139, 149, 160,
                                                   171, 181, 192, 203, 213, 224, 235, 245};

// The clock a window starting at tick should begin with; it may lie up to 10 ticks before the tick.
int FirstClockIndex(int32_t tick)
{
    const int32_t within = tick & 31;
    return ((tick >> 5) & 7) * 3 + (within < 11 ? 0 : within > 20 ? 2 : 1);
}

void AddClock(TimedEventList& list, int32_t start, int32_t end, int32_t trackId)
{
    // Floor, also for a window before the song start.
    int64_t quarter = static_cast<int64_t>(start) & ~int64_t{kRangeTicksPerQuarter - 1};
    int index = FirstClockIndex(start);
    for (;;)
    {
        const int64_t tick = quarter + kClockOffsets[static_cast<size_t>(index)];
        if (tick >= end) break;
        list.InsertEvent(static_cast<int32_t>(tick), 0, kTimingClock, 0, 0, 0, trackId);
        if (++index == static_cast<int>(kClockOffsets.size()))
        {
            index = 0;
            quarter += kRangeTicksPerQuarter;
        }
    }
}

bool PassesFilter(const Track& track, uint32_t filter)
{
    if (filter == 0) return true;
    const int32_t kind = track.instrument.kind;
    return kind >= 0 && kind < 32 && (filter & (1u << kind)) != 0;
}

bool NeedsRendering(const Track& track)
{
    return track.dirty != 0 || track.phrasesChanged != 0;
}

} // namespace

bool Song::SendsMIDIClock()
{
    return gSendMIDIClock.load(std::memory_order_relaxed);
}

void Song::SetSendMIDIClock(bool on)
{
    gSendMIDIClock.store(on, std::memory_order_relaxed);
}

void Song::ClampRenderRange(int32_t* start, int32_t* end) const
{
    const int32_t songLength = rootFragment != nullptr ? rootFragment->length : 0;
    if (*start > songLength) *start = songLength;
    if (*end > songLength) *end = songLength + 1;
}

bool Song::EventBufferHolds(int index, int32_t start, int32_t end, uint64_t pass) const
{
    return eventBufferPass[index] == pass && eventBufferStart[index] == start && eventBufferEnd[index] == end;
}

int32_t Song::FillEventBuffer(int index, int32_t start, int32_t end, uint32_t filter, uint64_t pass)
{
    eventBufferStart[index] = start;
    eventBufferEnd[index] = end;
    eventBufferPass[index] = pass;

    int32_t count = 0;
    bool clockPlaced = false;
    for (Track* track : tracks)
    {
        if (!PassesFilter(*track, filter)) continue;
        TimedEventList& buffer = track->eventBuffers[index];
        // With a worker attached, collection takes the notes as last rendered (Track::CollectMIDIEvents).
        track->CollectMIDIEvents(start, end, &buffer, true);
        if (!clockPlaced && track->instrument.kind == InstrumentKind::kMIDI)
        {
            clockPlaced = true;
            if (SendsMIDIClock()) AddClock(buffer, start, end, track->id);
        }
        count += buffer.CountEvents();
    }
    return count;
}

int32_t Song::RenderRange(int32_t start, int32_t end, uint32_t filter, bool* refused)
{
    if (refused != nullptr) *refused = false;
    ClampRenderRange(&start, &end);
    if (beforeRenderHook) beforeRenderHook(start, end, 1);

    SongRenderWorker* worker = renderWorker.load(std::memory_order_acquire);
    if (worker != nullptr ? !trackLock.TryLock() : !trackLock.Lock())
    {
        // A busy song still plays a window collected ahead: refused at the window's first note, the
        // renderer would send it late by every block the song stays busy.
        if (ServeCollectedAhead(start, end, worker)) return 1;
        if (refused != nullptr) *refused = true;
        return 0;
    }
    struct Unlock
    {
        PLock& lock;
        ~Unlock() { lock.Unlock(); }
    } unlock{trackLock};

    if (tracks.CountItems() == 0) return 0;

    if (worker != nullptr)
    {
        // The worker regenerates; this window takes the notes as they are and a later one the new ones.
        for (const Track* track : tracks)
            if (NeedsRendering(*track))
            {
                worker->Request();
                break;
            }
    }
    else
    {
        RenderPhrases2(false);
    }

    // A window the other buffer holds was collected ahead by the worker (PrefetchRange).
    const uint64_t pass = renderPassCount.load(std::memory_order_acquire);
    if (EventBufferHolds(eventBufferIndex, start, end, pass)) return 1;
    if (EventBufferHolds(eventBufferIndex ^ 1, start, end, pass))
    {
        eventBufferIndex ^= 1;
        return 1;
    }

    if (refillHook) refillHook(start, end, 1);
    const int index = eventBufferIndex ^ 1;
    const int32_t count = FillEventBuffer(index, start, end, filter, pass);
    eventBufferIndex = index;
    return count;
}

bool Song::ServeCollectedAhead(int32_t start, int32_t end, const SongRenderWorker* worker)
{
    // The other buffer is the worker's while it collects; once it has let go, both are the renderer's.
    if (worker != nullptr && worker->PrefetchPending()) return false;
    const uint64_t pass = renderPassCount.load(std::memory_order_acquire);
    if (EventBufferHolds(eventBufferIndex, start, end, pass)) return true;
    if (!EventBufferHolds(eventBufferIndex ^ 1, start, end, pass)) return false;
    eventBufferIndex ^= 1;
    return true;
}

bool Song::ServeCollectedCovering(int32_t start, int32_t end, const SongRenderWorker* worker)
{
    if (worker != nullptr && worker->PrefetchPending()) return false;
    ClampRenderRange(&start, &end);
    const uint64_t pass = renderPassCount.load(std::memory_order_acquire);
    for (const int index : {eventBufferIndex, eventBufferIndex ^ 1})
        if (eventBufferPass[index] == pass && eventBufferStart[index] <= start &&
            eventBufferEnd[index] >= end)
        {
            eventBufferIndex = index;
            return true;
        }
    return false;
}

bool Song::TryPrefetchRange(int32_t start, int32_t end)
{
    if (renderWorker.load(std::memory_order_acquire) != nullptr || beforeRenderHook || refillHook)
        return false;
    if (!trackLock.TryLock()) return false;
    struct Unlock
    {
        PLock& lock;
        ~Unlock() { lock.Unlock(); }
    } unlock{trackLock};
    if (tracks.CountItems() == 0) return false;
    // As RenderRange would regenerate when it collects the window itself.
    RenderPhrases2(false);
    PrefetchRange(start, end);
    ClampRenderRange(&start, &end);
    const uint64_t pass = renderPassCount.load(std::memory_order_acquire);
    return EventBufferHolds(eventBufferIndex, start, end, pass) ||
           EventBufferHolds(eventBufferIndex ^ 1, start, end, pass);
}

bool Song::PrefetchRange(int32_t start, int32_t end)
{
    ClampRenderRange(&start, &end);
    if (tracks.CountItems() == 0) return false;
    const uint64_t pass = renderPassCount.load(std::memory_order_acquire);
    if (EventBufferHolds(eventBufferIndex, start, end, pass) ||
        EventBufferHolds(eventBufferIndex ^ 1, start, end, pass))
        return false;
    FillEventBuffer(eventBufferIndex ^ 1, start, end, 0, pass);
    return true;
}
