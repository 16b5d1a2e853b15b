/*
 * Sets up and tears down the chord tools object.
 */
#include "editor/songview/MasterTrackChordTools.h"

#include "editor/songview/ChordToolLayers.h"
#include "editor/songview/MIDIEntryState.h"

MasterTrackChordTools::MasterTrackChordTools(SongView& view) : fView(view) {}

// Defined here because the unique_ptr members need complete types for deletion.
MasterTrackChordTools::~MasterTrackChordTools() = default;
