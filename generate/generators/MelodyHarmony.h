#pragma once

#include "framework/PRandom.h"
#include "generate/generators/MelodySearch.h"

#include <functional>
#include <utility>
#include <vector>

class BasicChord;
class PhraseController;
class PhraseNoteEvent;
class PhraseNoteList;
class RenderContext;
class Scale;

// The notes of a chord as the melody generators ask for them: resolved (one per interval, chord order) and
// voiced, computed on a copy when the chord in the context has not been resolved yet.
struct MelodyChordNotes
{
    std::vector<int> resolved;
    std::vector<int> voiced;

    // The lowest voiced note (the lowest resolved one without a voicing; middle C for an empty chord).
    int Lowest() const;
    // A random voiced note (0.99 pick); Lowest() for a chord without notes.
    int PickVoiced(RandomState* state) const;
    std::vector<int16_t> PitchClasses() const;
};

// The pitch class of the scale's note at index (clamped to its notes); 0 for a scale without notes.
int ScalePitchClassAt(const Scale* scale, int index);
void AddPitchClassOnce(std::vector<int16_t>& list, int pc);

// One-candidate slots: a MIDI note, or a pitch class (taken modulo 12).
MelodyNoteSlot MelodyAbsoluteSlot(int note);
MelodyNoteSlot MelodyPitchClassSlot(int pc);

MelodyChordNotes ChordNotesOf(const BasicChord* chord, const Scale* scale);

// The low and high notes of a "noterange" parameter from its two stored values, held within 0..127 and in
// order.
std::pair<int, int> MelodyNoteRange(const PhraseController& controller, int index);

// note as a degree of scale: flags 0x12, the degree, its semitone offset and octave, no steps.
void EncodeScaleDegree(PhraseNoteEvent& event, int note, const Scale* scale);

// Gives each event the choice of its slot through encode (with the chord and scale at the event). From the
// first slot without a choice on, and for a choice below 1, the event gets flags 0 and note index -1, which
// resolves as the chord's highest note an octave lower.
using MelodyNoteEncoder = std::function<void(PhraseNoteEvent&, int, const BasicChord*, const Scale*)>;
void WriteMelodyNotes(PhraseNoteList& notes, const std::vector<MelodyNoteSlot>& slots, RenderContext& context,
                      int32_t phraseStart, const MelodyNoteEncoder& encode);
