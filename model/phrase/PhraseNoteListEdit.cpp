#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/RearrangeInPlace.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace
{
int32_t SaturateEdit(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t ScaleTick(int32_t tick, float factor)
{
    const float scaled = std::trunc(static_cast<float>(tick) * factor);
    if (std::isnan(scaled)) return 0;
    // 2^31 is the first float beyond the int32 range.
    if (scaled >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    if (scaled < -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(scaled);
}

// Whether every event is live and none starts before its predecessor.
bool IsPlainAscending(const TArray<PhraseNoteEvent>& events)
{
    const PhraseNoteEvent* items = events.begin();
    for (int i = 0; i < events.CountItems(); ++i)
        if (items[i].IsDeleted() || (i > 0 && items[i].start < items[i - 1].start)) return false;
    return true;
}

template <typename Doomed> void RemoveIf(TArray<PhraseNoteEvent>& events, Doomed doomed)
{
    const int count = events.CountItems();
    PhraseNoteEvent* items = events.begin();
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        if (doomed(items[i])) continue;
        if (kept != i) items[kept] = std::move(items[i]);
        ++kept;
    }
    for (int i = kept; i < count; ++i)
        items[i] = PhraseNoteEvent(); // let go of what the vacated slots still own
    events.SetCount(kept);
}
} // namespace

PhraseNoteEvent& PhraseNoteList::AddEvent()
{
    events.Add(PhraseNoteEvent());
    // The slot just filled: live storage, no clamping needed (an import adds hundreds of thousands).
    return *(events.end() - 1);
}

int PhraseNoteList::AddEvent(const PhraseNoteEvent& event)
{
    events.Add(event);
    return events.CountItems() - 1;
}

void PhraseNoteList::AddEventCopy(const PhraseNoteEvent& event)
{
    events.Add(event);
}

int PhraseNoteList::InsertEventSorted(const PhraseNoteEvent& event, bool replace)
{
    if (&event >= events.begin() && &event < events.end())
    {
        const PhraseNoteEvent copy(event);
        return InsertEventSorted(copy, replace);
    }
    const int32_t at = event.start;
    const int count = events.CountItems();
    const PhraseNoteEvent* items = events.begin();

    // Stop at the first live event starting after the new one; remember a run of deleted slots just before.
    int stop = 0;
    int deletedRun = -1;
    for (; stop < count; ++stop)
    {
        const PhraseNoteEvent& current = items[stop];
        if (current.IsDeleted())
        {
            if (deletedRun < 0) deletedRun = stop;
        }
        else if (current.start <= at)
        {
            deletedRun = -1;
        }
        else
        {
            break;
        }
    }
    const int place = deletedRun >= 0 ? deletedRun : stop;
    // The slot before a run, or before the stopping point, is live (or there is none).
    const int before = place - 1;

    if (replace && before >= 0 && events.begin()[before].start == at)
    {
        events.begin()[before] = event;
        return before;
    }

    if (deletedRun >= 0)
        events.begin()[place] = event;
    else
        events.Insert(event, place);

    if (replace && before >= 0)
    {
        PhraseNoteEvent& previous = events.begin()[before];
        if (EndOf(previous) > at) previous.length = SaturateEdit(int64_t{at} - previous.start);
    }
    return place;
}

// Start order; equal starts by note_index, then steps (or semi when neither has steps), then oct. That is the
// order of (start, note_index, steps, semi when steps is 0 else 0, oct), packed into one number that compares
// as the fields do.
uint64_t PhraseNoteList::StartOrderKey(int32_t start, const PhraseNoteEvent& e)
{
    const auto byte = [](int8_t value) { return uint64_t{static_cast<uint8_t>(value + 128)}; };
    return (uint64_t{static_cast<uint32_t>(start) ^ 0x80000000u} << 32) | (byte(e.note_index) << 24) |
           (byte(e.steps) << 16) | (byte(e.steps == 0 ? e.semi : int8_t{0}) << 8) | byte(e.oct);
}

std::vector<int> PhraseNoteList::StartOrder(const std::vector<uint64_t>& keys)
{
    const size_t count = keys.size();
    bool ordered = true;
    for (size_t i = 1; i < count && ordered; ++i)
        ordered = (keys[i] >> 32) >= (keys[i - 1] >> 32);
    if (ordered) return {};
    // std::sort decides only by what the comparisons answer, and the keys answer as the events would: the
    // order, ties included, is the one sorting the events themselves gives.
    struct SortKey
    {
        uint64_t order;
        int index;
    };
    std::vector<SortKey> sorted;
    sorted.reserve(count);
    for (size_t i = 0; i < count; ++i)
        sorted.push_back({keys[i], static_cast<int>(i)});
    std::sort(sorted.begin(), sorted.end(),
              [](const SortKey& a, const SortKey& b) { return a.order < b.order; });
    std::vector<int> from(count);
    for (size_t k = 0; k < count; ++k)
        from[k] = sorted[k].index;
    return from;
}

bool PhraseNoteList::SortEvents()
{
    const int count = events.CountItems();
    if (count < 2) return false;
    const PhraseNoteEvent* items = events.begin();
    bool ordered = true;
    for (int i = 1; i < count && ordered; ++i)
        ordered = items[i].start >= items[i - 1].start;
    if (ordered) return false;
    // The sort runs on small keys and the events then move once each.
    std::vector<uint64_t> keys;
    keys.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        keys.push_back(StartOrderKey(items[i].start, items[i]));
    std::vector<int> from = StartOrder(keys);
    if (from.empty()) return false;
    RearrangeInPlace(events.begin(), from);
    return true;
}

void PhraseNoteList::InsertCopiesShifted(const PhraseNoteList& source, int offset, int limit)
{
    if (&source == this)
    {
        const PhraseNoteList copy(source);
        InsertCopiesShifted(copy, offset, limit);
        return;
    }
    std::vector<PhraseNoteEvent> copies;
    copies.reserve(static_cast<size_t>(source.CountEvents()));
    for (const PhraseNoteEvent& original : source.events)
    {
        const int64_t moved = int64_t{original.start} + offset;
        if (moved >= limit) break;
        copies.emplace_back(original).start = static_cast<int32_t>(moved);
    }
    if (copies.empty()) return;
    if (!IsPlainAscending(events))
    {
        for (const PhraseNoteEvent& copy : copies)
            InsertEventSorted(copy, false);
        return;
    }
    // Into a list in start order without deleted slots, each copy goes behind every event of its start or
    // earlier, copies inserted before it included: the result is a stable merge of the list with the copies
    // in start order, done in one pass instead of a search and a shift per copy.
    const auto byStart = [](const PhraseNoteEvent& a, const PhraseNoteEvent& b) { return a.start < b.start; };
    std::stable_sort(copies.begin(), copies.end(), byStart);
    TArray<PhraseNoteEvent> merged;
    merged.SetCapacity(events.CountItems() + static_cast<int>(copies.size()));
    merged.SetCount(events.CountItems() + static_cast<int>(copies.size()));
    std::merge(std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()),
               std::make_move_iterator(copies.begin()), std::make_move_iterator(copies.end()), merged.begin(),
               byStart);
    events = std::move(merged);
}

int PhraseNoteList::MarkEventsDeleted(int from, int to)
{
    for (PhraseNoteEvent& event : events)
        if (event.start >= from && event.start < to) event.flags = PhraseNoteEvent::kDeletedSlot;
    return events.CountItems();
}

void PhraseNoteList::PurgeDeletedEvents()
{
    RemoveIf(events, [](const PhraseNoteEvent& event) { return event.IsDeleted(); });
}

void PhraseNoteList::RemoveHiddenEvents()
{
    RemoveIf(events,
             [](const PhraseNoteEvent& event) { return (event.flags & PhraseNoteEvent::kHidden) != 0; });
}

void PhraseNoteList::RemoveUnrenderedEvents()
{
    RemoveIf(events, [](const PhraseNoteEvent& event) { return !IsSounding(event); });
}

void PhraseNoteList::MoveEvents(int delta)
{
    for (PhraseNoteEvent& event : events)
        event.start = SaturateEdit(int64_t{event.start} + delta);
}

void PhraseNoteList::ScaleTimes(int from, int to)
{
    if (from == 0) return;
    const float factor = static_cast<float>(to) / static_cast<float>(from);
    for (PhraseNoteEvent& event : events)
    {
        event.start = ScaleTick(event.start, factor);
        event.length = ScaleTick(event.length, factor);
    }
}

void PhraseNoteList::ClearSemitoneOffsets()
{
    for (PhraseNoteEvent& event : events)
        event.semi = 0;
}

void PhraseNoteList::ClearArticulation()
{
    for (PhraseNoteEvent& event : events)
    {
        event.articulation = PhraseNoteEvent::kNoArticulation;
        event.articulation_hash = 0;
        event.controller_set = 0;
        event.articulation_set = 0;
    }
}
