#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

// A ring of the most recent samples pushed: the pitch tracker's analysis window, and live input's history,
// where every sample has an absolute position (the count of samples the input has delivered) so that a reader
// can ask for the stretch that starts at a given position. One thread at a time: the owner serialises.
class SampleHistory
{
public:
    // n zeroed values (one when n < 1); forgets what was pushed.
    void Resize(int32_t n);
    // One value; the end position advances by one.
    void Push(float value);
    // Samples whose newest one lies just before endPosition. A block larger than the ring first grows it to
    // the block's size (forgetting what was held), so that a block is never cut.
    void Push(std::span<const float> samples, uint64_t endPosition);
    // The samples from the absolute position on; false, leaving the destination alone, when any of them is
    // not held (older than the oldest, or not yet pushed).
    bool ReadAt(uint64_t position, std::span<float> destination) const;
    // The destination.size() most recent values, oldest first; positions never written read as 0. At most
    // the capacity is read: a longer destination gets zeros in front.
    void ReadLatest(std::span<float> destination) const;

    int32_t Capacity() const { return static_cast<int32_t>(fValues.size()); }
    // How many values were pushed since the last Resize; callers check it before reading.
    int64_t PushedCount() const { return fPushed; }
    // The position just past the newest sample.
    uint64_t EndPosition() const { return fEnd; }
    int32_t Held() const { return static_cast<int32_t>(std::min<int64_t>(fPushed, Capacity())); }

private:
    std::vector<float> fValues;
    int32_t fWrite = 0;
    int64_t fPushed = 0;
    uint64_t fEnd = 0;

    void CopyFrom(size_t first, std::span<float> destination) const;
};
