// Drops on the song view: files from other programs and items from the browsers.
#include "editor/songview/SongView.h"

void SongView::MessageDropped(PPoint, PMessage*) {}

void SongView::MessageDroppedOnSongView(PMessage*) {}
