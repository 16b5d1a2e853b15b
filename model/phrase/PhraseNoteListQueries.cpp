#include "model/phrase/PhraseNoteList.h"

#include "framework/TList.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace
{
// The nominal start of the chord-th group of events starting together (negative chord counts from the end).
int64_t ChordStart(const TArray<PhraseNoteEvent>& events, int chord)
{
    std::vector<int64_t> groupStarts;
    for (const PhraseNoteEvent& event : events)
    {
        const int64_t nominal = PhraseNoteList::NominalStartOf(event);
        if (groupStarts.empty() || groupStarts.back() != nominal) groupStarts.push_back(nominal);
    }
    const int64_t groups = static_cast<int64_t>(groupStarts.size());
    const int64_t index = chord >= 0 ? chord : groups + chord;
    if (index < 0 || index >= groups) return PhraseNoteList::kMissingChordStart;
    return groupStarts[static_cast<size_t>(index)];
}

template <typename Selected>
void Collect(const TArray<PhraseNoteEvent>& events, TArray<int>& out, Selected selected)
{
    const int count = events.CountItems();
    const PhraseNoteEvent* items = events.begin();
    for (int i = 0; i < count; ++i)
        if (selected(items[i])) out.Add(i);
}

int ToInt(int64_t value)
{
    return static_cast<int>(
        std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
} // namespace

void PhraseNoteList::GetChordIndices(TArray<int>& out, int chord) const
{
    const int64_t at = ChordStart(events, chord);
    Collect(events, out, [at](const PhraseNoteEvent& event) { return NominalStartOf(event) == at; });
}

void PhraseNoteList::FindEventsWithPitch(TArray<int>& out, int pitch) const
{
    const auto wanted = static_cast<int16_t>(pitch);
    Collect(events, out, [wanted](const PhraseNoteEvent& event) { return event.note_rendered == wanted; });
}

void PhraseNoteList::FindEventsStartingNear(TArray<int>& out, int tick, int tolerance) const
{
    const int64_t low = int64_t{tick} - tolerance;
    const int64_t high = int64_t{tick} + tolerance;
    Collect(events, out,
            [=](const PhraseNoteEvent& event) { return event.start >= low && event.start <= high; });
}

void PhraseNoteList::FindEventsEndingNear(TArray<int>& out, int tick, int tolerance) const
{
    const int64_t low = int64_t{tick} - tolerance;
    const int64_t high = int64_t{tick} + tolerance;
    Collect(events, out,
            [=](const PhraseNoteEvent& event)
            {
                const int64_t end = EndOf(event);
                return end >= low && end <= high;
            });
}

void PhraseNoteList::FindEventsEndingIn(TArray<int>& out, int from, int to) const
{
    Collect(events, out,
            [=](const PhraseNoteEvent& event)
            {
                const int64_t end = EndOf(event);
                return end >= from && end <= to;
            });
}

void PhraseNoteList::FindEventsWithin(TArray<int>& out, int from, int to) const
{
    Collect(events, out,
            [=](const PhraseNoteEvent& event)
            { return NominalStartOf(event) >= from && EndOf(event) <= to; });
}

void PhraseNoteList::FindEventsStartingAt(int tick, TArray<int>& out) const
{
    Collect(events, out, [=](const PhraseNoteEvent& event) { return NominalStartOf(event) == tick; });
}

int PhraseNoteList::FindEventsStartingIn(TArray<int>& out, int from, int to) const
{
    bool found = false;
    int64_t lastEnd = 0;
    Collect(events, out,
            [&](const PhraseNoteEvent& event)
            {
                const int64_t nominal = NominalStartOf(event);
                if (nominal < from || nominal >= to) return false;
                lastEnd = found ? std::max(lastEnd, EndOf(event)) : EndOf(event);
                found = true;
                return true;
            });
    return ToInt(lastEnd);
}

int PhraseNoteList::FindEventsSoundingIn(TArray<int>& out, int from, int to) const
{
    bool found = false;
    int64_t lastEnd = 0;
    Collect(events, out,
            [&](const PhraseNoteEvent& event)
            {
                const int64_t nominal = NominalStartOf(event);
                if (nominal >= from && nominal < to)
                {
                    lastEnd = found ? std::max(lastEnd, EndOf(event)) : EndOf(event);
                    found = true;
                    return true;
                }
                // Begun earlier and still sounding at from; its end does not count.
                return nominal < from && nominal + event.length > from;
            });
    return ToInt(lastEnd);
}

void PhraseNoteList::FindShortestEvents(TArray<int>& out) const
{
    if (events.IsEmpty()) return;
    const int32_t shortest =
        std::min_element(events.begin(), events.end(),
                         [](const auto& a, const auto& b) { return a.length < b.length; })
            ->length;
    Collect(events, out, [=](const PhraseNoteEvent& event) { return event.length == shortest; });
}

void PhraseNoteList::FindLongestEvents(TArray<int>& out) const
{
    if (events.IsEmpty()) return;
    const int32_t longest = std::max_element(events.begin(), events.end(),
                                             [](const auto& a, const auto& b) { return a.length < b.length; })
                                ->length;
    Collect(events, out, [=](const PhraseNoteEvent& event) { return event.length == longest; });
}

int PhraseNoteList::GetSmallestStartDistance() const
{
    int64_t smallest = kNoStartDistance;
    const int count = events.CountItems();
    const PhraseNoteEvent* items = events.begin();
    for (int i = 0; i + 1 < count; ++i)
    {
        const int64_t distance = int64_t{items[i + 1].start} - items[i].start;
        if (distance != 0) smallest = std::min(smallest, distance);
    }
    return ToInt(smallest);
}

int16_t PhraseNoteList::GetHighestPitch() const
{
    int16_t highest = 0;
    for (const PhraseNoteEvent& event : events)
        if (IsSounding(event)) highest = std::max(highest, event.note_rendered);
    return highest;
}

int16_t PhraseNoteList::GetLowestPitch() const
{
    int16_t lowest = 127;
    for (const PhraseNoteEvent& event : events)
        if (IsSounding(event)) lowest = std::min(lowest, event.note_rendered);
    return lowest;
}

int16_t PhraseNoteList::GetHighestPitchIn(int from, int length) const
{
    const int64_t end = int64_t{from} + length;
    int16_t highest = 0;
    for (const PhraseNoteEvent& event : events)
    {
        if (event.start > end) break;
        if (event.start >= from && event.start < end && IsSounding(event))
            highest = std::max(highest, event.note_rendered);
    }
    return highest;
}

bool PhraseNoteList::IsMonophonic() const
{
    const int count = events.CountItems();
    const PhraseNoteEvent* items = events.begin();
    for (int i = 0; i < count; ++i)
    {
        const int64_t start = items[i].start;
        const int64_t end = EndOf(items[i]);
        const bool hasLength = items[i].length != 0;
        for (int j = i + 1; j < count; ++j)
        {
            const int64_t otherStart = items[j].start;
            if (otherStart >= end) break;
            const int64_t otherEnd = EndOf(items[j]);
            const bool overlaps = hasLength ? (otherStart >= start || otherEnd > start)
                                            : (otherStart <= start && otherEnd > start);
            if (overlaps) return false;
        }
    }
    return true;
}

int PhraseNoteList::FindFirstStartAtOrAfter(int tick) const
{
    int found = -1;
    const int count = events.CountItems();
    const PhraseNoteEvent* items = events.begin();
    for (int i = 0; i < count; ++i)
        if (items[i].start >= tick && (found < 0 || items[i].start < items[found].start)) found = i;
    return found;
}

int PhraseNoteList::GetLastNoteEnd() const
{
    if (events.IsEmpty()) return 0;
    int64_t last = kNoSoundingEnd;
    bool found = false;
    for (const PhraseNoteEvent& event : events)
    {
        if (!IsSounding(event)) continue;
        last = found ? std::max(last, EndOf(event)) : EndOf(event);
        found = true;
    }
    return ToInt(last);
}

void PhraseNoteList::GetFirstAndLastNote(int* first, int* last) const
{
    int firstIndex = -1;
    int lastIndex = -1;
    const int count = events.CountItems();
    const PhraseNoteEvent* items = events.begin();
    for (int i = 0; i < count; ++i)
    {
        if (firstIndex < 0 || items[i].start < items[firstIndex].start) firstIndex = i;
        if (lastIndex < 0 || EndOf(items[i]) > EndOf(items[lastIndex])) lastIndex = i;
    }
    if (first != nullptr) *first = firstIndex;
    if (last != nullptr) *last = lastIndex;
}
