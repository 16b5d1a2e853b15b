#include "fileio/SampleBuffers16.h"

#include <utility>

void SwapSamples16(void* samples, int64_t count)
{
    auto* bytes = static_cast<uint8_t*>(samples);
    for (int64_t i = 0; bytes != nullptr && i < count; ++i)
        std::swap(bytes[2 * i], bytes[2 * i + 1]);
}

void ReverseSamples24(void* samples, int64_t count)
{
    auto* bytes = static_cast<uint8_t*>(samples);
    for (int64_t i = 0; bytes != nullptr && i < count; ++i)
        std::swap(bytes[3 * i], bytes[3 * i + 2]);
}

void SwapSamples32(void* samples, int64_t count)
{
    auto* bytes = static_cast<uint8_t*>(samples);
    for (int64_t i = 0; bytes != nullptr && i < count; ++i)
    {
        std::swap(bytes[4 * i], bytes[4 * i + 3]);
        std::swap(bytes[4 * i + 1], bytes[4 * i + 2]);
    }
}
