#pragma once

#include "framework/PRandom.h"
#include "model/controller/TrackRange.h"

#include <cstdint>
#include <vector>

class NoteList;
class PhraseController;
class PhraseNoteList;
class RenderContext;

// "Modern Rhythm", "Modern Irregular Rhythm", "Modern Random Rhythm" and "Modern Rhythm Patterns":
// syncopated rhythms built from groups of sixteenths, strings of drawn lengths, rests spread between a number
// of notes, and short figures from fixed tables. Each draws from a copy of parameter 0's random state (seeded
// in place when its first word is 0). Each Fill empties rhythm, sets its length to the filled length (when
// not negative) and writes the events, reading parameters through their envelopes at startTick; the Run
// callbacks do the same on the target phrase's definition at the phrase's position.

// The complexity steps of "Modern Rhythm" over its group list (sixteenths per group).
void JoinThreeThrees(std::vector<int32_t>& groups, RandomState& state);
void SplitThree(std::vector<int32_t>& groups, RandomState& state);
void ShortenInnerThree(std::vector<int32_t>& groups, RandomState& state);

// The figure tables of "Modern Rhythm Patterns": '.' a sixteenth rest, '-' an eighth rest, 'o' a sixteenth
// note, 'O' and 'Q' an eighth note.
extern const char* const kModernEighthPatterns[28];
extern const char* const kModernSixteenthPatterns[21];

void FillModernRhythm(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                      const RenderContext* context, int32_t startTick = 0);
void FillModernIrregularRhythm(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                               const RenderContext* context, int32_t startTick = 0);
void FillModernRandomRhythm(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                            const RenderContext* context, int32_t startTick = 0);
void FillModernRhythmPatterns(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                              const RenderContext* context, int32_t startTick = 0);

// The melody engine's form of "Modern Random Rhythm": count notes (below 0 means 8, 0 means 1) of sixteenths
// or eighths over the sixteenths of the list's own length, always rotated and shuffled twice, drawn from
// parameter 0's state. The notes are replaced; each is numbered by its cell plus 1 in source.
void MakeModernRandomNoteList(PhraseController& controller, NoteList& list, int32_t count, bool sixteenths);

void RunModernRhythm(PhraseController& controller, const RunTarget& target, RenderContext& context);
void RunModernIrregularRhythm(PhraseController& controller, const RunTarget& target, RenderContext& context);
void RunModernRandomRhythm(PhraseController& controller, const RunTarget& target, RenderContext& context);
void RunModernRhythmPatterns(PhraseController& controller, const RunTarget& target, RenderContext& context);
