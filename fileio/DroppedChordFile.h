#pragma once

#include "framework/PString.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"

#include <cstdint>
#include <optional>

class MIDIDropContext;

// What a dropped file is by its first bytes; refused (with the reason) when it is not a regular file of a
// size we read (notAFileText says so: each drop target words it its own way), or is empty.
enum class dropped_chord_file : uint8_t
{
    refused,
    midi,
    musicxml,
    other,
};
inline constexpr const char* kNotADroppableFileText = "Not a file that can be dropped here.";
dropped_chord_file DroppedChordFileKind(const char* path, PString& error,
                                        const char* notAFileText = kNotADroppableFileText);

// The chords of a dropped file as it holds them.
struct dropped_chords
{
    dropped_chord_file kind = dropped_chord_file::refused;
    // In time order, each with its start and length in the file: every chord slot of a MIDI file's analysed
    // import (a stretch the analysis found no chord for is a slot without one, so the chords after it keep
    // their times; drums alone bring none), or a MusicXML file's chord symbols.
    ChordProgression chords;
    // The key of a MIDI file's import, in which its chords were found; a score's symbols bring none.
    std::optional<Scale> scale;
};

// Reads the chords of a file dropped from another program into read (whose chords are replaced), its kind
// taken from its first bytes. A MIDI file is imported through import when one is given (it keeps the song),
// else through an import of this read's alone. False with the reason in error and read's chords empty for a
// file that is not a regular file of a size we read, is neither kind (read.kind says so), cannot be read, or
// holds no chords.
bool ReadDroppedChords(const char* path, dropped_chords& read, PString& error,
                       const char* notAFileText = kNotADroppableFileText, MIDIDropContext* import = nullptr);

// The chords a file dropped from another program brings where a chord is taken: those ReadDroppedChords
// reads, less the import's slots without a chord. True with the chords appended to chords, in time order;
// false with the reason in error and chords as they were.
bool ReadDroppedChordFile(const char* path, ChordProgression* chords, PString& error);
