#include "platform/nn/StreamingConvModel.h"

#include <nlohmann/json.hpp>

namespace nn
{

namespace
{

void Flatten(const nlohmann::json& value, std::vector<float>& out)
{
    if (value.is_array())
        for (const auto& item : value)
            Flatten(item, out);
    else
        out.push_back(value.get<float>());
}

bool Fail(std::string* error, const std::string& why)
{
    if (error != nullptr) *error = why;
    return false;
}

} // namespace

bool StreamingConvModel::Load(std::string_view text, std::string* error)
{
    fLayers.clear();
    fOutputs.clear();
    nlohmann::json model = nlohmann::json::parse(text, nullptr, false);
    if (model.is_discarded() || !model.is_object()) return Fail(error, "not a JSON object");
    const auto layers = model.find("layers");
    if (layers == model.end() || !layers->is_array() || layers->empty()) return Fail(error, "no layers");
    try
    {
        for (const auto& layer : *layers)
        {
            if (layer.at("type").get<std::string>() != "conv2d") return Fail(error, "a layer is not conv2d");
            if (layer.value("padding", std::string()) != "same")
                return Fail(error, "a layer is not \"same\"-padded");
            if (layer.value("dilation", 1) != 1) return Fail(error, "a layer is dilated");
            const std::string activation = layer.value("activation", std::string());
            const Activation kind = activation == "relu"      ? Activation::kRelu
                                    : activation == "sigmoid" ? Activation::kSigmoid
                                                              : Activation::kLinear;
            const int32_t featuresIn = layer.at("num_features_in").get<int32_t>();
            const int32_t channelsIn = layer.at("num_filters_in").get<int32_t>();
            const int32_t channelsOut = layer.at("num_filters_out").get<int32_t>();
            const int32_t kernelTime = layer.at("kernel_size_time").get<int32_t>();
            const int32_t kernelFeatures = layer.at("kernel_size_feature").get<int32_t>();
            const auto& strides = layer.at("strides");
            const int32_t stride =
                strides.is_array() ? strides.back().get<int32_t>() : strides.get<int32_t>();
            const bool sane = featuresIn > 0 && featuresIn <= 4096 && channelsIn > 0 && channelsIn <= 1024 &&
                              channelsOut > 0 && channelsOut <= 1024 && kernelTime > 0 && kernelTime <= 64 &&
                              kernelTime % 2 == 1 && kernelFeatures > 0 && kernelFeatures <= 256 &&
                              stride > 0 && stride <= 16;
            if (!sane) return Fail(error, "a layer's sizes are out of range");
            if (!fLayers.empty() &&
                (fLayers.back().FeaturesOut() != featuresIn || fLayers.back().ChannelsOut() != channelsIn))
                return Fail(error, "a layer does not fit the one before it");
            const auto& weights = layer.at("weights");
            if (!weights.is_array() || weights.size() != 2)
                return Fail(error, "a layer's weights are not kernel and biases");
            std::vector<float> kernel, biases;
            Flatten(weights[0], kernel);
            Flatten(weights[1], biases);
            StreamingConv2D conv(featuresIn, channelsIn, channelsOut, kernelTime, kernelFeatures, stride,
                                 kind);
            if (!conv.SetWeights(kernel, biases))
                return Fail(error, "a layer's weights do not match its sizes");
            fLayers.push_back(std::move(conv));
            fOutputs.emplace_back(static_cast<size_t>(fLayers.back().FeaturesOut()) * channelsOut, 0.0f);
        }
    }
    catch (const nlohmann::json::exception& e)
    {
        fLayers.clear();
        fOutputs.clear();
        return Fail(error, e.what());
    }
    return true;
}

void StreamingConvModel::Reset(int64_t inputDelay)
{
    for (StreamingConv2D& layer : fLayers)
        layer.Reset();
    fStep = -inputDelay;
    fEnd = INT64_MAX;
}

std::span<const float> StreamingConvModel::Step(std::span<const float> input)
{
    std::span<const float> current = input;
    int64_t time = fStep;
    for (size_t i = 0; i < fLayers.size(); ++i)
    {
        fLayers[i].Step(current, fOutputs[i]);
        time -= (fLayers[i].KernelTime() - 1) / 2;
        if (time < 0 || time >= fEnd) std::fill(fOutputs[i].begin(), fOutputs[i].end(), 0.0f);
        current = fOutputs[i];
    }
    ++fStep;
    return current;
}

int32_t StreamingConvModel::InputSize() const
{
    return fLayers.empty() ? 0 : fLayers.front().FeaturesIn() * fLayers.front().ChannelsIn();
}

int32_t StreamingConvModel::OutputSize() const
{
    return fLayers.empty() ? 0 : fLayers.back().FeaturesOut() * fLayers.back().ChannelsOut();
}

int32_t StreamingConvModel::Delay() const
{
    int32_t delay = 0;
    for (const StreamingConv2D& layer : fLayers)
        delay += (layer.KernelTime() - 1) / 2;
    return delay;
}

} // namespace nn
