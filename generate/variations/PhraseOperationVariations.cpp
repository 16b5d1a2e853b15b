#include "generate/variations/PhraseOperationVariations.h"

#include "generate/generators/GeneratorConventions.h"
#include "generate/variations/TrackRangeWalk.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseNoteListTransforms.h"
#include "model/phrase/PhraseRhythmSections.h"
#include "model/phrase/PhraseSlicing.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace
{
using Event = PhraseNoteEvent;

int32_t SaturatedTicks(int64_t ticks)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(ticks, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The phrase compressed to 1/parts of its length and repeated parts times within it. Copies that would take
// the list past what a stored list may hold are left out.
void RepeatCompressed(PhraseNoteList& notes, int parts)
{
    notes.PurgeDeletedEvents();
    const int n = notes.CountEvents();
    for (Event& note : notes.events)
    {
        if (parts == 2)
        {
            note.length >>= 1;
            note.start >>= 1;
        }
        else
        {
            note.length /= parts;
            note.start /= parts;
        }
    }
    const int64_t length = notes.length;
    for (int copy = 1; copy < parts; ++copy)
    {
        const int64_t shift = parts == 2 ? (length >> 1) : (copy * length) / parts;
        for (int i = 0; i < n && notes.CountEvents() < PhraseNoteList::kMaxStoredEvents; ++i)
        {
            Event moved(notes.EventAt(i));
            moved.start = SaturatedTicks(int64_t{moved.start} + shift);
            notes.events.Add(std::move(moved));
        }
    }
    // The copies follow the compressed notes only while every note starts inside the phrase; a note beyond
    // its end (or before its start) would leave them out of order.
    notes.SortEvents();
}

// The lowest and highest value of one kind of note field.
struct MirrorRange
{
    int32_t lowest = std::numeric_limits<int32_t>::max();
    int32_t highest = std::numeric_limits<int32_t>::min();
    void Add(int32_t v)
    {
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    int8_t Mirror(int32_t v) const { return static_cast<int8_t>(lowest + highest - v); }
};

// Each kind is inverted within its own range: absolute pitches chromatically, scale degrees diatonically,
// chord notes counted from the bottom within the chord notes used, and the octaves of the relative notes
// within the octaves used.
void MirrorPitches(PhraseNoteList& notes)
{
    MirrorRange absolute;
    MirrorRange chord;
    MirrorRange scale;
    MirrorRange octave;
    for (const Event& note : notes.events)
    {
        if (note.IsDeleted()) continue;
        if ((note.flags & Event::kAbsolute) != 0) absolute.Add(note.note_index);
        if ((note.flags & (Event::kChordTone | Event::kFromTop)) == Event::kChordTone)
            chord.Add(note.note_index);
        if ((note.flags & Event::kScaleDegree) != 0) scale.Add(note.note_index);
        octave.Add(note.oct);
    }
    for (Event& note : notes.events)
    {
        if (note.IsDeleted()) continue;
        if ((note.flags & Event::kAbsolute) != 0)
        {
            note.note_index = absolute.Mirror(note.note_index);
            note.steps = static_cast<int8_t>(-note.steps);
            note.semi = static_cast<int8_t>(-note.semi);
        }
        if ((note.flags & Event::kChordTone) != 0)
        {
            note.steps = static_cast<int8_t>(-note.steps);
            note.semi = static_cast<int8_t>(-note.semi);
            note.oct = octave.Mirror(note.oct);
            if ((note.flags & Event::kFromTop) != 0)
                note.note_index = static_cast<int8_t>(-1 - note.note_index);
            else
                note.note_index = chord.Mirror(note.note_index);
        }
        if ((note.flags & Event::kScaleDegree) != 0)
        {
            note.note_index = scale.Mirror(note.note_index);
            note.steps = static_cast<int8_t>(-note.steps);
            note.semi = static_cast<int8_t>(-note.semi);
            note.oct = octave.Mirror(note.oct);
        }
    }
}

// The integer parts of the slicer's settings, held within the ranges their controls offer so that each
// fits its byte of the signature.
struct SliceSettings
{
    int32_t count = 8;
    int32_t boundary = 4;
    int32_t noteSlicing = 0;
    int32_t permutationSteps = 4;
    float repeat = 0.0f;
    float silence = 0.0f;
};

SliceSettings ReadSliceSettings(const PhraseController& self, int32_t tick)
{
    namespace p = slice_phrase_param;
    SliceSettings settings;
    settings.count = ReadGeneratorInt(self, p::kCount, tick, 1, 100);
    settings.boundary = ReadGeneratorInt(self, p::kBoundary, tick, 0, 9);
    settings.noteSlicing = ReadGeneratorInt(self, p::kNoteSlicing, tick, 0, 2);
    settings.permutationSteps = ReadGeneratorInt(self, p::kPermutationSteps, tick, 1, 100);
    settings.repeat = std::clamp(ReadGeneratorValue(self, p::kRepeat, tick), 0.0f, 100.0f) / 100.0f;
    settings.silence = std::clamp(ReadGeneratorValue(self, p::kSilence, tick), 0.0f, 100.0f) / 100.0f;
    return settings;
}

int32_t SignatureOf(const SliceSettings& s)
{
    return SliceSignature(s.count, s.boundary, s.noteSlicing, s.permutationSteps);
}

// Runs the slicer on one instance and puts its result in place of the instance's notes; the number of slices.
int SliceInstance(PhraseInstance& instance, const SliceSettings& s, const RandomState& state, int formulaMode,
                  TArray<int>& formula)
{
    RandomState copy = state;
    PhraseNoteList out(PhraseNoteList::kEmpty);
    const int slices =
        SlicePhrase(instance.rendered_notes, s.count, s.boundary, s.permutationSteps, s.noteSlicing,
                    instance.GetLength(), &copy, out, formulaMode, formula, s.repeat, s.silence);
    instance.rendered_notes.length = out.length;
    instance.rendered_notes.events = std::move(out.events);
    instance.rendered_notes.SortEvents();
    return slices;
}

void RerhythmizeInstance(const PhraseController& self, PhraseInstance& instance, const RandomState& state)
{
    // The control offers 1 to 20 changes; a stored or enveloped value beyond is held there, so a damaged
    // value cannot keep the renderer busy.
    const int changes = ReadGeneratorInt(self, 0, instance.GetPosition(), 0, 20);
    RandomState copy = state;
    PhraseNoteList out(PhraseNoteList::kEmpty);
    Rerhythmize(instance.rendered_notes, out, changes, &copy);
    instance.rendered_notes.length = out.length;
    instance.rendered_notes.events = std::move(out.events);
    // Overlapping notes moved with their sections can come back shorter than nothing: they sound as the
    // shortest notes, not turned round.
    for (PhraseNoteEvent& note : instance.rendered_notes.events)
        note.length = std::max(note.length, 0);
    // Notes that lay outside the phrase can come back out of start order.
    instance.rendered_notes.SortEvents();
}
} // namespace

int32_t SliceSignature(int32_t count, int32_t boundary, int32_t noteSlicing, int32_t permutationSteps)
{
    const uint32_t packed = (static_cast<uint32_t>(count) & 0xFF) |
                            (static_cast<uint32_t>(boundary) & 0xFF) << 8 |
                            (static_cast<uint32_t>(noteSlicing) & 0xFF) << 16 |
                            (static_cast<uint32_t>(permutationSteps) & 0xFF) << 24;
    return static_cast<int32_t>(packed);
}

void DoublePhraseCallback(PhraseController&, const RunTarget& target, RenderContext&)
{
    if (target.instance != nullptr) RepeatCompressed(target.instance->rendered_notes, 2);
}

void TriplePhraseCallback(PhraseController&, const RunTarget& target, RenderContext&)
{
    if (target.instance != nullptr) RepeatCompressed(target.instance->rendered_notes, 3);
}

void MirrorHorizontallyCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    if (target.instance == nullptr) return;
    PhraseInstance& instance = *target.instance;
    const bool preserve = ReadGeneratorInt(self, 0, instance.GetPosition(), -1, 1) != 0;
    instance.rendered_notes.PurgeDeletedEvents();
    Reverse(instance.rendered_notes, preserve, false);
}

void MirrorVerticallyCallback(PhraseController&, const RunTarget& target, RenderContext&)
{
    if (target.instance != nullptr) MirrorPitches(target.instance->rendered_notes);
}

void SlicePhraseCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    namespace p = slice_phrase_param;
    PhraseParameter* formulaParameter = self.ParameterAt(p::kFormula);
    PhraseParameter* countParameter = self.ParameterAt(p::kCount);
    if (formulaParameter == nullptr || countParameter == nullptr) return;
    if (target.instance == nullptr && target.range == nullptr) return;

    const int32_t firstTick = target.instance != nullptr ? target.instance->GetPosition() : 0;
    const SliceSettings first = ReadSliceSettings(self, firstTick);
    const int32_t signature = SignatureOf(first);
    const uint64_t mark = formulaParameter->random_state.s1;
    const int formulaMode = mark == slice_edit_mark::kRedraw           ? slice_formula_mode::kKeepLocked
                            : signature == formulaParameter->int_value ? slice_formula_mode::kUseFormula
                                                                       : slice_formula_mode::kGenerate;
    TArray<int> formula;
    if (formulaMode != slice_formula_mode::kGenerate)
        for (const MIDICCPoint& point : formulaParameter->curve.Points())
            formula.Add(point.tick);

    const RandomState state = GeneratorDrawState(self, 0);
    int slices = 0;
    if (target.instance != nullptr)
    {
        slices = SliceInstance(*target.instance, first, state, formulaMode, formula);
    }
    else
    {
        ForEachRangeInstance(*target.range,
                             [&](PhraseInstance& instance)
                             {
                                 const SliceSettings own = ReadSliceSettings(self, instance.GetPosition());
                                 SliceInstance(instance, own, state, formulaMode, formula);
                             });
        // On a track every phrase has a slice count of its own: the control offers the whole range.
        slices = 100;
    }

    // The control offers no more slices than the phrase has; it never offers fewer than one.
    const int32_t offered = std::max(slices, 1);
    countParameter->max = static_cast<float>(offered);
    if (countParameter->value > countParameter->max) countParameter->value = countParameter->max;
    // The formula is kept for the count the control now shows, so the next run, which reads the lowered
    // count, plays the same order instead of drawing a new one.
    SliceSettings kept = first;
    kept.count = std::min(kept.count, offered);
    const int32_t storedSignature = SignatureOf(kept);

    if (formulaMode != slice_formula_mode::kUseFormula)
    {
        MIDICCCurve& curve = formulaParameter->curve;
        while (curve.CountPoints() > 0)
            curve.RemovePointAt(curve.CountPoints() - 1);
        for (const int entry : formula)
        {
            MIDICCPoint point;
            point.tick = entry;
            point.value = 0.0f;
            curve.AppendPoint(point);
        }
        formulaParameter->int_value = storedSignature;
    }
    formulaParameter->random_state.s1 = slice_edit_mark::kDone;
}

void RerhythmizePhraseCallback(PhraseController& self, const RunTarget& target, RenderContext&)
{
    const RandomState state = GeneratorDrawState(self, 0);
    if (target.instance != nullptr)
        RerhythmizeInstance(self, *target.instance, state);
    else if (target.range != nullptr)
        ForEachRangeInstance(*target.range,
                             [&](PhraseInstance& instance) { RerhythmizeInstance(self, instance, state); });
}
