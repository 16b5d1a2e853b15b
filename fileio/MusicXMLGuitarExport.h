#pragma once

#include "framework/PString.h"

class Track;

// What goes into the document besides the notes. The defaults are what the track inspector's export
// writes.
struct MusicXMLExportOptions
{
    // One harmony element per chord slot of the song whose chord starts in a written measure.
    bool chordSymbols = true;
};

// The notes of a guitar track as a MusicXML 3.1 partwise document: one part "P1" with a tablature staff in
// the track's tuning, 24 divisions per quarter note, the whole song measure by measure in the song's first
// signature and tempo. Notes are cut and tied at bar lines; notes that overlap go to separate voices. A
// track without a song gives a part without measures; null gives an empty text.
PString ConvertGuitarTrackToMusicXML(Track* track, const MusicXMLExportOptions& options = {});

// Text builders of the document, exposed for tests and other writers.

// The type ("quarter", "16th", ...) for a duration in divisions. duration becomes the value the type and
// its dots or tuplet stand for; dotsOrActual receives the dots (0 to 2) or, for a triplet, the actual notes
// (3), normalNotes 0 or, for a triplet, the normal notes (2).
PString MusicXMLNoteType(int& duration, int& dotsOrActual, int& normalNotes);
// duration, extra (the tie elements, may be null), voice, type and dots or time modification. duration is
// written as given and then updated as MusicXMLNoteType does.
PString MusicXMLDurationBlock(int& duration, int voice, const char* extra);
// The pitch element, spelled with flats when the song's scale at its start is a flat key.
PString MusicXMLPitch(int pitch, Track* track);
// The staff details: one staff line per string of the track's tuning with its open note.
PString MusicXMLStaffDetails(Track* track);
// "ppp" ... "fff" for a MIDI velocity.
PString MusicXMLDynamicMark(int velocity);
// text with &, <, >, " and ' written as entities, ready for element content and attribute values.
PString MusicXMLEscape(const char* text);
