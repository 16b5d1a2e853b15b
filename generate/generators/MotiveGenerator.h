#pragma once

#include "generate/generators/MelodyEditorSettings.h"

#include <cstdint>

class NoteList;
class PhraseController;
class RenderContext;
struct RunTarget;

// ---- motive rhythms
// Gives motive length ticks and a rhythm with a note count from the options' density and the melody's feel;
// a length of 0 does nothing.
void GenerateMotiveRhythm(MelodyEditorSettings& settings, int32_t length, NoteList& motive,
                          RhythmOptions& options, const NoteList* previous);
// Makes count notes of rhythm in motive, shaped by the feel and the legato rule, retrying (at most eleven
// attempts) while the result equals previous. Each attempt draws new option seeds from the settings' rng.
void GenerateRhythmNotes(MelodyEditorSettings& settings, int32_t count, NoteList& motive,
                         RhythmOptions& options, const NoteList* previous);
// Runs the rhythm generator of the options' method on list with the options' rng; an unknown method leaves
// the list as it is.
void RunRhythmGenerator(NoteList& list, int32_t count, int32_t meter, const RhythmOptions& options);
// A new rhythm for motive number (1-based), keeping its pitches; other numbers do nothing.
void RegenerateMotiveRhythm(MelodyEditorSettings& settings, int32_t number);
// A new melody for motive number (1-based), keeping its rhythm.
void RegenerateMotiveMelody(MelodyEditorSettings& settings, int32_t number);

// ---- motives
// Fill a motive's options from the settings' ranges, drawing from the settings' rng.
void DrawRhythmOptions(MelodyEditorSettings& settings, RhythmOptions& options);
void DrawMelodyOptions(MelodyEditorSettings& settings, MelodyOptions& options);
// A new melody seed for the motive (from the settings' rng) and its pitches, placed at position ticks for
// the chords under the melody; the formula is kept in the options.
void GenerateMotivePitches(MelodyEditorSettings& settings, NoteList& motive, MelodyOptions& options,
                           int32_t position);

// ---- the "Motive Generator" phrase generator
// A new motive generator phrase is four bars of 4/4 long.
inline constexpr int32_t kMotiveGeneratorLength = 4096;
// Gives the controller melody settings in 4/4 over C major holding a generated melody of four bars.
void PrepareMotiveGeneratorSettings(PhraseController& controller);
// A new melody for the controller's melody settings over length ticks with the stored counts and scale size;
// a length of 0 or less keeps the melody (nothing could be generated into it).
void RegenerateMotiveGeneratorSettings(PhraseController& controller, int32_t length);
// Renders the controller's melody into the phrase (nothing without melody settings); the melody itself is
// only generated anew by a regeneration request.
void RunMotiveGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context);
