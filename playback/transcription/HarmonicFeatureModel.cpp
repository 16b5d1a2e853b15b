#include "playback/transcription/HarmonicFeatureModel.h"

#include <onnxruntime_cxx_api.h>

#include <array>
#include <vector>

struct HarmonicFeatureModel::Session
{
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
        session = Ort::Session(env, model.data(), model.size(), options);
    }
};

HarmonicFeatureModel::HarmonicFeatureModel(std::span<const uint8_t> model)
    : fSession(std::make_unique<Session>(model))
{
}

HarmonicFeatureModel::~HarmonicFeatureModel() = default;

const float* HarmonicFeatureModel::Compute(const float* samples, int64_t count, int64_t& frames)
{
    frames = 0;
    const std::array<int64_t, 3> shape = {1, count, 1};
    // The tensor only reads the samples; ONNX Runtime's signature takes them non-const.
    Ort::Value input =
        Ort::Value::CreateTensor<float>(fSession->memory, const_cast<float*>(samples),
                                        static_cast<size_t>(count), shape.data(), shape.size());
    const char* inputName = "input_1";
    const char* outputName = "harmonic_stacking";
    fSession->outputs = fSession->session.Run(fSession->run, &inputName, &input, 1, &outputName, 1);
    if (fSession->outputs.empty()) return nullptr;
    const std::vector<int64_t> outShape = fSession->outputs[0].GetTensorTypeAndShapeInfo().GetShape();
    if (outShape.size() != 4 || outShape[2] != 264 || outShape[3] != 8) return nullptr;
    frames = outShape[1];
    return fSession->outputs[0].GetTensorData<float>();
}
