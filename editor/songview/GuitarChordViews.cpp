#include "editor/songview/GuitarChordViews.h"

#include "editor/chords/GuitarFingeringUpdate.h"
#include "editor/chords/UIGuitarChordView.h"

GuitarChordViews::GuitarChordViews(SongView& view) : fView(view) {}

GuitarChordViews::~GuitarChordViews() = default;
