#include "model/song/SongRenderWorker.h"

#include "framework/PLock.h"
#include "model/song/Song.h"

SongRenderWorker::SongRenderWorker(Song& song)
    : SongRenderWorker(song, [](Song& s) { return s.RenderPhrases2(false); })
{
}

SongRenderWorker::SongRenderWorker(Song& song, Pass pass) : song_(song), pass_(std::move(pass))
{
    thread_ = std::thread([this] { Run(); });
    song_.renderWorker.store(this, std::memory_order_release);
}

SongRenderWorker::~SongRenderWorker()
{
    // Detached first: from here on the renderer regenerates on its own (under the lock) instead of asking.
    SongRenderWorker* self = this;
    song_.renderWorker.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
    stopping_.store(true, std::memory_order_seq_cst);
    Wake();
    thread_.join();
}

void SongRenderWorker::Wake()
{
    if (!wakePending_.exchange(true, std::memory_order_seq_cst)) wake_.release();
}

void SongRenderWorker::Request()
{
    requested_.fetch_add(1, std::memory_order_seq_cst);
    Wake();
}

void SongRenderWorker::Flush()
{
    const uint64_t target = requested_.load(std::memory_order_seq_cst);
    std::unique_lock<std::mutex> lock(servedMutex_);
    servedChanged_.wait(lock, [&] { return served_ >= target || stopping_.load(); });
}

uint64_t SongRenderWorker::PassCount() const
{
    return passes_.load(std::memory_order_acquire);
}

void SongRenderWorker::Run()
{
    for (;;)
    {
        wake_.acquire();
        // Cleared before the requests are read: a request that finds the flag still set is seen below.
        wakePending_.exchange(false, std::memory_order_seq_cst);
        if (stopping_.load(std::memory_order_seq_cst)) break;

        const uint64_t target = requested_.load(std::memory_order_seq_cst);
        {
            std::lock_guard<std::mutex> guard(servedMutex_);
            if (served_ >= target) continue;
        }
        bool changed = false;
        {
            PAutoLock lock(song_.trackLock);
            // Refused: the song is being torn down and nothing more is rendered.
            if (lock) changed = pass_(song_);
        }
        if (changed) passes_.fetch_add(1, std::memory_order_acq_rel);
        {
            std::lock_guard<std::mutex> guard(servedMutex_);
            served_ = target;
        }
        servedChanged_.notify_all();
    }
    {
        std::lock_guard<std::mutex> guard(servedMutex_);
    }
    servedChanged_.notify_all();
}
