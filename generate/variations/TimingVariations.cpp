#include "generate/variations/TimingVariations.h"

#include "framework/PLock.h"
#include "generate/generators/GeneratorConventions.h"
#include "generate/variations/NoteVariationSupport.h"
#include "model/controller/PhraseController.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/phrase/PhraseNoteListTimingTransforms.h"
#include "model/song/Track.h"

#include <vector>

// Named rather than anonymous: the library builds in unity chunks, where helpers of equal names would meet.
namespace timing_variations_detail
{
using note_variation::EndInsideTickRange;
using note_variation::SaturatedTicks;
using note_variation::Truncated;
using note_variation::TruncatedTicks;

// Map entries closer than this to the last kept one add nothing but jitter to the curves.
constexpr int64_t kCurveMapResolution = 128;

int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int64_t FloorMod(int64_t a, int64_t b)
{
    const int64_t r = a % b;
    return r < 0 ? r + b : r;
}

int32_t TickOf(const PhraseInstance& instance, int32_t start)
{
    return SaturatedTicks(int64_t{instance.GetPosition()} + start);
}

bool IsOn(float value)
{
    return Truncated(value) != 0;
}

// ---- controller curves

bool IsQuantizedCurve(const MIDICCCurve* curve)
{
    // Note-on velocity acts on the notes themselves and has no time of its own to move.
    return curve != nullptr && curve->Controller() != midicc::kNoteOnVelocity;
}

// The curves move along the map from their points as they were before the first run, so repeated runs do
// not add up and turning the switch off can give them back.
void QuantizeCurves(MIDICCCurveList* curves, const std::vector<MIDICCCurve::WarpPair>& map)
{
    if (curves == nullptr || !curves->HasPoints()) return;
    std::vector<MIDICCCurve::WarpPair> kept;
    for (const MIDICCCurve::WarpPair& pair : map)
    {
        if (!kept.empty())
        {
            const MIDICCCurve::WarpPair& last = kept.back();
            if ((pair.source >= last.source && pair.source - int64_t{last.source} <= kCurveMapResolution) ||
                (pair.target >= last.target && pair.target - int64_t{last.target} <= kCurveMapResolution))
                continue;
        }
        kept.push_back(pair);
    }
    PAutoLock lock(curves->Lock());
    for (int i = 0; i < curves->CountCurves(); ++i)
    {
        MIDICCCurve* curve = curves->CurveAt(i);
        if (IsQuantizedCurve(curve)) curve->WarpTimes(kept);
    }
}

void RestoreCurves(MIDICCCurveList* curves)
{
    if (curves == nullptr || !curves->HasPoints()) return;
    PAutoLock lock(curves->Lock());
    for (int i = 0; i < curves->CountCurves(); ++i)
    {
        MIDICCCurve* curve = curves->CurveAt(i);
        if (IsQuantizedCurve(curve)) curve->RestoreUnwarpedPoints();
    }
}

// ---- Quantize

int32_t GridIndex(float value)
{
    // Only the menu's entries name a grid; anything else leaves the notes where they are.
    const int32_t index = Truncated(value);
    return index >= 0 && index < kQuantizeGridCount ? index : -1;
}

// Moves the notes of one instance; amountAt gives the strength (0 … 1) for a note at its song tick.
template <typename Amount>
void QuantizeNotes(PhraseInstance& instance, int32_t grid, Amount amountAt, bool recordMap, int64_t mapOffset,
                   std::vector<MIDICCCurve::WarpPair>& map)
{
    const int64_t position = instance.GetPosition();
    for (PhraseNoteEvent& note : instance.rendered_notes.events)
    {
        if (note.IsDeleted()) continue;
        const int32_t t = note.start;
        const int32_t q = QuantizeTarget(grid, t, position + t);
        const float a = amountAt(TickOf(instance, t));
        const int32_t moved = SaturatedTicks(
            int64_t{t} + TruncatedTicks(static_cast<double>(static_cast<float>(int64_t{q} - t) * a)));
        if (recordMap) map.push_back({SaturatedTicks(mapOffset + t), SaturatedTicks(mapOffset + moved)});
        note.start = moved < 0 ? 0 : moved;
        // Nor past the end of the tick range: a note carried to it ends there.
        EndInsideTickRange(note);
    }
    // A strength beyond the slider's range can carry a note past its neighbour.
    instance.rendered_notes.SortEvents();
}

void Quantize(PhraseController& self, const RunTarget& target)
{
    const bool curves = IsOn(self.ReadParameter(quantize_param::kCurves, 0));
    std::vector<MIDICCCurve::WarpPair> map;
    if (target.instance != nullptr)
    {
        PhraseInstance& instance = *target.instance;
        const int32_t position = instance.GetPosition();
        const int32_t grid = GridIndex(self.ReadParameter(quantize_param::kGrid, position));
        const float a = self.ReadParameter(quantize_param::kAmount, position) * 0.01f;
        if (grid >= 0)
            QuantizeNotes(
                instance, grid, [a](int32_t) { return a; }, curves, 0, map);
        MIDICCCurveList* list = instance.definition.curves.get();
        if (curves)
            QuantizeCurves(list, map);
        else
            RestoreCurves(list);
        return;
    }
    if (target.range == nullptr) return;
    note_variation::ForEachInWindow(
        *target.range,
        [&](PhraseInstance& instance, size_t)
        {
            const int32_t grid = GridIndex(self.ReadParameter(quantize_param::kGrid, instance.GetPosition()));
            if (grid < 0) return;
            QuantizeNotes(
                instance, grid,
                [&self](int32_t tick) { return self.ReadParameter(quantize_param::kAmount, tick) * 0.01f; },
                curves, instance.GetPosition(), map);
        });
    Track* track = target.range->track;
    if (track == nullptr) return;
    if (curves)
        QuantizeCurves(track->ccCurves.get(), map);
    else
        RestoreCurves(track->ccCurves.get());
}

// ---- Delay Notes and Rotate Notes

int32_t DelayTicks(float percent)
{
    // 100 % is a quarter note.
    return TruncatedTicks(static_cast<double>(std::clamp(percent, -1.0e7f, 1.0e7f) * 2.56f));
}

// A note delayed toward the end of the tick range ends there.
void DelayNote(PhraseNoteEvent& note, int32_t delay)
{
    note.start = SaturatedTicks(int64_t{note.start} + delay);
    EndInsideTickRange(note);
}

void TruncateDelayed(PhraseInstance& instance, int32_t delay)
{
    if (delay < 0)
        TrimBefore(instance.rendered_notes, 0);
    else
        TruncateAt(instance.rendered_notes, instance.GetLength());
}

void Delay(PhraseController& self, const RunTarget& target)
{
    const bool truncate = IsOn(self.ReadParameter(delay_notes_param::kTruncate, 0));
    if (target.instance != nullptr)
    {
        PhraseInstance& instance = *target.instance;
        const int32_t d = DelayTicks(self.ReadParameter(delay_notes_param::kDelay, instance.GetPosition()));
        if (d == 0) return;
        for (PhraseNoteEvent& note : instance.rendered_notes.events)
            if (!note.IsDeleted()) DelayNote(note, d);
        if (truncate) TruncateDelayed(instance, d);
        return;
    }
    if (target.range == nullptr) return;
    note_variation::ForEachInWindow(
        *target.range,
        [&](PhraseInstance& instance, size_t)
        {
            // On a track the delay can follow its envelope note by note.
            int32_t d = 0;
            for (PhraseNoteEvent& note : instance.rendered_notes.events)
            {
                if (note.IsDeleted()) continue;
                d = DelayTicks(self.ReadParameter(delay_notes_param::kDelay, TickOf(instance, note.start)));
                DelayNote(note, d);
            }
            instance.rendered_notes.SortEvents();
            if (truncate) TruncateDelayed(instance, d);
        });
}

void RotateInstance(PhraseInstance& instance, float percent, int32_t snap, bool truncate)
{
    const int32_t length = instance.GetLength();
    const int32_t offset = TruncatedTicks(
        static_cast<double>(static_cast<float>(length) * std::clamp(percent, -1.0e4f, 1.0e4f) * 0.01f));
    RotateNotes(instance.rendered_notes, offset, length, snap);
    if (!truncate) return;
    TruncateAt(instance.rendered_notes, length);
    TrimBefore(instance.rendered_notes, 0);
}

void Rotate(PhraseController& self, const RunTarget& target)
{
    // On a track every phrase turns by the values at the song's start.
    const int32_t tick = target.instance != nullptr ? target.instance->GetPosition() : 0;
    const float percent = self.ReadParameter(rotate_notes_param::kOffset, tick);
    const bool truncate = IsOn(self.ReadParameter(rotate_notes_param::kTruncate, tick));
    const int32_t snapIndex =
        std::clamp(Truncated(self.ReadParameter(rotate_notes_param::kSnap, tick)), 0, kRotateSnapCount - 1);
    const int32_t snap = kRotateSnaps[snapIndex];
    if (target.instance != nullptr)
        RotateInstance(*target.instance, percent, snap, truncate);
    else if (target.range != nullptr)
        note_variation::ForEachInWindow(*target.range, [&](PhraseInstance& instance, size_t)
                                        { RotateInstance(instance, percent, snap, truncate); });
}
} // namespace timing_variations_detail

int32_t QuantizeTarget(int32_t index, int32_t start, int64_t song)
{
    if (index < 0 || index >= kQuantizeGridCount) return start;
    const int32_t grid = kQuantizeGrids[index];
    const int32_t group = kQuantizeGroups[index];
    if (group == 0) return QuantizeTicksNearest(start, grid);
    const int64_t quarters = group / 256;
    const int64_t groupStart = quarters == 1
                                   ? song & ~int64_t{0xFF}
                                   : timing_variations_detail::FloorDiv(song >> 8, quarters) * group;
    const int64_t r = timing_variations_detail::FloorMod(song - groupStart, grid);
    const int64_t target = int64_t{start} - r + (r <= (grid >> 1) ? 0 : grid);
    return note_variation::SaturatedTicks(target);
}

void QuantizeCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    timing_variations_detail::Quantize(self, target);
}

void HumanizeCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    // Called per phrase: the track's chain walks its instances itself.
    if (target.instance == nullptr) return;
    PhraseInstance& instance = *target.instance;
    const int32_t position = instance.GetPosition();
    const auto percent = [&](int32_t index)
    {
        const float value = self.ReadParameter(index, position);
        return std::isnan(value) ? 0.0f : std::clamp(value, -1.0e4f, 1.0e4f);
    };
    const float timing = percent(humanize_param::kPosition);
    const float length = percent(humanize_param::kLength);
    const float velocity = percent(humanize_param::kVelocity);
    // The same stored state gives the same deviations on every regeneration.
    RandomState state = GeneratorDrawState(self, 0);
    Humanize(instance.rendered_notes, timing, length, velocity, &state);
    instance.rendered_notes.SortEvents();
}

void DelayNotesCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    timing_variations_detail::Delay(self, target);
}

void RotateNotesCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    timing_variations_detail::Rotate(self, target);
}
