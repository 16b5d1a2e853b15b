#pragma once

#include <cstdint>
#include <functional>

// The time the typed widgets throttle their trackpad steps by and the short pauses they flash a pressed
// half for. Both read the system clock; tests put a virtual one in its place.
namespace widget_clock
{
int64_t NowMillis();
void Pause(int milliseconds);
// Null functions go back to the system's.
void Replace(std::function<int64_t()> nowMillis, std::function<void(int)> pause);
} // namespace widget_clock
