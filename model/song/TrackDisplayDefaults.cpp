#include "model/song/TrackDisplayDefaults.h"

#include <mutex>

namespace
{
std::mutex gDefaultsMutex;
TrackDisplayDefaults gDefaults;
} // namespace

TrackDisplayDefaults GetTrackDisplayDefaults()
{
    std::lock_guard guard(gDefaultsMutex);
    return gDefaults;
}

void SetTrackDisplayDefaults(const TrackDisplayDefaults& defaults)
{
    std::lock_guard guard(gDefaultsMutex);
    gDefaults = defaults;
}
