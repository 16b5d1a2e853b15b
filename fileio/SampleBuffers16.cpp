#include "fileio/SampleBuffers16.h"

#include <algorithm>
#include <utility>

void DeinterleaveStereo16(const int16_t* source, int32_t bytes, int16_t* left, int16_t* right)
{
    if (source == nullptr) return;
    for (int32_t i = 0; i < bytes / 4; ++i)
    {
        if (left != nullptr) left[i] = source[2 * i];
        if (right != nullptr) right[i] = source[2 * i + 1];
    }
}

int32_t InterleaveStereo16(int16_t* destination, int32_t bytes, const int16_t* left, const int16_t* right)
{
    if (destination == nullptr || bytes < 4) return 0;
    const int32_t frames = bytes / 4;
    for (int32_t i = 0; i < frames; ++i)
    {
        destination[2 * i] = left != nullptr ? left[i] : int16_t{0};
        destination[2 * i + 1] = right != nullptr ? right[i] : int16_t{0};
    }
    return frames;
}

void Deinterleave4x16(const int16_t* source, int32_t bytes, int16_t* const channels[4])
{
    if (source == nullptr || channels == nullptr) return;
    for (int32_t i = 0; i < bytes / 8; ++i)
        for (int c = 0; c < 4; ++c)
            if (channels[c] != nullptr) channels[c][i] = source[4 * i + c];
}

int32_t Interleave4x16(int16_t* destination, int32_t bytes, const int16_t* const channels[4])
{
    if (destination == nullptr || channels == nullptr || bytes < 8) return 0;
    const int32_t frames = bytes / 8;
    for (int32_t i = 0; i < frames; ++i)
        for (int c = 0; c < 4; ++c)
            destination[4 * i + c] = channels[c] != nullptr ? channels[c][i] : int16_t{0};
    return frames;
}

void MixSaturate16(int16_t* destination, const int16_t* source, int32_t n)
{
    if (destination == nullptr || source == nullptr || n <= 0) return;
    // Plain int arithmetic: the compiler vectorises this loop with saturating adds where it can.
    for (int32_t i = 0; i < n; ++i)
        destination[i] = static_cast<int16_t>(std::clamp(destination[i] + source[i], -32767, 32767));
}

double ClampValue(double value, double low, double high)
{
    return std::min(std::max(value, low), high);
}
float ClampValue(float value, float low, float high)
{
    return std::min(std::max(value, low), high);
}

uint32_t SwapUInt32(uint32_t value)
{
    return __builtin_bswap32(value);
}
uint16_t SwapUInt16(uint16_t value)
{
    return __builtin_bswap16(value);
}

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
