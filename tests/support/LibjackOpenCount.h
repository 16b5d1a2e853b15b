// Counts every client open of the test program, ours and the test helpers', on its way to libjack's own: a
// refused open is asked again and a look that finds no server asks none, so the count tells both. Included
// by one file of a test program only, since it defines libjack's entry point for the whole program.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cstdarg>
#include <dlfcn.h>

namespace libjack_open_count
{
inline std::atomic<int> opens{0};
} // namespace libjack_open_count

extern "C" jack_client_t* jack_client_open(const char* clientName, jack_options_t options,
                                           jack_status_t* status, ...)
{
    using OpenFunction = jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...);
    static const auto libjackOpen = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "jack_client_open"));
    libjack_open_count::opens.fetch_add(1);
    if ((options & JackServerName) == 0) return libjackOpen(clientName, options, status);
    va_list rest;
    va_start(rest, status);
    const char* serverName = va_arg(rest, const char*);
    va_end(rest);
    return libjackOpen(clientName, options, status, serverName);
}
