#pragma once

#include <functional>

// Everything a hosted plug-in does outside audio runs on the application's main thread, the thread that
// owns the windows: this is that rule as a call. The jobs go through the application's main-thread queue,
// which message 2024 drains.
class AppThreadJobQueue
{
public:
    // Runs the job on the main thread: at once when called there, else queued, the main thread woken and,
    // unless asynchronous, waited for. True when the job ran or is queued; false when the queue refused it
    // (no application, the queue stopped or disabled, its lock refused): the job is dropped and the call
    // returns at once.
    static bool Run(std::function<void()> job, bool asynchronous);
};
