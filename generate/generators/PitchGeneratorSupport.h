#pragma once

#include "framework/TArray.h"
#include "model/phrase/PhraseNoteEvent.h"

#include <cstdint>
#include <vector>

class BasicChord;
class PhraseController;
class PhraseInstance;
class PhraseNoteList;
class RenderContext;

// What the pitch generators share: the chord size they reason with, the note sets of their allowed-notes
// parameters and the way a rhythm hit becomes a note.

// The chord's note count as the generators take it: its resolved notes, else its intervals, else 3.
int32_t GeneratorChordNoteCount(const BasicChord* chord);

// The note descriptions of the note-set text kept in parameter index's format field. A text that breaks the
// grammar gives none.
TArray<PhraseNoteEvent> ReadNoteSet(const PhraseController& controller, int32_t index);

// The events of a rhythm that are not deleted slots, in list order.
std::vector<const PhraseNoteEvent*> LiveRhythmEvents(const PhraseNoteList& rhythm);

// A fresh note at the hit's start, with its length and level (start offset 0, expression 1).
PhraseNoteEvent NoteAtHit(const PhraseNoteEvent& hit);

// Gives event the description's note: its flags with extraFlags added, note index, steps, semitones and
// octave.
void SetNoteFields(PhraseNoteEvent& event, const PhraseNoteEvent& description, uint32_t extraFlags);

// The phrase length a pitch generator fills: the instance's length (the linked source's for a ghost), or the
// definition's note list's when the instance has none, under the controller's length setting.
int32_t PitchGeneratorFillLength(const PhraseController& controller, PhraseInstance& instance,
                                 const RenderContext* context);
