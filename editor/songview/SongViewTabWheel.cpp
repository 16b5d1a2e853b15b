// The wheel over the song view: on a note of a guitar tablature lane in note editing it moves the selected
// notes by semitones; everywhere else it goes by the row under the pointer (SongViewWheel.cpp).
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongView.h"
#include "model/song/Track.h"

void SongView::MouseWheel(PPoint point, float delta, int modifiers)
{
    PPoint hit = point;
    segmentinfo* band = nullptr;
    if (modifiers == 0 && FindLaneSegmentAt(&hit, &band, nullptr, nullptr))
        if (band != nullptr && band->kind == segment_kind::SEG_TRACK)
        {
            PhraseEditorElement2* lane = band->piano_roll;
            if (lane != nullptr && lane->mode == EM_TAB_EDIT && band->track != nullptr &&
                band->track->tabEditable != 0 && lane->GuitarTab_WheelTranspose(point, delta))
            {
                if (Window() != nullptr) Invalidate();
                return;
            }
        }
    RouteWheel(point, delta, modifiers);
}
