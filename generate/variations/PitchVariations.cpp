#include "generate/variations/PitchVariations.h"

#include "generate/variations/NoteVariationSupport.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"

#include <cstdint>

// Named rather than anonymous: the library builds in unity chunks, where helpers of equal names would meet.
namespace pitch_variations_detail
{
using note_variation::Floored;

struct Shift
{
    int32_t semitones = 0;
    int32_t octaves = 0;
    int32_t steps = 0;
};

// Each note takes the amounts in force at its own song tick, so an envelope can change them mid-phrase. The
// instance remembers the last note's amounts. Whether any note was visited.
bool TransposeNotes(const PhraseController& self, PhraseInstance& instance, Shift& last)
{
    const int64_t position = instance.GetPosition();
    bool any = false;
    for (PhraseNoteEvent& note : instance.rendered_notes.events)
    {
        if (note.IsDeleted()) continue;
        const int32_t tick = note_variation::SaturatedTicks(position + note.start);
        last.semitones = Floored(self.ReadParameter(transpose_param::kSemitones, tick));
        last.octaves = Floored(self.ReadParameter(transpose_param::kOctaves, tick));
        last.steps = Floored(self.ReadParameter(transpose_param::kScaleSteps, tick));
        // The description fields are bytes: the sums wrap as the stored form does.
        note.oct = static_cast<int8_t>(note.oct + last.octaves);
        note.semi = static_cast<int8_t>(note.semi + last.semitones);
        note.steps = static_cast<int8_t>(note.steps + last.steps);
        instance.extra_oct = last.octaves;
        instance.extra_steps = last.steps;
        instance.extra_semi = last.semitones;
        any = true;
    }
    return any;
}

int16_t Moved(int16_t bound, int8_t shift)
{
    return static_cast<int16_t>(bound + shift);
}

void TransposeRange(PhraseController& self, const TrackRange& range)
{
    int32_t total = 0;
    note_variation::ForEachInWindow(range,
                                    [&](PhraseInstance& instance, size_t)
                                    {
                                        Shift last;
                                        if (!TransposeNotes(self, instance, last)) return;
                                        // A scale step counts as two semitones for the cached bounds.
                                        const auto shift = static_cast<int8_t>(int64_t{last.semitones} +
                                                                               12 * int64_t{last.octaves} +
                                                                               2 * int64_t{last.steps});
                                        instance.edit_highest = Moved(instance.edit_highest, shift);
                                        instance.edit_lowest = Moved(instance.edit_lowest, shift);
                                        instance.rendered_highest = Moved(instance.rendered_highest, shift);
                                        instance.rendered_lowest = Moved(instance.rendered_lowest, shift);
                                        total = shift;
                                    });
    self.flags |= PhraseControllerFlags::kTransposeValid;
    self.track_transpose = total;
}

// Moves p by whole octaves toward the range; the octave field follows. Computed at once rather than an
// octave at a time, so a far-off bound from a damaged file costs nothing.
void FoldIntoRange(PhraseNoteEvent& note, int32_t lo, int32_t hi, bool& inside)
{
    int32_t p = note.note_rendered;
    int32_t octaves = 0;
    if (p > hi)
        octaves = -((p - hi + 11) / 12);
    else if (p < lo)
        octaves = (lo - p + 11) / 12;
    p += 12 * octaves;
    note.note_rendered = static_cast<int16_t>(std::clamp(p, -32768, 32767));
    note.oct = static_cast<int8_t>(note.oct + octaves);
    inside = p >= lo && p <= hi;
}

void LimitRange(const PhraseController& self, const TrackRange& range)
{
    const bool transpose = Floored(self.ReadParameter(note_range_param::kMode, 0)) != 0;
    note_variation::ForEachInWindow(
        range,
        [&](PhraseInstance& instance, size_t)
        {
            const int32_t position = instance.GetPosition();
            const auto lo =
                static_cast<int16_t>(Floored(self.ReadParameter(note_range_param::kLowest, position)));
            const auto hi =
                static_cast<int16_t>(Floored(self.ReadParameter(note_range_param::kHighest, position)));
            for (PhraseNoteEvent& note : instance.rendered_notes.events)
            {
                if (note.IsDeleted() || note.note_rendered == PhraseNoteEvent::kSilentPitch) continue;
                const int16_t p = note.note_rendered;
                if (p >= lo && p <= hi) continue;
                bool inside = false;
                if (transpose) FoldIntoRange(note, lo, hi, inside);
                if (inside) continue;
                // Silenced, not removed: the note keeps its place for the editors.
                note.note_rendered = PhraseNoteEvent::kSilentPitch;
                note.flags |= PhraseNoteEvent::kHidden;
            }
        });
}
} // namespace pitch_variations_detail

void TransposeCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    if (target.instance != nullptr)
    {
        pitch_variations_detail::Shift last;
        pitch_variations_detail::TransposeNotes(self, *target.instance, last);
    }
    else if (target.range != nullptr)
    {
        pitch_variations_detail::TransposeRange(self, *target.range);
    }
}

void LimitNoteRangeCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    if (target.range != nullptr) pitch_variations_detail::LimitRange(self, *target.range);
}
