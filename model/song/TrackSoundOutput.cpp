#include "model/song/TrackSoundOutput.h"

#include <atomic>

namespace
{
std::atomic<TrackSoundOutput*> gOutput{nullptr};
} // namespace

TrackSoundOutput* GetTrackSoundOutput()
{
    return gOutput.load(std::memory_order_acquire);
}

void SetTrackSoundOutput(TrackSoundOutput* output)
{
    gOutput.store(output, std::memory_order_release);
}
