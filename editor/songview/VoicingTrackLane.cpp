/*
 * The lane's full type is included because the destructor deletes it through unique_ptr.
 */
#include "editor/songview/VoicingTrackLane.h"

#include "editor/songview/ChordVoicingEditorElement.h"

VoicingTrackLane::VoicingTrackLane(SongView& view) : fView(view) {}

VoicingTrackLane::~VoicingTrackLane() = default;
