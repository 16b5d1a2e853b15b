/*
 * Holds the view by reference, so the view must outlive this object.
 */
#include "editor/songview/TrackNoteConversions.h"

TrackNoteConversions::TrackNoteConversions(SongView& view) : fView(view) {}

TrackNoteConversions::~TrackNoteConversions() = default;
