// Presses on the timeline row: the play cursor, the loop range, the song's end and the live triggers.
#include "editor/songview/SongView.h"

void SongView::HandleTimelinePress(segmentinfo*, PPoint, int, int, int)
{
    last_press_handler = "timeline";
}

void SongView::ApplyLoopRange(int32_t, int32_t) {}
