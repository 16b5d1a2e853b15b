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
    size_t i = 0;
    for (int32_t t = 0; t < fKernelTime; ++t)
        for (int32_t f = 0; f < fKernelFeatures; ++f)
            for (int32_t c = 0; c < fChannelsIn; ++c)
                for (int32_t o = 0; o < fChannelsOut; ++o)
                    fKernel[((static_cast<size_t>(o) * fKernelTime + t) * fKernelFeatures + f) * fChannelsIn +
                            c] = kernel[i++];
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
    for (int32_t fo = 0; fo < fFeaturesOut; ++fo)
    {
        const int32_t first = fo * fStride - fPadLow;
        const int32_t kf0 = std::max(0, -first);
        const int32_t kf1 = std::min(fKernelFeatures, fFeaturesIn - first);
        for (int32_t o = 0; o < fChannelsOut; ++o)
        {
            double sum = fBiases[static_cast<size_t>(o)];
            for (int32_t t = 0; t < fKernelTime; ++t)
            {
                const float* in = fHistory.data() + static_cast<size_t>(t) * frame;
                const float* k = fKernel.data() +
                                 (static_cast<size_t>(o) * fKernelTime + t) * fKernelFeatures * fChannelsIn;
                for (int32_t kf = kf0; kf < kf1; ++kf)
                {
                    const float* x = in + static_cast<size_t>(first + kf) * fChannelsIn;
                    const float* w = k + static_cast<size_t>(kf) * fChannelsIn;
                    float partial = 0;
                    for (int32_t c = 0; c < fChannelsIn; ++c)
                        partial += x[c] * w[c];
                    sum += partial;
                }
            }
            float value = static_cast<float>(sum);
            if (fActivation == Activation::kRelu)
                value = std::max(value, 0.0f);
            else if (fActivation == Activation::kSigmoid)
                value = 1.0f / (1.0f + std::exp(-value));
            output[static_cast<size_t>(fo) * fChannelsOut + o] = value;
        }
    }
}

} // namespace nn
