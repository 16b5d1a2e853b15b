#pragma once

#include "ai/midigen/AIMIDIEvent.h"
#include "framework/TArray.h"

#include <cstdint>

class BasicChord;
class PhraseDef;
class PhraseNoteList;
class Scale;
class EditorPreferences;
struct MIDIGenParameters;

// What the Phrase Editor page's AI command hands the local generator, and what it makes of the result.

// The generator's code for a denominator: its base-2 logarithm for 1 … 32, 2 (a quarter) for anything else.
uint8_t PhraseGeneratorDenominatorCode(int denominator);

// The prompt of a continuation: the notes of the list, in list order, up to the first one that starts at or
// after continueAt, each on channel 9 in drum mode (else 0) at its rendered pitch, accents as velocities.
TArray<AIMIDIEvent> BuildPhraseGeneratorPrompt(const PhraseNoteList& notes, int32_t continueAt, bool drums);

// The request from the "midigen_*" settings, the generator signature and the page's scale and tempo: key
// root and minor flag of the scale, the one program (a drum kit in drum mode), and the prompt when
// "midigen_continue" is above 0. The model paths and the progress are the caller's.
void FillPhraseGeneratorParameters(const EditorPreferences& settings, uint8_t numerator, uint8_t denominator,
                                   const Scale& scale, float tempo, bool drums, const PhraseNoteList& notes,
                                   MIDIGenParameters& parameters);

// The generated notes described in the note mapping kind under the page's harmony (kind 6 keeps them
// absolute; the chord kinds count chord's voiced notes as they stand, the page's tool chord), then, for a
// continuation, the working notes that start before continueAt put in front of them, sorted by start.
void MergeGeneratedPhrase(PhraseDef& result, const PhraseNoteList& working, int32_t continueAt, int kind,
                          const Scale& scale, const BasicChord& chord);
