#pragma once

#include "platform/nn/StreamingConv2D.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nn
{

// A stack of streaming convolutions read from a JSON model text ("in_shape", and "layers" of type "conv2d"
// with "same" padding).
class StreamingConvModel
{
public:
    // False with the reason in error when the text is not such a model.
    bool Load(std::string_view json, std::string* error);
    // Clears the layers' state; the first input of the next Step describes time -inputDelay (a model fed
    // by another model's output takes that model's delay).
    void Reset(int64_t inputDelay = 0);
    // The time from which every layer's input is zero padding (the frame count of the whole input): each
    // layer's outputs for times before 0 or from this time on are zeros, as offline "same" padding in time
    // has them, so that the next layer sees padding and not the response of its predecessor to padding.
    void MarkEnd(int64_t end) { fEnd = end; }
    // One input frame through every layer; the last layer's output.
    std::span<const float> Step(std::span<const float> input);

    int32_t InputSize() const;
    int32_t OutputSize() const;
    // Frames between an input and the output that describes it.
    int32_t Delay() const;
    const std::vector<StreamingConv2D>& Layers() const { return fLayers; }

private:
    std::vector<StreamingConv2D> fLayers;
    std::vector<std::vector<float>> fOutputs;
    int64_t fStep = 0;
    int64_t fEnd = INT64_MAX;
};

} // namespace nn
