/*
 * Keeps the flags in one atomic byte shared by all threads: Set replaces the whole byte, Add only
 * turns bits on.
 */
#include "editor/StartupFlags.h"

#include <atomic>

namespace
{
std::atomic<uint8_t> gStartupFlags{0};
}

namespace startup_flag
{

uint8_t Get()
{
    return gStartupFlags.load(std::memory_order_acquire);
}

void Set(uint8_t flags)
{
    gStartupFlags.store(flags, std::memory_order_release);
}

void Add(uint8_t flags)
{
    gStartupFlags.fetch_or(flags, std::memory_order_acq_rel);
}

} // namespace startup_flag
