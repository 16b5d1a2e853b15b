#pragma once

#include <atomic>
#include <cstdint>

// Places the blocks of a capture device that keeps its own clock on the output's positions. The blocks
// follow one another from the output's position at the first block, and the distance between where the
// device's recording stands (the end of the block read plus what it still holds) and the output's position
// at the block's arrival is kept: it wavers by the two devices' periods (each moves a period at a time), and
// moves steadily when the cards' clocks differ. A reader held up (a loaded machine) finds the time it lost
// in what the device still holds, so that does not move it. Once it has moved more than the tolerance, the
// block is put back at the first distance from the output, which leaves a short silence (input slower than
// the output) or lets a short stretch be written over (faster).
//
// One thread: the capture stream's; the counts may be read on any.
class CaptureClockAligner
{
public:
    // Tolerance in frames, above how far the distance wavers with both devices on one clock.
    explicit CaptureClockAligner(int64_t toleranceFrames = 0) : fTolerance(toleranceFrames) {}

    // Starts over at the next block, with the tolerance.
    void Reset(int64_t toleranceFrames);
    // The output position of the first of frames that arrived when the output stood at outputPosition, the
    // device still holding waiting frames recorded after them.
    int64_t Place(int32_t frames, int64_t outputPosition, int64_t waiting = 0);

    int64_t Tolerance() const { return fTolerance; }
    int64_t Realignments() const { return fRealignments.load(std::memory_order_relaxed); }
    // The largest amount the distance moved from the first, in either way, since the last Reset.
    int64_t LargestDeviation() const { return fLargestDeviation.load(std::memory_order_relaxed); }

private:
    int64_t fTolerance;
    int64_t fNext = -1;
    int64_t fFirstLead = 0; // at the first block, how far the recording stood past its place
    std::atomic<int64_t> fRealignments{0};
    std::atomic<int64_t> fLargestDeviation{0};
};
