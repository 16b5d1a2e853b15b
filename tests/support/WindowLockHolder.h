#pragma once

// A gesture made while another of the window's threads (the level meters' one, a painting) holds the
// window's lock for a moment: the other thread takes the lock, the gesture runs on the calling thread, and
// the lock is let go only once the calling thread is asleep on it (or the gesture has ended without waiting).

#include "platform/os/OsThread.h"
#include "tests/support/ThreadState.h"
#include "ui/toolkit/UIElementWindow.h"

#include <atomic>
#include <functional>
#include <thread>

struct window_lock_hold
{
    // False when the other thread could not take the lock at all (the gesture was not run).
    bool held = false;
    // True when the gesture waited for the lock: false means it went on (or gave up) without it.
    bool waited = false;
};

inline window_lock_hold GestureWhileAnotherThreadHoldsTheWindowLock(UIElementWindow& window,
                                                                    const std::function<void()>& gesture)
{
    const uint32_t gesturing = vq::os::OsThread::CurrentThreadId();
    // 1 once the other thread holds the window's lock, -1 when it could not take it.
    std::atomic<int> holding{0};
    std::atomic<bool> done{false};
    window_lock_hold result;
    std::thread holder(
        [&]
        {
            if (!window.LockWindow())
            {
                holding = -1;
                return;
            }
            holding = 1;
            result.waited = WaitUntilAsleep(gesturing, [&] { return done.load(); });
            window.UnlockWindow();
        });
    while (holding == 0)
        std::this_thread::yield();
    if (holding > 0)
    {
        gesture();
        done = true;
    }
    holder.join();
    result.held = holding > 0;
    return result;
}
