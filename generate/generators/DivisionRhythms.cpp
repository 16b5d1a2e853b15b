/*
 * Makes rhythms by cutting a length of time into pieces, counted in ticks with 256 to the beat.
 * The Run callbacks pass the phrase's rhythm, length and position to the matching Fill function,
 * which reads its parameters, empties the list and writes the events in time order. Subdivision
 * works on a plain vector of interval lengths, which lets phrase rhythms and melody note lists
 * share one splitting routine. The random draws of that routine come from a state passed by
 * reference, so the order of the draws is part of the result.
 */
#include "generate/generators/DivisionRhythms.h"

#include "framework/PRandom.h"
#include "generate/generators/GeneratorConventions.h"
#include "model/controller/PhraseController.h"
#include "model/melody/NoteList.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int32_t kSplitFloor = 64;    // only intervals this long are split again
constexpr int32_t kToggleSlack = 6;    // lets triplet windows catch the cells at 85, 170 and the next beat
constexpr int32_t kPolyNearPoint = 16; // points this close to the next one give way to it

// Takes 64-bit times so that callers can add without overflow; a negative length becomes 0.
PhraseNoteEvent DivisionEvent(int64_t start, int64_t length, int32_t level, uint32_t flags)
{
    PhraseNoteEvent event;
    event.start = static_cast<int32_t>(start);
    event.start_offset = 0;
    event.length = static_cast<int32_t>(std::clamp<int64_t>(length, 0, INT32_MAX));
    event.expr = 1.0f;
    event.level = static_cast<int8_t>(level);
    event.flags = flags;
    return event;
}

// One cell of the toggle grid. Its on flag holds the parity of the windows that have covered its
// start so far, so two overlapping periods cancel each other.
struct ToggleCell
{
    int32_t start;
    int32_t length;
    bool on;
};

// Splits entry u in two; an odd number of beats (two or more) splits on a beat, the extra beat falling to
// either side at random.
void SplitInterval(std::vector<int32_t>& entries, size_t u, RandomState& state)
{
    const int32_t v = entries[u];
    int32_t first = v >> 1;
    int32_t second = v >> 1; // an odd length loses its last tick
    // For 768 the rounded half is 256, so first is 256 or 512 and second takes the rest, which
    // loses no tick.
    if (v >= 512 && (v & 256) != 0)
    {
        first = ((v >> 1) & ~0xFF) + (RandomDouble(&state) >= 0.5f ? 256 : 0);
        second = v - first;
    }
    // The second part overwrites the entry and the first is inserted before it, which keeps the
    // entries in time order. Afterwards u points at the first part.
    entries[u] = second;
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(u), first);
}

// The first longest entry of at least kSplitFloor ticks, or -1.
int32_t FirstSplittable(const std::vector<int32_t>& entries, bool longest)
{
    int32_t best = -1;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (entries[i] < kSplitFloor) continue;
        // Without longest the earliest entry that is long enough wins, whatever its size.
        if (!longest) return static_cast<int32_t>(i);
        // The strict comparison keeps the earliest of several equally long entries.
        if (best < 0 || entries[i] > entries[best]) best = static_cast<int32_t>(i);
    }
    return best;
}

// The intervals of a subdivision of length: splits splits (fewer when no interval is long enough), by mode
// 0 a random tick's interval, 1 a random interval, 2 successive halves.
std::vector<int32_t> SubdivideLength(int32_t length, int32_t mode, int32_t splits, RandomState& state)
{
    // The entries are lengths only; a start is the sum of the entries before it. Each split adds
    // exactly one entry.
    std::vector<int32_t> entries{length};
    entries.reserve(static_cast<size_t>(splits) + 1);
    size_t u = 0;
    for (int32_t split = 0; split < splits; ++split)
    {
        // The first split is made without a look at kSplitFloor, so a length of 40 still becomes
        // 20 and 20. The floor governs the choice of every later interval.
        SplitInterval(entries, u, state);
        if (mode == 2)
        {
            // The split left u on the first half, and the second half directly follows it, so the
            // increment stays in range. Repeated splits thus home in on one spot until its piece
            // falls below the floor, and then move to the longest entry.
            if (RandomDouble(&state) > 0.5f) ++u;
            if (entries[u] < kSplitFloor)
            {
                const int32_t longest = FirstSplittable(entries, true);
                if (longest < 0) break;
                u = static_cast<size_t>(longest);
            }
            continue;
        }
        bool accepted = false;
        // The number of draws is bounded: after six picks that are too short, the first entry that
        // can be split is taken. If there is none, the subdivision ends early with fewer splits.
        for (int32_t attempt = 0; attempt < 6 && !accepted; ++attempt)
        {
            const float r = RandomDouble(&state);
            if (mode == 1)
                u = static_cast<size_t>(PickIndex(static_cast<int32_t>(entries.size()), r));
            else
            {
                // A random tick picks the interval that holds it: longer intervals are picked more often.
                int64_t p = 0;
                // A draw above kPickCutoff takes the last tick. A NaN leaves p at 0, since
                // converting it to an integer would be undefined. With a length of 1024, a draw of
                // 0.5 gives tick 512.
                if (r > kPickCutoff)
                    p = length - 1;
                else if (!std::isnan(r))
                    p = std::clamp<int64_t>(static_cast<int64_t>(static_cast<float>(length) * r), 0,
                                            length - 1);
                // Halving odd lengths drops ticks, so the entries can add up to less than length
                // and p may lie beyond them all. The last entry stands in for that case.
                u = entries.size() - 1;
                int64_t spanStart = 0;
                for (size_t i = 0; i < entries.size(); ++i)
                {
                    if (p < spanStart + entries[i])
                    {
                        u = i;
                        break;
                    }
                    spanStart += entries[i];
                }
            }
            accepted = entries[u] >= kSplitFloor;
        }
        if (!accepted)
        {
            const int32_t first = FirstSplittable(entries, false);
            if (first < 0) break;
            u = static_cast<size_t>(first);
        }
    }
    return entries;
}
} // namespace

// Three steps of 85 reach 255, which becomes 256, and three of 340 reach 1020, which becomes 1024.
// Without this, each further triplet would drift away from the beat.
int64_t SnapToBeat(int64_t tick)
{
    return (tick & 0xFF) > 250 ? (tick | 0xFF) + 1 : tick;
}

void FillSimpleDivisions(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                         const RenderContext* context, int32_t startTick)
{
    const int32_t length = GeneratorRhythmLength(controller, rhythm, phraseLength, context);
    constexpr int32_t kStraightCount = static_cast<int32_t>(std::size(kSimpleDivisionTicks));
    // Choices below kStraightCount index the table; the four after it mean one to four bars, so
    // the first choice past the table is one bar.
    const int32_t choice = ReadGeneratorInt(controller, 0, startTick, 0, kStraightCount + 3);
    const int64_t d = choice < kStraightCount
                          ? kSimpleDivisionTicks[choice]
                          : int64_t{choice - kStraightCount + 1} * GeneratorTicksPerBar(context);
    const int32_t weak = ReadGeneratorInt(controller, 1, startTick, -3, 127);
    const int32_t strong = ReadGeneratorInt(controller, 2, startTick, -3, 127);
    const int32_t every = ReadGeneratorInt(controller, 3, startTick, 0, 32);

    rhythm.Clear(length >= 0 ? length : -1);
    if (length < 1) return;
    int64_t pos = 0;
    for (int32_t n = 0;; ++n)
    {
        pos = SnapToBeat(pos);
        // Testing every for 0 first avoids a modulo by zero. With every at 4, events 0, 4, 8 and
        // so on get the strong level.
        const int32_t level = every == 0 ? weak : (n % every == 0 ? strong : weak);
        // The end is cut to the length before it is snapped, so the last event is shortened rather
        // than dropped: 384-tick steps in 1024 give lengths of 384, 384 and 256.
        const int64_t end = SnapToBeat(std::min<int64_t>(pos + d, length));
        rhythm.AddEvent(DivisionEvent(pos, end - pos, level, PhraseNoteEvent::kGenerated));
        // The event cap also ends the loop for very long phrases with short divisions.
        if (end >= length || rhythm.CountEvents() >= kMaxGeneratedEvents) break;
        pos = end;
    }
}

void FillToggleDivisions(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                         const RenderContext* context, int32_t startTick)
{
    const int32_t length = GeneratorRhythmLength(controller, rhythm, phraseLength, context);
    const auto selection = static_cast<uint32_t>(ReadGeneratorInt(controller, 0, startTick, 0, 255)) & 0xFF;
    std::vector<int32_t> periods;
    int32_t straight = 0;
    int32_t triplet = 0;
    for (int32_t bit = 0; bit < 8; ++bit)
    {
        if ((selection & (1u << bit)) == 0) continue;
        // Bits 4 and 6 are the triplet periods. The table descends, so straight and triplet each
        // end up with the shortest selected period of their kind, or 0 for none. These two decide
        // later where a new note starts.
        periods.push_back(kTogglePeriods[bit]);
        (bit == 4 || bit == 6 ? triplet : straight) = kTogglePeriods[bit];
    }
    // Nothing selected toggles every beat on and splits nowhere: one event over all whole beats.
    if (periods.empty()) periods.push_back(kTogglePeriods[3]);

    // The union of the sixteenth and eighth-triplet grids, beat by beat.
    static constexpr int32_t kCellStarts[] = {0, 64, 85, 128, 170, 192};
    // Each start plus its length gives the next start, and the six lengths add up to 256, so the
    // cells tile a beat without gaps.
    static constexpr int32_t kCellLengths[] = {64, 21, 43, 42, 22, 64};
    std::vector<ToggleCell> cells;
    // Only whole beats get cells, so a remainder shorter than a beat stays silent. The cap keeps
    // the cell count, and with it the event count, within kMaxGeneratedEvents.
    const int32_t beats = length >= 256 ? std::min(length / 256, kMaxGeneratedEvents / 6) : 0;
    cells.reserve(static_cast<size_t>(beats) * 6);
    for (int32_t b = 0; b < beats; ++b)
        for (int32_t c = 0; c < 6; ++c)
            cells.push_back({256 * b + kCellStarts[c], kCellLengths[c], false});

    // Flips the cells whose start lies in from up to but not including to. The binary search
    // relies on the cells being in ascending order.
    auto flip = [&cells](int64_t from, int64_t to)
    {
        auto it = std::lower_bound(cells.begin(), cells.end(), from,
                                   [](const ToggleCell& cell, int64_t tick) { return cell.start < tick; });
        for (; it != cells.end() && it->start < to; ++it)
            it->on = !it->on;
    };
    if (!cells.empty())
        for (const int32_t f : periods)
        {
            // A period below a beat alternates between on and off: 128 covers ticks 0 to 127 and
            // skips 128 to 255. A longer period covers the first beat of each period, so 1024
            // flips one beat in four.
            const int64_t stride = f < 256 ? int64_t{2} * f : f;
            const int64_t window = f < 256 ? f : 256;
            // Windows past the last cell flip nothing.
            const int64_t reach = std::min<int64_t>(length, cells.back().start + kToggleSlack + 1);
            // Triplet windows run ahead of the grid: the fourth one for 170 starts at 1020, and
            // only by reaching back to 1014 does it catch the cell at 1024.
            for (int64_t s = 0; s < reach; s += stride)
                flip(s - kToggleSlack, s + window);
        }

    rhythm.Clear(length >= 0 ? length : -1);
    for (size_t i = 0; i < cells.size(); ++i)
    {
        const ToggleCell& cell = cells[i];
        if (!cell.on) continue;
        bool startsNote = straight >= 1 && cell.start % straight == 0;
        if (triplet >= 1)
        {
            // The remainder is taken within two beats because three periods of 170 fill just 510
            // of 512 ticks, and the gap would otherwise add up. The cell at 341 leaves 1 and
            // starts a note; the one at 256 leaves 86 and does not.
            const int32_t inTriplet = cell.start % 512 % triplet;
            startsNote = startsNote || inTriplet < kToggleSlack || inTriplet > triplet - kToggleSlack;
        }
        // A cell that directly follows a sounding one and lies on no selected grid lengthens the
        // last event, so runs of cells join into held notes.
        if (i > 0 && cells[i - 1].on && !startsNote && rhythm.CountEvents() > 0)
            rhythm.EventAt(rhythm.CountEvents() - 1).length += cell.length;
        else
            rhythm.AddEvent(DivisionEvent(cell.start, cell.length, -1, PhraseNoteEvent::kGenerated));
    }
}

void FillSubdivision(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                     const RenderContext* context, int32_t startTick)
{
    const int32_t length = GeneratorRhythmLength(controller, rhythm, phraseLength, context);
    // Length 0 returns before anything is cleared or drawn, while a negative length empties the
    // list.
    if (length == 0) return;
    if (length < 0)
    {
        rhythm.Clear();
        return;
    }
    const int32_t mode = ReadGeneratorInt(controller, 0, startTick, 0, 2);
    const int32_t splits = ReadGeneratorInt(controller, 1, startTick, 1, 32);
    RandomState state = GeneratorDrawState(controller, 1);
    const std::vector<int32_t> entries = SubdivideLength(length, mode, splits, state);

    rhythm.Clear(length);
    int64_t start = 0;
    for (const int32_t entry : entries)
    {
        // Intervals that start on a beat get level -1, all others -2.
        rhythm.AddEvent(DivisionEvent(start, entry, start % 256 == 0 ? -1 : -2, PhraseNoteEvent::kGenerated));
        start += entry;
    }
}

void SubdivideNoteList(PhraseController& controller, NoteList& list)
{
    if (list.length <= 0) return;
    const int32_t mode = ReadGeneratorInt(controller, 0, 0, 0, 2);
    // The melody engine asks for a count of notes less one: a single note is no split at all, which the
    // parameter's own range (from 1) would not allow.
    const int32_t splits = ReadGeneratorInt(controller, 1, 0, 0, kMaxNoteListSplits);
    RandomState state = GeneratorDrawState(controller, 1);
    // With 0 splits the only entry is the whole length, and the list becomes a single note.
    const std::vector<int32_t> entries = SubdivideLength(list.length, mode, splits, state);
    list.notes.MakeEmpty();
    int64_t start = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        BasicNote note;
        note.start = static_cast<int32_t>(start);
        note.length = entries[i];
        note.velocity = 1.0f;
        note.source = static_cast<int32_t>(i) + 1;
        list.AddNote(note);
        start += entries[i];
    }
}

void FillPolyrhythm(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                    const RenderContext* context, int32_t startTick)
{
    const int32_t length = GeneratorRhythmLength(controller, rhythm, phraseLength, context);
    const int64_t interval = int64_t{ReadGeneratorInt(controller, 3, startTick, 1, 16)} * 256;
    int64_t steps[3] = {};
    for (int32_t k = 0; k < 3; ++k)
    {
        const int32_t count = ReadGeneratorInt(controller, k, 0, k == 0 ? 1 : 0, 16);
        // The first count is at least 1, so the division is valid. For the other two a count of 0
        // or 1 switches the pulse off, marked by a step of 0. Counts of 3 and 4 over four beats
        // give steps of 341 and 256.
        steps[k] = k == 0 || count > 1 ? interval / count : 0;
    }
    rhythm.Clear(length >= 0 ? length : -1);
    if (steps[0] < 2) return;

    int64_t t = 0;
    int32_t source = 0;
    while (t < int64_t{length} - kPolyNearPoint && rhythm.CountEvents() < kMaxGeneratedEvents)
    {
        // At this point source still names the pulse that produced t, so the level must be taken
        // before the search below overwrites it. The first pulse gives -1, the third -3.
        const int32_t level = -1 - source;
        int64_t w = INT64_MAX;
        for (int32_t k = 0; k < 3; ++k)
        {
            if (steps[k] == 0) continue;
            // The next multiple of the step strictly after t, which guarantees that the loop
            // advances.
            const int64_t next = (t / steps[k] + 1) * steps[k];
            // When pulses coincide, the strict comparison credits the point to the one with the
            // lower index.
            if (next < w)
            {
                w = next;
                source = k;
            }
        }
        // With steps 341 and 256, the point at 1023 is dropped because 1024 follows one tick
        // later. The length of 0 is only a placeholder until SetLengthsToNextEvent runs over the
        // finished list.
        if (w - t > kPolyNearPoint) rhythm.AddEvent(DivisionEvent(t, 0, level, 0));
        t = w;
    }
    SetLengthsToNextEvent(rhythm);
}

// In all four callbacks a null instance means nothing is done, and the instance's position serves
// as the tick at which parameters are read.
void RunSimpleDivisions(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    if (PhraseInstance* instance = target.instance)
        FillSimpleDivisions(controller, instance->definition.rhythm, instance->GetLength(), &context,
                            instance->GetPosition());
}

void RunToggleDivisions(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    if (PhraseInstance* instance = target.instance)
        FillToggleDivisions(controller, instance->definition.rhythm, instance->GetLength(), &context,
                            instance->GetPosition());
}

void RunSubdivision(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    if (PhraseInstance* instance = target.instance)
        FillSubdivision(controller, instance->definition.rhythm, instance->GetLength(), &context,
                        instance->GetPosition());
}

void RunPolyrhythm(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    if (PhraseInstance* instance = target.instance)
        FillPolyrhythm(controller, instance->definition.rhythm, instance->GetLength(), &context,
                       instance->GetPosition());
}
