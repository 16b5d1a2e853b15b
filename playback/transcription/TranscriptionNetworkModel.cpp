#include "playback/transcription/TranscriptionNetworkModel.h"

#include <onnxruntime_cxx_api.h>

#include <algorithm>
#include <array>
#include <vector>

namespace
{

constexpr int64_t kStackBins = 264;
constexpr int64_t kStackChannels = 8;
// A row depends on the stack frames up to this many frames before and after it (the onset path: contour 3,
// note 6, onset 1).
constexpr int32_t kReach = 10;
// The stack is run in pieces of this many rows, each with kReach frames of context on both sides, so that
// the networks' intermediate tensors stay small however long the take is; the rows equal a single run's.
constexpr int32_t kPieceFrames = 2048;

} // namespace

struct TranscriptionNetworkModel::Session
{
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
    const char* inputName = "harmonic_stacking";
    const std::array<const char*, 3> outputNames = {"contour", "note", "onset"};
    ActivationMatrix* const matrices[3] = {&contour, &note, &onset};
    const size_t frameSize = static_cast<size_t>(kStackBins * kStackChannels);
    for (int32_t first = 0; first < frames; first += kPieceFrames)
    {
        const int32_t last = std::min(frames, first + kPieceFrames);
        const int32_t from = std::max(0, first - kReach);
        const int32_t to = std::min(frames, last + kReach);
        const std::array<int64_t, 4> shape = {1, to - from, kStackBins, kStackChannels};
        // The tensor only reads the stack; ONNX Runtime's signature takes it non-const.
        Ort::Value input = Ort::Value::CreateTensor<float>(
            fSession->memory, const_cast<float*>(stack) + static_cast<size_t>(from) * frameSize,
            static_cast<size_t>(to - from) * frameSize, shape.data(), shape.size());
        std::vector<Ort::Value> outputs = fSession->session.Run(fSession->run, &inputName, &input, 1,
                                                                outputNames.data(), outputNames.size());
        if (outputs.size() != outputNames.size()) return false;
        for (size_t i = 0; i < outputs.size(); ++i)
        {
            ActivationMatrix& matrix = *matrices[i];
            const std::vector<int64_t> outShape = outputs[i].GetTensorTypeAndShapeInfo().GetShape();
            if (outShape != std::vector<int64_t>{1, 1, to - from, matrix.bins}) return false;
            const float* rows =
                outputs[i].GetTensorData<float>() + static_cast<size_t>(first - from) * matrix.bins;
            std::copy_n(rows, static_cast<size_t>(last - first) * matrix.bins, &matrix.At(first, 0));
        }
    }
    return true;
}
