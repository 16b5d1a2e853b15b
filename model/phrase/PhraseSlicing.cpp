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
    slices.push_back({0, from, SaturateTicks(int64_t{phraseLength} - from), false, {}});
    return slices;
}

void MergeInto(std::vector<Slice>& slices, size_t k)
{
    slices[k - 1].length = SaturateTicks(int64_t{slices[k - 1].length} + slices[k].length);
    slices[k - 1].frozen = slices[k - 1].frozen || slices[k].frozen;
    slices.erase(slices.begin() + static_cast<std::ptrdiff_t>(k));
}

bool AnyFrozenStartingIn(const PhraseNoteList& list, const Slice& slice)
{
    TArray<int> starting;
    list.FindEventsStartingIn(starting, slice.start, SaturateTicks(slice.End()));
    for (const int i : starting)
        if ((list.EventAt(i).flags & Event::kFrozen) != 0) return true;
    return false;
}

void ReduceSlices(const PhraseNoteList& list, std::vector<Slice>& slices, int sliceCount, bool mergeFrozen)
{
    const size_t limit = static_cast<size_t>(std::max(sliceCount, 1));
    if (mergeFrozen)
    {
        for (Slice& slice : slices)
            slice.frozen = AnyFrozenStartingIn(list, slice);
        for (size_t k = 1; k < slices.size() && slices.size() > limit;)
        {
            if (slices[k - 1].frozen && slices[k].frozen)
                MergeInto(slices, k);
            else
                ++k;
        }
    }
    for (const int32_t grid : {64, 128, 256})
    {
        while (slices.size() > limit)
        {
            const auto off =
                std::find_if(slices.begin(), slices.end(),
                             [&](const Slice& s) { return QuantizeTicksNearest(s.start, grid) != s.start; });
            if (off == slices.end() || off == slices.begin()) break;
            MergeInto(slices, static_cast<size_t>(off - slices.begin()));
        }
    }
    while (slices.size() > limit)
    {
        size_t best = 1;
        for (size_t k = 2; k < slices.size(); ++k)
            if (int64_t{slices[k - 1].length} + slices[k].length <
                int64_t{slices[best - 1].length} + slices[best].length)
                best = k;
        MergeInto(slices, best);
    }
}

void FillSlices(const PhraseNoteList& list, std::vector<Slice>& slices, int noteMode, bool markFrozen)
{
    for (size_t k = 0; k < slices.size(); ++k)
    {
        Slice& slice = slices[k];
        slice.index = static_cast<int>(k);
        slice.events.MakeEmpty();
        if (noteMode == 2)
            list.FindEventsSoundingIn(slice.events, slice.start, SaturateTicks(slice.End()));
        else
            list.FindEventsStartingIn(slice.events, slice.start, SaturateTicks(slice.End()));
        if (markFrozen) slice.frozen = AnyFrozenStartingIn(list, slice);
    }
}

void Compose(const PhraseNoteList& list, const std::vector<Slice>& slices, const TArray<int>& order,
             PhraseNoteList& result)
{
    const PhraseNoteList source = list; // result may be the list itself
    result.Clear();
    result.length = source.length;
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
                PhraseNoteEvent copy = source.EventAt(i);
                copy.start =
                    SaturateTicks(std::max(position, position + (int64_t{copy.start} - slice.start)));
                const int64_t end = position + slice.length;
                if (PhraseNoteList::EndOf(copy) > end) copy.length = SaturateTicks(end - copy.start);
                result.AddEventCopy(copy);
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
    ReduceSlices(list, slices, sliceCount, false);
    FillSlices(list, slices, noteMode, false);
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
    ReduceSlices(list, slices, sliceCount, true);
    FillSlices(list, slices, noteMode, true);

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
