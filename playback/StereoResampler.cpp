#include "playback/StereoResampler.h"

#include <libresample.h>

#include <cmath>

StereoResampler::StereoResampler(int32_t fromRate, int32_t toRate, int32_t maxInputFrames)
    : fFactor(static_cast<double>(toRate) / static_cast<double>(fromRate)),
      fMaxOutput(static_cast<int32_t>(std::ceil(maxInputFrames * fFactor)) + 64)
{
    for (void*& handle : fHandles)
        handle = resample_open(1, fFactor, fFactor);
}

StereoResampler::~StereoResampler()
{
    for (void* handle : fHandles)
        if (handle != nullptr) resample_close(handle);
}

int32_t StereoResampler::Process(const float* left, const float* right, int32_t frames, float* outLeft,
                                 float* outRight)
{
    if (fHandles[0] == nullptr || fHandles[1] == nullptr) return 0;
    const float* inputs[2] = {left, right};
    float* outputs[2] = {outLeft, outRight};
    int32_t produced[2] = {0, 0};
    for (int side = 0; side < 2; ++side)
    {
        // The filter keeps what it cannot use yet; the loop ends once the input is consumed and nothing more
        // comes out, so both sides leave with the same count for the same input.
        int32_t used = 0;
        for (;;)
        {
            int consumed = 0;
            const int out = resample_process(fHandles[side], fFactor, const_cast<float*>(inputs[side]) + used,
                                             frames - used, 0, &consumed, outputs[side] + produced[side],
                                             fMaxOutput - produced[side]);
            if (out < 0) break;
            used += consumed;
            produced[side] += out;
            if ((used >= frames && out == 0) || produced[side] >= fMaxOutput) break;
            if (consumed == 0 && out == 0) break;
        }
    }
    return produced[0] < produced[1] ? produced[0] : produced[1];
}
