/*
 * Builds two kinds of accent rhythm and writes them into a PhraseNoteList. On the clave path the
 * pattern makers turn a type and two counts into sixteen cells, and FillClaveRhythm lays these out
 * in time, asking for a new pattern after a round when the parameters want one. The Schillinger
 * path counts the pulse trains that meet at a grid point and looks up the accent by that count.
 * Both stop at kMaxGeneratedEvents. The Run callbacks leave the result in the definition's rhythm,
 * the list from which RunArpeggiator and RunBassGenerator take their hits.
 */
#include "generate/generators/AccentRhythms.h"

#include "generate/generators/GeneratorConventions.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kClaveCellTicks = 128;
constexpr uint32_t kClaveFlags = 0xC800;
constexpr int32_t kClaveHitPitch = 60;

// Rows are indexed by a type of 0 or 1. Row 1 is row 0 moved by eight cells, one bar: 2, 4, 8, 11,
// 14 become 10, 12, 0, 3, 6.
constexpr int32_t kClaveCells[2][5] = {{2, 4, 8, 11, 14}, {0, 3, 6, 10, 12}};
using ClaveWeights = std::array<float, 16>;
// Only the five clave cells of the same row carry weight, so that removals fall on clave notes. A
// change to kClaveCells has to be carried over here and to kAdditionWeights.
constexpr ClaveWeights kRemovalWeights[2] = {
    {0, 0, 0.5f, 0, 0.5f, 0, 0, 0, 1.0f, 0, 0, 0.5f, 0, 0, 0.5f, 0},
    {1.0f, 0, 0, 0.5f, 0, 0, 0.5f, 0, 0, 0, 0.5f, 0, 0.5f, 0, 0, 0},
};
// The row's clave cells weigh 0 here, so that an addition neither overwrites a clave note nor
// refills one just removed.
constexpr ClaveWeights kAdditionWeights[2] = {
    {0.5f, 0.5f, 0, 0.1f, 0, 0.5f, 0.5f, 1.0f, 0, 0.5f, 0.1f, 0, 0.5f, 0.5f, 0, 0.5f},
    {0, 0.5f, 0.1f, 0, 0.5f, 0.5f, 0, 0.5f, 0.5f, 0.5f, 0, 0.1f, 0, 0.5f, 0.5f, 1.0f},
};

// floor(u x n), held below n: a draw of exactly 1.0 would otherwise name a choice that does not exist.
int32_t DrawChoice(int32_t n, RandomState& state)
{
    const float u = RandomDouble(&state);
    return std::clamp(static_cast<int32_t>(std::floor(u * static_cast<float>(n))), 0, n - 1);
}

// Takes type by reference because a 2 must come back as the drawn 0 or 1: the callers index the
// weight tables with it afterwards.
ClavePattern ClaveBase(int32_t& type, RandomState& state)
{
    if (type == 2) type = DrawChoice(2, state);
    ClavePattern cells{};
    for (const int32_t cell : kClaveCells[type])
        cells[static_cast<size_t>(cell)] = kClaveCell;
    return cells;
}

// Draws count cells by weight, each once: removal empties them, addition marks them added.
void DrawClaveCells(ClavePattern& cells, ClaveWeights weights, int32_t count, int8_t value,
                    RandomState& state, std::vector<int32_t>* record)
{
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t cell = WeightedRandomIndex(weights, &state);
        cells[static_cast<size_t>(cell)] = value;
        // weights is a by-value copy, so zeroing a drawn cell bars a second draw without touching
        // the shared table.
        weights[static_cast<size_t>(cell)] = 0.0f;
        if (record != nullptr) record->push_back(cell);
    }
}

PhraseNoteEvent AccentEvent(int64_t start, int32_t length, int32_t level, uint32_t flags)
{
    PhraseNoteEvent event;
    event.start = static_cast<int32_t>(start);
    event.start_offset = 0;
    event.length = length;
    event.expr = 1.0f;
    event.level = static_cast<int8_t>(level);
    event.flags = flags;
    // The flag word decides the pitch: clave events get the fixed note_index, while Schillinger
    // events, written with flags 0, keep the default one.
    if (flags == kClaveFlags) event.note_index = kClaveHitPitch;
    return event;
}

// Schillinger reads a parameter past the last as 0, not as the last one.
int32_t ReadTrainValue(const PhraseController& controller, int32_t index, int32_t tick, int32_t lo,
                       int32_t hi)
{
    // The 0 is still clamped, so a missing duration with lo 1 reads as 1 and OnTrain does not
    // divide by zero.
    if (index >= controller.CountParameters()) return std::clamp(0, lo, hi);
    return ReadGeneratorInt(controller, index, tick, lo, hi);
}

// True when grid point n carries a pulse. Points before the phase count too, since a negative
// multiple also leaves remainder 0: with duration 3 and phase 4, n = 1 gives -3 % 3 = 0.
bool OnTrain(int64_t n, int32_t duration, int32_t phase)
{
    return (n - phase) % duration == 0;
}
} // namespace

ClavePattern MakeClavePattern(int32_t type, int32_t removals, int32_t additions, RandomState& state,
                              std::vector<int32_t>& removed, std::vector<int32_t>& added)
{
    // The order of draws is part of the result: type, removal count, addition count, then the
    // cells. Another order would give a different pattern from the same state.
    ClavePattern cells = ClaveBase(type, state);
    if (removals == 5) removals = DrawChoice(5, state);
    if (additions == 5) additions = DrawChoice(5, state);
    removed.clear();
    added.clear();
    DrawClaveCells(cells, kRemovalWeights[type], removals, 0, state, &removed);
    DrawClaveCells(cells, kAdditionWeights[type], additions, kAddedCell, state, &added);
    return cells;
}

ClavePattern MakeClavePatternSameClave(int32_t type, const std::vector<int32_t>& removed, int32_t additions,
                                       RandomState& state)
{
    ClavePattern cells = ClaveBase(type, state);
    if (additions == 5) additions = DrawChoice(5, state);
    for (const int32_t cell : removed)
        cells[static_cast<size_t>(cell)] = 0;
    DrawClaveCells(cells, kAdditionWeights[type], additions, kAddedCell, state, nullptr);
    return cells;
}

ClavePattern MakeClavePatternSameAdded(int32_t type, int32_t removals, const std::vector<int32_t>& added,
                                       RandomState& state)
{
    ClavePattern cells = ClaveBase(type, state);
    if (removals == 5) removals = DrawChoice(5, state);
    DrawClaveCells(cells, kRemovalWeights[type], removals, 0, state, nullptr);
    for (const int32_t cell : added)
        cells[static_cast<size_t>(cell)] = kAddedCell;
    return cells;
}

void FillClaveRhythm(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                     const RenderContext* context, int32_t startTick)
{
    const int32_t length = GeneratorRhythmLength(controller, rhythm, phraseLength, context);
    const int32_t type = ReadGeneratorInt(controller, 0, startTick, 0, 2);
    const int32_t removals = ReadGeneratorInt(controller, 1, startTick, 0, 5);
    const int32_t additions = ReadGeneratorInt(controller, 2, startTick, 0, 5);
    const int32_t multi = ReadGeneratorInt(controller, 3, startTick, 0, 3);
    // Unseeded on purpose: a zero state draws 0 every time, as stored compositions expect.
    RandomState state =
        controller.CountParameters() > 0 ? controller.ParameterAt(0)->random_state : RandomState{};

    // Clearing comes before the length check, so a zero or negative length still drops the old
    // events.
    rhythm.Clear(length >= 0 ? length : -1);
    if (length <= 0) return;
    std::vector<int32_t> removed;
    std::vector<int32_t> added;
    // removed and added keep the first pattern's cells for the later rounds of multi 2 and 3.
    ClavePattern cells = MakeClavePattern(type, removals, additions, state, removed, added);
    std::vector<int32_t> scratchRemoved;
    std::vector<int32_t> scratchAdded;
    int64_t tick = 0;
    // Sixteen cells of 128 ticks make a round of 2048; a length of 3072 holds one and a half. The
    // continue below still runs the tick step.
    for (size_t cell = 0; tick < length && rhythm.CountEvents() < kMaxGeneratedEvents;
         tick += kClaveCellTicks)
    {
        if (cells[cell] != 0)
            rhythm.AddEvent(AccentEvent(tick, kClaveCellTicks,
                                        cells[cell] == kClaveCell ? PhraseNoteEvent::kStrongAccent
                                                                  : PhraseNoteEvent::kMediumAccent,
                                        kClaveFlags));
        if (++cell < cells.size()) continue;
        // A round is complete. multi 0 matches no branch and repeats the same cells.
        cell = 0;
        if (multi == 1)
            cells = MakeClavePattern(type, removals, additions, state, scratchRemoved, scratchAdded);
        else if (multi == 2)
            cells = MakeClavePatternSameClave(type, removed, additions, state);
        else if (multi == 3)
            cells = MakeClavePatternSameAdded(type, removals, added, state);
    }
}

void FillSchillingersInterference(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                                  const RenderContext* context, int32_t startTick)
{
    const int32_t length = GeneratorRhythmLength(controller, rhythm, phraseLength, context);
    // The first two trains need a duration of at least 1 (envelopes and files can hold less); the third
    // is off below 1.
    const int32_t d1 = ReadTrainValue(controller, 0, startTick, 1, 16);
    const int32_t p1 = ReadTrainValue(controller, 1, startTick, 0, 16);
    const int32_t d2 = ReadTrainValue(controller, 2, startTick, 1, 16);
    const int32_t p2 = ReadTrainValue(controller, 3, startTick, 0, 16);
    const int32_t d3 = ReadTrainValue(controller, 4, startTick, 0, 16);
    const int32_t p3 = ReadTrainValue(controller, 5, startTick, 0, 16);
    const int32_t width = ReadTrainValue(controller, 6, startTick, 0, 7);
    const int32_t pulse = kSchillingerPulseWidths[width];
    int32_t levels[4] = {0, 0, 0, 0};
    for (int32_t k = 1; k <= 3; ++k)
        levels[k] = -ReadTrainValue(controller, 6 + k, startTick, 0, 3); // 0 "No Event", else -1 to -3

    // A train equal to an earlier one in both duration and phase is left out; if counted, it would
    // turn each shared pulse into a coincidence.
    const bool second = d2 != d1 || p2 != p1;
    const bool third = d3 >= 1 && (d3 != d1 || p3 != p1) && (d3 != d2 || p3 != p2);

    rhythm.Clear(length >= 0 ? length : -1);
    if (length <= 0) return;
    int64_t t = 0;
    for (int64_t n = 0; t < length && rhythm.CountEvents() < kMaxGeneratedEvents; ++n)
    {
        // k is the number of trains pulsing at n. With durations 3 and 2, phases 0 and the third
        // off, n = 0 and 6 give 2, n = 2, 3 and 4 give 1, n = 1 and 5 give 0. Testing third first
        // also keeps a duration of 0 out of OnTrain.
        const int32_t k = (OnTrain(n, d1, p1) ? 1 : 0) + (second && OnTrain(n, d2, p2) ? 1 : 0) +
                          (third && OnTrain(n, d3, p3) ? 1 : 0);
        if (k > 0 && levels[k] != 0) rhythm.AddEvent(AccentEvent(t, 0, levels[k], 0));
        // Whole-tick widths fall short of the triplet grid; these corrections put every point on it.
        t += pulse;
        // Width 5 runs 170, 340 to 341, 511 to 512; width 7 runs 42, 84 to 85, 127 to 128, 170,
        // 212, 254 to 256. Without this the shortfall would grow with every quarter.
        if (t % 256 == 254) t += 2;
        if (t % 256 == 255) t += 1;
        if (width == 7 && (t % 256 == 84 || t % 256 == 127)) t += 1;
        if (width == 5 && t % 256 == 84) t += 1;
    }
    // The events went in with length 0; how far each reaches is known only once the list is
    // complete.
    SetLengthsToNextEvent(rhythm);
}

void RunClaveRhythm(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    if (PhraseInstance* instance = target.instance)
        FillClaveRhythm(controller, instance->definition.rhythm, instance->GetLength(), &context,
                        instance->GetPosition());
}

void RunSchillingersInterference(PhraseController& controller, const RunTarget& target,
                                 RenderContext& context)
{
    if (PhraseInstance* instance = target.instance)
        FillSchillingersInterference(controller, instance->definition.rhythm, instance->GetLength(), &context,
                                     instance->GetPosition());
}
