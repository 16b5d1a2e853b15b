#include "fileio/SampleHistory.h"

#include <algorithm>

void SampleHistory::Resize(int32_t n)
{
    fValues.assign(static_cast<size_t>(std::max(n, 1)), 0.0f);
    fWrite = 0;
    fPushed = 0;
}

void SampleHistory::Push(float value)
{
    if (fValues.empty()) fValues.assign(1, 0.0f);
    ++fPushed;
    fValues[static_cast<size_t>(fWrite)] = value;
    fWrite = (fWrite + 1) % Capacity();
}

void SampleHistory::ReadLatest(std::span<float> destination) const
{
    const size_t capacity = fValues.size();
    const size_t n = std::min(destination.size(), capacity);
    const size_t lead = destination.size() - n;
    std::fill_n(destination.begin(), lead, 0.0f);
    // The oldest of the n values sits n places behind the write position.
    size_t from = (static_cast<size_t>(fWrite) + capacity - n) % std::max<size_t>(capacity, 1);
    for (size_t i = 0; i < n; ++i)
    {
        destination[lead + i] = fValues[from];
        from = from + 1 == capacity ? 0 : from + 1;
    }
}
