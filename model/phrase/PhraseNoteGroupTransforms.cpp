#include "model/phrase/PhraseNoteGroupTransforms.h"

#include "model/melody/NoteList.h"
#include "model/melody/NoteListTicks.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseNoteGroups.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListCleanup.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
using Event = PhraseNoteEvent;

// A group of events that start together, by event index of the list (the note list's sort may reorder notes
// of equal starts, so indices come from the notes' sources).
struct Chord
{
    int32_t start = 0;
    int32_t next = 0; // where the next group starts (the list's end for the last)
    bool hasFrozen = false;
    float avgVelocity = 0.0f;
    std::vector<int> events;
};

std::vector<Chord> ChordsOf(const PhraseNoteList& list, int tolerance)
{
    NoteList notes = list.ToNoteList();
    TObjectList<NoteList::event_info*> infos;
    notes.BuildEventInfo(infos, tolerance, 0, true);
    std::vector<Chord> chords;
    for (const NoteList::event_info* info : infos)
    {
        Chord chord;
        chord.start = info->start;
        chord.next = SaturateTicks(int64_t{info->start} + info->length);
        chord.hasFrozen = info->hasFrozen;
        chord.avgVelocity = info->avgVelocity;
        for (const int32_t index : info->noteIndices)
        {
            const int source = notes.notes.ItemAt(index)->source;
            if (!list.EventAt(source).IsDeleted()) chord.events.push_back(source);
        }
        chords.push_back(std::move(chord));
    }
    return chords;
}

bool GroupMemberFrozen(const Event& e)
{
    return (e.flags & Event::kFrozen) != 0;
}
bool GroupMemberSelected(const Event& e)
{
    return (e.flags & Event::kSelected) != 0;
}
bool Chosen(const Event& e, bool selectedOnly)
{
    return !selectedOnly || GroupMemberSelected(e);
}

int GridForGap(int64_t gap)
{
    if (gap >= 512) return 256;
    if (gap >= 256) return 128;
    if (gap >= 128) return 64;
    if (gap >= 64) return 32;
    return 256;
}
} // namespace

RandomNotePlace PlaceRandomNote(const std::vector<int32_t>& starts, int32_t length, RandomState* state)
{
    int64_t from = 0;
    int64_t to = length;
    int before = -1; // the note before the gap, as a position in starts
    if (!starts.empty())
    {
        struct Gap
        {
            int64_t size;
            int before; // -1 for the head gap
        };
        std::vector<Gap> gaps;
        const int64_t first = starts.front();
        if (first > 0) gaps.push_back({first, -1});
        for (size_t k = 0; k + 1 < starts.size(); ++k)
            gaps.push_back({int64_t{starts[k + 1]} - starts[k], static_cast<int>(k)});
        gaps.push_back({int64_t{length} - starts.back(), static_cast<int>(starts.size()) - 1});
        int64_t largest = gaps.front().size;
        for (const Gap& gap : gaps)
            largest = std::max(largest, gap.size);
        std::vector<Gap> candidates;
        for (const Gap& gap : gaps)
            if (gap.size == largest) candidates.push_back(gap);
        const Gap& chosen = candidates[static_cast<size_t>(
            RandomIndexFromFraction(static_cast<int32_t>(candidates.size()), RandomDouble(state)))];
        if (chosen.before >= 0)
        {
            before = chosen.before;
            from = starts[static_cast<size_t>(before)];
            to = static_cast<size_t>(before) + 1 < starts.size()
                     ? int64_t{starts[static_cast<size_t>(before) + 1]}
                     : int64_t{length};
        }
        else
        {
            to = first;
        }
    }

    const int grid = GridForGap(to - from);
    int64_t slot = before < 0 ? 0 : QuantizeTicksUp(SaturateTicks(from + grid), grid);
    const int64_t slots = (int64_t{QuantizeTicksUp(SaturateTicks(to - grid), grid)} - slot) / grid;
    if (slots != 0)
        slot += int64_t{grid} * static_cast<int64_t>(RandomDouble(state) * static_cast<float>(slots + 1));
    return {before, slot, to};
}

void AddRandomNote(PhraseNoteList& list, RandomState* random)
{
    RandomState copy = random ? *random : RandomState{};
    RandomState* state = random ? &copy : nullptr;

    std::vector<int> live;
    std::vector<int32_t> starts;
    for (int i = 0; i < list.CountEvents(); ++i)
        if (!list.EventAt(i).IsDeleted())
        {
            live.push_back(i);
            starts.push_back(list.EventAt(i).start);
        }
    const RandomNotePlace place = PlaceRandomNote(starts, list.length, state);

    Event added;
    if (place.before >= 0)
    {
        added = list.EventAt(live[static_cast<size_t>(place.before)]);
    }
    else
    {
        added = Event(0, SaturateTicks(place.end - place.start), 60, Event::kStrongAccent);
        added.flags = Event::kAbsolute | Event::kFixedPitch;
    }
    added.start = SaturateTicks(place.start);
    if (int64_t{added.start} + added.length > list.length)
        added.length = SaturateTicks(list.length - place.start);
    // A gap too narrow for its grid can put the slot at or past the end: there is no room for a note there.
    if (added.length <= 0) return;
    list.InsertEventSorted(added, false);
}

void KeepTopNotes(PhraseNoteList& list, bool selectedOnly, int tolerance)
{
    const std::vector<Chord> chords = ChordsOf(list, tolerance);
    std::vector<bool> drop(static_cast<size_t>(list.CountEvents()), false);
    for (const Chord& chord : chords)
    {
        for (const int i : chord.events)
        {
            Event& e = list.EventAt(i);
            if (PhraseNoteList::EndOf(e) > chord.next)
                e.length = SaturateTicks(int64_t{chord.next} - e.start);
        }
        if (chord.hasFrozen)
        {
            for (const int i : chord.events)
                if (!GroupMemberFrozen(list.EventAt(i)) && Chosen(list.EventAt(i), selectedOnly))
                    drop[static_cast<size_t>(i)] = true;
            continue;
        }
        int top = -1;
        for (const int i : chord.events)
            if (Chosen(list.EventAt(i), selectedOnly) &&
                (top < 0 || list.EventAt(i).note_rendered > list.EventAt(top).note_rendered))
                top = i;
        if (top < 0) continue;
        for (const int i : chord.events)
            if (i != top && Chosen(list.EventAt(i), selectedOnly)) drop[static_cast<size_t>(i)] = true;
    }
    for (int i = 0; i < list.CountEvents(); ++i)
    {
        Event& e = list.EventAt(i);
        if (e.IsDeleted()) continue;
        e.flags &= ~Event::kHidden;
        if (drop[static_cast<size_t>(i)]) e.flags |= Event::kHidden;
    }
    list.RemoveHiddenEvents();
    list.SortEvents();
    CleanupOverlaps(list);
}

void ShiftChordChanges(PhraseNoteList& list, bool selectedOnly, int16_t count, int tolerance)
{
    const std::vector<Chord> chords = ChordsOf(list, tolerance);
    std::vector<size_t> candidates;
    std::vector<bool> isCandidate(chords.size(), false);
    auto add = [&](size_t k)
    {
        if (isCandidate[k]) return;
        isCandidate[k] = true;
        candidates.push_back(k);
    };
    for (size_t k = 1; k < chords.size(); ++k)
    {
        const Chord& now = chords[k];
        const Chord& before = chords[k - 1];
        if (now.events.size() != before.events.size()) continue;
        bool shared = false;
        for (const int i : now.events)
            for (const int j : before.events)
                shared = shared || (list.EventAt(i).note_index == list.EventAt(j).note_index &&
                                    list.EventAt(i).oct == list.EventAt(j).oct);
        if (shared) continue;
        if (!now.hasFrozen)
            add(k);
        else if (!before.hasFrozen)
            add(k - 1);
    }
    for (int remaining = count; remaining > 0 && !candidates.empty(); --remaining)
    {
        const auto pick = static_cast<size_t>(RandomIndex(static_cast<int32_t>(candidates.size()), nullptr));
        const size_t k = candidates[pick];
        candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(pick));
        auto draw = [] { return static_cast<int>(RandomDouble(nullptr) * 9.0f) - 4; };
        int w = draw();
        if (w == 0) w = draw();
        if (w == 0) w = -2;
        for (const int i : chords[k].events)
        {
            Event& e = list.EventAt(i);
            if (Chosen(e, selectedOnly)) e.note_index = static_cast<int8_t>(e.note_index + w);
        }
    }
}

void RandomizeGroupVelocities(PhraseNoteList& list, bool selectedOnly, float range, int tolerance)
{
    if (range == 0.0f) return;
    for (const Chord& chord : ChordsOf(list, tolerance))
    {
        if (chord.hasFrozen) continue;
        float v = RandomDouble(nullptr) * range + chord.avgVelocity - range / 2.0f;
        v = v >= 0.0f ? std::min(v, 1.0f) : 0.0f;
        for (const int i : chord.events)
        {
            Event& e = list.EventAt(i);
            if (!Chosen(e, selectedOnly)) continue;
            e.level = static_cast<int8_t>(v * 127.0f);
            e.expr = v;
        }
    }
}

void AccentEveryNth(PhraseNoteList& list, bool selectedOnly, int16_t period, uint8_t strong, uint8_t weak,
                    int tolerance)
{
    if (period == 0) return;
    const std::vector<Chord> chords = ChordsOf(list, tolerance);
    for (size_t k = 0; k < chords.size(); ++k)
    {
        if (chords[k].hasFrozen) continue;
        const uint8_t v = static_cast<int>(k) % period == 0 ? strong : weak;
        for (const int i : chords[k].events)
        {
            Event& e = list.EventAt(i);
            if (!Chosen(e, selectedOnly)) continue;
            e.level = static_cast<int8_t>(v);
            e.expr = static_cast<float>(v) / 127.0f;
        }
    }
}

void RespaceWithRests(const PhraseNoteList& list, const PhraseNoteList& other, PhraseNoteList& out,
                      RandomState* random)
{
    // out may be list or other: the pattern is read from a copy when out is it.
    PhraseNoteList patternCopy(PhraseNoteList::kEmpty);
    if (&other == &out) patternCopy = other;
    const PhraseNoteList& pattern = &other == &out ? patternCopy : other;
    if (&out != &list) out = list;
    if (pattern.CountEvents() < 2) return;

    std::vector<int64_t> rests;
    for (int i = 0; i + 1 < pattern.CountEvents(); ++i)
        rests.push_back(int64_t{pattern.EventAt(i + 1).start} - PhraseNoteList::EndOf(pattern.EventAt(i)));
    if (random && rests.size() >= 2)
    {
        RandomState state = *random;
        const int count = static_cast<int>(rests.size());
        if (count == 2)
        {
            std::swap(rests[0], rests[1]);
        }
        else
        {
            for (int i = 0; i < count; ++i)
            {
                int j = RandomIndex(count, &state);
                if (j == i) j = i < count - 1 ? j + 1 : j - 1;
                std::swap(rests[static_cast<size_t>(i)], rests[static_cast<size_t>(j)]);
            }
        }
    }

    TArray<PhraseNoteGroup> groups;
    TArray<int> ownRests;
    GetNoteGroups(out, groups, ownRests, false);
    int64_t position = pattern.EventAt(0).start;
    for (int k = 0; k < groups.CountItems(); ++k)
    {
        const PhraseNoteGroup& group = *groups.ItemAt(k);
        int64_t groupEnd = group.first_start;
        for (const int i : group.events)
            groupEnd = std::max(groupEnd, PhraseNoteList::EndOf(out.EventAt(i)));
        const int64_t delta = position - group.first_start;
        for (const int i : group.events)
            out.EventAt(i).start = SaturateTicks(out.EventAt(i).start + delta);
        position += groupEnd - group.first_start + rests[static_cast<size_t>(k) % rests.size()];
    }
    out.SortEvents();
}
