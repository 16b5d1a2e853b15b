#include "standalone/audio/CaptureClockAligner.h"

#include <algorithm>
#include <cstdlib>

void CaptureClockAligner::Reset(int64_t toleranceFrames)
{
    fTolerance = toleranceFrames;
    fNext = -1;
    fRealignments.store(0, std::memory_order_relaxed);
    fLargestDeviation.store(0, std::memory_order_relaxed);
}

int64_t CaptureClockAligner::Place(int32_t frames, int64_t outputPosition, int64_t waiting)
{
    frames = std::max(frames, 0);
    // Where the device's recording stands beyond the block's place: this block and what it holds after it.
    const int64_t lead = frames + std::max<int64_t>(waiting, 0);
    if (fNext < 0)
    {
        fNext = outputPosition;
        fFirstLead = lead;
    }
    else
    {
        const int64_t deviation = fNext + lead - fFirstLead - outputPosition;
        if (std::abs(deviation) > LargestDeviation())
            fLargestDeviation.store(std::abs(deviation), std::memory_order_relaxed);
        if (std::abs(deviation) > fTolerance)
        {
            fNext -= deviation;
            fRealignments.fetch_add(1, std::memory_order_relaxed);
        }
    }
    const int64_t at = std::max<int64_t>(fNext, 0);
    fNext = at + frames;
    return at;
}
