#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "model/song/TrackExportMute.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
// A mirror phrase is never linked: each holds the notes its own source phrase played, which a link would
// replace by its root's. The snapshot (the one with variations applied when the mirroring track asks for it,
// through its ghostApplyVariations) is taken as the phrase model copies snapshots; the mirror also keeps the
// offsets rendering added and the source's own length.
void CopyAsMirror(PhraseInstance& to, PhraseInstance& from)
{
    to.CopySnapshotFrom(from);
    to.length = from.GetLength();
    to.link_id = 0;
    to.extra_oct = from.extra_oct;
    to.extra_steps = from.extra_steps;
    to.extra_semi = from.extra_semi;
}

void KeepAndSilence(Track& track, bool exportMuted)
{
    track.savedMute = track.muted;
    track.savedSolo = track.solo;
    track.exportMuted = exportMuted ? 1 : 0;
    track.muted = 1;
    track.solo = 0;
}
} // namespace

void Track::MirrorPhrasesFrom(Track* source)
{
    if (source == nullptr || source == this) return;
    const int sourceCount = source->phrases.CountItems();
    const int shared = std::min(sourceCount, phrases.CountItems());
    for (int i = 0; i < shared; ++i)
        CopyAsMirror(*phrases.ItemAt(i), *source->phrases.ItemAt(i));
    for (int i = shared; i < sourceCount; ++i)
    {
        auto* added = new PhraseInstance;
        added->track = this;
        phrases.AddItem(added);
        CopyAsMirror(*added, *source->phrases.ItemAt(i));
    }
    while (phrases.CountItems() > sourceCount)
    {
        const int before = phrases.CountItems();
        RemovePhrase(phrases.ItemAt(before - 1), true, false);
        if (phrases.CountItems() == before) break; // the song lock was refused
    }
}

void SaveMuteSoloForExport(Song& song)
{
    // Decided for every track before any solo is cleared: preparing one track at a time would let the
    // first soloed track hide its solo from the tracks after it.
    std::vector<bool> silent;
    for (int i = 0; i < song.GetTrackCount(); ++i)
        silent.push_back(song.GetTrack(i)->IsMuted());
    for (int i = 0; i < song.GetTrackCount(); ++i)
        KeepAndSilence(*song.GetTrack(i), silent[static_cast<size_t>(i)]);
}

int32_t Track::FindPhraseIndexAt(int32_t tick) const
{
    for (int i = 0; i < phrases.CountItems(); ++i)
    {
        PhraseInstance* p = phrases.ItemAt(i);
        const int64_t end = static_cast<int64_t>(p->start) + p->GetLength();
        if (p->start < tick && tick < end) return i;
    }
    return -1;
}
