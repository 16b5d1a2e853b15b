#include "model/song/SongRenderWorker.h"

#include "framework/PLock.h"
#include "model/song/Song.h"

SongRenderWorker::SongRenderWorker(Song& song)
    : SongRenderWorker(song, [](Song& s) { return s.RenderPhrases2(false); })
{
}

SongRenderWorker::SongRenderWorker(Song& song, Pass pass) : fSong(song), fPass(std::move(pass))
{
    fThread = std::thread([this] { Run(); });
    fSong.renderWorker.store(this, std::memory_order_release);
}

SongRenderWorker::~SongRenderWorker()
{
    // Detached first: from here on the renderer regenerates on its own (under the lock) instead of asking.
    SongRenderWorker* self = this;
    fSong.renderWorker.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    fStopping.store(true, std::memory_order_seq_cst);
    Wake();
    fThread.join();
}

void SongRenderWorker::Wake()
{
    if (!fWakePending.exchange(true, std::memory_order_seq_cst)) fWake.release();
}

void SongRenderWorker::Request()
{
    fRequested.fetch_add(1, std::memory_order_seq_cst);
    if (!fPolling.load(std::memory_order_seq_cst)) Wake();
}

void SongRenderWorker::RequestPrefetch(int32_t start, int32_t end)
{
    const uint64_t packed =
        (static_cast<uint64_t>(static_cast<uint32_t>(start)) << 32) | static_cast<uint32_t>(end);
    if (packed == kNoPrefetch) return;
    fPrefetch.store(packed, std::memory_order_seq_cst);
    // Waking a sleeping thread costs the real-time thread tens of microseconds; while windows keep coming the
    // worker looks for them itself.
    if (!fPolling.load(std::memory_order_seq_cst)) Wake();
}

void SongRenderWorker::Flush()
{
    const uint64_t target = fRequested.load(std::memory_order_seq_cst);
    std::unique_lock<std::mutex> lock(fServedMutex);
    fServedChanged.wait(lock, [&] { return fServed >= target || fStopping.load(); });
}

uint64_t SongRenderWorker::PassCount() const
{
    return fPasses.load(std::memory_order_acquire);
}

void SongRenderWorker::Run()
{
    int32_t idlePolls = 0;
    uint64_t served = 0;
    auto pending = [&]
    {
        return fPrefetch.load(std::memory_order_seq_cst) != kNoPrefetch ||
               fRequested.load(std::memory_order_seq_cst) > served;
    };
    for (;;)
    {
        if (!fPolling.load(std::memory_order_seq_cst))
        {
            fWake.acquire();
        }
        else if (!fWake.try_acquire_for(kPollInterval) && !pending())
        {
            if (++idlePolls < kIdlePollsBeforeSleep) continue;
            fPolling.store(false, std::memory_order_seq_cst);
            // A request made while polling was still on woke nobody: look once more before sleeping.
            if (!pending()) continue;
        }
        // Cleared before the requests are read: a request that finds the flag still set is seen below.
        fWakePending.exchange(false, std::memory_order_seq_cst);
        if (fStopping.load(std::memory_order_seq_cst)) break;

        const uint64_t target = fRequested.load(std::memory_order_seq_cst);
        const bool due = target > served;
        // Left in place until served, so that PrefetchPending stays true while the window is collected.
        const uint64_t prefetch = fPrefetch.load(std::memory_order_seq_cst);
        if (!due && prefetch == kNoPrefetch) continue;
        bool changed = false;
        {
            PAutoLock lock(fSong.trackLock);
            // Refused: the song is being torn down and nothing more is rendered. Playback passes come
            // first: the regeneration they cause is part of what the pass renders. A window collected ahead
            // is collected from the notes just rendered.
            if (lock)
            {
                changed = fSong.ServeQueuedPasses();
                changed = fPass(fSong) || changed;
                if (prefetch != kNoPrefetch)
                    fSong.PrefetchRange(static_cast<int32_t>(static_cast<uint32_t>(prefetch >> 32)),
                                        static_cast<int32_t>(static_cast<uint32_t>(prefetch)));
            }
        }
        if (changed) fPasses.fetch_add(1, std::memory_order_acq_rel);
        if (prefetch != kNoPrefetch)
        {
            // A later ask made meanwhile stays for the next turn.
            uint64_t asked = prefetch;
            fPrefetch.compare_exchange_strong(asked, kNoPrefetch, std::memory_order_seq_cst);
            idlePolls = 0;
            fPolling.store(true, std::memory_order_seq_cst);
        }
        if (due)
        {
            served = target;
            {
                std::lock_guard<std::mutex> guard(fServedMutex);
                fServed = target;
            }
            fServedChanged.notify_all();
        }
    }
    {
        std::lock_guard<std::mutex> guard(fServedMutex);
    }
    fServedChanged.notify_all();
}
