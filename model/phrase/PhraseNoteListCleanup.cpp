#include "model/phrase/PhraseNoteListCleanup.h"

#include "model/phrase/PhraseNoteListCleanupDetail.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

using namespace cleanup_detail;

namespace
{
using Event = PhraseNoteEvent;

bool InPitchRange(int pitch)
{
    return pitch >= 0 && pitch <= 127;
}

// Equal notes for duplicate removal: the same description bytes and the same low ten flag bits, packed into
// one number, so that two notes are equal exactly when their keys are.
uint64_t EqualNotesKey(const Event& e)
{
    const auto byte = [](int8_t value) { return uint64_t{static_cast<uint8_t>(value)}; };
    return byte(e.note_index) | byte(e.steps) << 8 | byte(e.semi) << 16 | byte(e.oct) << 24 |
           uint64_t{e.flags & 0x3FFu} << 32;
}
} // namespace

bool RemoveOverlaps(PhraseNoteList& list, int limit, bool dropEarly)
{
    const int64_t end = limit <= 0 ? list.length : limit;
    const int count = list.CountEvents();
    std::vector<char> removed(static_cast<size_t>(count), 0);
    bool changed = false;
    for (int i = 0; i < count; ++i)
    {
        Event& event = list.EventAt(i);
        const int64_t nominal = PhraseNoteList::NominalStartOf(event);
        if (nominal < 0)
        {
            changed = true;
            const int64_t remaining = int64_t{event.length} + nominal;
            if (dropEarly || remaining <= 0)
            {
                removed[static_cast<size_t>(i)] = 1;
                continue;
            }
            event.length = Saturate(remaining);
            event.start = event.start_offset;
            // Falls through: a note that began early may still run past the limit.
        }
        if (PhraseNoteList::EndOf(event) > end)
        {
            changed = true;
            if (event.start >= end)
                removed[static_cast<size_t>(i)] = 1;
            else
                EndAt(event, end);
        }
    }
    RemoveMarked(list, removed);
    return changed;
}

void TrimToNextStart(PhraseNoteList& list)
{
    const int count = list.CountEvents();
    for (int i = 0; i < count; ++i)
    {
        Event& event = list.EventAt(i);
        const int64_t boundary = i + 1 < count ? list.EventAt(i + 1).start : list.length;
        CutAt(event, boundary);
    }
}

void CleanupOverlaps(PhraseNoteList& list, SameStartNotes sameStart)
{
    const int count = list.CountEvents();
    Event* events = list.events.begin();
    // In a list in start order each note looks only at the later notes of its own pitch, linked here, so that
    // thousands of overlapping notes of other pitches (a generator's long chords, a damaged file) are not all
    // passed by every note. A list out of order is walked as it stands.
    bool inOrder = true;
    for (int i = 1; i < count && inOrder; ++i)
        inOrder = events[i - 1].start <= events[i].start;
    std::vector<int> samePitchNext;
    if (inOrder)
    {
        samePitchNext.assign(static_cast<size_t>(count), count);
        std::array<int, 128> later;
        later.fill(count);
        for (int i = count - 1; i >= 0; --i)
        {
            const int16_t pitch = events[i].note_rendered;
            if (!InPitchRange(pitch)) continue;
            samePitchNext[static_cast<size_t>(i)] = later[static_cast<size_t>(pitch)];
            later[static_cast<size_t>(pitch)] = i;
        }
    }
    const auto after = [&](int j) { return inOrder ? samePitchNext[static_cast<size_t>(j)] : j + 1; };
    for (int i = 0; i < count; ++i)
    {
        Event& first = events[i];
        CutAt(first, list.length);
        const int16_t pitch = first.note_rendered;
        // A note that does not sound goes below, and the notes it could cut or silence are of its pitch.
        if (!InPitchRange(pitch)) continue;
        const int64_t end = PhraseNoteList::EndOf(first);
        for (int j = after(i); j < count && events[j].start < end; j = after(j))
        {
            Event& other = events[j];
            if (other.note_rendered != pitch) continue;
            if (other.start == first.start)
            {
                if (sameStart == SameStartNotes::kKeepEvery) continue;
                Event& longer = other.length > first.length ? other : first;
                longer.note_rendered = PhraseNoteEvent::kSilentPitch;
                continue;
            }
            if (other.start > first.start)
            {
                EndAt(first, other.start);
                break;
            }
        }
    }
    RemoveWhere(
        list, [](const Event& event)
        { return (event.flags & PhraseNoteEvent::kExtended) != 0 || !InPitchRange(event.note_rendered); });
}

int RemoveDuplicates(PhraseNoteList& list, SameStartNotes sameStart)
{
    const int count = list.CountEvents();
    Event* events = list.events.begin();
    // Removals are marked and made in one pass at the end; a marked event takes no further part, exactly as
    // if it had left the list.
    std::vector<char> removedFlags(static_cast<size_t>(count), 0);
    char* removed = removedFlags.data();
    // Each note meets the later ones that start while it sounds: what makes two notes equal is packed into
    // one number per note beforehand, and a note's end is taken again only when it is cut.
    std::vector<uint64_t> equalKeys(static_cast<size_t>(count));
    uint64_t* keys = equalKeys.data();
    for (int i = 0; i < count; ++i)
        keys[i] = EqualNotesKey(events[i]);
    // Whether the list is in start order: asked the first time a walk grows long (0 not yet, 1 yes, -1 no).
    int inOrder = 0;
    // In start order only the later notes of a note's key or of its sounding pitch can change anything: a
    // note held over thousands of others (a chord under a line, a long note sliced by a rhythm) walks the
    // others one by one for a while, then goes on along the links of its key and pitch, made the first
    // time a walk grows that long.
    constexpr int kWalkBeforeLinks = 48;
    std::vector<int> nextOfKey;
    std::vector<int> nextOfPitch;
    const auto link = [&]
    {
        // The next note of each key by a hash table of the keys met so far, walking back from the end.
        size_t slots = 16;
        while (slots < 2 * static_cast<size_t>(count))
            slots *= 2;
        std::vector<std::pair<uint64_t, int>> table(slots, {0, -1});
        nextOfKey.assign(static_cast<size_t>(count), count);
        for (int i = count - 1; i >= 0; --i)
        {
            size_t at = static_cast<size_t>((keys[i] * 0x9E3779B97F4A7C15ull) >> 32) & (slots - 1);
            while (table[at].second >= 0 && table[at].first != keys[i])
                at = (at + 1) & (slots - 1);
            if (table[at].second >= 0) nextOfKey[static_cast<size_t>(i)] = table[at].second;
            table[at] = {keys[i], i};
        }
        nextOfPitch.assign(static_cast<size_t>(count), count);
        std::array<int, 128> later;
        later.fill(count);
        for (int i = count - 1; i >= 0; --i)
        {
            const int16_t pitch = events[i].note_rendered;
            if (pitch < 1 || pitch > 127) continue;
            nextOfPitch[static_cast<size_t>(i)] = later[static_cast<size_t>(pitch)];
            later[static_cast<size_t>(pitch)] = i;
        }
    };
    // What a note does with a later one it meets; true when its own walk ends there (it is removed).
    const auto meet = [&](Event & first, uint64_t firstKey, bool firstSounds, int i, int j, int64_t& end)
        __attribute__((always_inline))
    {
        Event& other = events[j];
        const bool equal = keys[j] == firstKey;
        if (other.start == first.start)
        {
            if (!equal || sameStart == SameStartNotes::kKeepEvery) return false;
            if (other.length > first.length)
            {
                removed[j] = 1;
                return false;
            }
            // The shorter stays, or the later of two as long.
            removed[i] = 1;
            return true;
        }
        if (first.start < other.start &&
            (equal || (firstSounds && first.note_rendered == other.note_rendered)))
        {
            CutAt(first, other.start);
            end = PhraseNoteList::EndOf(first);
        }
        return false;
    };
    for (int i = 0; i < count; ++i)
    {
        if (removed[i]) continue;
        Event& first = events[i];
        const uint64_t firstKey = keys[i];
        const bool firstSounds = first.note_rendered >= 1 && first.note_rendered <= 127;
        int64_t end = PhraseNoteList::EndOf(first);
        const int walkEnd = inOrder < 0 ? count : std::min(count, i + 1 + kWalkBeforeLinks);
        int j = i + 1;
        bool gone = false;
        for (; j < walkEnd && events[j].start <= end; ++j)
            if (!removed[j] && meet(first, firstKey, firstSounds, i, j, end))
            {
                gone = true;
                break;
            }
        if (gone || j >= count || events[j].start > end) continue;
        if (inOrder == 0)
        {
            inOrder = 1;
            for (int k = 1; k < count && inOrder > 0; ++k)
                if (events[k - 1].start > events[k].start) inOrder = -1;
        }
        if (inOrder < 0)
        {
            // Out of order the walk goes on to the first later note that starts after the end.
            for (; j < count && events[j].start <= end; ++j)
                if (!removed[j] && meet(first, firstKey, firstSounds, i, j, end)) break;
            continue;
        }
        if (nextOfKey.empty()) link();
        // The next note of each link from j on (j itself included).
        int ofKey = nextOfKey[static_cast<size_t>(i)];
        while (ofKey < j)
            ofKey = nextOfKey[static_cast<size_t>(ofKey)];
        int ofPitch = firstSounds ? nextOfPitch[static_cast<size_t>(i)] : count;
        while (ofPitch < j)
            ofPitch = nextOfPitch[static_cast<size_t>(ofPitch)];
        for (int k = std::min(ofKey, ofPitch); k < count && events[k].start <= end;
             k = std::min(ofKey, ofPitch))
        {
            if (ofKey == k) ofKey = nextOfKey[static_cast<size_t>(k)];
            if (ofPitch == k) ofPitch = nextOfPitch[static_cast<size_t>(k)];
            if (!removed[k] && meet(first, firstKey, firstSounds, i, k, end)) break;
        }
    }
    RemoveMarked(list, removedFlags);
    return list.CountEvents();
}

void RemoveSamePitchDoubles(PhraseNoteList& list)
{
    const int count = list.CountEvents();
    Event* events = list.events.begin();
    // Doubles share start and pitch, so only members of one (start, pitch) group can pair. Handling each
    // group in index order gives the pairs in the order a scan from the first event would find them:
    // shortening an event never makes it pair with one it did not pair with before.
    struct Key
    {
        int32_t start;
        int16_t pitch;
        int index;
        bool operator<(const Key& other) const
        {
            return start != other.start ? start < other.start : pitch < other.pitch;
        }
    };
    std::vector<Key> keys;
    keys.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        if (!events[i].IsDeleted()) keys.push_back({events[i].start, events[i].note_rendered, i});
    // A list in start order (the normal case) only needs each run of equal starts ordered by pitch.
    if (std::is_sorted(keys.begin(), keys.end(),
                       [](const Key& a, const Key& b) { return a.start < b.start; }))
    {
        for (size_t run = 0; run < keys.size();)
        {
            size_t runEnd = run + 1;
            while (runEnd < keys.size() && keys[runEnd].start == keys[run].start)
                ++runEnd;
            if (runEnd - run > 1)
                std::stable_sort(keys.begin() + static_cast<std::ptrdiff_t>(run),
                                 keys.begin() + static_cast<std::ptrdiff_t>(runEnd));
            run = runEnd;
        }
    }
    else
    {
        std::stable_sort(keys.begin(), keys.end());
    }
    std::vector<int> order;
    order.reserve(keys.size());
    for (const Key& key : keys)
        order.push_back(key.index);

    for (size_t g = 0; g < order.size();)
    {
        size_t groupEnd = g + 1;
        while (groupEnd < order.size() && events[order[groupEnd]].start == events[order[g]].start &&
               events[order[groupEnd]].note_rendered == events[order[g]].note_rendered)
            ++groupEnd;
        for (size_t a = g; a < groupEnd; ++a)
        {
            Event& first = events[order[a]];
            if (first.IsDeleted()) continue;
            for (size_t b = a + 1; b < groupEnd; ++b)
            {
                Event& other = events[order[b]];
                if (other.IsDeleted()) continue;
                // Spans from one start intersect unless both are empty.
                if (first.length <= 0 && other.length <= 0) continue;
                if (PhraseNoteList::EndOf(other) < PhraseNoteList::EndOf(first)) first.length = other.length;
                other.flags = PhraseNoteEvent::kDeletedSlot;
            }
        }
        g = groupEnd;
    }
    list.PurgeDeletedEvents();
}

namespace
{
// Whether candidate a beats the current choice b: lower (highest false) or higher (highest true).
bool Beats(const Event& a, const Event& b, bool highest)
{
    const auto better = [highest](int x, int y) { return highest ? x > y : x < y; };
    const bool aSounds = InPitchRange(a.note_rendered);
    const bool bSounds = InPitchRange(b.note_rendered);
    if (aSounds) return !bSounds || better(a.note_rendered, b.note_rendered);
    if (bSounds) return false;
    // Neither is resolved yet: the note descriptions decide, within one kind only.
    const auto byOctaveThenIndex = [&]
    {
        if (a.oct != b.oct) return better(a.oct, b.oct);
        return better(a.note_index, b.note_index);
    };
    if ((a.flags & PhraseNoteEvent::kChordTone) != 0)
        return (b.flags & PhraseNoteEvent::kChordTone) != 0 && byOctaveThenIndex();
    if ((a.flags & PhraseNoteEvent::kScaleDegree) != 0)
        return (b.flags & PhraseNoteEvent::kScaleDegree) != 0 && byOctaveThenIndex();
    if ((a.flags & PhraseNoteEvent::kBass) != 0) return (b.flags & PhraseNoteEvent::kBass) != 0;
    if ((a.flags & PhraseNoteEvent::kAbsolute) != 0 && (b.flags & PhraseNoteEvent::kAbsolute) != 0)
        return better(a.note_index, b.note_index);
    return false;
}

// Starts at or above this mark are kept by the limit pass of MakeMonophonic.
constexpr int32_t kLimitExemptStart = 0x7FFFFF00;
} // namespace

void MakeMonophonic(PhraseNoteList& list, int choice, int limit, RandomState* random)
{
    // Slots deleted before the call would be purged at the end anyway; they must not be chosen or kept.
    list.PurgeDeletedEvents();
    const int count = list.CountEvents();
    Event* events = list.events.begin();
    const bool limited = limit >= 0;
    int kept = -1;

    int index = 0;
    while (index < count)
    {
        const Event& current = events[index];
        if (limited && current.start >= limit)
        {
            if (kept >= 0) CutAt(events[kept], limit);
            const int32_t from = current.start;
            for (int i = 0; i < count; ++i)
                if (events[i].start >= from && events[i].start < kLimitExemptStart)
                    events[i].flags = PhraseNoteEvent::kDeletedSlot;
            kept = -1; // cut already, and possibly deleted with the rest
            break;
        }

        int groupEnd = index + 1;
        while (groupEnd < count && events[groupEnd].start == current.start)
            ++groupEnd;

        int chosen = index;
        if (groupEnd - index > 1)
        {
            if (choice == 0 || choice == 1)
            {
                for (int m = index + 1; m < groupEnd; ++m)
                    if (Beats(events[m], events[chosen], choice == 1)) chosen = m;
            }
            else
            {
                int last = index;
                for (int m = index + 1; m < groupEnd; ++m)
                    if (InPitchRange(events[m].note_rendered)) last = m;
                const float x = RandomDouble(random);
                chosen =
                    x > 0.99f ? last : index + static_cast<int>(static_cast<float>(last - index + 1) * x);
                chosen = std::min(chosen, last);
            }
            for (int m = index; m < groupEnd; ++m)
                if (m != chosen) events[m].flags = PhraseNoteEvent::kDeletedSlot;
        }

        if (kept >= 0)
        {
            int64_t cut = events[chosen].start;
            if (limited && limit < cut) cut = limit;
            CutAt(events[kept], cut);
        }
        kept = chosen;
        index = groupEnd;
    }
    if (limited && kept >= 0) CutAt(events[kept], limit);
    list.PurgeDeletedEvents();
}

void RemoveNotesBeyondPitch(PhraseNoteList& list, int pitch, bool above)
{
    int bound = pitch;
    if ((bound & 0x8000) != 0 || bound < 0)
        bound = 0;
    else if (bound > 127)
        bound = 127;
    RemoveWhere(list, [&](const Event& event)
                { return above ? event.note_rendered > bound : event.note_rendered < bound; });
}

void CompactNoteIndices(PhraseNoteList& list)
{
    const int count = list.CountEvents();
    if (count < 2) return;
    Event* events = list.events.begin();
    int hi = 0;
    int lo = 127;
    for (int i = 0; i < count; ++i)
    {
        const int index = events[i].note_index;
        if (index < 0) continue;
        hi = std::max(hi, index);
        lo = std::min(lo, index);
    }
    const int anchor = events[0].note_index;
    const auto used = [&](int value)
    {
        for (int i = 0; i < count; ++i)
            if (events[i].note_index == value) return true;
        return false;
    };
    const auto anyBetween = [&](int from, int to) { // from < index < to
        for (int i = 0; i < count; ++i)
            if (events[i].note_index > from && events[i].note_index < to) return true;
        return false;
    };

    // A gap wider than one is closed by shifting again at the same value. Negative indices (chord tones
    // counted from the top) are never shifted: they name other notes.
    for (int v = std::max(anchor, lo) + 1; v <= hi; ++v)
        while (!used(v) && anyBetween(v, 128))
            for (int i = 0; i < count; ++i)
                if (events[i].note_index > v) --events[i].note_index;
    if (anchor < 0) return;
    for (int v = anchor - 1; v >= lo; --v)
        while (!used(v) && anyBetween(-1, v))
            for (int i = 0; i < count; ++i)
                if (events[i].note_index >= 0 && events[i].note_index < v) ++events[i].note_index;
}

void CopyMergingChords(const PhraseNoteList& list, PhraseNoteList& target, int tolerance, int16_t pitch)
{
    if (&list == &target)
    {
        const PhraseNoteList copy = list;
        CopyMergingChords(copy, target, tolerance, pitch);
        return;
    }
    target.Clear(-1);
    target.length = list.length;
    const int count = list.CountEvents();
    int previous = -1;
    int index = 0;
    while (index < count)
    {
        const Event& first = list.EventAt(index);
        // A deleted slot is no note and takes part in no hit.
        if (first.IsDeleted() || (pitch >= 0 && first.note_rendered != pitch))
        {
            ++index;
            continue;
        }
        Event hit = first;
        int next = index + 1;
        for (; next < count; ++next)
        {
            const Event& member = list.EventAt(next);
            if (std::abs(int64_t{member.start} - first.start) > tolerance) break;
            if (member.IsDeleted()) continue;
            hit.length = std::max(hit.length, member.length);
            hit.level = std::max(hit.level, member.level);
        }
        hit.note_index = 60;
        hit.flags = PhraseNoteEvent::kAbsoluteNote | (first.flags & PhraseNoteEvent::kFrozen);
        if (previous >= 0) CutAt(target.EventAt(previous), hit.start);
        previous = target.AddEvent(hit);
        index = next;
    }
}
