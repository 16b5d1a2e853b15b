#pragma once

// What the X11 embed platform's sources share. It includes Xlib, whose macros must not reach other sources,
// so only those sources (kept out of unity batches) include it.

#include <X11/Xlib.h>

#include <atomic>

namespace x11_embed
{
// The last error X reported on our own connection: our error handler records it and the calls that may meet
// one (a window the host has destroyed under us) read and clear it.
inline std::atomic<int> gLastOwnError{0};

constexpr long kChildEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                 KeyPressMask | KeyReleaseMask | LeaveWindowMask | FocusChangeMask;
} // namespace x11_embed
