#include "model/phrase/NoteSelection.h"
#include "model/phrase/PhraseInstance.h"

#include <algorithm>

namespace
{
using Notes = PhraseNoteList;

constexpr int kQuarter = 256;
constexpr uint32_t kHalfBarMask = 0x1FF; // a half note: "even" beats are its multiples
constexpr uint32_t kQuarterMask = 0xFF;
// A single random pick takes the last item above this fraction.
constexpr float kSinglePickCutoff = 0.99f;

// Song or phrase positions wrap as the stored 32-bit ticks do; only the low bits are tested.
uint32_t LowBits(int64_t tick)
{
    return static_cast<uint32_t>(static_cast<uint64_t>(tick));
}

int64_t GridOf(const PhraseNoteEvent& note)
{
    return Notes::NominalStartOf(note);
}

int SinglePick(int count, RandomState* state)
{
    const float r = RandomDouble(state);
    if (r > kSinglePickCutoff) return count - 1;
    return std::clamp(static_cast<int>(static_cast<float>(count) * r), 0, count - 1);
}

// The grid position that starts each event (a run of notes sharing one grid position), in list order.
std::vector<int64_t> EventGrids(const Notes& notes)
{
    std::vector<int64_t> grids;
    for (int i = 0; i < notes.CountEvents(); ++i)
    {
        const int64_t grid = GridOf(notes.EventAt(i));
        if (grids.empty() || grids.back() != grid) grids.push_back(grid);
    }
    return grids;
}

// Every note whose grid position is that of event n (negative n counts from the last event).
int AppendEvent(const Notes& notes, const std::vector<int64_t>& grids, int64_t n, TArray<int>& indices)
{
    const auto count = static_cast<int64_t>(grids.size());
    const int64_t event = n < 0 ? count + n : n;
    if (event < 0 || event >= count) return 0;
    int appended = 0;
    for (int i = 0; i < notes.CountEvents(); ++i)
    {
        if (GridOf(notes.EventAt(i)) != grids[static_cast<size_t>(event)]) continue;
        indices.Add(i);
        ++appended;
    }
    return appended;
}

template <typename Test> int AppendWhere(const Notes& notes, TArray<int>& indices, Test test)
{
    int appended = 0;
    for (int i = 0; i < notes.CountEvents(); ++i)
    {
        if (!test(notes.EventAt(i))) continue;
        indices.Add(i);
        ++appended;
    }
    return appended;
}

int32_t ShortestLength(const Notes& notes)
{
    int32_t shortest = note_selection::kShortestSearchStart;
    for (int i = 0; i < notes.CountEvents(); ++i)
        shortest = std::min(shortest, notes.EventAt(i).length);
    return shortest;
}

int32_t LongestLength(const Notes& notes)
{
    int32_t longest = note_selection::kLongestSearchStart;
    for (int i = 0; i < notes.CountEvents(); ++i)
        longest = std::max(longest, notes.EventAt(i).length);
    return longest;
}

// The lowest index of a note of that length; the first note when none has it.
int FirstOfLength(const Notes& notes, int32_t length)
{
    for (int i = 0; i < notes.CountEvents(); ++i)
        if (notes.EventAt(i).length == length) return i;
    return 0;
}

int RandomNotes(int n, int v, TArray<int>& indices, RandomState* state)
{
    if (v <= 0) return 0;
    if (v == 1)
    {
        indices.Add(SinglePick(n, state));
        return 1;
    }
    TArray<int> order;
    for (int i = 0; i < n; ++i)
        order.Add(i);
    ShuffleItems(order, state);
    const int taken = std::min(v, n);
    for (int i = 0; i < taken; ++i)
        indices.Add(order.begin()[i]);
    return taken;
}

int RandomEvents(const Notes& notes, int v, TArray<int>& indices, RandomState* state)
{
    const std::vector<int64_t> grids = EventGrids(notes);
    const int m = static_cast<int>(grids.size());
    if (v <= 0 || m == 0) return 0;
    if (v == 1) return AppendEvent(notes, grids, SinglePick(m, state), indices);
    TArray<int> order;
    for (int i = 0; i < m; ++i)
        order.Add(i);
    ShuffleItems(order, state);
    int appended = 0;
    for (int i = 0; i < std::min(v, m); ++i)
        appended += AppendEvent(notes, grids, order.begin()[i], indices);
    return appended;
}

// In every run of two or more neighbours with one start tick, its first note of minimal length.
int ShortestAtSameStart(const Notes& notes, TArray<int>& indices)
{
    int appended = 0;
    const int n = notes.CountEvents();
    for (int first = 0; first < n;)
    {
        int last = first;
        while (last + 1 < n && notes.EventAt(last + 1).start == notes.EventAt(first).start)
            ++last;
        if (last > first)
        {
            int shortest = first;
            for (int i = first + 1; i <= last; ++i)
                if (notes.EventAt(i).length < notes.EventAt(shortest).length) shortest = i;
            indices.Add(shortest);
            ++appended;
        }
        first = last + 1;
    }
    return appended;
}
} // namespace

int PhraseInstance::SelectNotes(int kind, int value, TArray<int>& indices, bool absolute,
                                RandomState* state) const
{
    namespace ns = note_selection;
    const Notes& notes = rendered_notes;
    const int n = notes.CountEvents();
    if (n == 0) return 0;
    const int64_t origin = absolute ? start : 0;
    const int64_t time = int64_t{value} * kQuarter;
    switch (kind)
    {
    case ns::kAll:
        return AppendWhere(notes, indices, [](const PhraseNoteEvent&) { return true; });
    case ns::kNthNote:
    {
        const int64_t index = value < 0 ? int64_t{value} + n : value;
        if (index < 0 || index >= n) return 0;
        indices.Add(static_cast<int>(index));
        return 1;
    }
    case ns::kNthEvent:
        return AppendEvent(notes, EventGrids(notes), value, indices);
    case ns::kBeforeTime:
        return AppendWhere(notes, indices, [time](const PhraseNoteEvent& e) { return e.start < time; });
    case ns::kAfterTime:
        return AppendWhere(notes, indices, [time](const PhraseNoteEvent& e) { return e.start > time; });
    case ns::kEvenBeats:
        // The start itself: a note moved off the beat no longer counts.
        return AppendWhere(notes, indices,
                           [origin](const PhraseNoteEvent& e)
                           { return (LowBits(origin + e.start) & kHalfBarMask) == 0; });
    case ns::kOddBeats:
        return AppendWhere(notes, indices,
                           [origin](const PhraseNoteEvent& e)
                           { return (LowBits(origin + GridOf(e)) & kHalfBarMask) == kQuarter; });
    case ns::kRandomNotes:
        return RandomNotes(n, value, indices, state);
    case ns::kRandomEvents:
        return RandomEvents(notes, value, indices, state);
    case ns::kShortest:
        indices.Add(FirstOfLength(notes, ShortestLength(notes)));
        return 1;
    case ns::kLongest:
        indices.Add(FirstOfLength(notes, LongestLength(notes)));
        return 1;
    case ns::kAllShortest:
    {
        const int32_t shortest = ShortestLength(notes);
        return AppendWhere(notes, indices,
                           [shortest](const PhraseNoteEvent& e) { return e.length == shortest; });
    }
    case ns::kAllLongest:
    {
        const int32_t longest = LongestLength(notes);
        return AppendWhere(notes, indices,
                           [longest](const PhraseNoteEvent& e) { return e.length == longest; });
    }
    case ns::kOnWholeBeats:
        return AppendWhere(notes, indices,
                           [](const PhraseNoteEvent& e) { return (LowBits(GridOf(e)) & kQuarterMask) == 0; });
    case ns::kBetweenBeats:
        return AppendWhere(notes, indices,
                           [](const PhraseNoteEvent& e) { return (LowBits(GridOf(e)) & kQuarterMask) != 0; });
    case ns::kShorterThan:
        return AppendWhere(notes, indices, [value](const PhraseNoteEvent& e) { return e.length < value; });
    case ns::kShortestAtSameStart:
        return ShortestAtSameStart(notes, indices);
    default:
        return 0;
    }
}
