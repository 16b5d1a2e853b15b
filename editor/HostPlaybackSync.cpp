/*
 * Holds one process-wide atomic flag; a reader that sees a stored value also sees the writes made
 * before it.
 */
#include "editor/HostPlaybackSync.h"

#include <atomic>

namespace
{
std::atomic<int32_t> gSyncPlaybackToHost{1};
}

int32_t GetSyncPlaybackToHost()
{
    return gSyncPlaybackToHost.load(std::memory_order_acquire);
}

void SetSyncPlaybackToHost(int32_t on)
{
    gSyncPlaybackToHost.store(on, std::memory_order_release);
}
