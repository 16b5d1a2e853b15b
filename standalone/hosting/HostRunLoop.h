#pragma once

#include "framework/PThread.h"

#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The run loop a Linux plug-in editor asks its plug frame for. Editors register their X connection's
// descriptor and timers here; their handlers are called on the application's main thread, the one that owns
// the editor windows. A thread of ours watches the descriptors and the timers' due times and hands each call
// to the main thread as a job; a descriptor or timer with a call still queued is not handed over again, so a
// busy editor never floods the main thread.
//
// Registration and unregistration come from the main thread, as the editors' own calls do; a handler that
// is unregistered while its call is queued is not called.
class HostRunLoop : public Steinberg::Linux::IRunLoop
{
public:
    // The process's one loop, made on first use.
    static HostRunLoop* Get();
    // Ends the watch thread and waits for it (at shutdown, before the application's queue goes away);
    // registrations stay until their owners remove them, and a later registration starts a new thread.
    static void Shutdown();

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    // Hosts own their run loop for the process's life: counting does nothing.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1000; }
    Steinberg::uint32 PLUGIN_API release() override { return 1000; }

    size_t WatchCount() const;
    size_t TimerCount() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Watch
    {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
        uint64_t serial;
        bool queued;
    };
    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds period;
        Clock::time_point due;
        uint64_t serial;
        bool queued;
    };

    HostRunLoop();
    ~HostRunLoop();
    bool StartThread(); // under fLock
    void StopThread();
    void Wake(); // under fLock or not
    static uint32_t ThreadEntry(void* self);
    void RunThread();
    void CallWatch(uint64_t serial);
    void CallTimer(uint64_t serial);

    mutable std::mutex fLock;
    std::vector<Watch> fWatches;
    std::vector<Timer> fTimers;
    uint64_t fNextSerial = 1;
    int fWakeFd = -1; // an eventfd: registrations and finished calls wake the watch thread
    std::unique_ptr<PThread> fThread;
    bool fThreadRunning = false;
    std::atomic<bool> fStop{false};
};
