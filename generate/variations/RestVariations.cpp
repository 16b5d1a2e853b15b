#include "generate/variations/RestVariations.h"

#include "generate/generators/GeneratorConventions.h"
#include "generate/variations/VariationReading.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListCleanup.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr int64_t kEighthOfBeat = 32;
constexpr int64_t kRestBeat = 256;
constexpr int64_t kOnBeatTolerance = 16;
constexpr int64_t kSecondHalfOfBar = 512;

int32_t ClampRestTick(int64_t tick)
{
    return static_cast<int32_t>(std::clamp<int64_t>(tick, INT32_MIN, INT32_MAX));
}

struct RestSettings
{
    int32_t start = 0;
    int32_t length = 0;
    bool restart = false;
};

RestSettings ReadRest(const PhraseController& self, int32_t tick)
{
    return {RestSliderTicks(ReadVariationValue(self, rests_param::kStart, tick)),
            RestSliderTicks(ReadVariationValue(self, rests_param::kLength, tick)),
            ReadVariationInt(self, rests_param::kRestart, tick) > 0};
}

// One moment at which notes start, for the simplification.
struct Position
{
    int64_t start = 0;
    int64_t duration = 0;
    int64_t weight = 0;
    // The run of notes that start there (the list is in start order).
    int first = 0;
    int count = 0;
};

int64_t SnapToBeat(int64_t tick)
{
    const int64_t r = tick % kRestBeat;
    if (r < kOnBeatTolerance) return tick - r;
    if (r >= kRestBeat - kOnBeatTolerance + 1) return tick + kRestBeat - r;
    return tick;
}

// The weight of a position: its duration, more at the phrase's first tick and at its half bar, less off the
// beat, shifted by the kind of the notes that start there and by a quarter of their lengths.
int64_t Weigh(const Position& position, const PhraseNoteList& notes)
{
    const int64_t duration = position.duration;
    const int64_t snapped = SnapToBeat(position.start);
    int64_t weight = duration;
    if (snapped % kRestBeat != 0)
        weight = duration >> 1;
    else if (snapped == 0)
        weight = duration + (duration >> 1);
    else if (snapped == kSecondHalfOfBar)
        weight = duration + (duration >> 2);

    int grade = 0;
    int64_t lengths = 0;
    for (int i = position.first; i < position.first + position.count; ++i)
    {
        const PhraseNoteEvent& note = notes.EventAt(i);
        if (note.IsDeleted() || note.start != position.start) continue;
        if ((note.flags & (PhraseNoteEvent::kChordTone | PhraseNoteEvent::kScaleDegree)) != 0)
            grade = note.semi != 0 ? 2 : std::max(grade, 1);
        lengths += note.length >> 2;
    }
    if (grade == 0)
        weight += weight >> 3;
    else if (grade == 1)
        weight -= weight >> 3;
    else
        weight -= weight >> 2;
    return weight + lengths;
}

// One simplification step; false when there is nothing left to simplify.
bool SimplifyOnce(PhraseInstance& instance)
{
    PhraseNoteList& notes = instance.rendered_notes;
    if (notes.CountEvents() < 2) return false;
    const int64_t length = instance.GetLength();
    std::vector<Position> positions;
    bool first = true;
    int64_t previous = 0;
    for (int i = 0; i < notes.CountEvents(); ++i)
    {
        const PhraseNoteEvent& note = notes.EventAt(i);
        if (note.IsDeleted()) continue;
        if (first || note.start != previous)
        {
            if (!positions.empty()) positions.back().duration = note.start - positions.back().start;
            positions.push_back({note.start, length - note.start, 0, i, 0});
        }
        positions.back().count = i + 1 - positions.back().first;
        first = false;
        previous = note.start;
    }
    if (positions.size() < 2) return false;

    size_t victim = 0;
    for (size_t i = 0; i < positions.size(); ++i)
    {
        positions[i].weight = Weigh(positions[i], notes);
        if (positions[i].weight < positions[victim].weight) victim = i;
    }
    const Position& chosen = positions[victim];
    for (PhraseNoteEvent& note : notes.events)
        if (note.start == chosen.start) note.flags = PhraseNoteEvent::kDeletedSlot;
    notes.PurgeDeletedEvents();

    const bool last = victim + 1 == positions.size();
    // The notes before close the gap the removed ones leave; removed notes at or past the phrase's end leave
    // none (their span to the end is not positive).
    if (victim > 0 && chosen.duration > 0 &&
        (last || positions[victim - 1].weight < positions[victim + 1].weight))
    {
        for (PhraseNoteEvent& note : notes.events)
        {
            const int64_t end = PhraseNoteList::EndOf(note);
            if (end >= chosen.start - kRestBeat && end <= chosen.start)
                note.length = ClampRestTick(note.length + chosen.duration);
        }
        RemoveDuplicates(notes);
    }
    return true;
}
// The rest of a track: the same span in every bar that the phrase reaches into, its last bar too when the
// phrase starts after its first bar's start.
void RestInEveryBar(const PhraseController& self, PhraseInstance& instance, const RenderContext& context)
{
    const int64_t bar = GeneratorTicksPerBar(&context);
    const int64_t position = instance.GetPosition();
    const RestSettings rest = ReadRest(self, instance.GetPosition());
    PhraseNoteList& notes = instance.rendered_notes;
    if (rest.start >= bar || rest.length <= 0 || notes.CountEvents() == 0) return;
    // Rests only ever shorten notes or move them later: bars before the earliest start or past the furthest
    // end change nothing.
    int64_t earliest = INT64_MAX;
    int64_t furthest = INT64_MIN;
    for (const PhraseNoteEvent& note : notes.events)
    {
        earliest = std::min<int64_t>(earliest, note.start);
        furthest = std::max(furthest, PhraseNoteList::EndOf(note));
    }
    int64_t m = BarStartTick(context.signature.numerator, context.signature.denominator, position,
                             context.signature_start);
    const int64_t restEnd = m + rest.start + rest.length - position;
    if (restEnd <= earliest) m += (earliest - restEnd) / bar * bar;
    for (const int64_t until = position + instance.GetLength(); m < until; m += bar)
    {
        const int64_t from = m + rest.start - position;
        if (from >= furthest) break;
        AddRest(notes, from, rest.length, rest.restart);
    }
}
} // namespace

int32_t RestSliderTicks(float value)
{
    if (std::isnan(value)) return 0;
    const double eighths = std::floor(static_cast<double>(value) + 0.1);
    return ClampRestTick(static_cast<int64_t>(std::clamp(eighths, -1.0e12, 1.0e12)) * kEighthOfBeat);
}

void AddRest(PhraseNoteList& list, int64_t from, int64_t length, bool restart)
{
    if (length <= 0) return;
    const int64_t to = from + length;
    std::vector<PhraseNoteEvent> restruck;
    bool moved = false;
    for (PhraseNoteEvent& note : list.events)
    {
        if (note.IsDeleted()) continue;
        const int64_t start = note.start;
        const int64_t end = PhraseNoteList::EndOf(note);
        if (start >= to || end < from || (end == from && start < from)) continue;
        if (start >= from && end <= to)
        {
            // Silenced; a mark rather than a removal keeps the walk's indices, and leaves alone the notes
            // that merely have no pitch yet.
            note.flags = PhraseNoteEvent::kDeletedSlot;
        }
        else if (start < from)
        {
            if (end > to && restart)
            {
                PhraseNoteEvent again = note;
                again.start = ClampRestTick(to);
                again.length = ClampRestTick(end - to);
                restruck.push_back(std::move(again));
            }
            note.length = ClampRestTick(from - start);
        }
        else if (restart)
        {
            note.start = ClampRestTick(to);
            note.length = ClampRestTick(end - to);
            moved = true;
        }
        else
        {
            note.flags = PhraseNoteEvent::kDeletedSlot;
        }
    }
    list.PurgeDeletedEvents();
    for (PhraseNoteEvent& note : restruck)
        list.AddEvent(note);
    if (moved || !restruck.empty()) list.SortEvents();
}

void RestsCallback(PhraseController& self, const RunTarget& target, RenderContext& context)
{
    if (target.instance != nullptr)
    {
        PhraseInstance& instance = *target.instance;
        const RestSettings rest = ReadRest(self, instance.GetPosition());
        AddRest(instance.rendered_notes, rest.start, rest.length, rest.restart);
        return;
    }
    if (target.range == nullptr) return;
    ForEachRangePhrase(*target.range,
                       [&](const RangePhrase& phrase) { RestInEveryBar(self, *phrase.instance, context); });
}

void SimplifyPhraseCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    PhraseInstance* instance = target.instance;
    if (instance == nullptr) return;
    // No more steps than the slider offers: a damaged value would make a pass over the notes per step.
    constexpr int32_t kMostSteps = 20;
    for (int32_t steps =
             std::min(ReadVariationInt(self, simplify_param::kSteps, instance->GetPosition()), kMostSteps);
         steps >= 1; --steps)
        if (!SimplifyOnce(*instance)) break;
}
