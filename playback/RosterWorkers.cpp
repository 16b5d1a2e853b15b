#include "playback/RosterWorkers.h"

#include <chrono>

#include <pthread.h>
#include <sched.h>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace
{
// How long a woken thread stays at hand when no block end comes (a block that never reaches the
// synthesiser).
constexpr auto kLongestBlock = std::chrono::microseconds(500);

int64_t Pack(int policy, int priority)
{
    return (static_cast<int64_t>(policy) << 32) | static_cast<uint32_t>(priority);
}

int64_t CallingThreadScheduling()
{
    int policy = SCHED_OTHER;
    sched_param param{};
    if (pthread_getschedparam(pthread_self(), &policy, &param) != 0) return Pack(SCHED_OTHER, 0);
    return Pack(policy, param.sched_priority);
}
} // namespace

RosterWorkers::RosterWorkers(int32_t threads, std::function<void(int32_t index)> help)
    : fHelp(std::move(help)), fWanted(Pack(SCHED_OTHER, 0)),
      fRunning(static_cast<size_t>(threads), Pack(SCHED_OTHER, 0))
{
    fThreads.reserve(static_cast<size_t>(threads));
    for (int32_t i = 0; i < threads; ++i)
        fThreads.emplace_back([this, i] { Loop(i); });
}

RosterWorkers::~RosterWorkers()
{
    fStop.store(true, std::memory_order_release);
    fEpoch.fetch_add(1, std::memory_order_release);
    fEpoch.notify_all();
    for (std::thread& thread : fThreads)
        thread.join();
}

void RosterWorkers::Begin()
{
    fActive.store(true, std::memory_order_release);
    Wake();
}

void RosterWorkers::End()
{
    fActive.store(false, std::memory_order_release);
}

void RosterWorkers::Wake()
{
    fEpoch.fetch_add(1, std::memory_order_release);
    fEpoch.notify_all();
}

bool RosterWorkers::FollowCallingThread()
{
    const int64_t wanted = CallingThreadScheduling();
    if (wanted != fWanted)
    {
        fWanted = wanted;
        // Set from here, so that the threads are in it before the next part is posted. A class the process
        // may not enter (real-time without the right to it) leaves a thread where it was, and the render
        // thread keeps the work to itself until its own class changes again.
        sched_param param{};
        param.sched_priority = static_cast<int>(static_cast<uint32_t>(wanted));
        for (size_t i = 0; i < fThreads.size(); ++i)
            if (pthread_setschedparam(fThreads[i].native_handle(), static_cast<int>(wanted >> 32), &param) ==
                0)
                fRunning[i] = wanted;
    }
    for (size_t i = 0; i < fThreads.size(); ++i)
        if (fRunning[i] != wanted) return false;
    return true;
}

bool RosterWorkers::RealTime() const
{
    const auto policy = static_cast<int>(fWanted >> 32);
    return policy == SCHED_FIFO || policy == SCHED_RR;
}

void RosterWorkers::Loop(int32_t index)
{
    uint32_t seen = 0;
    for (;;)
    {
        fEpoch.wait(seen, std::memory_order_acquire);
        seen = fEpoch.load(std::memory_order_acquire);
        if (fStop.load(std::memory_order_acquire)) return;
        const auto woken = std::chrono::steady_clock::now();
        for (;;)
        {
            fHelp(index);
            if (!fActive.load(std::memory_order_acquire) || fStop.load(std::memory_order_relaxed)) break;
            if (!fStayAtHand.load(std::memory_order_relaxed)) break;
            if (std::chrono::steady_clock::now() - woken > kLongestBlock) break;
#if defined(__SSE2__)
            _mm_pause();
#endif
        }
    }
}
