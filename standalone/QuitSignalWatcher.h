#pragma once

#include <atomic>
#include <memory>

class PApplication;
class PThread;

// SIGINT, SIGTERM and SIGHUP ask the program to quit as closing its main window does: a 'QWIT' message to
// the application, so that the settings are written and every thread ends.
class QuitSignalWatcher
{
public:
    // Blocks the quit signals in the calling thread and in every thread it starts later; called by the
    // entry before the first thread is made.
    static void BlockQuitSignals();

    explicit QuitSignalWatcher(PApplication& application);
    ~QuitSignalWatcher();
    QuitSignalWatcher(const QuitSignalWatcher&) = delete;
    QuitSignalWatcher& operator=(const QuitSignalWatcher&) = delete;

    int SignalsReceived() const { return fReceived.load(std::memory_order_acquire); }

private:
    static uint32_t ThreadEntry(void* watcher);
    void Watch();

    PApplication& fApplication;
    std::atomic<bool> fStop{false};
    std::atomic<int> fReceived{0};
    std::unique_ptr<PThread> fThread;
};
