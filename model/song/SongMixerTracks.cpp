/*
 * Finds the nth track, counted from zero among those passing both filters below; null for a
 * negative or too large n.
 */
#include "model/song/Song.h"
#include "model/song/Track.h"

Track* Song::GetMixerTrack(int n) const
{
    if (n < 0) return nullptr;
    for (Track* track : tracks)
    {
        const int32_t type = track->GetType();
        if (type == Track::kTypeAudio || type == Track::kTypeFolder || type == Track::kTypeRhythm) continue;
        if (track->midiOutputDevice == -100) continue;
        if (n-- == 0) return track;
    }
    return nullptr;
}
