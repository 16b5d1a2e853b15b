#pragma once

#include <cstdint>

// "Sync playback to host": process-wide, 1 at start and never stored. While it is 0 the host's transport
// starting or stopping leaves the editor's playback alone. Any thread.
int32_t GetSyncPlaybackToHost();
void SetSyncPlaybackToHost(int32_t on);
