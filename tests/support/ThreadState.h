#pragma once

// Gates for race tests. A race test that only starts threads and hopes passes whenever the scheduler happens
// to run them one after the other; these helpers let a test wait until another thread has reached the point
// that matters (asleep in a lock, say) before it goes on, so the interleaving under test always happens.

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

// True while the thread (its tid, as OsThread::CurrentThreadId gives it) sleeps in the kernel, for a test
// thread that does nothing else after its last signal: waiting for a mutex, a condition or a semaphore.
inline bool IsThreadAsleep(uint32_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false; // gone: it ended
    // "tid (name) S ...": the name may hold spaces and parentheses, the state follows the last ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return false;
    const char state = line[close + 2];
    return state == 'S' || state == 'D';
}

// Waits until the thread is asleep or until done() says there is no more to wait for (the thread finished
// what it would have blocked in). Returns true when it found the thread asleep.
inline bool WaitUntilAsleep(uint32_t tid, const std::function<bool()>& done)
{
    for (;;)
    {
        if (done()) return false;
        // Asleep twice in a row, so that a thread that only slept for a moment on its way is not taken for
        // one that waits.
        if (IsThreadAsleep(tid))
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (IsThreadAsleep(tid) && !done()) return true;
        }
        std::this_thread::yield();
    }
}
