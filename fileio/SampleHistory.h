#pragma once

#include <cstdint>
#include <span>
#include <vector>

// A ring of the most recent values pushed, for the pitch tracker's analysis window.
class SampleHistory
{
public:
    // n zeroed values (one when n < 1); forgets what was pushed.
    void Resize(int32_t n);
    void Push(float value);
    // The destination.size() most recent values, oldest first; positions never written read as 0. At most
    // the capacity is read: a longer destination gets zeros in front.
    void ReadLatest(std::span<float> destination) const;

    int32_t Capacity() const { return static_cast<int32_t>(fValues.size()); }
    // How many values were pushed since the last Resize; callers check it before reading.
    int64_t PushedCount() const { return fPushed; }

private:
    std::vector<float> fValues;
    int32_t fWrite = 0;
    int64_t fPushed = 0;
};
