#include "standalone/audio/ASIOSampleConversion.h"

#include "platform/audio/AsioLikeDriver.h"

#include <cstring>

namespace
{

int32_t ReadLittleEndian(const uint8_t* bytes, int32_t width)
{
    uint32_t value = 0;
    for (int32_t i = 0; i < width; ++i)
        value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    // Sign-extend from the top bit of the width.
    const int32_t shift = 32 - 8 * width;
    return static_cast<int32_t>(value << shift) >> shift;
}

void WriteLittleEndian(uint8_t* bytes, int32_t value, int32_t width)
{
    const auto bits = static_cast<uint32_t>(value);
    for (int32_t i = 0; i < width; ++i)
        bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// The device callback clips to -1..1 already; a stray value (a NaN from a hosted plug-in) must still not
// reach an out-of-range conversion.
double Bounded(float sample)
{
    if (!(sample > -1.0f)) return sample < 0.0f ? -1.0 : 0.0;
    return sample < 1.0f ? static_cast<double>(sample) : 1.0;
}

} // namespace

int32_t ASIOSampleBytes(int32_t type)
{
    using namespace asio_sample_type;
    switch (type)
    {
    case kInt16MSB:
    case kInt16LSB:
        return 2;
    case kInt24MSB:
    case kInt24LSB:
        return 3;
    case kInt32MSB:
    case kFloat32MSB:
    case kInt32LSB:
    case kFloat32LSB:
        return 4;
    case kFloat64MSB:
    case kFloat64LSB:
        return 8;
    default:
        if ((type >= kInt32MSB16 && type <= kInt32MSB24) || (type >= kInt32LSB16 && type <= kInt32LSB24))
            return 4;
        return 0;
    }
}

void ASIOToFloat(int32_t type, const void* source, float* destination, int32_t frames)
{
    const auto* bytes = static_cast<const uint8_t*>(source);
    switch (type)
    {
    case asio_sample_type::kInt16LSB:
        for (int32_t i = 0; i < frames; ++i)
            destination[i] = static_cast<float>(ReadLittleEndian(bytes + 2 * i, 2)) * (1.0f / 32768.0f);
        return;
    case asio_sample_type::kInt24LSB:
        for (int32_t i = 0; i < frames; ++i)
            destination[i] = static_cast<float>(ReadLittleEndian(bytes + 3 * i, 3)) * (1.0f / 8388608.0f);
        return;
    case asio_sample_type::kInt32LSB:
        for (int32_t i = 0; i < frames; ++i)
            destination[i] = static_cast<float>(static_cast<double>(ReadLittleEndian(bytes + 4 * i, 4)) *
                                                (1.0 / 2147483648.0));
        return;
    case asio_sample_type::kFloat32LSB:
        std::memcpy(destination, source, sizeof(float) * static_cast<size_t>(frames));
        return;
    default:
        std::memset(destination, 0, sizeof(float) * static_cast<size_t>(frames));
        return;
    }
}

void FloatToASIO(int32_t type, const float* source, void* destination, int32_t frames)
{
    auto* bytes = static_cast<uint8_t*>(destination);
    // Truncation toward zero, in double: 2147483647.49999 has no float that stays below 2^31.
    switch (type)
    {
    case asio_sample_type::kInt16LSB:
        for (int32_t i = 0; i < frames; ++i)
            WriteLittleEndian(bytes + 2 * i, static_cast<int32_t>(Bounded(source[i]) * 32767.49999), 2);
        return;
    case asio_sample_type::kInt24LSB:
        for (int32_t i = 0; i < frames; ++i)
            WriteLittleEndian(bytes + 3 * i, static_cast<int32_t>(Bounded(source[i]) * 8388607.0), 3);
        return;
    case asio_sample_type::kInt32LSB:
        for (int32_t i = 0; i < frames; ++i)
            WriteLittleEndian(bytes + 4 * i, static_cast<int32_t>(Bounded(source[i]) * 2147483647.49999), 4);
        return;
    case asio_sample_type::kFloat32LSB:
        std::memcpy(destination, source, sizeof(float) * static_cast<size_t>(frames));
        return;
    case asio_sample_type::kFloat64LSB:
    default:
    {
        const int32_t width = ASIOSampleBytes(type);
        if (width > 0) std::memset(destination, 0, static_cast<size_t>(width) * static_cast<size_t>(frames));
        return;
    }
    }
}
