#pragma once

#include "framework/PString.h"

#include <cstdint>

class ChordProgression;
class Song;

// Whether an imported song has notes outside its drum tracks: drums alone have no harmony, whatever chords
// the import's analysis names for them.
bool HoldsPitchedNotes(Song& song);

// What a dropped file is by its first bytes; refused (with the reason) when it is not a regular file of a
// size we read, or is empty.
enum class dropped_chord_file : uint8_t
{
    refused,
    midi,
    musicxml,
    other,
};
dropped_chord_file DroppedChordFileKind(const char* path, PString& error);

// The chords a file dropped from another program brings where a chord is taken: a MIDI file's chords as its
// analysed import detects them (none for drums alone), or a MusicXML file's chord symbols. The kind is taken
// from the file's first bytes, not its name. True with the chords appended to chords, in time order; false
// with the reason in error and chords as they were for a file that is not a regular file of a size we read,
// is neither kind, cannot be read, or holds no chords.
bool ReadDroppedChordFile(const char* path, ChordProgression* chords, PString& error);
