#include "model/melody/NoteList.h"

#include "model/melody/NoteListTicks.h"
#include "model/melody/OnsetRestrike.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
constexpr int32_t kMinimumMappedLength = 16;
constexpr int32_t kRhythmTolerance = 8;

// Float results that leave the tick range (or are NaN) are brought back into it instead of being converted
// with undefined behaviour.
int32_t MappingTruncTicks(float value)
{
    if (!(value == value)) return 0;
    if (value >= 2147483520.0f) return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// A run of notes with exactly the same start in a sorted list, lasting to the next run (the last one to the
// list's end).
struct StartGroup
{
    int first = 0;
    int end = 0;
    int32_t start = 0;
    int32_t duration = 0;

    // The fit divides by the float width of the group: a group whose ends round to one float has none.
    bool HasWidth() const
    {
        return static_cast<float>(int64_t{start} + duration) - static_cast<float>(start) != 0.0f;
    }
};

// One walk over the sorted list instead of a query per group.
std::vector<StartGroup> StartGroupsOf(NoteList& list)
{
    list.Sort();
    std::vector<StartGroup> groups;
    const int count = list.notes.CountItems();
    for (int first = 0; first < count;)
    {
        StartGroup group;
        group.first = first;
        group.start = list.notes.ItemAt(first)->start;
        int end = first + 1;
        while (end < count && list.notes.ItemAt(end)->start == group.start)
            ++end;
        group.end = end;
        const int64_t next = end < count ? int64_t{list.notes.ItemAt(end)->start} : int64_t{list.length};
        group.duration = SaturateTicks(next - group.start);
        groups.push_back(group);
        first = end;
    }
    return groups;
}

// Moves the notes of one source group into the span from t0, lasting span ticks. The widths are differences
// of the float ends, as the fitting has always computed them, so large positions round the same way every
// time.
void StretchGroup(const NoteList& source, const StartGroup& group, int32_t t0, int32_t span, int mode,
                  NoteList& out)
{
    const float from = static_cast<float>(group.start);
    const float width = static_cast<float>(int64_t{group.start} + group.duration) - from;
    const float to = static_cast<float>(t0);
    const float target = static_cast<float>(int64_t{t0} + span) - to;
    const int64_t spanEnd = int64_t{t0} + span;
    for (int n = group.first; n < group.end; ++n)
    {
        BasicNote note = *source.notes.ItemAt(n);
        const int32_t start =
            MappingTruncTicks((static_cast<float>(note.start) - from) / width * target + to);
        if (mode == 0)
        {
            const float end = static_cast<float>(note.End());
            note.length =
                SaturateTicks(int64_t{MappingTruncTicks((end - from) / width * target + to)} - start);
        }
        else if (mode == 1 && int64_t{start} + note.length > spanEnd)
        {
            note.length = SaturateTicks(spanEnd - start);
        }
        note.start = start;
        out.notes.Add(note);
    }
}

TArray<int32_t> StartsOf(const NoteList& list)
{
    TArray<int32_t> starts;
    for (const BasicNote& note : list.notes)
        starts.Add(note.start);
    return starts;
}

// The index in first .. last (inclusive) whose value lies nearest to target, the first of equally near ones;
// -1 for an empty range.
int Nearest(const TArray<int32_t>& values, int first, int last, int32_t target)
{
    int best = -1;
    int64_t bestDistance = 0;
    for (int k = first; k <= last; ++k)
    {
        const int64_t distance = std::llabs(int64_t{*values.ItemAt(k)} - target);
        if (best < 0 || distance < bestDistance)
        {
            best = k;
            bestDistance = distance;
        }
    }
    return best;
}

// Nearest for values in ascending order, by halving: the first value at or above target, or the first of the
// run of equal values below it when that lies no farther.
int NearestAscending(const TArray<int32_t>& values, int first, int last, int32_t target)
{
    if (first > last) return -1;
    const int32_t* begin = values.begin();
    const int32_t* above = std::lower_bound(begin + first, begin + last + 1, target);
    if (above == begin + first) return first;
    const int32_t* below = std::lower_bound(begin + first, above, *(above - 1));
    if (above == begin + last + 1) return static_cast<int>(below - begin);
    return int64_t{target} - *below <= int64_t{*above} - target ? static_cast<int>(below - begin)
                                                                : static_cast<int>(above - begin);
}

struct Pair
{
    int x = -1;
    int y = -1;
};

// Of the pairs x < y in b[lo .. hi] with y - x >= d, y the nearest to last from x + d on, the one nearest to
// first and last together (the first x of equal sums), for b in ascending order. Past the nearest y0 to last
// from lo + d on, the distances to last only grow, so x's partner is y0 until x + d passes it and x + d
// after. While it is y0, the best x is the nearest to first; after, both distances grow once x passes the
// nearest to first, so only the x up to there need a look: not every x of the window, with a search for each.
Pair CheapestAscendingPair(const TArray<int32_t>& b, int32_t first, int32_t last, int d, int lo, int hi)
{
    const int xLast = std::min(hi - 1, hi - d);
    if (xLast < lo) return {};
    const int y0 = NearestAscending(b, lo + d, hi, last);
    const auto cost = [&](int x, int y)
    { return std::llabs(int64_t{*b.ItemAt(x)} - first) + std::llabs(int64_t{*b.ItemAt(y)} - last); };
    Pair best;
    int64_t bestCost = 0;
    const int heldLast = std::min(xLast, y0 - d);
    if (heldLast >= lo)
    {
        best = {NearestAscending(b, lo, heldLast, first), y0};
        bestCost = cost(best.x, best.y);
    }
    const int movingFirst = std::max(lo, y0 - d + 1);
    if (movingFirst > xLast) return best;
    const int nearestFirst = NearestAscending(b, movingFirst, xLast, first);
    for (int x = movingFirst; x <= nearestFirst; ++x)
    {
        const int64_t c = cost(x, x + d);
        if (best.x < 0 || c < bestCost)
        {
            best = {x, x + d};
            bestCost = c;
        }
    }
    return best;
}

// Partners for a[j] and a[i] inside b[lo .. hi], leaving i - j elements of b between them for the entries of
// a in between.
Pair PairOne(const TArray<int32_t>& a, const TArray<int32_t>& b, bool ascending, int j, int i, int lo, int hi)
{
    const auto nearest = [&](int first, int last, int32_t target)
    { return ascending ? NearestAscending(b, first, last, target) : Nearest(b, first, last, target); };
    const int d = i - j;
    if (d == hi - lo) return {lo, hi};
    if (lo == hi) return {lo, lo};
    const int32_t first = *a.ItemAt(j);
    const int32_t last = *a.ItemAt(i);
    Pair pair;
    if (lo <= hi)
    {
        pair.x = nearest(lo, hi - 1, first);
        pair.y = nearest(lo + 1, hi, last);
    }
    if (pair.y - pair.x >= d) return pair;
    if (ascending) return CheapestAscendingPair(b, first, last, d, lo, hi);
    Pair best;
    int64_t bestCost = 0;
    for (int x = lo; x < hi; ++x)
    {
        const int y = nearest(x + d, hi, last);
        if (y < 0) continue;
        const int64_t cost =
            std::llabs(int64_t{*b.ItemAt(x)} - first) + std::llabs(int64_t{*b.ItemAt(y)} - last);
        if (best.x < 0 || cost < bestCost)
        {
            best = {x, y};
            bestCost = cost;
        }
    }
    return best;
}
} // namespace

TArray<int32_t> PairOnsets(const TArray<int32_t>& a, const TArray<int32_t>& b)
{
    const int countA = a.CountItems();
    TArray<int32_t> result;
    result.SetCount(countA);
    for (int32_t& entry : result)
        entry = 0;
    if (countA == 0) return result;
    if (countA == b.CountItems())
    {
        for (int j = 0; j < countA; ++j)
            *result.ItemAt(j) = j;
        return result;
    }
    if (countA == 1) return result;
    // Onsets come in start order: then the nearest one is found by halving.
    const bool ascending = std::is_sorted(b.begin(), b.end());
    int lo = 0;
    int hi = b.CountItems() - 1;
    for (int j = 0, i = countA - 1; i >= j; ++j, --i)
    {
        const Pair pair = PairOne(a, b, ascending, j, i, lo, hi);
        *result.ItemAt(j) = pair.x;
        *result.ItemAt(i) = pair.y;
        if (pair.x >= lo) lo = pair.x + 1;
        hi = std::min(hi, pair.y - 1);
    }
    return result;
}

NoteList NoteList::MapRhythmToNotes2(const NoteList& rhythm, MapOption option, int tolerance) const
{
    NoteList result = *this;
    TObjectList<event_info*> groups;
    result.BuildEventInfo(groups, tolerance, 0, true);
    const NoteList before = result; // the sorted notes as they were, for the old ends
    const int groupCount = groups.CountItems();
    const int beats = std::min(groupCount, rhythm.notes.CountItems());

    for (int k = 0; k < beats; ++k)
    {
        const BasicNote& beat = *rhythm.notes.ItemAt(k);
        for (const int32_t index : groups.ItemAt(k)->noteIndices)
        {
            BasicNote& note = *result.notes.ItemAt(index);
            const BasicNote& old = *before.notes.ItemAt(index);
            note.start = beat.start;
            switch (option)
            {
            case MapOption::PreserveLengthOrShorten:
                note.length = std::min(note.length, beat.length);
                break;
            case MapOption::FromRhythm:
                note.length = beat.length;
                break;
            case MapOption::ScaleToNewLength:
            {
                const int64_t end = old.End();
                // Group starts ascend: the first one after the end by binary search.
                const auto after =
                    std::upper_bound(groups.begin(), groups.end(), end,
                                     [](int64_t tick, const event_info* g) { return tick < g->start; });
                const int j = std::max(static_cast<int>(after - groups.begin()), 1);
                if (j >= rhythm.notes.CountItems()) continue; // no partner for the end: the length stays
                const event_info& slot = *groups.ItemAt(j - 1);
                const BasicNote& partner = *rhythm.notes.ItemAt(j - 1);
                const float f = static_cast<float>(slot.start);
                const float i = static_cast<float>(int64_t{slot.start} + slot.length);
                // A slot that lasts no time has no proportion to keep: the length stays as it was.
                if (i - f == 0.0f) continue;
                const float clipped =
                    static_cast<float>(std::min<int64_t>(end, int64_t{slot.start} + slot.length));
                const int32_t mappedEnd =
                    MappingTruncTicks(static_cast<float>(partner.start) +
                                      (clipped - f) / (i - f) * static_cast<float>(partner.length));
                note.length = SaturateTicks(int64_t{mappedEnd} - note.start);
                break;
            }
            case MapOption::PreserveOriginalLength:
                break;
            }
            note.length = std::max(note.length, kMinimumMappedLength);
        }
    }
    return result;
}

void NoteList::FitStartGroups(const TArray<BasicNote>& target_groups, NoteList& source, NoteList& out,
                              int mode)
{
    const int count = target_groups.CountItems();
    if (count == 0) return;
    const std::vector<StartGroup> groups = StartGroupsOf(source);
    // Every group is checked first, so a fit that cannot be made adds nothing at all.
    if (static_cast<size_t>(count) > groups.size()) return;
    for (int i = 0; i < count; ++i)
        if (!groups[static_cast<size_t>(i)].HasWidth()) return;
    out.notes.SetCapacity(out.notes.CountItems() + groups[static_cast<size_t>(count - 1)].end);
    for (int i = 0; i < count; ++i)
    {
        const BasicNote& target = *target_groups.ItemAt(i);
        StretchGroup(source, groups[static_cast<size_t>(i)], target.start, target.length, mode, out);
    }
}

NoteList NoteList::FitToRhythm(const NoteList& rhythm, int option)
{
    NoteList result(length);
    NoteList rhythmCopy = rhythm;
    const NoteList rm = rhythmCopy.ToRhythm();
    const NoteList mm = ToRhythm();
    const int a = rm.notes.CountItems();
    const int m = mm.notes.CountItems();

    if (a == m)
    {
        FitStartGroups(rm.notes, *this, result, option);
        return result;
    }

    const std::vector<StartGroup> groups = StartGroupsOf(*this);
    // Melody groups that are missing or last no time cannot be stretched and contribute nothing.
    auto stretch = [&](int melodyGroup, int32_t t0, int64_t t1)
    {
        if (melodyGroup < 0 || static_cast<size_t>(melodyGroup) >= groups.size()) return;
        const StartGroup& group = groups[static_cast<size_t>(melodyGroup)];
        if (group.HasWidth()) StretchGroup(*this, group, t0, SaturateTicks(t1 - t0), option, result);
    };

    if (a < m)
    {
        const TArray<int32_t> partners = PairOnsets(StartsOf(rm), StartsOf(mm));
        for (int j = 0; j < a; ++j)
        {
            const int32_t partner = *partners.ItemAt(j);
            if (partner < 0) continue;
            const BasicNote& beat = *rm.notes.ItemAt(j);
            stretch(partner, beat.start, beat.End());
        }
        return result;
    }

    const TArray<int32_t> partners = PairOnsets(StartsOf(mm), StartsOf(rm));
    // Each group's span reaches to the next onset that some group takes: looked up among the taken ones in
    // order, not by a walk over every partner for every group.
    std::vector<int32_t> taken(partners.begin(), partners.end());
    std::sort(taken.begin(), taken.end());
    for (int i = 0; i < m; ++i)
    {
        const int32_t k = std::max(*partners.ItemAt(i), 0);
        const auto after = std::upper_bound(taken.begin(), taken.end(), k);
        const int32_t next = after != taken.end() && *after < a ? *after : a;
        stretch(i, rm.notes.ItemAt(k)->start, rm.notes.ItemAt(next - 1)->End());
    }
    // The sustained melody is struck again on every onset and silenced in the rhythm's rests.
    RestrikeAtOnsets(result, rm);
    return result;
}
