#pragma once

#include <cstdint>

// 16-bit sample routines of the audio code. Counts of the interleave routines are bytes of interleaved data.

// For bytes / 4 frames: splits stereo samples; a null left or right is skipped.
void DeinterleaveStereo16(const int16_t* source, int32_t bytes, int16_t* left, int16_t* right);
// The reverse; returns the frames written.
int32_t InterleaveStereo16(int16_t* destination, int32_t bytes, const int16_t* left, const int16_t* right);
// The same for four channels and bytes / 8 frames; a null channel is skipped (deinterleave) or written as 0.
void Deinterleave4x16(const int16_t* source, int32_t bytes, int16_t* const channels[4]);
int32_t Interleave4x16(int16_t* destination, int32_t bytes, const int16_t* const channels[4]);

// destination[i] += source[i], limited to -32767 … 32767 (symmetric, so a later negation cannot overflow).
void MixSaturate16(int16_t* destination, const int16_t* source, int32_t n);

double ClampValue(double value, double low, double high);
float ClampValue(float value, float low, float high);

// Byte order.
uint32_t SwapUInt32(uint32_t value);
uint16_t SwapUInt16(uint16_t value);
void SwapSamples16(void* samples, int64_t count);
// Reverses each 3-byte group of count groups.
void ReverseSamples24(void* samples, int64_t count);
void SwapSamples32(void* samples, int64_t count);
