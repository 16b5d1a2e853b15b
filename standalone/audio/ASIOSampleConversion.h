#pragma once

#include <cstdint>

// Between a callback driver's channel buffers and the float buffers of the device callback, by the driver's
// sample type (asio_sample_type). Integer samples are little-endian two's complement.

// frames samples of type from source into floats; a type without a conversion gives silence.
void ASIOToFloat(int32_t type, const void* source, float* destination, int32_t frames);

// frames floats (already within -1..1) into the driver's buffer. Types without a conversion get silence of
// their width when the width is known; any other type leaves the buffer untouched.
void FloatToASIO(int32_t type, const float* source, void* destination, int32_t frames);

// Bytes of one sample of the type; 0 when unknown.
int32_t ASIOSampleBytes(int32_t type);
