#include "model/phrase/PhraseSlicing.h"

#include "model/melody/NoteListTicks.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using Event = PhraseNoteEvent;

struct Slice
{
    int index = 0;
    int32_t start = 0;
    int32_t length = 0;
    bool frozen = false;
    TArray<int> events;

    int64_t End() const { return int64_t{start} + length; }
};

constexpr int32_t kBoundaryGrids[] = {64, 128, 192, 256, 512, 768, 1024, 1536, 2048};

// The list's events in start order with the largest end among each prefix, so the walk by notes answers
// "first start at or after" and "does some note hold this tick" without scanning the list each time.
struct StartIndex
{
    std::vector<int> order;      // event indices by start (then index)
    std::vector<int64_t> starts; // their starts
    std::vector<int64_t> maxEnd; // largest end among order[0 .. k]

    explicit StartIndex(const PhraseNoteList& list)
    {
        for (int i = 0; i < list.CountEvents(); ++i)
            if (!list.EventAt(i).IsDeleted()) order.push_back(i);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return list.EventAt(a).start < list.EventAt(b).start; });
        int64_t running = std::numeric_limits<int64_t>::min();
        for (const int i : order)
        {
            starts.push_back(list.EventAt(i).start);
            running = std::max(running, PhraseNoteList::EndOf(list.EventAt(i)));
            maxEnd.push_back(running);
        }
    }
    // Position in order of the first start at or after tick; order.size() when none.
    size_t FirstAtOrAfter(int64_t tick) const
    {
        return static_cast<size_t>(std::lower_bound(starts.begin(), starts.end(), tick) - starts.begin());
    }
    // Whether a note starting before tick ends after it.
    bool Holds(int64_t tick) const
    {
        const size_t before =
            static_cast<size_t>(std::lower_bound(starts.begin(), starts.end(), tick) - starts.begin());
        return before > 0 && maxEnd[before - 1] > tick;
    }
};

// Every event (deleted slots too, as the list's own queries count them) by nominal start, so each slice finds
// its events by two binary searches instead of a pass over the whole list.
struct NominalStartIndex
{
    struct Entry
    {
        int64_t nominal;
        int index;
    };
    std::vector<Entry> entries;    // by nominal start, then index
    std::vector<int> frozenBefore; // how many of entries[0 .. k) are frozen
    int64_t longest = 0;           // the largest length, at least 0

    explicit NominalStartIndex(const PhraseNoteList& list)
    {
        const int count = list.CountEvents();
        entries.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
        {
            entries.push_back({PhraseNoteList::NominalStartOf(list.EventAt(i)), i});
            longest = std::max<int64_t>(longest, list.EventAt(i).length);
        }
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b)
                  { return a.nominal != b.nominal ? a.nominal < b.nominal : a.index < b.index; });
        frozenBefore.reserve(entries.size() + 1);
        frozenBefore.push_back(0);
        for (const Entry& entry : entries)
            frozenBefore.push_back(frozenBefore.back() +
                                   ((list.EventAt(entry.index).flags & Event::kFrozen) != 0 ? 1 : 0));
    }
    size_t FirstAtOrAfter(int64_t tick) const
    {
        return static_cast<size_t>(std::lower_bound(entries.begin(), entries.end(), tick,
                                                    [](const Entry& entry, int64_t value)
                                                    { return entry.nominal < value; }) -
                                   entries.begin());
    }
    // As PhraseNoteList::FindEventsStartingIn.
    bool AnyFrozenStartingIn(int64_t from, int64_t to) const
    {
        const size_t lo = FirstAtOrAfter(from);
        const size_t hi = std::max(lo, FirstAtOrAfter(to));
        return frozenBefore[hi] > frozenBefore[lo];
    }
    // As PhraseNoteList::FindEventsStartingIn, or FindEventsSoundingIn with sounding: indices ascending.
    void Collect(const PhraseNoteList& list, int64_t from, int64_t to, bool sounding, TArray<int>& out) const
    {
        const size_t lo = FirstAtOrAfter(from);
        const size_t hi = std::max(lo, FirstAtOrAfter(to));
        std::vector<int> found;
        found.reserve(hi - lo);
        for (size_t k = lo; k < hi; ++k)
            found.push_back(entries[k].index);
        // A note begun before from sounds at it only when it started within the longest length before.
        if (sounding)
            for (size_t k = FirstAtOrAfter(from - longest); k < lo; ++k)
                if (entries[k].nominal + list.EventAt(entries[k].index).length > from)
                    found.push_back(entries[k].index);
        std::sort(found.begin(), found.end());
        out.SetCapacity(out.CountItems() + static_cast<int>(found.size()));
        for (const int index : found)
            out.Add(index);
    }
};

// The boundaries closing each slice but the last, ascending and inside the phrase.
std::vector<int32_t> FindBoundaries(const PhraseNoteList& list, int32_t grid, int noteMode,
                                    int32_t phraseLength)
{
    std::vector<int32_t> boundaries;
    if (grid > 0)
    {
        const StartIndex index(list);
        for (int64_t candidate = grid; candidate < phraseLength; candidate += grid)
        {
            if (noteMode == 0 && index.Holds(candidate)) continue;
            boundaries.push_back(static_cast<int32_t>(candidate));
        }
        return boundaries;
    }

    const StartIndex index(list);
    if (index.order.empty()) return boundaries;
    size_t current = 0;
    while (true)
    {
        const int64_t v = PhraseNoteList::EndOf(list.EventAt(index.order[current]));
        size_t next = index.FirstAtOrAfter(v);
        // A note that takes no time would find itself again: the walk always moves on.
        if (next <= current) next = current + 1;
        if (next >= index.order.size()) break;
        if (!index.Holds(v))
        {
            const int64_t s = index.starts[next];
            int64_t boundary = s;
            for (const int32_t step : {256, 128, 64})
            {
                const int64_t snapped = s >= 0 ? s / step * step : -((-s + step - 1) / step) * step;
                if (snapped >= v)
                {
                    boundary = snapped;
                    break;
                }
            }
            // A boundary before the phrase, or not after the one before, would make an empty slice.
            if (boundary > 0 && boundary < phraseLength &&
                (boundaries.empty() || boundary > boundaries.back()))
                boundaries.push_back(static_cast<int32_t>(boundary));
        }
        current = next;
    }
    return boundaries;
}

std::vector<Slice> MakeSlices(const std::vector<int32_t>& boundaries, int32_t phraseLength)
{
    std::vector<Slice> slices;
    int32_t from = 0;
    for (const int32_t boundary : boundaries)
    {
        slices.push_back({0, from, boundary - from, false, {}});
        from = boundary;
    }
    // The last slice ends at the phrase's end; a phrase of no length or less (a damaged one) leaves it none,
    // never a length below nothing that would cut its notes to negative lengths.
    slices.push_back({0, from, SaturateTicks(std::max<int64_t>(int64_t{phraseLength} - from, 0)), false, {}});
    return slices;
}

// Merges, walking left to right, each slice for which merge(previous kept slice, slice) holds into the slice
// before it while more than limit slices remain: what merging the first such pair again and again gives, as a
// merge leaves the starts of the slices before it as they were.
template <typename Merge> void MergeWhile(std::vector<Slice>& slices, size_t limit, Merge merge)
{
    size_t remaining = slices.size();
    size_t kept = 1;
    for (size_t k = 1; k < slices.size(); ++k)
    {
        if (remaining > limit && merge(slices[kept - 1], slices[k]))
        {
            Slice& into = slices[kept - 1];
            into.length = SaturateTicks(int64_t{into.length} + slices[k].length);
            into.frozen = into.frozen || slices[k].frozen;
            --remaining;
            continue;
        }
        if (kept != k) slices[kept] = std::move(slices[k]);
        ++kept;
    }
    slices.resize(std::min(kept, slices.size()));
}

// Merges the neighbours of the smallest combined length (the leftmost pair on ties) until limit slices
// remain.
void MergeShortestPairs(std::vector<Slice>& slices, size_t limit)
{
    const size_t n = slices.size();
    if (n <= limit || n < 2) return;
    std::vector<size_t> next(n);
    std::vector<size_t> previous(n);
    std::vector<bool> alive(n, true);
    for (size_t k = 0; k < n; ++k)
    {
        next[k] = k + 1;
        previous[k] = k == 0 ? n : k - 1;
    }
    struct Pair
    {
        int64_t sum;
        size_t left;
        size_t right;
    };
    // Smallest sum first, then the leftmost pair (positions keep their order through merges).
    const auto later = [](const Pair& a, const Pair& b)
    { return a.sum != b.sum ? a.sum > b.sum : a.left > b.left; };
    const auto sumOf = [&](size_t left, size_t right)
    { return int64_t{slices[left].length} + slices[right].length; };
    std::vector<Pair> heap;
    heap.reserve(2 * n);
    for (size_t k = 0; k + 1 < n; ++k)
        heap.push_back({sumOf(k, k + 1), k, k + 1});
    std::make_heap(heap.begin(), heap.end(), later);
    size_t remaining = n;
    while (remaining > limit && !heap.empty())
    {
        std::pop_heap(heap.begin(), heap.end(), later);
        const Pair pair = heap.back();
        heap.pop_back();
        if (!alive[pair.left] || !alive[pair.right] || next[pair.left] != pair.right ||
            sumOf(pair.left, pair.right) != pair.sum)
            continue;
        Slice& into = slices[pair.left];
        into.length = SaturateTicks(pair.sum);
        into.frozen = into.frozen || slices[pair.right].frozen;
        alive[pair.right] = false;
        next[pair.left] = next[pair.right];
        if (next[pair.left] < n) previous[next[pair.left]] = pair.left;
        --remaining;
        if (previous[pair.left] < n)
        {
            heap.push_back({sumOf(previous[pair.left], pair.left), previous[pair.left], pair.left});
            std::push_heap(heap.begin(), heap.end(), later);
        }
        if (next[pair.left] < n)
        {
            heap.push_back({sumOf(pair.left, next[pair.left]), pair.left, next[pair.left]});
            std::push_heap(heap.begin(), heap.end(), later);
        }
    }
    size_t kept = 0;
    for (size_t k = 0; k < n; ++k)
    {
        if (!alive[k]) continue;
        if (kept != k) slices[kept] = std::move(slices[k]);
        ++kept;
    }
    slices.resize(kept);
}

void ReduceSlices(const NominalStartIndex& index, std::vector<Slice>& slices, int sliceCount,
                  bool mergeFrozen)
{
    const size_t limit = static_cast<size_t>(std::max(sliceCount, 1));
    if (mergeFrozen)
    {
        for (Slice& slice : slices)
            slice.frozen = index.AnyFrozenStartingIn(slice.start, SaturateTicks(slice.End()));
        MergeWhile(slices, limit,
                   [](const Slice& before, const Slice& slice) { return before.frozen && slice.frozen; });
    }
    for (const int32_t grid : {64, 128, 256})
    {
        // Merging stops at a first slice off the grid (there is nothing before it to merge into).
        if (slices.size() <= limit ||
            QuantizeTicksNearest(slices.front().start, grid) != slices.front().start)
            continue;
        MergeWhile(slices, limit,
                   [grid](const Slice&, const Slice& slice)
                   { return QuantizeTicksNearest(slice.start, grid) != slice.start; });
    }
    MergeShortestPairs(slices, limit);
}

void FillSlices(const PhraseNoteList& list, const NominalStartIndex& index, std::vector<Slice>& slices,
                int noteMode, bool markFrozen)
{
    for (size_t k = 0; k < slices.size(); ++k)
    {
        Slice& slice = slices[k];
        slice.index = static_cast<int>(k);
        slice.events.MakeEmpty();
        const int64_t end = SaturateTicks(slice.End());
        index.Collect(list, slice.start, end, noteMode == 2, slice.events);
        if (markFrozen) slice.frozen = index.AnyFrozenStartingIn(slice.start, end);
    }
}

void Compose(const PhraseNoteList& list, const std::vector<Slice>& slices, const TArray<int>& order,
             PhraseNoteList& result)
{
    // result may be the list itself: then it is read from a copy.
    PhraseNoteList copy(PhraseNoteList::kEmpty);
    if (&result == &list) copy = list;
    const PhraseNoteList& source = &result == &list ? copy : list;
    int total = 0;
    for (const int entry : order)
    {
        const size_t number = static_cast<uint32_t>(entry) & slice_order::kSliceMask;
        if (number < slices.size() && (static_cast<uint32_t>(entry) & slice_order::kMuted) == 0)
            total += slices[number].events.CountItems();
    }
    result.Clear();
    result.length = source.length;
    result.events.SetCapacity(total);
    int64_t position = 0;
    for (const int entry : order)
    {
        const uint32_t word = static_cast<uint32_t>(entry);
        const size_t number = word & slice_order::kSliceMask;
        // An edited formula may name a slice that no longer exists: it plays nothing and takes no time.
        if (number >= slices.size()) continue;
        const Slice& slice = slices[number];
        if ((word & slice_order::kMuted) == 0)
        {
            for (const int i : slice.events)
            {
                PhraseNoteEvent placed = source.EventAt(i);
                placed.start =
                    SaturateTicks(std::max(position, position + (int64_t{placed.start} - slice.start)));
                const int64_t end = position + slice.length;
                if (PhraseNoteList::EndOf(placed) > end)
                    placed.length = SaturateTicks(std::max<int64_t>(end - placed.start, 0));
                result.events.Add(std::move(placed));
            }
        }
        position += slice.length;
    }
}

// The two draws of the slicing: a given state's 31-bit fractions, else the program-wide 15-bit ones.
float Fraction(RandomState* random)
{
    return random ? RandomDouble(random) : RandomGlobalFraction15();
}

int SliceIndexBelow(int count, RandomState* random)
{
    return RandomIndexFromFraction(count, Fraction(random));
}
} // namespace

int SlicePhrase(const PhraseNoteList& list, int sliceCount, int boundary, int permutationSteps, int noteMode,
                int phraseLength, RandomState* random, PhraseNoteList& result, int formulaMode,
                TArray<int>& formula, float repeatFraction, float silenceFraction)
{
    RandomState copy = random ? *random : RandomState{};
    RandomState* state = random ? &copy : nullptr;

    const int32_t grid = boundary <= 0 ? 0 : kBoundaryGrids[std::min(boundary, 9) - 1];
    std::vector<Slice> slices = MakeSlices(FindBoundaries(list, grid, noteMode, phraseLength), phraseLength);
    const NominalStartIndex index(list);
    ReduceSlices(index, slices, sliceCount, false);
    FillSlices(list, index, slices, noteMode, false);
    const int n = static_cast<int>(slices.size());

    if (formulaMode == slice_formula_mode::kUseFormula && formula.CountItems() == n)
    {
        Compose(list, slices, formula, result);
        return n;
    }
    if (formula.CountItems() != n) formulaMode = slice_formula_mode::kGenerate;

    std::vector<int> order;
    for (int k = 0; k < n; ++k)
        order.push_back(k);

    for (int step = 0; step < permutationSteps; ++step)
    {
        const int size = static_cast<int>(order.size());
        const int a = SliceIndexBelow(size, state);
        int b = SliceIndexBelow(size, state);
        if (a == b) b = (b + 1) % size;
        const int moved = order[static_cast<size_t>(a)];
        order.erase(order.begin() + a);
        order.insert(b >= static_cast<int>(order.size()) ? order.end() : order.begin() + b, moved);
    }

    auto boundariesOf = [&]
    {
        std::vector<size_t> found;
        for (size_t p = 0; p + 1 < order.size(); ++p)
            if ((order[p] & slice_order::kSliceMask) != (order[p + 1] & slice_order::kSliceMask))
                found.push_back(p);
        return found;
    };
    const int repeats = static_cast<int>(std::floor(static_cast<float>(n) * repeatFraction));
    int remaining = static_cast<int>(boundariesOf().size());
    for (int r = 0; r < repeats && remaining > 0; ++r)
    {
        const std::vector<size_t> found = boundariesOf();
        const int k =
            std::clamp(static_cast<int>(Fraction(state) * static_cast<float>(remaining)), 0, remaining - 1);
        if (static_cast<size_t>(k) >= found.size()) break;
        const size_t p = found[static_cast<size_t>(k)];
        const int replaced = order[p + 1];
        for (size_t q = p + 1; q < order.size(); ++q)
            if (order[q] == replaced) order[q] = order[p];
        --remaining;
    }

    const int silences = static_cast<int>(std::floor(static_cast<float>(n) * silenceFraction));
    for (int m = 0; m < silences; ++m)
    {
        std::vector<size_t> open;
        for (size_t p = 0; p < order.size(); ++p)
            if ((static_cast<uint32_t>(order[p]) & slice_order::kMuted) == 0) open.push_back(p);
        if (open.empty()) break;
        const int pick = std::clamp(static_cast<int>(Fraction(state) * static_cast<float>(open.size())), 0,
                                    static_cast<int>(open.size()) - 1);
        order[open[static_cast<size_t>(pick)]] = static_cast<int>(
            static_cast<uint32_t>(order[open[static_cast<size_t>(pick)]]) | slice_order::kMuted);
    }

    if (formulaMode == slice_formula_mode::kKeepLocked)
    {
        for (const int entry : formula)
        {
            if ((static_cast<uint32_t>(entry) & slice_order::kLocked) == 0) continue;
            const auto same = std::find_if(
                order.begin(), order.end(),
                [&](int o) { return (o & slice_order::kSliceMask) == (entry & slice_order::kSliceMask); });
            if (same != order.end()) order.erase(same);
        }
        size_t next = 0;
        for (int& entry : formula)
        {
            if ((static_cast<uint32_t>(entry) & slice_order::kLocked) != 0 || order.empty()) continue;
            entry = order[next++ % order.size()];
        }
    }
    else
    {
        formula.MakeEmpty();
        for (const int entry : order)
            formula.Add(entry);
    }
    Compose(list, slices, formula, result);
    return n;
}

int SliceAndReorder(const PhraseNoteList& list, int sliceCount, int step, int permutationSteps, int noteMode,
                    int phraseLength, PhraseNoteList& result)
{
    std::vector<Slice> slices = MakeSlices(FindBoundaries(list, step, noteMode, phraseLength), phraseLength);
    const NominalStartIndex index(list);
    ReduceSlices(index, slices, sliceCount, true);
    FillSlices(list, index, slices, noteMode, true);

    std::vector<int> movable;
    for (const Slice& slice : slices)
        if (!slice.frozen) movable.push_back(slice.index);
    if (slices.size() <= 1 || movable.size() < 2)
    {
        if (&result != &list) result = list;
        return 0;
    }

    TArray<int> order;
    for (const Slice& slice : slices)
        order.Add(slice.index);
    const int m = static_cast<int>(movable.size());
    const int exchanges = m == 2 ? 1 : permutationSteps;
    for (int k = 0; k < exchanges; ++k)
    {
        const int i = m == 2 ? 0 : RandomIndex(m, nullptr);
        int j = m == 2 ? 1 : RandomIndex(m, nullptr);
        if (i == j) j = (j + 1) % m;
        std::swap(*order.ItemAt(movable[static_cast<size_t>(i)]),
                  *order.ItemAt(movable[static_cast<size_t>(j)]));
    }
    Compose(list, slices, order, result);
    return static_cast<int>(slices.size());
}
