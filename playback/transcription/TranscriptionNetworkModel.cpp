#include "playback/transcription/TranscriptionNetworkModel.h"

#include "framework/OnnxRuntime.h"

#include <onnxruntime_cxx_api.h>

#include <algorithm>
#include <array>
#include <vector>

namespace
{

constexpr int64_t kStackBins = 264;
constexpr int64_t kStackChannels = 8;

} // namespace

struct TranscriptionNetworkModel::Session
{
    OnnxRuntimeRequired runtime;
    Ort::Env env{ORT_LOGGING_LEVEL_WARNING, ""};
    Ort::SessionOptions options;
    Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    Ort::RunOptions run;
    Ort::Session session{nullptr};

    explicit Session(std::span<const uint8_t> model)
    {
        // One thread, as the feature stage: split over more, ONNX Runtime's sums come out differently in the
        // last bit with the number of threads, and the notes would depend on the machine's cores.
        options.SetIntraOpNumThreads(1);
        options.SetInterOpNumThreads(1);
        // A long take is run in pieces of a few sizes: a memory plan kept for each size, and an arena that
        // keeps what the largest run needed, would hold several pieces' tensors at once. Each run gives its
        // memory back instead.
        options.DisableMemPattern();
        run.AddConfigEntry("memory.enable_memory_arena_shrinkage", "cpu:0");
        // The highest level runs the convolutions on blocks of eight channels, the fastest here.
        options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_ALL);
        session = Ort::Session(env, model.data(), model.size(), options);
    }
};

TranscriptionNetworkModel::TranscriptionNetworkModel(std::span<const uint8_t> model)
    : fSession(std::make_unique<Session>(model))
{
}

TranscriptionNetworkModel::~TranscriptionNetworkModel() = default;

bool TranscriptionNetworkModel::Compute(const float* stack, int32_t frames, ActivationMatrix& contour,
                                        ActivationMatrix& note, ActivationMatrix& onset)
{
    contour = ActivationMatrix(frames, kContourBins);
    note = ActivationMatrix(frames, kNoteBins);
    onset = ActivationMatrix(frames, kNoteBins);
    const size_t frameSize = static_cast<size_t>(kStackBins * kStackChannels);
    for (int32_t first = 0; first < frames; first += kPieceFrames)
    {
        const int32_t last = std::min(frames, first + kPieceFrames);
        const int32_t from = std::max(0, first - kReach);
        const int32_t to = std::min(frames, last + kReach);
        if (!ComputePiece(stack + static_cast<size_t>(from) * frameSize, to - from, first - from,
                          last - first, &contour.At(first, 0), &note.At(first, 0), &onset.At(first, 0)))
            return false;
    }
    return true;
}

bool TranscriptionNetworkModel::ComputePiece(const float* stack, int32_t rows, int32_t keepFrom, int32_t keep,
                                             float* contour, float* note, float* onset)
{
    const char* inputName = "harmonic_stacking";
    const std::array<const char*, 3> outputNames = {"contour", "note", "onset"};
    float* const targets[3] = {contour, note, onset};
    const int64_t bins[3] = {kContourBins, kNoteBins, kNoteBins};
    const std::array<int64_t, 4> shape = {1, rows, kStackBins, kStackChannels};
    // The tensor only reads the stack; ONNX Runtime's signature takes it non-const.
    Ort::Value input = Ort::Value::CreateTensor<float>(
        fSession->memory, const_cast<float*>(stack), static_cast<size_t>(rows * kStackBins * kStackChannels),
        shape.data(), shape.size());
    std::vector<Ort::Value> outputs =
        fSession->session.Run(fSession->run, &inputName, &input, 1, outputNames.data(), outputNames.size());
    if (outputs.size() != outputNames.size()) return false;
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        const std::vector<int64_t> outShape = outputs[i].GetTensorTypeAndShapeInfo().GetShape();
        if (outShape != std::vector<int64_t>{1, 1, rows, bins[i]}) return false;
        const float* values = outputs[i].GetTensorData<float>() + static_cast<size_t>(keepFrom) * bins[i];
        std::copy_n(values, static_cast<size_t>(keep) * bins[i], targets[i]);
    }
    return true;
}
