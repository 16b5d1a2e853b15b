#pragma once

#include <cstdint>
#include <vector>

// Converts the synthesiser's stereo output from the rate it renders at to the rate the device runs at, for
// device rates the synthesiser refuses. Built away from the render thread; Process neither allocates nor
// locks.
class StereoResampler
{
public:
    // maxInputFrames: the most frames one Process call takes.
    StereoResampler(int32_t fromRate, int32_t toRate, int32_t maxInputFrames);
    ~StereoResampler();
    StereoResampler(const StereoResampler&) = delete;
    StereoResampler& operator=(const StereoResampler&) = delete;

    // Takes every input frame and writes the output frames they give into outLeft/outRight, which hold at
    // least MaxOutputFrames(); returns how many.
    int32_t Process(const float* left, const float* right, int32_t frames, float* outLeft, float* outRight);

    int32_t MaxOutputFrames() const { return fMaxOutput; }
    double Factor() const { return fFactor; }

private:
    double fFactor;
    int32_t fMaxOutput;
    void* fHandles[2] = {nullptr, nullptr};
};
