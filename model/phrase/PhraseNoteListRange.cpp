#include "model/phrase/PhraseNoteListRange.h"

#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>
#include <vector>

namespace
{
using Event = PhraseNoteEvent;

int32_t SaturateRange(int64_t value)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int64_t EndOf(const Event& event)
{
    return PhraseNoteList::EndOf(event);
}

int64_t NominalEndOf(const Event& event)
{
    return PhraseNoteList::NominalStartOf(event) + event.length;
}

bool IsSelectedInRange(const Event& event)
{
    return (event.flags & PhraseNoteEvent::kSelected) != 0;
}

void MarkDropped(Event& event)
{
    event.note_rendered = PhraseNoteEvent::kDroppedPitch;
}

template <typename Doomed> void RemoveLiveWhere(PhraseNoteList& list, Doomed doomed)
{
    const int count = list.CountEvents();
    Event* items = list.events.begin();
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        if (!items[i].IsDeleted() && doomed(items[i])) continue;
        if (kept != i) items[kept] = std::move(items[i]);
        ++kept;
    }
    for (int i = kept; i < count; ++i)
        items[i] = Event(); // let go of what the vacated slots still own
    list.events.SetCount(kept);
}

int ClampIndex(const PhraseNoteList& list, int index)
{
    return std::clamp(index, 0, list.CountEvents() - 1);
}

// The notes a first note may take in, grouped by what makes them the same note to it: by sounding pitch
// for a first note that has one, by description otherwise. A group holds its notes in list order; one whose
// nominal starts rise with that order is searched by halving, any other note by note. The notes taken are
// skipped through links to the next note not yet taken.
class TouchingGroups
{
public:
    TouchingGroups(const Event* items, const std::vector<char>& joined,
                   std::vector<std::pair<uint64_t, int>> members)
        : fItems(items), fJoined(joined), fMembers(std::move(members))
    {
        std::sort(fMembers.begin(), fMembers.end());
        fSkip.resize(fMembers.size() + 1);
        for (size_t k = 0; k < fSkip.size(); ++k)
            fSkip[k] = k;
        fRising.assign(fMembers.size(), 1);
        for (size_t lo = 0; lo < fMembers.size();)
        {
            size_t hi = lo + 1;
            bool rising = true;
            while (hi < fMembers.size() && fMembers[hi].first == fMembers[lo].first)
            {
                if (NominalStart(hi) < NominalStart(hi - 1)) rising = false;
                ++hi;
            }
            if (!rising)
                std::fill(fRising.begin() + static_cast<std::ptrdiff_t>(lo),
                          fRising.begin() + static_cast<std::ptrdiff_t>(hi), 0);
            lo = hi;
        }
    }

    // The group of key after list place after: the first place and the end of the group.
    std::pair<size_t, size_t> After(uint64_t key, int after) const
    {
        const auto from =
            std::lower_bound(fMembers.begin(), fMembers.end(), std::pair<uint64_t, int>{key, after + 1});
        const auto to = std::partition_point(
            from, fMembers.end(), [key](const std::pair<uint64_t, int>& m) { return m.first == key; });
        return {static_cast<size_t>(from - fMembers.begin()), static_cast<size_t>(to - fMembers.begin())};
    }

    bool Rising(size_t place) const { return fRising[place] != 0; }
    int IndexAt(size_t place) const { return fMembers[place].second; }
    int64_t NominalStart(size_t place) const
    {
        return PhraseNoteList::NominalStartOf(fItems[fMembers[place].second]);
    }

    // The first place from place on whose note is not taken yet; the places passed link past the taken ones.
    size_t Untaken(size_t place)
    {
        size_t root = place;
        while (root < fMembers.size())
        {
            if (fSkip[root] != root)
                root = fSkip[root];
            else if (fJoined[static_cast<size_t>(IndexAt(root))] != 0)
                root = fSkip[root] = root + 1;
            else
                break;
        }
        while (place < root)
        {
            const size_t next = fSkip[place];
            fSkip[place] = root;
            place = next;
        }
        return root;
    }

    // The first place in [from, to) whose nominal start is at least tick, in a rising group.
    size_t FirstFrom(size_t from, size_t to, int64_t tick) const
    {
        size_t lo = from;
        size_t hi = to;
        while (lo < hi)
        {
            const size_t mid = lo + (hi - lo) / 2;
            if (NominalStart(mid) < tick)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

private:
    const Event* fItems;
    const std::vector<char>& fJoined;
    std::vector<std::pair<uint64_t, int>> fMembers;
    std::vector<size_t> fSkip;
    std::vector<char> fRising;
};

uint64_t DescriptionKey(const Event& event)
{
    return uint64_t{event.flags} << 32 | uint64_t{static_cast<uint8_t>(event.note_index)} << 24 |
           uint64_t{static_cast<uint8_t>(event.steps)} << 16 |
           uint64_t{static_cast<uint8_t>(event.semi)} << 8 | uint64_t{static_cast<uint8_t>(event.oct)};
}

// Merges into each note, in list order, the later same notes (of the same sounding pitch, or for a note
// without one, 0 or below, of the same description and flags) whose nominal start lies
// within tolerance of its nominal end as that end grows, where mayTake allows the first note to take any and
// mayBeTaken the later one to be taken.
template <typename MayTake, typename MayBeTaken>
void JoinTouchingWhere(PhraseNoteList& list, int tolerance, MayTake mayTake, MayBeTaken mayBeTaken)
{
    const int count = list.CountEvents();
    Event* items = list.events.begin();
    if (tolerance < 0 || count < 2) return; // no distance is within a negative tolerance
    // Joined notes are marked and removed in one pass at the end.
    std::vector<char> joined(static_cast<size_t>(count), 0);
    bool ascending = true;
    int64_t largestOffset = 0;
    std::vector<std::pair<uint64_t, int>> byPitch;
    std::vector<std::pair<uint64_t, int>> byDescription;
    byDescription.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        if (i > 0 && items[i].start < items[i - 1].start) ascending = false;
        largestOffset = std::max<int64_t>(largestOffset, items[i].start_offset);
        if (items[i].IsDeleted() || !mayBeTaken(items[i])) continue;
        if (items[i].note_rendered > 0)
            byPitch.emplace_back(static_cast<uint64_t>(items[i].note_rendered), i);
        byDescription.emplace_back(DescriptionKey(items[i]), i);
    }
    TouchingGroups pitches(items, joined, std::move(byPitch));
    TouchingGroups descriptions(items, joined, std::move(byDescription));
    for (int i = 0; i + 1 < count; ++i)
    {
        if (items[i].IsDeleted() || joined[static_cast<size_t>(i)] || !mayTake(items[i])) continue;
        Event& first = items[i];
        TouchingGroups& groups = first.note_rendered > 0 ? pitches : descriptions;
        const auto [from, to] = groups.After(
            first.note_rendered > 0 ? static_cast<uint64_t>(first.note_rendered) : DescriptionKey(first), i);
        size_t place = from;
        while (true)
        {
            const int64_t nominalEnd = NominalEndOf(first);
            if (place < to && groups.Rising(place))
                place = groups.FirstFrom(place, to, nominalEnd - tolerance);
            place = groups.Untaken(place);
            if (place >= to) break;
            const Event& later = items[groups.IndexAt(place)];
            // In a list in start order no later note starts near enough once one starts beyond any nominal
            // start the end could reach.
            if (ascending && int64_t{later.start} - largestOffset > nominalEnd + tolerance) break;
            if (std::abs(nominalEnd - PhraseNoteList::NominalStartOf(later)) > tolerance)
            {
                if (groups.Rising(place)) break;
                ++place;
                continue;
            }
            const int64_t laterEnd = NominalEndOf(later);
            if (laterEnd >= nominalEnd)
                first.length = SaturateRange(laterEnd - PhraseNoteList::NominalStartOf(first));
            joined[static_cast<size_t>(groups.IndexAt(place))] = 1;
            ++place;
        }
    }
    int kept = 0;
    for (int i = 0; i < count; ++i)
    {
        if (joined[static_cast<size_t>(i)]) continue;
        if (kept != i) items[kept] = std::move(items[i]);
        ++kept;
    }
    while (list.CountEvents() > kept)
        list.events.RemoveAt(list.CountEvents() - 1);
}

int64_t FloorDiv(int64_t value, int64_t divisor)
{
    const int64_t q = value / divisor;
    return (value % divisor != 0 && value < 0) ? q - 1 : q;
}

int64_t CeilDiv(int64_t value, int64_t divisor)
{
    const int64_t q = value / divisor;
    return (value % divisor != 0 && value > 0) ? q + 1 : q;
}
} // namespace

// ---- cutting by position

void TruncateAt(PhraseNoteList& list, int t)
{
    for (Event& event : list.events)
    {
        if (event.IsDeleted()) continue;
        if (event.start >= t)
            MarkDropped(event);
        else if (EndOf(event) > t)
            event.length = SaturateRange(int64_t{t} - event.start);
    }
    list.RemoveUnrenderedEvents();
}

void TrimBefore(PhraseNoteList& list, int t)
{
    for (Event& event : list.events)
    {
        if (event.IsDeleted()) continue;
        const int64_t end = EndOf(event);
        if (end <= t)
        {
            MarkDropped(event);
        }
        else if (event.start < t)
        {
            event.length = SaturateRange(end - t);
            event.start = t;
        }
    }
    list.RemoveUnrenderedEvents();
}

void RemoveEventsFrom(PhraseNoteList& list, int t)
{
    RemoveLiveWhere(list, [t](const Event& event) { return event.start >= t; });
}

// ---- inserting and removing time

void InsertTime(PhraseNoteList& list, int at, int amount)
{
    const int64_t listLength = list.length;
    for (Event& event : list.events)
    {
        if (event.IsDeleted()) continue;
        if (event.start > at)
            event.start = SaturateRange(int64_t{event.start} + amount);
        else if (EndOf(event) > at)
            event.length = SaturateRange(int64_t{event.length} + amount);

        if (event.start >= listLength)
            event.length = -1;
        else if (EndOf(event) >= listLength)
            event.length = SaturateRange(listLength - event.start);
    }
    RemoveNegativeLengths(list);
}

void RemoveTime(PhraseNoteList& list, int at, int amount)
{
    if (amount <= 0) return;
    const int64_t from = at;
    const int64_t to = from + amount;
    for (Event& event : list.events)
    {
        if (event.IsDeleted()) continue;
        const int64_t start = event.start;
        const int64_t end = EndOf(event);
        if (start >= to)
        {
            event.start = SaturateRange(start - amount);
        }
        else if (start < from)
        {
            if (end > to)
                event.length = SaturateRange(int64_t{event.length} - amount);
            else if (end > from)
                event.length = SaturateRange(from - start);
        }
        else if (end <= to)
        {
            event.length = -1;
        }
        else
        {
            event.start = at;
            event.length = SaturateRange(end - to);
        }
    }
    RemoveNegativeLengths(list);
}

void RemoveNegativeLengths(PhraseNoteList& list)
{
    RemoveLiveWhere(list, [](const Event& event) { return event.length < 0; });
}

// ---- splitting

void SplitNote(PhraseNoteList& list, int index, int t, bool deselectFirst)
{
    if (list.CountEvents() == 0) return;
    const int i = ClampIndex(list, index);
    const Event& event = list.events.begin()[i];
    if (event.IsDeleted() || t <= event.start || t >= EndOf(event)) return;

    const int64_t end = EndOf(event);
    // The copy goes in front, so the original (and what only it owns) becomes the second part; behind the
    // last event it is appended instead.
    const bool last = i == list.CountEvents() - 1;
    list.events.Insert(Event(event), last ? i + 1 : i);

    Event& first = list.events.begin()[i];
    Event& second = list.events.begin()[i + 1];
    first.length = SaturateRange(int64_t{t} - first.start);
    if (deselectFirst) first.flags &= ~PhraseNoteEvent::kSelected;
    second.start = t;
    second.length = SaturateRange(end - t);
}

void SplitAt(PhraseNoteList& list, int t, bool selectedOnly)
{
    for (int i = 0; i < list.CountEvents(); ++i)
    {
        const Event& event = list.events.begin()[i];
        if (event.IsDeleted() || (selectedOnly && !IsSelectedInRange(event))) continue;
        if (event.start > t) break;
        // The second part starts at t, so the walk passes it by.
        if (event.start < t && EndOf(event) > t) SplitNote(list, i, t, false);
    }
}

// ---- joining

bool CanJoin(const PhraseNoteList& list, int index, bool backward)
{
    if (list.CountEvents() == 0) return false;
    const int i = ClampIndex(list, index);
    const Event* items = list.events.begin();
    const Event& event = items[i];
    if (event.IsDeleted()) return false;
    if (backward)
    {
        for (int j = 0; j < i; ++j)
        {
            if (items[j].IsDeleted() || items[j].note_rendered != event.note_rendered) continue;
            const int64_t gap = int64_t{event.start} - EndOf(items[j]);
            if (gap >= 0 && gap <= kMaxJoinGap) return true;
        }
        return false;
    }
    const int64_t end = EndOf(event);
    for (int j = i + 1; j < list.CountEvents(); ++j)
    {
        if (items[j].IsDeleted() || items[j].note_rendered != event.note_rendered) continue;
        const int64_t gap = items[j].start - end;
        if (gap >= 0 && gap <= kMaxJoinGap) return true;
    }
    return false;
}

void JoinNote(PhraseNoteList& list, int index, bool backward)
{
    if (list.CountEvents() == 0) return;
    const int i = ClampIndex(list, index);
    Event* items = list.events.begin();
    Event& event = items[i];
    if (event.IsDeleted()) return;

    int best = -1;
    int64_t bestGap = 0;
    if (backward)
    {
        for (int j = 0; j < i; ++j)
        {
            if (items[j].IsDeleted() || items[j].note_rendered != event.note_rendered) continue;
            const int64_t gap = int64_t{event.start} - EndOf(items[j]);
            if (gap < 0 || gap > kMaxJoinGap) continue;
            if (best < 0 || gap < bestGap) best = j, bestGap = gap;
        }
        if (best < 0) return;
        const int64_t end = EndOf(event);
        event.start = items[best].start;
        event.length = SaturateRange(end - event.start);
    }
    else
    {
        const int64_t end = EndOf(event);
        for (int j = i + 1; j < list.CountEvents(); ++j)
        {
            if (items[j].IsDeleted() || items[j].note_rendered != event.note_rendered) continue;
            const int64_t gap = items[j].start - end;
            if (gap < 0) continue;
            if (best < 0 || gap < bestGap) best = j, bestGap = gap;
        }
        if (best < 0) return;
        event.length = SaturateRange(EndOf(items[best]) - event.start);
    }
    list.events.RemoveAt(best);
}

void JoinTouching(PhraseNoteList& list, bool selectedOnly, int tolerance)
{
    const auto selected = [selectedOnly](const Event& event)
    { return !selectedOnly || IsSelectedInRange(event); };
    JoinTouchingWhere(list, tolerance, selected, selected);
}

void JoinTouchingExcept(PhraseNoteList& list, const TArray<int>& excluded, int tolerance)
{
    std::vector<int64_t> stops(excluded.begin(), excluded.end());
    std::sort(stops.begin(), stops.end());
    JoinTouchingWhere(
        list, tolerance, [](const Event& first) { return first.note_rendered >= 0; },
        [&stops](const Event& later)
        { return !std::binary_search(stops.begin(), stops.end(), PhraseNoteList::NominalStartOf(later)); });
}

// ---- duplicating and selecting

void DuplicateSelected(PhraseNoteList& list)
{
    for (int i = 0; i < list.CountEvents(); ++i)
    {
        const Event& event = list.events.begin()[i];
        if (event.IsDeleted() || !IsSelectedInRange(event)) continue;
        Event copy(event);
        copy.flags &= ~PhraseNoteEvent::kSelected;
        list.events.Insert(std::move(copy), i);
        ++i; // past the selected original
    }
}

bool DeselectAll(PhraseNoteList& list)
{
    bool any = false;
    for (Event& event : list.events)
    {
        if (event.IsDeleted() || !IsSelectedInRange(event)) continue;
        any = true;
        event.flags &= ~PhraseNoteEvent::kSelected;
    }
    return any;
}

// ---- copying between lists

void MergeFrom(PhraseNoteList& list, const PhraseNoteList& other)
{
    if (&other == &list)
    {
        const PhraseNoteList copy(other);
        MergeFrom(list, copy);
        return;
    }
    for (const Event& event : other.events)
        if (!event.IsDeleted()) list.InsertEventSorted(event, false);
}

void InsertShifted(PhraseNoteList& target, const TArray<PhraseNoteEvent>& source, int offset, int limit)
{
    if (&source == &target.events)
    {
        const TArray<PhraseNoteEvent> copy(source);
        InsertShifted(target, copy, offset, limit);
        return;
    }
    for (const Event& event : source)
    {
        if (event.IsDeleted()) continue;
        const int64_t start = int64_t{event.start} + offset;
        if (limit >= 0 && start >= limit) return;
        Event copy(event);
        copy.start = SaturateRange(start);
        target.InsertEventSorted(copy, false);
    }
}

int TrimToContent(PhraseNoteList& list)
{
    constexpr int64_t kQuarter = 256;
    const Event* first = nullptr;
    int64_t lastEnd = 0;
    for (const Event& event : list.events)
    {
        if (event.IsDeleted()) continue;
        if (first == nullptr || EndOf(event) > lastEnd) lastEnd = EndOf(event);
        if (first == nullptr) first = &event;
    }
    if (first == nullptr) return 0;

    const int64_t begin = FloorDiv(first->start, kQuarter);
    const int32_t shift = SaturateRange(begin * kQuarter);
    list.length = SaturateRange((CeilDiv(lastEnd, kQuarter) - begin) * kQuarter);
    for (Event& event : list.events)
        if (!event.IsDeleted()) event.start = SaturateRange(int64_t{event.start} - shift);
    return shift;
}
