#include "playback/transcription/PolyphonicTranscriber.h"

#include "fileio/AudioFile.h"
#include "fileio/FileUtilities.h"
#include "playback/transcription/BasicPitchModel.h"
#include "playback/transcription/HarmonicFeatureModel.h"
#include "playback/transcription/TranscriptionNetworkModel.h"

#include <onnxruntime_cxx_api.h>

#include <algorithm>
#include <cmath>

namespace
{

constexpr double kFramesPerMillisecond = 0.08613282;
// The feature model's constant-Q stage pads its lowest octaves by reflection, which fails for takes shorter
// than about 1.6 s; shorter takes are padded with silence to this length and keep only their own frames.
constexpr int64_t kShortestModelInput = 40000;

} // namespace

PolyphonicTranscriber::PolyphonicTranscriber()
{
    fParams.onsetThreshold = 0.3f;
    fParams.frameThreshold = 0.5f;
    fParams.minimumNoteLength = 11;
    fParams.inferOnsets = true;
    fParams.highestFrequency = -1;
    fParams.lowestFrequency = -1;
    fParams.melodyTrick = true;
    fParams.pitchBendMode = 0;
    fParams.energyTolerance = 11;
}

PolyphonicTranscriber::~PolyphonicTranscriber() = default;

bool PolyphonicTranscriber::Load(const std::string& folder, std::string* error)
{
    fLoaded = false;
    std::vector<uint8_t> models[2];
    const char* const names[2] = {"features_model.onnx", "cnn_model.onnx"};
    for (int i = 0; i < 2; ++i)
    {
        const std::string path = folder + "/" + names[i];
        if (ReadWholeFile(path.c_str(), models[i]) <= 0)
        {
            if (error != nullptr) *error = "cannot read " + path;
            return false;
        }
    }
    fLoaded = MakeModels(models[0], models[1], folder + "/", error);
    return fLoaded;
}

bool PolyphonicTranscriber::LoadBuiltIn(std::string* error)
{
    const BasicPitchModel& model = BuiltInBasicPitchModel();
    fLoaded = MakeModels(model.features, model.networks, "built-in ", error);
    return fLoaded;
}

bool PolyphonicTranscriber::MakeModels(std::span<const uint8_t> features, std::span<const uint8_t> networks,
                                       const std::string& name, std::string* error)
{
    fFeatures.reset();
    fNetworks.reset();
    const char* file = "features_model.onnx";
    try
    {
        std::unique_ptr<HarmonicFeatureModel> featureModel = std::make_unique<HarmonicFeatureModel>(features);
        file = "cnn_model.onnx";
        fNetworks = std::make_unique<TranscriptionNetworkModel>(networks);
        fFeatures = std::move(featureModel);
    }
    catch (const Ort::Exception& e)
    {
        if (error != nullptr) *error = name + file + ": " + e.what();
        return false;
    }
    return true;
}

void PolyphonicTranscriber::SetParameters(float frameThreshold, float onsetThreshold,
                                          float minimumMilliseconds, bool melodyTrick, bool inferOnsets)
{
    fParams.frameThreshold = frameThreshold;
    fParams.onsetThreshold = onsetThreshold;
    fParams.minimumNoteLength =
        static_cast<int32_t>(std::lround(minimumMilliseconds * kFramesPerMillisecond));
    fParams.melodyTrick = melodyTrick;
    fParams.inferOnsets = inferOnsets;
    fParams.pitchBendMode = 2;
}

bool PolyphonicTranscriber::Transcribe(const float* samples, int64_t count, std::string* error)
{
    fNotes.clear();
    fFrames = 0;
    if (fFeatures == nullptr || fNetworks == nullptr)
    {
        if (error != nullptr) *error = "the transcriber's model is not loaded";
        return false;
    }
    if (samples == nullptr || count <= 0) count = 0;
    // A NaN or an infinity spreads through the feature stage's filters to every frame after it and reads as
    // notes everywhere: such audio is refused before it gets there.
    if (!std::all_of(samples, samples + count, [](float v) { return std::isfinite(v); }))
    {
        if (error != nullptr) *error = audio_status::kNonFiniteText;
        return false;
    }
    const float* stack = nullptr;
    int64_t frames = 0;
    std::vector<float> padded;
    if (count < kShortestModelInput)
    {
        padded.assign(static_cast<size_t>(kShortestModelInput), 0.0f);
        std::copy_n(samples, count, padded.begin());
    }
    try
    {
        stack = padded.empty() ? fFeatures->Compute(samples, count, frames)
                               : fFeatures->Compute(padded.data(), kShortestModelInput, frames);
    }
    catch (const Ort::Exception& e)
    {
        if (error != nullptr) *error = e.what();
        return false;
    }
    if (stack == nullptr || frames < 0 || frames > (int64_t{1} << 24))
    {
        if (error != nullptr) *error = "the feature model gave no harmonic stack";
        return false;
    }
    // One frame per 256 samples, and one for the start.
    const int32_t t = static_cast<int32_t>(std::min(frames, count / 256 + 1));
    try
    {
        if (!fNetworks->Compute(stack, t, fContour, fNoteMatrix, fOnsets))
        {
            if (error != nullptr) *error = "the convolution networks gave no activations";
            return false;
        }
    }
    catch (const Ort::Exception& e)
    {
        if (error != nullptr) *error = e.what();
        return false;
    }
    fFrames = t;
    ExtractNotesAgain();
    return true;
}

bool PolyphonicTranscriber::ExtractNotesAgain()
{
    fNotes.clear();
    if (fFrames <= 0) return false;
    ExtractNoteEvents(fWork, fNotes, fNoteMatrix, fOnsets, &fContour, fParams, true);
    return true;
}
