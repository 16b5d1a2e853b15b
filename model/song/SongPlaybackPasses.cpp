#include "model/song/Song.h"

#include "model/phrase/PhraseInstance.h"
#include "model/song/SongRenderWorker.h"
#include "model/song/Track.h"

#include <vector>

namespace
{
// Offers one pass to every instance that asks for it. The instances are gathered first: regenerating one
// renders its track, which may change the track's phrase list.
bool OfferPass(Song& song, bool atLoopEnd)
{
    std::vector<PhraseInstance*> candidates;
    for (Track* track : song.tracks)
    {
        if (track == nullptr) continue;
        for (PhraseInstance* p : track->phrases)
            if (p != nullptr && (p->flags & PhraseInstance::kAutoRegenerate) != 0) candidates.push_back(p);
    }
    bool regenerated = false;
    for (PhraseInstance* p : candidates)
    {
        bool listed = false;
        for (Track* track : song.tracks)
            if (track != nullptr && track->ContainsPhrase(p)) listed = true;
        if (listed && p->AutoRegenerate(atLoopEnd)) regenerated = true;
    }
    // The event buffers were filled from the old notes.
    if (regenerated) song.renderPassCount.fetch_add(1, std::memory_order_release);
    return regenerated;
}
} // namespace

bool Song::RegenerateOnPass(int kind)
{
    const int slot = kind == kPassLoopEnd ? kPassLoopEnd : kPassStop;
    if (SongRenderWorker* worker = renderWorker.load(std::memory_order_acquire))
    {
        queuedPasses[static_cast<size_t>(slot)].fetch_add(1, std::memory_order_acq_rel);
        worker->Request();
        return false;
    }
    PAutoLock lock(trackLock);
    if (!lock) return false;
    return OfferPass(*this, slot == kPassLoopEnd);
}

bool Song::ServeQueuedPasses()
{
    bool regenerated = false;
    for (int slot : {kPassStop, kPassLoopEnd})
    {
        const uint32_t count = queuedPasses[static_cast<size_t>(slot)].exchange(0, std::memory_order_acq_rel);
        for (uint32_t i = 0; i < count; ++i)
            if (OfferPass(*this, slot == kPassLoopEnd)) regenerated = true;
    }
    return regenerated;
}
