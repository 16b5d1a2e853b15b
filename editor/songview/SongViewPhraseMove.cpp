// Phrases dragged in the song view's lanes: moved in time, transposed by rows, carried to another lane, or
// copied with Ctrl.
#include "editor/songview/SongView.h"

void SongView::HandlePhraseMove(segmentinfo*, PPoint)
{
    last_press_handler = "phrase move";
}

void SongView::MovePhrase2(segmentinfo*, PPoint) {}

void SongView::InvalidateCompositeLanes(int32_t) {}
