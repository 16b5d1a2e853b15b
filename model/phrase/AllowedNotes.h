#pragma once

#include "framework/PString.h"
#include "framework/TArray.h"

class BasicChord;
class PhraseNoteEvent;
class Scale;

// The text form of a set of notes a melody may use, as generators and the allowed-notes editor write it:
// items separated by ',', each a chord tone ("#3", "(#4)" when it may be missing, "#-1" the highest), a
// scale degree ("IV"), the bass ("B") or an absolute note ("F#3", "H" for middle C), the first three with
// optional octave, step and semitone suffixes ("V+1oct+III-1").

// Replaces notes with the events of text. The empty text gives one chord tone "#1"; a text that breaks the
// grammar anywhere gives no events at all, so a damaged preset never yields half a set.
void ParseAllowedNotes(TArray<PhraseNoteEvent>& notes, const PString& text);
// One event as an item; the empty text for an event of no kind the grammar has.
PString FormatAllowedNote(const PhraseNoteEvent& event);
// Drops hidden events, resolves the others under chord and scale (a missing chord tone wraps into the next
// octave) into note_rendered and orders them by it, lowest first.
void SortAllowedNotes(TArray<PhraseNoteEvent>& notes, BasicChord* chord, Scale* scale);

// The label of a length in ticks: quarters, eighths or sixteenths when it is a whole number of them ("3/8"),
// else quarters and a remainder ("1/4+11/256").
PString FormatLengthLabel(int ticks);
