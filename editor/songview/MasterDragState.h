#pragma once

#include "fileio/DroppedChordFile.h"
#include "framework/PString.h"

#include <cstdint>
#include <memory>

class ChordProgression;
class MIDIDropContext;
class SongFragment;

// A progression or a MIDI or MusicXML file dragged over the master track: the picture of its chords and
// where they would land.
struct master_drag_state
{
    uint8_t drag_active = 0;
    uint32_t drag_layer_id = 0;
    int32_t drop_tick = 0;
    // The dragged chords: the dragged progression, or drag_file's.
    ChordProgression* drag_progression = nullptr;
    uint8_t drag_force_keep_rhythm = 0;
    uint8_t drag_keep_rhythm = 0;
    SongFragment* drag_target_slot = nullptr;
    // The chords read from the dragged file.
    std::unique_ptr<dropped_chords> drag_file;
    // The dragged MIDI file's import, kept while the drag is over the master track.
    std::unique_ptr<MIDIDropContext> drag_import;
    // The file shown, or the one whose chords could not be read (not read again during this drag).
    PString drag_path;
    bool drag_path_refused = false;
};
