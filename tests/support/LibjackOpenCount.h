// Counts every client open of the test program, ours and the test helpers', on its way to libjack's own: a
// refused open is asked again and a look that finds no server asks none, so the count tells both. An open
// may also be held before it reaches libjack, as a metadata store left locked holds it, until released.
// Included by one file of a test program only, since it defines libjack's entry point for the whole program.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <dlfcn.h>
#include <mutex>

namespace libjack_open_count
{
inline std::atomic<int> opens{0};

// While held, every open waits before libjack; `waiting` counts those that do.
struct open_hold
{
    std::mutex mutex;
    std::condition_variable released;
    bool held = false; // guarded by mutex
    int waiting = 0;   // guarded by mutex
};
inline open_hold hold;

inline void Hold()
{
    std::lock_guard lock(hold.mutex);
    hold.held = true;
}
inline void Release()
{
    std::lock_guard lock(hold.mutex);
    hold.held = false;
    hold.released.notify_all();
}
inline int Waiting()
{
    std::lock_guard lock(hold.mutex);
    return hold.waiting;
}
// Until no open waits at the hold any more (those released have gone on into libjack).
inline void AwaitNoneWaiting()
{
    std::unique_lock lock(hold.mutex);
    hold.released.wait(lock, [] { return hold.waiting == 0; });
}
} // namespace libjack_open_count

extern "C" jack_client_t* jack_client_open(const char* clientName, jack_options_t options,
                                           jack_status_t* status, ...)
{
    using OpenFunction = jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...);
    static const auto libjackOpen = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "jack_client_open"));
    libjack_open_count::opens.fetch_add(1);
    {
        libjack_open_count::open_hold& hold = libjack_open_count::hold;
        std::unique_lock lock(hold.mutex);
        ++hold.waiting;
        hold.released.wait(lock, [&hold] { return !hold.held; });
        --hold.waiting;
        hold.released.notify_all();
    }
    if ((options & JackServerName) == 0) return libjackOpen(clientName, options, status);
    va_list rest;
    va_start(rest, status);
    const char* serverName = va_arg(rest, const char*);
    va_end(rest);
    return libjackOpen(clientName, options, status, serverName);
}
