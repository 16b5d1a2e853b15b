#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// What the fill callback was asked for, in order. The callback is a plain function, so the record is one per
// process; each test starts it afresh.
struct FillLog
{
    std::mutex lock;
    std::vector<int16_t> samples;
    std::vector<int32_t> sizes;
    int16_t next = 1;
    std::atomic<int32_t> calls{0};

    void Clear()
    {
        std::lock_guard guard(lock);
        samples.clear();
        sizes.clear();
        next = 1;
        calls = 0;
    }
};
inline FillLog gFills;

// Fills with a running count, so that a repeated, lost or reordered buffer shows in the recording. Once a
// test has what it needs the callback slows down, as a real device would pace it.
inline void CountingFill(int16_t* interleaved, int frames, int64_t /*bufferMicros*/)
{
    {
        std::lock_guard guard(gFills.lock);
        for (int i = 0; i < 2 * frames; ++i)
        {
            interleaved[i] = gFills.next;
            gFills.next = static_cast<int16_t>(gFills.next == 32000 ? 1 : gFills.next + 1);
        }
        gFills.samples.insert(gFills.samples.end(), interleaved, interleaved + 2 * frames);
        gFills.sizes.push_back(frames);
    }
    if (++gFills.calls > 40) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Polls condition until it holds or the time is up.
inline bool WaitUntil(const std::function<bool()>& condition, int milliseconds = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
