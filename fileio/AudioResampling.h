#pragma once

#include <cstddef>
#include <span>
#include <vector>

// libresample over a whole mono buffer at a fixed factor (output rate / input rate). The output has room for
// count × factor + 64 values; every call is bounded by the room that is left, so a converter that produces
// more than the estimate is cut off instead of writing past the buffer. The result holds what was produced.
std::vector<float> ResampleMono(std::span<const float> samples, double factor);

// A copy of samples at 22050 Hz, for the transcribers; unchanged when rate is 22050 already. A rate of 0 or
// less (or not a number) gives an empty result.
std::vector<float> ResampleTo22050(std::span<const float> samples, float rate);

// The two channels of frames interleaved stereo frames, copied apart.
void SplitStereo(const float* interleaved, size_t frames, float* left, float* right);
