#include "model/phrase/PhraseRhythmSections.h"

#include "model/melody/NoteList.h"
#include "model/melody/NoteListTicks.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListCleanup.h"
#include "model/phrase/PhraseNoteListRange.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <vector>

namespace
{
using Event = PhraseNoteEvent;

constexpr int kSectionTolerance = 16;
constexpr int kJoinTolerance = 32;

int64_t SectionFloorMod(int64_t value, int64_t period)
{
    const int64_t r = value % period;
    return r < 0 ? r + period : r;
}

int32_t SnapSectionStart(int32_t start, int tolerance)
{
    for (const int grid : {256, 128, 64})
    {
        const int snapped = QuantizeTicksNearest(start, grid);
        if (std::llabs(int64_t{snapped} - start) < tolerance) return snapped;
    }
    return start;
}

// A random index below n by threshold: n - 1 above it, else the truncated product.
int IndexBelow(int n, float x, float threshold)
{
    if (n <= 0) return 0;
    if (x > threshold) return n - 1;
    return std::clamp(static_cast<int>(static_cast<float>(n) * x), 0, n - 1);
}

void SetSectionLengths(TArray<PhraseRhythmSection>& sections, int32_t listLength)
{
    const int count = sections.CountItems();
    for (int k = 0; k < count; ++k)
    {
        PhraseRhythmSection& s = *sections.ItemAt(k);
        const int64_t next = k + 1 < count ? int64_t{sections.ItemAt(k + 1)->start} : int64_t{listLength};
        s.length = SaturateTicks(next - s.start);
    }
}

// Fits event index of list to the span [from, to): the part before from is cut off, the part after to becomes
// a hidden copy that a later melody note may take up.
void FitToSpan(PhraseNoteList& list, int index, int64_t from, int64_t to)
{
    Event& e = list.EventAt(index);
    if (e.start < from)
    {
        e.length = SaturateTicks(int64_t{e.length} - (from - e.start));
        e.start = SaturateTicks(from);
    }
    if (PhraseNoteList::EndOf(list.EventAt(index)) > to)
    {
        Event rest = list.EventAt(index);
        rest.start = SaturateTicks(to);
        rest.length = SaturateTicks(PhraseNoteList::EndOf(list.EventAt(index)) - to);
        rest.flags |= Event::kHidden;
        Event& cut = list.EventAt(index);
        cut.length = SaturateTicks(to - cut.start);
        list.AddEventCopy(rest);
    }
}
} // namespace

void GetRhythmSections(const PhraseNoteList& list, TArray<PhraseRhythmSection>& sections, int tolerance,
                       bool snap)
{
    sections.MakeEmpty();
    for (int i = 0; i < list.CountEvents(); ++i)
    {
        const Event& e = list.EventAt(i);
        if (e.IsDeleted()) continue;
        if (sections.IsEmpty() ||
            std::llabs(int64_t{e.start} - sections.ItemAt(sections.CountItems() - 1)->start) >= tolerance)
        {
            PhraseRhythmSection section;
            section.start = snap ? SnapSectionStart(e.start, tolerance) : e.start;
            sections.Add(std::move(section));
        }
        sections.ItemAt(sections.CountItems() - 1)->events.Add(i);
    }
    if (sections.IsEmpty()) return;
    std::stable_sort(sections.begin(), sections.end(),
                     [](const PhraseRhythmSection& a, const PhraseRhythmSection& b)
                     { return a.start < b.start; });
    SetSectionLengths(sections, list.length);
}

void ConvertToRhythm(PhraseNoteList& list)
{
    int32_t previousStart = 0;
    bool havePrevious = false;
    for (Event& e : list.events)
    {
        if (e.IsDeleted()) continue;
        const bool repeat = havePrevious && e.start == previousStart;
        previousStart = e.start;
        havePrevious = true;
        if (repeat)
        {
            e.flags = Event::kDeletedSlot;
            continue;
        }
        e.note_index = 60;
        e.steps = 0;
        e.semi = 0;
        e.oct = 0;
        e.flags = Event::kAbsoluteNote;
    }
    list.PurgeDeletedEvents();
}

void ApplyRhythm(PhraseNoteList& list, const PhraseNoteList& rhythm, bool joinFirst, bool dropUnmatched,
                 bool keepAccents)
{
    if (rhythm.length <= 0) return;
    const PhraseNoteList pattern = rhythm; // may be the list itself
    if (joinFirst) JoinTouching(list, false, kJoinTolerance);

    const int64_t period = pattern.length;
    std::vector<Event> collected;
    for (const Event& n : list.events)
    {
        if (n.IsDeleted()) continue;
        const int64_t end = PhraseNoteList::EndOf(n);
        for (int64_t base = n.start - SectionFloorMod(n.start, period); base < end; base += period)
        {
            for (const Event& r : pattern.events)
            {
                if (r.IsDeleted()) continue;
                const int64_t hitStart = base + r.start;
                const int64_t hitEnd = hitStart + r.length;
                if (hitEnd <= n.start || hitStart >= end) continue;
                if (hitStart >= n.start)
                {
                    Event copy = n;
                    copy.start = SaturateTicks(hitStart);
                    copy.length = SaturateTicks(std::min(end, hitEnd) - hitStart);
                    if (!keepAccents) copy.level = r.level;
                    collected.push_back(std::move(copy));
                }
                else if (!dropUnmatched)
                {
                    Event copy = n;
                    if (!keepAccents) copy.level = r.level;
                    collected.push_back(std::move(copy));
                }
            }
        }
    }
    list.events.MakeEmpty();
    for (const Event& e : collected)
        list.InsertEventSorted(e, false);
    RemoveDuplicates(list);
}

void ApplyMelody(PhraseNoteList& list, const PhraseNoteList& melody, bool allNotes, bool accentsFromMelody,
                 bool removeHigher)
{
    const PhraseNoteList tune = melody; // may be the list itself
    for (const Event& p : tune.events)
    {
        if (p.IsDeleted()) continue;
        const int64_t from = p.start;
        const int64_t to = PhraseNoteList::EndOf(p);
        std::vector<int> under;
        for (int i = 0; i < list.CountEvents(); ++i)
        {
            const Event& s = list.EventAt(i);
            if (s.IsDeleted()) continue;
            const bool meets = s.length == 0 ? s.start >= from && s.start < to
                                             : s.start < to && PhraseNoteList::EndOf(s) > from;
            if (meets) under.push_back(i);
        }
        if (under.empty()) continue;
        int target = list.EventAt(under.front()).note_rendered;
        for (const int i : under)
            if (std::abs(list.EventAt(i).note_rendered - p.note_rendered) <
                std::abs(target - p.note_rendered))
                target = list.EventAt(i).note_rendered;

        for (const int i : under)
        {
            const bool atTarget = list.EventAt(i).note_rendered == target;
            if (atTarget)
            {
                FitToSpan(list, i, from, to);
                Event& s = list.EventAt(i);
                s.flags = p.flags & ~Event::kHidden;
                s.note_index = p.note_index;
                s.steps = p.steps;
                s.semi = p.semi;
                s.oct = p.oct;
                s.note_rendered = p.note_rendered;
                s.level = p.level;
            }
            else if (allNotes)
            {
                FitToSpan(list, i, from, to);
                Event& s = list.EventAt(i);
                if (accentsFromMelody) s.level = p.level;
                s.flags &= ~Event::kHidden;
                if (removeHigher && s.note_rendered > p.note_rendered) s.flags |= Event::kHidden;
            }
            else if (removeHigher && list.EventAt(i).note_rendered > p.note_rendered)
            {
                list.EventAt(i).flags |= Event::kHidden;
            }
        }
    }
    list.RemoveHiddenEvents();
    list.SortEvents();
}

void MergeRhythmAndMelody(PhraseNoteList& list, const PhraseNoteList& shape, const PhraseNoteList& rhythm)
{
    NoteList shapeNotes = shape.ToNoteList();
    const NoteList rhythmNotes = rhythm.ToNoteList();
    const PhraseNoteList source = shape; // both are taken before anything is freed
    const NoteList fitted = shapeNotes.FitToRhythm(rhythmNotes, 0);
    list.events.MakeEmpty();
    for (const BasicNote& note : fitted.notes)
    {
        if (note.source < 0 || note.source >= source.CountEvents()) continue;
        Event copy = source.EventAt(note.source);
        copy.flags &= ~Event::kHidden;
        copy.start = note.start;
        copy.length = note.length;
        list.AddEventCopy(copy);
    }
    list.SortEvents();
}

void KeepGridSpanningSections(TArray<int>& indices, TArray<PhraseRhythmSection>& sections, int grid)
{
    // Without a grid there are no grid points to judge by: the indices stay as they are.
    if (grid <= 0)
    {
        sections.MakeEmpty();
        return;
    }
    TArray<int> kept;
    for (const int index : indices)
    {
        if (index < 0 || index >= sections.CountItems()) continue;
        const PhraseRhythmSection& s = *sections.ItemAt(index);
        const int end = SaturateTicks(int64_t{s.start} + s.length);
        if (int64_t{QuantizeTicksUp(end, grid)} - grid >= int64_t{QuantizeTicksDown(s.start, grid)} + grid)
            kept.Add(index);
    }
    indices = kept;
    sections.MakeEmpty();
}

void Rerhythmize(const PhraseNoteList& list, PhraseNoteList& result, int changes, RandomState* random)
{
    const PhraseNoteList source = list; // result may be the list itself
    result.Clear();
    result.length = source.length;
    TArray<PhraseRhythmSection> original;
    GetRhythmSections(source, original, kSectionTolerance, false);
    const int k = original.CountItems();
    if (k == 0) return;

    RandomState copy = random ? *random : RandomState{};
    RandomState* state = random ? &copy : nullptr;

    const int64_t listLength = source.length;
    const float raw = static_cast<float>(listLength) / 256.0f / static_cast<float>(k) * 128.0f;
    const int64_t wanted =
        std::max<int64_t>(1, raw >= 1.0f ? static_cast<int64_t>(std::min(raw, 1.0e9f)) : 0);
    int grid = 1;
    while (int64_t{grid} * 2 <= wanted && grid < 4096)
        grid *= 2;
    grid = std::clamp(grid, 16, 4096);

    TArray<PhraseRhythmSection> working = original;
    for (int change = 0; change < changes; ++change)
    {
        // The longest sections, and the next longest while fewer than three are found.
        std::vector<bool> taken(static_cast<size_t>(k), false);
        TArray<int> candidates;
        for (int round = 0; round < 3; ++round)
        {
            if (round == 1 && candidates.CountItems() > 2) break;
            if (round == 2 && candidates.CountItems() >= 3) break;
            int32_t longest = std::numeric_limits<int32_t>::min();
            bool any = false;
            for (int j = 0; j < k; ++j)
                if (!taken[static_cast<size_t>(j)])
                {
                    longest = any ? std::max(longest, working.ItemAt(j)->length) : working.ItemAt(j)->length;
                    any = true;
                }
            if (!any) break;
            for (int j = 0; j < k; ++j)
                if (!taken[static_cast<size_t>(j)] && working.ItemAt(j)->length == longest)
                {
                    taken[static_cast<size_t>(j)] = true;
                    candidates.Add(j);
                }
        }
        TArray<PhraseRhythmSection> judged = working;
        KeepGridSpanningSections(candidates, judged, grid);
        if (candidates.IsEmpty()) break;

        const int j = *candidates.ItemAt(IndexBelow(candidates.CountItems(), RandomDouble(state), 0.999f));
        const PhraseRhythmSection& chosen = *working.ItemAt(j);
        const int64_t down = QuantizeTicksDown(chosen.start, grid);
        const int64_t up = QuantizeTicksUp(SaturateTicks(int64_t{chosen.start} + chosen.length), grid);
        const int64_t points = up - grid < down + grid ? 0 : (up - grid - (down + grid)) / grid + 1;
        int64_t t = down + grid;
        if (points > 1)
            t += int64_t{grid} * IndexBelow(static_cast<int>(std::min<int64_t>(points, INT32_MAX)),
                                            RandomDouble(state), 0.99f);

        bool forward = true;
        if (j == 0)
            forward = true;
        else if (j == k - 1)
            forward = false;
        else
            forward = RandomDouble(state) > 0.5f;
        auto clampIndex = [&](int index) { return std::clamp(index, 0, k - 1); };
        std::set<int> moved;
        int64_t delta = 0;
        if (forward)
        {
            const int r = IndexBelow(k - j - 1, RandomDouble(state), 0.99f);
            delta = t - working.ItemAt(clampIndex(j + 1))->start;
            for (int index = j + 1; index <= j + 1 + r; ++index)
                moved.insert(clampIndex(index));
        }
        else
        {
            const int r = IndexBelow(j + 1, RandomDouble(state), 0.99f);
            delta = t - working.ItemAt(j)->start;
            for (int index = j; index >= j - r; --index)
                moved.insert(clampIndex(index));
        }
        for (const int index : moved)
            working.ItemAt(index)->start = SaturateTicks(working.ItemAt(index)->start + delta);
        SetSectionLengths(working, source.length);
    }

    for (int j = 0; j < k; ++j)
    {
        const PhraseRhythmSection& from = *original.ItemAt(j);
        const PhraseRhythmSection& to = *working.ItemAt(j);
        const int64_t toEnd = int64_t{to.start} + to.length;
        for (const int index : from.events)
        {
            Event e = source.EventAt(index);
            const float ratio = from.length != 0 ? static_cast<float>(int64_t{e.start} - from.start) /
                                                       static_cast<float>(from.length)
                                                 : 0.0f;
            const float offset = ratio * static_cast<float>(to.length);
            e.start = SaturateTicks(
                int64_t{to.start} +
                (offset == offset ? static_cast<int64_t>(std::clamp(offset, -2.0e9f, 2.0e9f)) : 0));
            if (PhraseNoteList::EndOf(e) > toEnd) e.length = SaturateTicks(toEnd - e.start);
            result.AddEventCopy(e);
        }
    }
}
