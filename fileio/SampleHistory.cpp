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
    ++fEnd;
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

void SampleHistory::Push(std::span<const float> samples, uint64_t endPosition)
{
    if (samples.size() > fValues.size()) Resize(static_cast<int32_t>(samples.size()));
    const size_t capacity = fValues.size();
    size_t at = static_cast<size_t>(fWrite);
    for (const float value : samples)
    {
        fValues[at] = value;
        at = at + 1 == capacity ? 0 : at + 1;
    }
    fWrite = static_cast<int32_t>(at);
    fPushed += static_cast<int64_t>(samples.size());
    fEnd = endPosition;
}

void SampleHistory::CopyFrom(size_t first, std::span<float> destination) const
{
    const size_t capacity = fValues.size();
    for (float& value : destination)
    {
        value = fValues[first];
        first = first + 1 == capacity ? 0 : first + 1;
    }
}

bool SampleHistory::ReadAt(uint64_t position, std::span<float> destination) const
{
    const uint64_t held = static_cast<uint64_t>(Held());
    const uint64_t oldest = fEnd >= held ? fEnd - held : 0;
    if (position < oldest || position > fEnd || destination.size() > fEnd - position) return false;
    if (destination.empty()) return true;
    // The sample at the end position minus k sits k places behind the write index.
    const size_t capacity = fValues.size();
    const size_t back = static_cast<size_t>(fEnd - position);
    CopyFrom((static_cast<size_t>(fWrite) + capacity - back) % capacity, destination);
    return true;
}
