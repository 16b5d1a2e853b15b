#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

// Threads that render beside the roster's render thread. The render thread wakes them when a block begins;
// while the block lasts, each calls help with its own index, over and over, taking whatever work the render
// thread posts (a woken thread takes tens of microseconds to run, as long as the work itself: so they are
// woken before the work is there, and kept at hand until the block ends). Between blocks they sleep. Nothing
// here waits for a thread: work no thread has taken stays the render thread's to do itself.
class RosterWorkers
{
public:
    RosterWorkers(int32_t threads, std::function<void(int32_t index)> help);
    ~RosterWorkers();
    RosterWorkers(const RosterWorkers&) = delete;
    RosterWorkers& operator=(const RosterWorkers&) = delete;

    // Render thread: a block begins; wakes every thread (no lock; a system call only when one sleeps).
    void Begin();
    // Render thread: the block is over; the threads go back to sleep.
    void End();
    // Render thread: the threads take over the calling thread's scheduling class and priority (set when it
    // changes). True while every thread runs in it.
    bool FollowCallingThread();
    // Whether the calling thread ran in a real-time class (FIFO, round robin) when FollowCallingThread last
    // looked.
    bool RealTime() const;
    // Whether a thread stays at hand for further work until the block ends (true, the default) or sleeps as
    // soon as it finds none. Where nobody hears the blocks as they are made (a render to a file), staying
    // would only burn processor time. Any thread.
    void SetStayingAtHand(bool stay) { fStayAtHand.store(stay, std::memory_order_relaxed); }

private:
    void Wake();
    void Loop(int32_t index);

    std::function<void(int32_t)> fHelp;
    std::atomic<uint32_t> fEpoch{0};
    std::atomic<bool> fStop{false};
    std::atomic<bool> fActive{false};
    std::atomic<bool> fStayAtHand{true};
    // The render thread's scheduling (policy, priority packed) and what each thread runs in (the render
    // thread's own records: no other thread reads them).
    int64_t fWanted = 0;
    std::vector<int64_t> fRunning;
    std::vector<std::thread> fThreads;
};
