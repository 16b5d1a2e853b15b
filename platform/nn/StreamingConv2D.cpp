#include "platform/nn/StreamingConv2D.h"

#include <algorithm>
#include <cmath>

namespace nn
{

StreamingConv2D::StreamingConv2D(int32_t featuresIn, int32_t channelsIn, int32_t channelsOut,
                                 int32_t kernelTime, int32_t kernelFeatures, int32_t stride,
                                 Activation activation)
    : fFeaturesIn(featuresIn), fChannelsIn(channelsIn), fChannelsOut(channelsOut), fKernelTime(kernelTime),
      fKernelFeatures(kernelFeatures), fStride(std::max(stride, 1)), fActivation(activation)
{
    fFeaturesOut = (fFeaturesIn + fStride - 1) / fStride;
    const int32_t padTotal = std::max((fFeaturesOut - 1) * fStride + fKernelFeatures - fFeaturesIn, 0);
    fPadLow = padTotal / 2;
    fKernel.assign(static_cast<size_t>(fChannelsOut) * fKernelTime * fKernelFeatures * fChannelsIn, 0.0f);
    fBiases.assign(static_cast<size_t>(fChannelsOut), 0.0f);
    fHistory.assign(static_cast<size_t>(fKernelTime) * fFeaturesIn * fChannelsIn, 0.0f);
}

bool StreamingConv2D::SetWeights(std::span<const float> kernel, std::span<const float> biases)
{
    if (kernel.size() != fKernel.size() || biases.size() != fBiases.size()) return false;
    std::copy(kernel.begin(), kernel.end(), fKernel.begin());
    std::copy(biases.begin(), biases.end(), fBiases.begin());
    return true;
}

void StreamingConv2D::Reset()
{
    std::fill(fHistory.begin(), fHistory.end(), 0.0f);
}

void StreamingConv2D::Step(std::span<const float> input, std::span<float> output)
{
    const size_t frame = static_cast<size_t>(fFeaturesIn) * fChannelsIn;
    std::copy(fHistory.begin() + static_cast<std::ptrdiff_t>(frame), fHistory.end(), fHistory.begin());
    std::copy_n(input.begin(), std::min(input.size(), frame),
                fHistory.end() - static_cast<std::ptrdiff_t>(frame));
    const size_t outputs = static_cast<size_t>(fChannelsOut);
    for (int32_t fo = 0; fo < fFeaturesOut; ++fo)
    {
        const int32_t first = fo * fStride - fPadLow;
        const int32_t kf0 = std::max(0, -first);
        const int32_t kf1 = std::min(fKernelFeatures, fFeaturesIn - first);
        float* acc = output.data() + static_cast<size_t>(fo) * outputs;
        // Output channels innermost, eight at a time in local sums: each input value scales one contiguous
        // row of the kernel, and the sums cannot alias the kernel, so the loop vectorises.
        for (size_t group = 0; group < outputs; group += 8)
        {
            const size_t width = std::min<size_t>(8, outputs - group);
            float sums[8] = {};
            for (int32_t t = 0; t < fKernelTime; ++t)
            {
                const float* in = fHistory.data() + static_cast<size_t>(t) * frame;
                const float* kernelAtTime =
                    fKernel.data() + static_cast<size_t>(t) * fKernelFeatures * fChannelsIn * outputs + group;
                for (int32_t kf = kf0; kf < kf1; ++kf)
                {
                    const float* x = in + static_cast<size_t>(first + kf) * fChannelsIn;
                    const float* w = kernelAtTime + static_cast<size_t>(kf) * fChannelsIn * outputs;
                    if (width == 8)
                    {
                        for (int32_t c = 0; c < fChannelsIn; ++c)
                        {
                            const float value = x[c];
                            const float* row = w + static_cast<size_t>(c) * outputs;
                            for (size_t k = 0; k < 8; ++k)
                                sums[k] += value * row[k];
                        }
                    }
                    else
                    {
                        for (int32_t c = 0; c < fChannelsIn; ++c)
                        {
                            const float value = x[c];
                            const float* row = w + static_cast<size_t>(c) * outputs;
                            for (size_t k = 0; k < width; ++k)
                                sums[k] += value * row[k];
                        }
                    }
                }
            }
            for (size_t k = 0; k < width; ++k)
                acc[group + k] = fBiases[group + k] + sums[k];
        }
    }
    const size_t total = static_cast<size_t>(fFeaturesOut) * outputs;
    if (fActivation == Activation::kRelu)
        for (size_t i = 0; i < total; ++i)
            output[i] = std::max(output[i], 0.0f);
    else if (fActivation == Activation::kSigmoid)
        for (size_t i = 0; i < total; ++i)
            output[i] = 1.0f / (1.0f + std::exp(-output[i]));
}

} // namespace nn
