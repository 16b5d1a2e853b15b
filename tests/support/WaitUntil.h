#pragma once

#include <chrono>
#include <thread>

// Waits for something another thread does in steps of its own (an animation's frames, a timer's rounds),
// whose number, not whose duration, is fixed: under a sanitizer on a loaded machine a step can take a hundred
// times its usual time, so the limit is there only to end a test that would otherwise hang.
template <typename Done> bool WaitUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(60))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done())
    {
        if (std::chrono::steady_clock::now() >= end) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
