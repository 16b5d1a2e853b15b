#include "playback/transcription/HarmonicFeatureModel.h"

#include "framework/OnnxRuntime.h"

#include <onnxruntime_cxx_api.h>

#include <array>
#include <vector>

namespace
{

// The published model's batch normalisation of the scaled decibels.
constexpr float kNormalScale = 2.480741024017334f;
constexpr float kNormalOffset = -0.8769183158874512f;
// Bins each channel of the stack is shifted by: half the frequency, the spectrum itself, then harmonics 2-7.
constexpr std::array<int32_t, HarmonicFeatureModel::kStackChannels> kHarmonicShifts = {-36, 0,  36, 57,
                                                                                       72,  84, 93, 101};

} // namespace

struct HarmonicFeatureModel::Session
{
    OnnxRuntimeRequired runtime;
    Ort::Env env{ORT_LOGGING_LEVEL_WARNING, ""};
    Ort::SessionOptions options;
    Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    Ort::RunOptions run;
    Ort::Session session{nullptr};
    std::vector<Ort::Value> outputs;

    explicit Session(std::span<const uint8_t> model)
    {
        options.SetIntraOpNumThreads(1);
        options.SetInterOpNumThreads(1);
        // A long take is run in pieces of a few sizes: a memory plan kept for each size, and an arena that
        // keeps what the largest run needed, would hold several pieces' tensors at once. Each run gives its
        // memory back instead.
        options.DisableMemPattern();
        run.AddConfigEntry("memory.enable_memory_arena_shrinkage", "cpu:0");
        session = Ort::Session(env, model.data(), model.size(), options);
    }
};

HarmonicFeatureModel::HarmonicFeatureModel(std::span<const uint8_t> model)
    : fSession(std::make_unique<Session>(model))
{
}

HarmonicFeatureModel::~HarmonicFeatureModel() = default;

const float* HarmonicFeatureModel::LogSpectrum(const float* samples, int64_t count, int64_t& frames)
{
    frames = 0;
    // The last piece's buffer is let go first: two pieces' tensors are never held at once.
    fSession->outputs.clear();
    const std::array<int64_t, 3> shape = {1, count, 1};
    // The tensor only reads the samples; ONNX Runtime's signature takes them non-const.
    Ort::Value input =
        Ort::Value::CreateTensor<float>(fSession->memory, const_cast<float*>(samples),
                                        static_cast<size_t>(count), shape.data(), shape.size());
    const char* inputName = "input_1";
    const char* outputName = "log_spectrum";
    fSession->outputs = fSession->session.Run(fSession->run, &inputName, &input, 1, &outputName, 1);
    if (fSession->outputs.empty()) return nullptr;
    const std::vector<int64_t> outShape = fSession->outputs[0].GetTensorTypeAndShapeInfo().GetShape();
    if (outShape.size() != 3 || outShape[2] != kSpectrumBins) return nullptr;
    frames = outShape[1];
    return fSession->outputs[0].GetTensorData<float>();
}

void StackHarmonics(const float* spectrum, int32_t frames, float lowest, float range, float* stack)
{
    using Model = HarmonicFeatureModel;
    std::array<float, Model::kSpectrumBins> scaled{};
    for (int32_t t = 0; t < frames; ++t)
    {
        const float* row = spectrum + static_cast<size_t>(t) * Model::kSpectrumBins;
        // The published graph's operations one at a time (subtract, divide, multiply, add), each rounded
        // to a float, so that the stack equals its own to the bit (the build targets no fused multiply-add).
        for (int32_t b = 0; b < Model::kSpectrumBins; ++b)
        {
            const float unit = range == 0.0f ? 0.0f : (row[b] - lowest) / range;
            scaled[static_cast<size_t>(b)] = unit * kNormalScale + kNormalOffset;
        }
        float* out = stack + static_cast<size_t>(t) * Model::kStackBins * Model::kStackChannels;
        for (int32_t b = 0; b < Model::kStackBins; ++b)
            for (int32_t c = 0; c < Model::kStackChannels; ++c)
            {
                const int32_t from = b + kHarmonicShifts[static_cast<size_t>(c)];
                out[b * Model::kStackChannels + c] =
                    from >= 0 && from < Model::kSpectrumBins ? scaled[static_cast<size_t>(from)] : 0.0f;
            }
    }
}
