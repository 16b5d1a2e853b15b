/*
 * Lets plug-in editors wait on descriptors and timers while their handlers run on the
 * application's main thread. Registering adds an entry with its own serial and starts the watch
 * thread if needed. That thread polls without the lock, marks ready entries as queued and posts
 * jobs that carry only the serial; the job finds the entry again, calls its handler, clears the
 * mark and wakes the thread. fLock guards both lists, the serial counter and the running flag, and
 * is never held while a handler is called or released.
 */
#include "standalone/hosting/HostRunLoop.h"

#include "standalone/hosting/AppThreadJobQueue.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>

using namespace Steinberg;

namespace
{
std::mutex gRunLoopLock;
HostRunLoop* gRunLoop = nullptr;
} // namespace

HostRunLoop* HostRunLoop::Get()
{
    std::lock_guard<std::mutex> hold(gRunLoopLock);
    if (gRunLoop == nullptr) gRunLoop = new HostRunLoop();
    return gRunLoop;
}

void HostRunLoop::Shutdown()
{
    HostRunLoop* loop = nullptr;
    {
        std::lock_guard<std::mutex> hold(gRunLoopLock);
        // Only the pointer is fetched under the lock, so Get is not blocked while the thread is
        // waited for; a loop nobody asked for is not created just to be stopped.
        loop = gRunLoop;
    }
    if (loop != nullptr) loop->StopThread();
}

// Non-blocking, so reading a counter that is already zero returns at once instead of stalling the
// watch thread.
HostRunLoop::HostRunLoop() : fWakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

HostRunLoop::~HostRunLoop()
{
    StopThread();
    if (fWakeFd >= 0) ::close(fWakeFd);
}

tresult PLUGIN_API HostRunLoop::queryInterface(const TUID iid, void** object)
{
    if (object == nullptr) return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid))
    {
        *object = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API HostRunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    if (handler == nullptr || fd < 0) return kInvalidArgument;
    std::lock_guard<std::mutex> hold(fLock);
    // Started before the entry is added, so a failure leaves neither an entry nor a reference
    // behind. The new thread needs fLock for its first pass and therefore sees this entry.
    if (!StartThread()) return kResultFalse;
    handler->addRef();
    fWatches.push_back({handler, fd, fNextSerial++, false});
    Wake();
    return kResultTrue;
}

tresult PLUGIN_API HostRunLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
    // Each entry holds one reference, so a handler registered for two descriptors appears here
    // twice and is released twice.
    std::vector<Linux::IEventHandler*> gone;
    {
        std::lock_guard<std::mutex> hold(fLock);
        for (auto it = fWatches.begin(); it != fWatches.end();)
        {
            if (it->handler == handler)
            {
                gone.push_back(it->handler);
                it = fWatches.erase(it);
            }
            else
                ++it;
        }
        Wake();
    }
    // Released outside the lock: the last reference may end an object that unregisters more.
    for (Linux::IEventHandler* h : gone)
        h->release();
    return gone.empty() ? kResultFalse : kResultTrue;
}

tresult PLUGIN_API HostRunLoop::registerTimer(Linux::ITimerHandler* handler,
                                              Linux::TimerInterval milliseconds)
{
    if (handler == nullptr) return kInvalidArgument;
    std::lock_guard<std::mutex> hold(fLock);
    if (!StartThread()) return kResultFalse;
    handler->addRef();
    // At least 1 ms: with a period of 0 the timer would be due again the moment it was re-armed.
    const auto period = std::chrono::milliseconds(std::max<Linux::TimerInterval>(milliseconds, 1));
    fTimers.push_back({handler, period, Clock::now() + period, fNextSerial++, false});
    Wake();
    return kResultTrue;
}

tresult PLUGIN_API HostRunLoop::unregisterTimer(Linux::ITimerHandler* handler)
{
    std::vector<Linux::ITimerHandler*> gone;
    {
        std::lock_guard<std::mutex> hold(fLock);
        for (auto it = fTimers.begin(); it != fTimers.end();)
        {
            if (it->handler == handler)
            {
                gone.push_back(it->handler);
                it = fTimers.erase(it);
            }
            else
                ++it;
        }
        Wake();
    }
    for (Linux::ITimerHandler* h : gone)
        h->release();
    return gone.empty() ? kResultFalse : kResultTrue;
}

size_t HostRunLoop::WatchCount() const
{
    std::lock_guard<std::mutex> hold(fLock);
    return fWatches.size();
}

size_t HostRunLoop::TimerCount() const
{
    std::lock_guard<std::mutex> hold(fLock);
    return fTimers.size();
}

bool HostRunLoop::StartThread()
{
    if (fThreadRunning) return true;
    if (fWakeFd < 0) return false;
    // Cleared for a start after an earlier stop; otherwise the new thread would leave its loop at
    // once.
    fStop.store(false);
    fThread = std::make_unique<PThread>();
    if (fThread->Create("vst editor events", &HostRunLoop::ThreadEntry, kThreadLevelNormal, this) != 0)
        return false;
    fThread->Resume();
    fThreadRunning = true;
    return true;
}

void HostRunLoop::StopThread()
{
    {
        std::lock_guard<std::mutex> hold(fLock);
        fStop.store(true);
        Wake();
        if (!fThreadRunning) return;
    }
    // Waited for without fLock, since the thread takes that lock on its way round the loop and
    // could never finish if it were held here.
    fThread->Wait();
    std::lock_guard<std::mutex> hold(fLock);
    fThreadRunning = false;
    // Calls it had queued may still come: they find nothing to call for entries that went away.
}

void HostRunLoop::Wake()
{
    if (fWakeFd < 0) return;
    const uint64_t one = 1;
    // The eventfd adds writes up, so several wakes before the next read count as one.
    [[maybe_unused]] const ssize_t written = ::write(fWakeFd, &one, sizeof one);
}

uint32_t HostRunLoop::ThreadEntry(void* self)
{
    static_cast<HostRunLoop*>(self)->RunThread();
    return 0;
}

void HostRunLoop::RunThread()
{
    std::vector<pollfd> fds;
    std::vector<uint64_t> serials;
    while (!fStop.load())
    {
        int waitMs = 1000;
        // Slot 0 is the wake descriptor, and serials runs parallel to fds. Its 0 matches no entry,
        // as serials are given out from 1.
        fds.assign(1, pollfd{fWakeFd, POLLIN, 0});
        serials.assign(1, 0);
        {
            std::lock_guard<std::mutex> hold(fLock);
            for (const Watch& w : fWatches)
            {
                // A descriptor stays readable until its handler has read it; polling it while the
                // call is queued would make every poll return immediately.
                if (w.queued) continue;
                fds.push_back({w.fd, POLLIN, 0});
                serials.push_back(w.serial);
            }
            const auto now = Clock::now();
            for (const Timer& t : fTimers)
            {
                if (t.queued) continue;
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t.due - now).count();
                // The nearest timer sets the wait: 1500 ms left keeps 1000, 40 ms left lowers it
                // to 40, and one overdue by 5 ms gives 0.
                waitMs = std::clamp<int>(static_cast<int>(left), 0, waitMs);
            }
        }
        ::poll(fds.data(), fds.size(), waitMs);
        if (fStop.load()) break;
        if ((fds[0].revents & POLLIN) != 0)
        {
            uint64_t count = 0;
            // Reading resets the counter; left alone, it would end every later poll at once.
            [[maybe_unused]] const ssize_t got = ::read(fWakeFd, &count, sizeof count);
        }

        // Remembered by serial, not by position, because entries may come and go while the lock is
        // free. Hang-ups and errors count as readable too, so the handler is told of them.
        std::vector<uint64_t> readable;
        for (size_t i = 1; i < fds.size(); ++i)
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) readable.push_back(serials[i]);

        std::vector<uint64_t> dueTimers;
        std::vector<uint64_t> dueWatches;
        {
            std::lock_guard<std::mutex> hold(fLock);
            for (Watch& w : fWatches)
                if (!w.queued && std::find(readable.begin(), readable.end(), w.serial) != readable.end())
                {
                    // Marked before the job is posted: the main thread could otherwise finish the
                    // call first, and a mark set afterwards would never be cleared.
                    w.queued = true;
                    dueWatches.push_back(w.serial);
                }
            const auto now = Clock::now();
            for (Timer& t : fTimers)
                if (!t.queued && t.due <= now)
                {
                    t.queued = true;
                    dueTimers.push_back(t.serial);
                }
        }
        // A refused job (the application stopping) clears its mark, so the entry is not lost for later; a
        // queue that refuses everything must not make this a busy loop.
        bool refused = false;
        for (uint64_t serial : dueWatches)
            if (!AppThreadJobQueue::Run([this, serial] { CallWatch(serial); }, true))
            {
                refused = true;
                std::lock_guard<std::mutex> hold(fLock);
                for (Watch& w : fWatches)
                    if (w.serial == serial) w.queued = false;
            }
        for (uint64_t serial : dueTimers)
            if (!AppThreadJobQueue::Run([this, serial] { CallTimer(serial); }, true))
            {
                refused = true;
                std::lock_guard<std::mutex> hold(fLock);
                for (Timer& t : fTimers)
                    if (t.serial == serial)
                    {
                        t.queued = false;
                        // A refused timer waits a whole period before it is tried again, while a
                        // refused descriptor is polled again on the next pass.
                        t.due = Clock::now() + t.period;
                    }
            }
        if (refused) ::poll(nullptr, 0, 10);
    }
}

// Main thread: the entry is looked up by its serial, so a handler that went away meanwhile is not called.
void HostRunLoop::CallWatch(uint64_t serial)
{
    Linux::IEventHandler* handler = nullptr;
    int fd = -1;
    {
        std::lock_guard<std::mutex> hold(fLock);
        for (const Watch& w : fWatches)
            if (w.serial == serial)
            {
                handler = w.handler;
                fd = w.fd;
            }
        // Taken under the lock, this extra reference keeps the handler alive even if it
        // unregisters itself during the call.
        if (handler != nullptr) handler->addRef();
    }
    if (handler == nullptr) return;
    // Called with fLock free, since handlers may register or unregister here and the mutex is not
    // recursive.
    handler->onFDIsSet(fd);
    {
        std::lock_guard<std::mutex> hold(fLock);
        for (Watch& w : fWatches)
            if (w.serial == serial) w.queued = false;
        // The thread may be asleep on a set without this descriptor; waking it puts the descriptor
        // back.
        Wake();
    }
    handler->release();
}

void HostRunLoop::CallTimer(uint64_t serial)
{
    Linux::ITimerHandler* handler = nullptr;
    {
        std::lock_guard<std::mutex> hold(fLock);
        for (const Timer& t : fTimers)
            if (t.serial == serial) handler = t.handler;
        if (handler != nullptr) handler->addRef();
    }
    if (handler == nullptr) return;
    handler->onTimer();
    {
        std::lock_guard<std::mutex> hold(fLock);
        for (Timer& t : fTimers)
            if (t.serial == serial)
            {
                t.queued = false;
                // Counted from the end of the handler, not from the previous due time: with a 20
                // ms period and a 5 ms handler, calls start at least 25 ms apart, and missed ticks
                // are not made up.
                t.due = Clock::now() + t.period;
            }
        Wake();
    }
    handler->release();
}
