#include "model/song/SongRenderCopy.h"

#include "framework/PBuffer.h"
#include "framework/PLock.h"
#include "library/Instrument.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <utility>
#include <vector>

std::unique_ptr<Song> SongCopyForRender(Song& song)
{
    PBuffer flat;
    // The tracks' instruments as they play now, by track id, read under the same hold as the flat form: the
    // flat form names an instrument by its library entry, which a copy would look up (and load) again.
    std::vector<std::pair<int32_t, Instrument>> playing;
    {
        PAutoLock lock(song.trackLock);
        if (!lock || song.FlattenBinary(&flat) != 0) return nullptr;
        playing.reserve(static_cast<size_t>(song.GetTrackCount()));
        for (int i = 0; i < song.GetTrackCount(); ++i)
            playing.emplace_back(song.GetTrack(i)->id, song.GetTrack(i)->instrument);
    }
    auto copy = std::make_unique<Song>();
    PBuffer view = flat.ReadingView();
    if (copy->Unflatten(&view) != 0) return nullptr;
    for (auto& [id, instrument] : playing)
    {
        Track* track = copy->GetTrackByID(id);
        if (track == nullptr || track->type == Track::kTypeRhythm) continue;
        // The same instrument on the copy's own channel and port; its hosted instance stays the song's.
        track->instrument = instrument;
        track->instrument.BindChannel(&track->channel);
        track->instrument.BindPort(&track->midiOutputDevice);
        track->instrumentShared = 1;
    }
    copy->UpdateStructure();
    return copy;
}
