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
    Wake();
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
    for (;;)
    {
        fWake.acquire();
        // Cleared before the requests are read: a request that finds the flag still set is seen below.
        fWakePending.exchange(false, std::memory_order_seq_cst);
        if (fStopping.load(std::memory_order_seq_cst)) break;

        const uint64_t target = fRequested.load(std::memory_order_seq_cst);
        {
            std::lock_guard<std::mutex> guard(fServedMutex);
            if (fServed >= target) continue;
        }
        bool changed = false;
        {
            PAutoLock lock(fSong.trackLock);
            // Refused: the song is being torn down and nothing more is rendered. Playback passes come
            // first: the regeneration they cause is part of what the pass renders.
            if (lock)
            {
                changed = fSong.ServeQueuedPasses();
                changed = fPass(fSong) || changed;
            }
        }
        if (changed) fPasses.fetch_add(1, std::memory_order_acq_rel);
        {
            std::lock_guard<std::mutex> guard(fServedMutex);
            fServed = target;
        }
        fServedChanged.notify_all();
    }
    {
        std::lock_guard<std::mutex> guard(fServedMutex);
    }
    fServedChanged.notify_all();
}
