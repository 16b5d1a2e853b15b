/*
 * Builds four kinds of rhythm for a phrase and one note list for melodies. Each Fill works out the
 * length, reads its parameters, takes a random state and empties the rhythm; then it makes a short
 * plan of groups, durations, cells or figures and turns that into events from tick 0. Draws are
 * taken from the one state in program order, so adding, dropping or moving a draw changes the
 * choices after it for the same seed. Times are ticks, 64 to a sixteenth, and the number of events
 * is held to kMaxGeneratedEvents.
 */
#include "generate/generators/ModernRhythms.h"

#include "generate/generators/GeneratorConventions.h"
#include "model/controller/PhraseController.h"
#include "model/melody/NoteList.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <cmath>
#include <string_view>

// Figures differ in length: "O.O.O" is 2+1+2+1+2 = 8 sixteenths, "Ooo" is 4. They are picked by
// index, so reordering or resizing the table changes what a given seed produces.
const char* const kModernEighthPatterns[28] = {
    "O.O.O",
    "Ooo",
    "O.o",
    "OOOO",
    "O-O-",
    "-O.O.",
    ".O.O-",
    "O.o.oo.",
    "O..o.o.",
    "QQ.Q.",
    "Q..Qo.",
    ".Q.Qo.",
    "o..o..o.",
    "Q.Q.Q.Q.",
    "o..o..o..o..o..o",
    "oo.oo.oo.oo.oo.o",
    "O.O.O.O.O-",
    "O.O.O--O-",
    "O-O-O.O.O",
    "-OO-O.O.O",
    "-O.O.O.O.O",
    "-Q.Q.Q--Q",
    "QQ.Q.QQ.Q.",
    "Q..Qo.Q.o.Q.",
    "O.O.O..O..O",
    "O.O.O..",
    "O..O.o...o..",
    "OO-O.o----",
};

// Only '.' and 'o' occur here, so a string's length is also its length in sixteenths.
const char* const kModernSixteenthPatterns[21] = {
    ".oo.",
    "o.o.o..o",
    "o..o..o.",
    "..o.o..o",
    "o..o..o..o..",
    "..o..o..o..o..o.",
    ".oo.oo..o.oo..o.",
    "o.o.o..o.o.o..o.",
    "..o.o..o..o.o..o",
    "..o.o..o..o.o.o.",
    "..o.o.o.oo.o.o.o",
    "o...o..o.o..o...",
    "..o.o..o..o..o..",
    "..o.o..o.o..o...",
    "...o.o.oo.o.o.o.",
    "..oo.o.oo.o.o.o.",
    "o.o.o..",
    ".o.o.o.",
    ".o..oo.",
    "o..o..",
    "o..o..o..",
};

namespace
{
constexpr int32_t kSixteenth = 64;
constexpr int32_t kModernHitPitch = 60;
// Grid steps in ticks, from a thirty-second to a quarter note, indexed directly by a parameter
// read in the range 0 to 3.
constexpr int32_t kIrregularDivisions[] = {32, 64, 128, 256};
// A shuffle gives up after this many unusable pairs of rest positions.
constexpr int32_t kShuffleTries = 200;

// The pitch is set only when flags is exactly kAbsoluteNote; events made with flags 0 keep the
// default note_index. The start is narrowed without a clamp, so callers must pass one that fits 32
// bits.
PhraseNoteEvent ModernEvent(int64_t start, int64_t length, uint32_t flags)
{
    PhraseNoteEvent event;
    event.start = static_cast<int32_t>(start);
    event.start_offset = 0;
    event.length = static_cast<int32_t>(std::clamp<int64_t>(length, 0, INT32_MAX));
    event.expr = 1.0f;
    event.level = PhraseNoteEvent::kStrongAccent;
    event.flags = flags;
    if (flags == PhraseNoteEvent::kAbsoluteNote) event.note_index = kModernHitPitch;
    return event;
}

// One draw per call. This and PickFine differ only in the cutoff given to PickIndex, and are not
// interchangeable if seeds are to keep their results.
int32_t Pick(int32_t n, RandomState& state)
{
    return PickIndex(n, RandomDouble(&state), kPickCutoff);
}

int32_t PickFine(int32_t n, RandomState& state)
{
    return PickIndex(n, RandomDouble(&state), kPickCutoffFine);
}

// Odds are 40 % join, 20 % shorten and 40 % split. Each of the three keeps the sum of the groups,
// so steps can follow one another in any order without changing the rhythm's span.
void ApplyComplexityStep(std::vector<int32_t>& groups, RandomState& state)
{
    const float u = RandomDouble(&state);
    if (u < 0.4f)
        JoinThreeThrees(groups, state);
    else if (u < 0.6f)
        ShortenInnerThree(groups, state);
    else
        SplitThree(groups, state);
}

// The cells of "Modern Random Rhythm": 0 a sixteenth rest, 1 a sixteenth note, 2 an eighth note. Builds
// count notes of size in cells sixteenths and spreads the remaining rests; shuffles > 0 rotates the list and
// moves cells that many times.
std::vector<int8_t> BuildRandomCells(int32_t cells, int32_t count, int32_t size, int32_t shuffles,
                                     RandomState& state)
{
    std::vector<int8_t> list;
    // Rests to spread. Callers must pass count of at least 1 and count * size no larger than
    // cells, as count is a divisor below and r must not be negative.
    int32_t r = cells - count * size;
    // With enough rests each note gets an equal share after it: 16 cells and 6 sixteenths leave 10
    // rests, one behind each note and 4 still to place. An eighth is a single entry worth two
    // sixteenths, so the list can be shorter than cells.
    if (r >= count)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            list.push_back(static_cast<int8_t>(size));
            list.insert(list.end(), static_cast<size_t>(r / count), 0);
        }
        r %= count;
    }
    else
        list.assign(static_cast<size_t>(count), static_cast<int8_t>(size));

    // Sometimes one leftover rest goes to the front, so the rhythm starts off the beat. With no
    // rest left no draw is taken.
    if (r > 0 && RandomDouble(&state) < 0.3f)
    {
        list.insert(list.begin(), 0);
        --r;
    }
    std::vector<int32_t> positions;
    std::vector<float> weights;
    for (; r > 0; --r)
    {
        // Rests go between touching notes first. When there were fewer rests than notes, count - 1
        // such places exist at the start, enough for all of them; the runs below therefore grow
        // only after an even share has left some over.
        positions.clear();
        for (size_t k = 0; k + 1 < list.size(); ++k)
            if (list[k] != 0 && list[k + 1] != 0) positions.push_back(static_cast<int32_t>(k));
        if (!positions.empty())
        {
            const int32_t k = positions[RandomIndex(static_cast<int32_t>(positions.size()), &state)];
            list.insert(list.begin() + k + 1, 0);
            continue;
        }
        // Runs of rests, the shorter ones more likely to grow.
        positions.clear();
        weights.clear();
        for (size_t k = 0; k < list.size();)
        {
            if (list[k] != 0)
            {
                ++k;
                continue;
            }
            size_t end = k;
            while (end < list.size() && list[end] == 0)
                ++end;
            positions.push_back(static_cast<int32_t>(k));
            // A single rest weighs 4 and a run of two weighs 2, so the single one is twice as
            // likely to grow.
            weights.push_back(4.0f / static_cast<float>(end - k));
            k = end;
        }
        if (positions.empty())
            list.push_back(0);
        else
            list.insert(list.begin() + positions[WeightedRandomIndex(weights, &state)], 0);
    }

    if (shuffles > 0 && !list.empty())
    {
        // A draw below one third gives no turn, below two thirds one. Each turn moves the last
        // cell to the front: 2 0 1 becomes 1 2 0.
        const int32_t turns = static_cast<int32_t>(std::floor(RandomDouble(&state) * 3.0f));
        for (int32_t i = 0; i < turns; ++i)
            std::rotate(list.rbegin(), list.rbegin() + 1, list.rend());
        // Taken once: after a move a position may name a note, which the next move then carries.
        positions.clear();
        for (size_t k = 0; k < list.size(); ++k)
            if (list[k] == 0) positions.push_back(static_cast<int32_t>(k));
        const auto n = static_cast<int32_t>(positions.size());
        for (int32_t s = 0; s < shuffles && n > 0; ++s)
        {
            int32_t a = 0;
            int32_t b = 0;
            bool found = false;
            // The pair drawn after the last unusable one ends the shuffle unused.
            for (int32_t pairs = 1; !found; ++pairs)
            {
                a = positions[RandomIndex(n, &state)];
                b = positions[RandomIndex(n, &state)];
                if (pairs > kShuffleTries) break;
                // Neighbouring positions are refused because moving a cell to just before its
                // neighbour changes nothing. With a single rest a always equals b, so each shuffle
                // uses up its 201 pairs and moves no cell, yet still advances the state.
                found = a != b && std::abs(a - b) != 1;
            }
            if (!found) continue;
            const int32_t lo = std::min(a, b);
            const int32_t hi = std::max(a, b);
            const int8_t moved = list[lo];
            list.erase(list.begin() + lo);
            // Erasing at lo shifts later cells down by one, so hi - 1 is just before the cell that
            // stood at hi: 0 1 1 0 with lo 0 and hi 3 becomes 1 1 0 0.
            list.insert(list.begin() + hi - 1, moved);
        }
    }
    return list;
}

// Walks the cells from tick 0 again and again until length: an event per note cell.
template <typename Add> void WalkRandomCells(const std::vector<int8_t>& cells, int64_t length, Add add)
{
    const bool hasNote = std::any_of(cells.begin(), cells.end(), [](int8_t cell) { return cell != 0; });
    // An empty list would never advance t and the loop below would not end; a list of rests has
    // nothing to add.
    if (!hasNote) return;
    int64_t t = 0;
    int32_t made = 0;
    while (t < length && made < kMaxGeneratedEvents)
        for (size_t k = 0; k < cells.size() && t < length && made < kMaxGeneratedEvents; ++k)
        {
            if (cells[k] == 0)
            {
                t += kSixteenth;
                continue;
            }
            const bool eighth = cells[k] == 2;
            // An eighth sounds for 96 of its 128 ticks, which leaves a small gap, while a
            // sixteenth fills its 64. The callback also gets the index of the cell, which is the
            // same again on each pass.
            add(t, eighth ? 96 : 64, static_cast<int32_t>(k));
            ++made;
            t += eighth ? 128 : 64;
        }
}
} // namespace

// Turns two neighbouring threes into three twos, keeping the sum of 6: 3 3 1 becomes 2 2 2 1.
// Without such a pair neither the list nor the random state changes.
void JoinThreeThrees(std::vector<int32_t>& groups, RandomState& state)
{
    if (groups.size() < 2) return;
    std::vector<size_t> pairs;
    for (size_t j = 0; j + 1 < groups.size(); ++j)
        if (groups[j] == 3 && groups[j + 1] == 3) pairs.push_back(j);
    if (pairs.empty()) return;
    const size_t j = pairs[Pick(static_cast<int32_t>(pairs.size()), state)];
    groups[j] = 2;
    groups[j + 1] = 2;
    groups.insert(groups.begin() + static_cast<std::ptrdiff_t>(j) + 2, 2);
}

// Replaces a three by two twos and takes the extra sixteenth from the last group, so the sum
// stays: 3 3 2 split at the first three gives 2 2 3 1. A last group of 1 is removed, as 3 1
// becomes 2 2.
void SplitThree(std::vector<int32_t>& groups, RandomState& state)
{
    std::vector<size_t> threes;
    for (size_t j = 0; j < groups.size(); ++j)
        if (groups[j] == 3) threes.push_back(j);
    // Nothing to split leaves the list and the draws alone.
    if (threes.empty()) return;
    const size_t j = threes[Pick(static_cast<int32_t>(threes.size()), state)];
    groups[j] = 2;
    groups.insert(groups.begin() + static_cast<std::ptrdiff_t>(j) + 1, 2);
    if (groups.back() > 1)
        --groups.back();
    else
        groups.pop_back();
}

// In each run of three threes the second or third becomes 2 and the sixteenth gained goes to the
// end of the list. With f 0, 3 3 3 3 becomes 3 2 3 3 1. The choice is drawn once, before the scan,
// so it holds for the whole list and is used up even if no run exists.
void ShortenInnerThree(std::vector<int32_t>& groups, RandomState& state)
{
    const int32_t f = Pick(2, state);
    for (size_t i = 0; i + 2 < groups.size();)
    {
        if (groups[i] != 3 || groups[i + 1] != 3 || groups[i + 2] != 3)
        {
            ++i;
            continue;
        }
        groups[i + 1 + static_cast<size_t>(f)] = 2;
        // The last group grows to 3 at most; past that a new group of 1 is started.
        if (groups.back() <= 2)
            ++groups.back();
        else
            groups.push_back(1);
        i += 3;
    }
}

void FillModernRhythm(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                      const RenderContext* context, int32_t startTick)
{
    const int32_t length = GeneratorRhythmLength(controller, rhythm, phraseLength, context);
    const int32_t divide = ReadGeneratorInt(controller, 0, startTick, 0, 4);
    int32_t leadIn = ReadGeneratorInt(controller, 1, startTick, 0, 3);
    const bool dropSixteenths = ReadGeneratorInt(controller, 2, startTick, 0, 1) != 0;
    const int32_t complexity = ReadGeneratorInt(controller, 3, startTick, 0, 2);
    RandomState state = GeneratorDrawState(controller, 0);

    // Cleared before the length check, so a length of zero or less still leaves an empty rhythm.
    rhythm.Clear(length >= 0 ? length : -1);
    if (length <= 0) return;
    if (leadIn == 3) leadIn = Pick(3, state);

    // The event walk repeats the last group past the list's end, so groups beyond what the events can use
    // are never needed.
    int64_t n = int64_t{length >> 8} * 4 - 2 * leadIn;
    n = std::min<int64_t>(n, int64_t{kMaxGeneratedEvents} * 3);
    std::vector<int32_t> groups;
    groups.reserve(static_cast<size_t>(std::max<int64_t>(n / 3 + 4, 0)));
    for (; n > 2; n -= 3)
        groups.push_back(3);
    if (n > 0) groups.push_back(static_cast<int32_t>(n));

    for (int32_t step = 0; step < complexity; ++step)
        ApplyComplexityStep(groups, state);

    std::vector<int32_t> divided;
    divided.reserve(groups.size() * 2);
    // Divide 0 keeps the threes, 1 cuts them as 1+2 and 2 as 2+1; 3 draws one of these cuts for
    // the whole rhythm and 4 draws for each three.
    bool oneTwo = divide == 1;
    if (divide == 3) oneTwo = RandomDouble(&state) < 0.5f;
    for (const int32_t group : groups)
    {
        if (group != 3 || divide == 0)
        {
            divided.push_back(group);
            continue;
        }
        if (divide == 4) oneTwo = RandomDouble(&state) < 0.5f;
        divided.push_back(oneTwo ? 1 : 2);
        divided.push_back(oneTwo ? 2 : 1);
    }
    groups.clear();
    for (const int32_t group : divided)
    {
        // Two sixteenths that meet are joined into an eighth: 2 1 followed by 1 2 becomes 2 2 2. A
        // third 1 in a row stays alone, since the joined group is now 2.
        if (group == 1 && !groups.empty() && groups.back() == 1)
            groups.back() = 2;
        else
            groups.push_back(group);
    }
    // Added after the steps and the dividing, so the lead-in eighths are never altered by them.
    groups.insert(groups.begin(), static_cast<size_t>(leadIn), 2);
    // Under a beat with no lead-in there is no group to sound.
    if (groups.empty()) return;

    int64_t t = 0;
    for (size_t i = 0; t < length && rhythm.CountEvents() < kMaxGeneratedEvents; ++i)
    {
        // Groups cover whole quarters only, so the last one repeats over any remainder: at length
        // 1100 a final 1 sounds again at 1024 and 1088.
        const int32_t g = i < groups.size() ? groups[i] : groups.back();
        if (!dropSixteenths || g > 1)
            rhythm.AddEvent(ModernEvent(t, int64_t{g} * kSixteenth, PhraseNoteEvent::kAbsoluteNote));
        // Time advances for dropped sixteenths too, leaving a rest in their place. It also ends
        // the loop when no events are being added.
        t += int64_t{g} * kSixteenth;
    }
}

void FillModernIrregularRhythm(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                               const RenderContext* context, int32_t startTick)
{
    const int32_t length = GeneratorRhythmLength(controller, rhythm, phraseLength, context);
    const int32_t d = kIrregularDivisions[ReadGeneratorInt(controller, 0, startTick, 0, 3)];
    const auto used = static_cast<uint32_t>(ReadGeneratorInt(controller, 1, startTick, 0, 255));
    const int32_t longNote = ReadGeneratorInt(controller, 2, startTick, 0, 3);
    const int64_t longLength = int64_t{d} * ReadGeneratorInt(controller, 3, startTick, 1, 128);
    int32_t lengths = ReadGeneratorInt(controller, 4, startTick, 0, 10);
    RandomState state = GeneratorDrawState(controller, 0);

    rhythm.Clear(length >= 0 ? length : -1);
    if (length <= 0) return;

    std::vector<int64_t> set;
    // Bit k allows a duration of k + 1 steps: with d 64, bits 0 and 2 allow 64 and 192 ticks. If
    // no bit is set, a single step is used, as the loop below needs a positive duration to finish.
    for (int32_t k = 0; k < 8; ++k)
        if ((used & (1u << k)) != 0) set.push_back(int64_t{k + 1} * d);
    if (set.empty()) set.push_back(d);

    std::vector<int64_t> durations;
    int64_t total = 0;
    // One place is kept for the long note.
    while (total < length && durations.size() + 1 < static_cast<size_t>(kMaxGeneratedEvents))
    {
        durations.push_back(set[static_cast<size_t>(PickFine(static_cast<int32_t>(set.size()), state))]);
        total += durations.back();
    }

    // Placed first, the long note pushes the rest later, and those that would start past the end
    // are dropped when the events are written.
    if (longNote == 1)
        durations.insert(durations.begin(), longLength);
    else if (longNote == 2 && durations.size() >= 2)
    {
        const auto v = static_cast<int32_t>(durations.size());
        int32_t k = 0;
        int64_t sum = longLength;
        // Counts how many durations fit beside the long note, plus the one that overflows if there
        // is one. With length 1024, a long note of 256 and durations of 128, the sum passes 1024
        // at k = 7.
        while (k < v && sum <= length)
            sum += durations[static_cast<size_t>(k++)];
        // Never before the first duration. For k = 7 the place is 1 to 5, so the long note starts
        // at 640 at the latest and ends inside the phrase. Small k falls back to place 1, which
        // exists because at least two durations are required.
        const int32_t at = k - 1 > 1 ? Pick(k - 2, state) + 1 : 1;
        durations.insert(durations.begin() + at, longLength);
    }
    else if (longNote == 3)
    {
        durations.push_back(longLength);
        total += longLength;
        size_t front = 0;
        // Durations are dropped from the front until the long note ends within the length: eight
        // of 128 plus a long 512 total 1536, four are dropped, and the long note starts at 512. A
        // long note that exceeds the length by itself is dropped as well, leaving no events.
        while (total > length && front < durations.size())
            total -= durations[front++];
        durations.erase(durations.begin(), durations.begin() + static_cast<std::ptrdiff_t>(front));
    }

    int64_t t = 0;
    for (const int64_t duration : durations)
    {
        if (t >= length) break;
        rhythm.AddEvent(ModernEvent(t, duration, 0));
        t += duration;
    }

    // A random choice covers 1 to 5 only: random lengths, held to the next event, or fixed lengths
    // of one to three steps.
    if (lengths == 0) lengths = Pick(5, state) + 1;
    const int32_t count = rhythm.CountEvents();
    if (lengths == 2)
    {
        SetLengthsToNextEvent(rhythm);
        return;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        PhraseNoteEvent& event = rhythm.EventAt(i);
        // The last event is measured against the phrase end, since no event follows it.
        const int64_t next = i + 1 < count ? int64_t{rhythm.EventAt(i + 1).start} : int64_t{length};
        const int64_t gap = next - event.start;
        int64_t made = 0;
        if (lengths == 1)
        {
            const float u = RandomDouble(&state);
            // A random whole number of steps. With d 64 and a gap of 256, u = 0.5 gives floor(0.5
            // * 3 + 1) = 2 steps, or 128 ticks.
            made = int64_t{d} * static_cast<int64_t>(std::floor(u * static_cast<float>(gap / d - 1) + 1.0f));
        }
        else
            made = std::min<int64_t>(int64_t{lengths - 2} * d, gap);
        event.length = static_cast<int32_t>(std::clamp<int64_t>(made, 0, INT32_MAX));
    }
}

void FillModernRandomRhythm(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                            const RenderContext* context, int32_t startTick)
{
    const int32_t length = GeneratorRhythmLength(controller, rhythm, phraseLength, context);
    const float density = std::clamp(ReadGeneratorValue(controller, 0, startTick), 0.0f, 1.0f);
    const bool twoBars = ReadGeneratorInt(controller, 1, startTick, 0, 1) != 0;
    const bool sixteenths = ReadGeneratorInt(controller, 2, startTick, 0, 1) != 0;
    const int32_t shuffles = ReadGeneratorInt(controller, 3, startTick, 0, 3);
    RandomState state = GeneratorDrawState(controller, 0);

    rhythm.Clear(length >= 0 ? length : -1);
    if (length <= 0) return;
    const int32_t most = twoBars ? 16 : 8;
    // Density runs from half of the notes to all of them: of 8, density 0 gives 4, 0.5 gives 6 and
    // 1 gives 8. Even 8 eighths just fill the 16 cells of a bar, so BuildRandomCells is never left
    // with a negative number of rests.
    const int32_t count = std::clamp(
        static_cast<int32_t>(std::floor((density * 0.5f + 0.5f) * static_cast<float>(most))), 1, most);
    const std::vector<int8_t> cells =
        BuildRandomCells(twoBars ? 32 : 16, count, sixteenths ? 1 : 2, shuffles, state);
    // The cells span one or two bars, and the walk repeats them unchanged over a longer phrase.
    WalkRandomCells(cells, length,
                    [&rhythm](int64_t t, int32_t noteLength, int32_t)
                    { rhythm.AddEvent(ModernEvent(t, noteLength, 0)); });
}

void MakeModernRandomNoteList(PhraseController& controller, NoteList& list, int32_t count, bool sixteenths)
{
    RandomState state = GeneratorDrawState(controller, 0);
    list.notes.MakeEmpty();
    if (count < 0) count = 8;
    if (count == 0) count = 1;
    const int32_t size = sixteenths ? 1 : 2;
    // The cells of a damaged length stay within what a list of generated events may hold.
    const int32_t cells = std::min((std::max(list.length, 0) >> 8) * 4, kMaxGeneratedEvents);
    // More notes than the cells hold would leave a negative number of rests.
    count = std::min(count, cells / size);
    // A list shorter than 256 ticks has no cells and ends up empty, as its old notes are already
    // gone.
    if (count <= 0) return;
    const std::vector<int8_t> made = BuildRandomCells(cells, count, size, 2, state);
    WalkRandomCells(made, list.length,
                    [&list](int64_t t, int32_t noteLength, int32_t cell)
                    {
                        BasicNote note;
                        note.start = static_cast<int32_t>(t);
                        note.length = noteLength;
                        note.velocity = 1.0f;
                        // Passes over the same cells repeat these numbers, so a note and its later
                        // repeats share one source.
                        note.source = cell + 1;
                        list.AddNote(note);
                    });
}

void FillModernRhythmPatterns(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                              const RenderContext* context, int32_t startTick)
{
    const int32_t length = GeneratorRhythmLength(controller, rhythm, phraseLength, context);
    const bool twoBars = ReadGeneratorInt(controller, 0, startTick, 0, 1) != 0;
    const bool sixteenths = ReadGeneratorInt(controller, 1, startTick, 0, 1) != 0;
    RandomState state = GeneratorDrawState(controller, 0);

    rhythm.Clear(length >= 0 ? length : -1);
    if (length <= 0) return;
    // One or two bars of ticks. Figures are drawn to fill this span whatever the phrase length, so
    // the number of draws does not depend on the phrase.
    const int64_t span = twoBars ? 2048 : 1024;
    // The tables differ in size and would give two different span types, so one branch names the
    // general type to which the other converts.
    const std::span<const char* const> table = sixteenths
                                                   ? std::span<const char* const>(kModernSixteenthPatterns)
                                                   : std::span(kModernEighthPatterns);

    std::vector<PhraseNoteEvent> made;
    // Puts a note at its place in every span of the phrase: at 192 with a span of 1024 it also
    // goes to 1216, 2240 and so on below length.
    auto place = [&](int64_t at, int32_t noteLength)
    {
        // The first one always, even past a short phrase's end: regeneration drops it there.
        for (int64_t t = at;
             (t == at || t < length) && made.size() < static_cast<size_t>(kMaxGeneratedEvents); t += span)
            made.push_back(ModernEvent(t, noteLength, 0));
    };
    int64_t i = 0;
    while (i < span)
    {
        const std::string_view pattern =
            table[static_cast<size_t>(Pick(static_cast<int32_t>(table.size()), state))];
        // The span can end in the middle of a figure, and the rest of the figure is then left out.
        for (size_t c = 0; c < pattern.size() && i < span; ++c)
        {
            switch (pattern[c])
            {
            case '.':
                i += 64;
                break;
            case '-':
                i += 128;
                break;
            case 'o':
                place(i, 64);
                i += 64;
                break;
            default: // 'O' and 'Q'
                // Sounds for 96 ticks but takes up 128. Starting on the last sixteenth of a bar,
                // at 960, it ends at 1056 and so reaches into the next span.
                place(i, 96);
                i += 128;
                break;
            }
        }
    }
    // Each note was stored together with its repeats, so made is out of time order: 0, 1024, then
    // 192.
    AppendSortedEvents(rhythm, made);
}

// This and the three callbacks below do nothing when the target has no phrase instance; otherwise
// they rewrite the rhythm in its definition in place.
void RunModernRhythm(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    if (PhraseInstance* instance = target.instance)
        FillModernRhythm(controller, instance->definition.rhythm, instance->GetLength(), &context,
                         instance->GetPosition());
}

void RunModernIrregularRhythm(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    if (PhraseInstance* instance = target.instance)
        FillModernIrregularRhythm(controller, instance->definition.rhythm, instance->GetLength(), &context,
                                  instance->GetPosition());
}

void RunModernRandomRhythm(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    if (PhraseInstance* instance = target.instance)
        FillModernRandomRhythm(controller, instance->definition.rhythm, instance->GetLength(), &context,
                               instance->GetPosition());
}

void RunModernRhythmPatterns(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    if (PhraseInstance* instance = target.instance)
        FillModernRhythmPatterns(controller, instance->definition.rhythm, instance->GetLength(), &context,
                                 instance->GetPosition());
}
