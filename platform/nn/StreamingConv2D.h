#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace nn
{

enum class Activation
{
    kLinear,
    kRelu,
    kSigmoid
};

// One "same"-padded 2D convolution run one time frame at a time. A frame is features × channels floats
// ([feature][channel]). The layer keeps the last kernel-time input frames; its output at each step is the
// offline output (zero padding in time) of (kernelTime − 1) / 2 steps earlier. In frequency the padding is
// the "same" padding of the stride, with the smaller half below.
class StreamingConv2D
{
public:
    StreamingConv2D(int32_t featuresIn, int32_t channelsIn, int32_t channelsOut, int32_t kernelTime,
                    int32_t kernelFeatures, int32_t stride, Activation activation);

    int32_t FeaturesIn() const { return fFeaturesIn; }
    int32_t ChannelsIn() const { return fChannelsIn; }
    int32_t FeaturesOut() const { return fFeaturesOut; }
    int32_t ChannelsOut() const { return fChannelsOut; }
    int32_t KernelTime() const { return fKernelTime; }

    // kernel as [time][feature][in][out], then one bias per output channel; false when a size differs.
    bool SetWeights(std::span<const float> kernel, std::span<const float> biases);
    void Reset();
    // input: FeaturesIn() × ChannelsIn(); output: FeaturesOut() × ChannelsOut().
    void Step(std::span<const float> input, std::span<float> output);

private:
    int32_t fFeaturesIn, fChannelsIn, fChannelsOut, fKernelTime, fKernelFeatures, fStride;
    int32_t fFeaturesOut, fPadLow;
    Activation fActivation;
    // [time][feature][in][out], as the model texts store it.
    std::vector<float> fKernel;
    std::vector<float> fBiases;
    std::vector<float> fHistory; // kernelTime frames, oldest first, shifted each step
};

} // namespace nn
