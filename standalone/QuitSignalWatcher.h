#pragma once

#include <atomic>
#include <functional>
#include <memory>

class PThread;

// SIGINT, SIGTERM and SIGHUP ask the program to quit as closing its main window does, so that the settings
// are written and every thread ends. The signals stay blocked in every thread and are taken by a thread of
// the watcher's own (never in a handler), which hands each to the request function.
class QuitSignalWatcher
{
public:
    // Blocks the quit signals in the calling thread and in every thread it starts later; called by the
    // entry before the first thread is made.
    static void BlockQuitSignals();

    // request is called on the watcher's thread, once per signal.
    explicit QuitSignalWatcher(std::function<void()> request);
    ~QuitSignalWatcher();
    QuitSignalWatcher(const QuitSignalWatcher&) = delete;
    QuitSignalWatcher& operator=(const QuitSignalWatcher&) = delete;

    int SignalsReceived() const { return fReceived.load(std::memory_order_acquire); }

private:
    static uint32_t ThreadEntry(void* watcher);
    void Watch();

    std::function<void()> fRequest;
    std::atomic<bool> fStop{false};
    std::atomic<int> fReceived{0};
    std::unique_ptr<PThread> fThread;
};
