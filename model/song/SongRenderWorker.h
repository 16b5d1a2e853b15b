#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <semaphore>
#include <thread>

class Song;

// Brings a song's dirty tracks up to date on a thread of its own, so that the real-time renderer never runs
// generators and never waits for the editor: the renderer only asks (Request), the worker takes the track
// lock, renders what is dirty and the renderer picks the new notes up with a later window.
//
// Attaches itself to the song on construction (Song::renderWorker) and detaches and joins on destruction;
// the song must outlive it.
class SongRenderWorker
{
public:
    // One render pass over the song, run by the worker with the track lock held; whether it changed
    // something.
    using Pass = std::function<bool(Song&)>;

    explicit SongRenderWorker(Song& song);
    // Runs pass instead of the song's incremental render (Song::RenderPhrases2(false)).
    SongRenderWorker(Song& song, Pass pass);
    // Waits for a pass under way to end; requests not yet served are dropped.
    ~SongRenderWorker();
    SongRenderWorker(const SongRenderWorker&) = delete;
    SongRenderWorker& operator=(const SongRenderWorker&) = delete;

    // Wakes the worker (while it polls it finds the request within kPollInterval). Never blocks and never
    // allocates: safe on the real-time thread.
    void Request();
    // Asks the worker to collect the window [start, end) into the event buffer the renderer is not reading
    // (Song::PrefetchRange), after it has rendered what is dirty. A later ask replaces one not yet served.
    // Never blocks and never allocates: safe on the real-time thread.
    void RequestPrefetch(int32_t start, int32_t end);
    // Waits until the requests made before the call are served (a render pass that started after them has
    // finished). For the editor, export and tests; never on the real-time thread, and never while holding
    // the song's track lock (the worker needs it).
    void Flush();
    // True from a RequestPrefetch until the worker has collected that window and let go of the track lock.
    bool PrefetchPending() const { return fPrefetch.load(std::memory_order_seq_cst) != kNoPrefetch; }
    // Render passes that changed something since the worker started.
    uint64_t PassCount() const;

private:
    void Run();
    void Wake();

    Song& fSong;
    Pass fPass;

    // Requests made, and the number of them the last finished pass covered.
    std::atomic<uint64_t> fRequested{0};
    uint64_t fServed = 0; // under fServedMutex
    std::mutex fServedMutex;
    std::condition_variable fServedChanged;

    // The window asked for by RequestPrefetch, start in the high half and end in the low half; kNoPrefetch
    // when none is waiting.
    static constexpr uint64_t kNoPrefetch = UINT64_MAX;
    std::atomic<uint64_t> fPrefetch{kNoPrefetch};
    // Set after a prefetch was served: while a song plays the worker looks for prefetches and requests every
    // kPollInterval instead of being woken, until kIdlePollsBeforeSleep looks found none (3 s).
    std::atomic<bool> fPolling{false};
    static constexpr std::chrono::milliseconds kPollInterval{5};
    static constexpr int32_t kIdlePollsBeforeSleep = 600;

    // Set while a wake-up is pending, so the semaphore is released at most once per wake.
    std::atomic<bool> fWakePending{false};
    std::binary_semaphore fWake{0};
    std::atomic<bool> fStopping{false};
    std::atomic<uint64_t> fPasses{0};
    std::thread fThread;
};
