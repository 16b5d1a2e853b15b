#include "generate/generators/StressRhythms.h"

#include "generate/generators/GeneratorConventions.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/melody/NoteList.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
constexpr float kPlainStress = 0.8f;
constexpr float kMaxExpectedness = 0.96f;

// Weights of consecutive slots by numerator (3 or 4) and division ("1/16", "1/8", "1/4").
constexpr float kThreeSixteenths[] = {0.8f, 0.5f, 0.4f};
constexpr float kThreeEighths[] = {0.8f, 0.3f, 0.5f, 0.3f, 0.4f, 0.3f};
constexpr float kThreeQuarters[] = {0.8f, 0.2f, 0.3f, 0.2f, 0.5f, 0.2f, 0.3f, 0.2f, 0.4f, 0.2f, 0.3f, 0.2f};
constexpr float kFourSixteenths[] = {0.8f, 0.5f, 0.6f, 0.5f};
constexpr float kFourEighths[] = {0.8f, 0.4f, 0.5f, 0.4f, 0.6f, 0.4f, 0.5f, 0.0f};
constexpr float kFourQuarters[] = {0.8f, 0.3f, 0.4f, 0.3f, 0.5f, 0.3f, 0.4f, 0.3f,
                                   0.6f, 0.3f, 0.4f, 0.3f, 0.5f, 0.3f, 0.0f, 0.0f};

float GenericBeatWeight(int64_t beat, int32_t numerator)
{
    const int64_t cycle = std::max(numerator, 1);
    const int64_t inBar = beat % cycle;
    if (numerator == 3)
    {
        constexpr float kThree[] = {0.8f, 0.5f, 0.4f};
        return kThree[inBar];
    }
    if (numerator == 4)
    {
        constexpr float kFour[] = {0.8f, 0.5f, 0.6f, 0.5f};
        return kFour[inBar];
    }
    // Only the first beat of a bar stands out; beats past the tenth weigh like the others after the first.
    return inBar == 0 ? 0.8f : 0.5f;
}

float GenericSlotWeight(int64_t slot, int32_t unit, int32_t numerator)
{
    const int32_t perBeat = 256 / unit;
    const int64_t inBeat = slot % perBeat;
    if (inBeat == 0) return GenericBeatWeight(slot / perBeat, numerator);
    if (perBeat == 2) return 0.4f;
    if (perBeat == 4) return inBeat == 2 ? 0.4f : 0.3f;
    if (inBeat == 2 || inBeat == 6) return 0.4f;
    if (inBeat == 4) return 0.3f;
    return 0.2f;
}

PhraseNoteEvent StressEvent(int64_t start, int32_t level)
{
    PhraseNoteEvent event;
    event.start = static_cast<int32_t>(start);
    event.start_offset = 0;
    event.length = 0;
    event.expr = 1.0f;
    event.flags = 0;
    event.level = static_cast<int8_t>(level);
    return event;
}

// The order in which repeated takes of the first largest weight would visit the slots: by weight, highest
// first, the lower index first among equals; weights of -1 and below are never taken. Sorting once keeps
// long phrases from costing a scan per event.
std::vector<int32_t> TakingOrder(std::span<const float> weights, float above)
{
    std::vector<int32_t> order;
    for (size_t i = 0; i < weights.size(); ++i)
        if (weights[i] > above) order.push_back(static_cast<int32_t>(i));
    std::stable_sort(order.begin(), order.end(),
                     [&weights](int32_t a, int32_t b) { return weights[a] > weights[b]; });
    return order;
}
} // namespace

bool CompareRhythmEventStart(const StressRhythmRecord& a, const StressRhythmRecord& b)
{
    return a.start < b.start;
}

float ProbabilisticSlotWeight(int32_t division, int32_t numerator, int64_t slot)
{
    std::span<const float> table;
    if (numerator == 3 && division == 0) table = kThreeSixteenths;
    if (numerator == 3 && division == 1) table = kThreeEighths;
    if (numerator == 3 && division == 2) table = kThreeQuarters;
    if (numerator == 4 && division == 0) table = kFourSixteenths;
    if (numerator == 4 && division == 1) table = kFourEighths;
    if (numerator == 4 && division == 2) table = kFourQuarters;
    return table.empty() ? kPlainStress
                         : table[static_cast<size_t>(slot % static_cast<int64_t>(table.size()))];
}

int32_t GenerateStressRhythm(RandomState* state, int32_t count, std::vector<StressRhythmRecord>& records,
                             int32_t length, uint32_t flags, int32_t numerator)
{
    records.clear();
    const int32_t beats = length >> 8;
    if (count <= 0 || beats <= 0) return 0;
    const float e = static_cast<float>(count) / static_cast<float>(beats);
    const bool eighths = (flags & 1) != 0;
    const bool sixteenths = (flags & 2) != 0;
    const bool thirtySeconds = (flags & 4) != 0;
    int32_t unit = 256;
    if (e >= 2.5f && thirtySeconds)
        unit = 32;
    else if (e >= 1.5f && sixteenths)
        unit = 64;
    else if (e >= 0.5f && eighths)
        unit = 128;
    const int64_t slots = int64_t{beats} * (256 / unit);
    // A coarser grid than the density asks for holds no more events than it has slots.
    int64_t n = std::min<int64_t>(count, slots);

    std::vector<float> scores(static_cast<size_t>(slots));
    for (int64_t i = 0; i < slots; ++i)
        scores[static_cast<size_t>(i)] = RandomDouble(state) * GenericSlotWeight(i, unit, numerator);
    if ((flags & 0x100) != 0) scores[0] = 1.0f;

    const std::vector<int32_t> order = TakingOrder(scores, 0.0f);
    records.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i)
    {
        // With no score above 0 left, the first slot is taken again.
        const int64_t slot = i < static_cast<int64_t>(order.size()) ? order[static_cast<size_t>(i)] : 0;
        records.push_back({static_cast<int32_t>(slot * unit), -1});
    }
    std::stable_sort(records.begin(), records.end(), &CompareRhythmEventStart);
    return static_cast<int32_t>(n);
}

void AssignStressLevels(std::span<StressRhythmRecord> records, int32_t mode)
{
    for (StressRhythmRecord& record : records)
    {
        const int32_t inBeat = record.start % 256;
        if (mode == 1)
            record.level = -1;
        else if (mode == 2)
            record.level = inBeat == 0 ? -1 : -2;
        else if (mode == 3)
            record.level = inBeat == 0 ? -1 : (inBeat == 128 ? -2 : -3);
    }
}

void FillProbabilisticRhythm(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                             const RenderContext* context, int32_t startTick)
{
    const int32_t length = GeneratorRhythmLength(controller, rhythm, phraseLength, context);
    const int32_t division = ReadGeneratorInt(controller, 0, startTick, 0, 7);
    const int32_t d = kProbabilisticDivisionTicks[division];
    const float density = std::clamp(ReadGeneratorValue(controller, 1, startTick), 0.0f, 1.0f);
    const float expected =
        std::min(std::clamp(ReadGeneratorValue(controller, 2, startTick), 0.0f, 1.0f), kMaxExpectedness);
    const int32_t stress = ReadGeneratorInt(controller, 3, startTick, 0, 4);
    const int32_t numerator = context != nullptr ? context->signature.numerator : 4;

    rhythm.Clear(length >= 0 ? length : -1);
    // Nothing to fill has no start to mark either.
    if (length <= 0) return;
    const int32_t slots = std::clamp(length / d, 1, kMaxGeneratedEvents);
    const int32_t wanted =
        std::max(1, static_cast<int32_t>(
                        std::floor((density + 0.02f) * static_cast<float>(std::min(length / d, slots)))));

    RandomState state = GeneratorDrawState(controller, 2);
    std::vector<float> weights(static_cast<size_t>(slots));
    for (int32_t i = 0; i < slots; ++i)
    {
        const float r = RandomDouble(&state);
        weights[i] = r * (1.0f - expected) + expected * ProbabilisticSlotWeight(division, numerator, i);
    }
    weights[0] = 2.0f; // the phrase always starts with an event

    const std::vector<int32_t> order = TakingOrder(weights, -1.0f);
    const size_t taken = std::min(order.size(), static_cast<size_t>(wanted));
    std::vector<PhraseNoteEvent> made;
    made.reserve(taken);
    for (size_t i = 0; i < taken; ++i)
    {
        const int32_t slot = order[i];
        const float w = weights[slot];
        int32_t level = -1;
        if (stress == 1)
            level = w > 0.6f ? -1 : -2;
        else if (stress == 3)
            level = w > 0.6f ? -2 : -3;
        else if (stress != 0)
            level = w > 0.6f ? -1 : (w > 0.4f ? -2 : -3);
        made.push_back(StressEvent(int64_t{slot} * d, level));
    }
    AppendSortedEvents(rhythm, made);
    SetLengthsToNextEvent(rhythm);
}

void MakeProbabilisticNoteList(PhraseController& controller, NoteList& list, int32_t numerator, int32_t count,
                               float randomness)
{
    if (list.length <= 0) return;
    const int32_t slots = std::clamp(list.length / 128, 1, kMaxGeneratedEvents);
    const float expected = std::isnan(randomness) ? 0.0f : std::min(randomness, kMaxExpectedness);
    RandomState state = GeneratorDrawState(controller, 2);
    std::vector<float> weights(static_cast<size_t>(slots));
    for (int32_t i = 0; i < slots; ++i)
    {
        const float stress =
            numerator == 3 || numerator == 4 ? ProbabilisticSlotWeight(1, numerator, i) : kPlainStress;
        weights[i] = RandomDouble(&state) * (1.0f - expected) + expected * stress;
    }
    weights[0] = 2.0f;

    list.notes.MakeEmpty();
    // A slot of weight 0 or less is never chosen.
    const std::vector<int32_t> order = TakingOrder(weights, 0.0f);
    const size_t taken = std::min(order.size(), static_cast<size_t>(std::max(count, 1)));
    for (size_t i = 0; i < taken; ++i)
    {
        BasicNote note;
        note.start = order[i] * 128;
        note.velocity = weights[order[i]] > 0.6f ? -1.0f : -2.0f;
        note.source = static_cast<int32_t>(i) + 1;
        list.AddNote(note);
    }
    list.Sort();
    // Each note lasts until the next later start; the notes of the last start until the list's end.
    const int made = list.CountNotes();
    for (int i = 0; i < made;)
    {
        int next = i + 1;
        while (next < made && list.notes.ItemAt(next)->start == list.notes.ItemAt(i)->start)
            ++next;
        const int32_t end = next < made ? list.notes.ItemAt(next)->start : list.length;
        for (; i < next; ++i)
            list.notes.ItemAt(i)->length = end - list.notes.ItemAt(i)->start;
    }
}

void FillGenericRhythm(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                       const RenderContext* context, int32_t startTick)
{
    const int32_t length = GeneratorRhythmLength(controller, rhythm, phraseLength, context);
    const int32_t beats = length >> 8;
    const int32_t numerator = context != nullptr ? context->signature.numerator : 4;
    constexpr uint32_t kPlacementMasks[] = {0, 1, 3, 7};
    const uint32_t mask = kPlacementMasks[ReadGeneratorInt(controller, 1, startTick, 0, 3)];
    const float density = std::clamp(ReadGeneratorValue(controller, 0, startTick), 0.0f, 4.0f);
    const int32_t wanted = std::max(
        1, static_cast<int32_t>(std::floor((density + 0.02f) * static_cast<float>(std::max(beats, 0)))));

    RandomState state = GeneratorDrawState(controller, 0);
    std::vector<StressRhythmRecord> records;
    // At most eight slots a beat: a bounded number of beats keeps a huge length from claiming gigabytes.
    const int32_t scored = std::min(length, kMaxGeneratedEvents / 8 * 256);
    GenerateStressRhythm(&state, wanted, records, scored, mask | 0x100, numerator);
    AssignStressLevels(records, ReadGeneratorInt(controller, 2, startTick, 0, 2) + 1);

    rhythm.Clear(length >= 0 ? length : -1);
    for (const StressRhythmRecord& record : records)
        rhythm.AddEvent(StressEvent(record.start, record.level));
    SetLengthsToNextEvent(rhythm);
}

void RunProbabilisticRhythm(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    if (PhraseInstance* instance = target.instance)
        FillProbabilisticRhythm(controller, instance->definition.rhythm, instance->GetLength(), &context,
                                instance->GetPosition());
}

void RunGenericRhythm(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    if (PhraseInstance* instance = target.instance)
        FillGenericRhythm(controller, instance->definition.rhythm, instance->GetLength(), &context,
                          instance->GetPosition());
}
