#include "editor/songview/SongView.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

void SongView::PhraseSelectionChanged(PhraseInstance* /*phrase*/)
{
    if (song == nullptr || song->showCompositeTrack == 0) return;
    if (song->compositeOverwriteMode == 1)
    {
        for (Track* track : song->tracks)
            track->selected = 0;
        for (Track* track : song->tracks)
            for (PhraseInstance* instance : track->phrases)
                if (instance->selected != 0)
                {
                    track->selected = 1;
                    song->selectionChanged = 1;
                    Song::RouteLiveInput(track);
                    break;
                }
    }
    UpdateLayout(true);
}
