#include "playback/transcription/PolyphonicTranscriber.h"

#include "fileio/FileUtilities.h"
#include "playback/transcription/BasicPitchModel.h"
#include "playback/transcription/HarmonicFeatureModel.h"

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
    const std::string path = folder + "/features_model.onnx";
    std::vector<uint8_t> model;
    if (ReadWholeFile(path.c_str(), model) <= 0)
    {
        if (error != nullptr) *error = "cannot read " + path;
        return false;
    }
    fLoaded = MakeFeatureModel(model, path, error) && fNetwork.Load(folder, error);
    return fLoaded;
}

bool PolyphonicTranscriber::LoadBuiltIn(std::string* error)
{
    const BasicPitchModel& model = BuiltInBasicPitchModel();
    const std::string_view texts[4] = {model.contour, model.note, model.onset1, model.onset2};
    fLoaded = MakeFeatureModel(model.features, "built-in features_model.onnx", error) &&
              fNetwork.LoadTexts(texts, "built-in ", error);
    return fLoaded;
}

bool PolyphonicTranscriber::MakeFeatureModel(std::span<const uint8_t> model, const std::string& name,
                                             std::string* error)
{
    try
    {
        fFeatures = std::make_unique<HarmonicFeatureModel>(model);
    }
    catch (const Ort::Exception& e)
    {
        fFeatures.reset();
        if (error != nullptr) *error = name + ": " + e.what();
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
    if (fFeatures == nullptr)
    {
        if (error != nullptr) *error = "the transcriber's model is not loaded";
        return false;
    }
    if (samples == nullptr || count <= 0) count = 0;
    // A NaN or an infinity spreads through the feature stage's filters to every frame after it and reads as
    // notes everywhere: such audio is refused before it gets there.
    if (!std::all_of(samples, samples + count, [](float v) { return std::isfinite(v); }))
    {
        if (error != nullptr) *error = "the audio holds samples that are not numbers (NaN or infinite)";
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
    fContour = ActivationMatrix(t, kContourBins);
    fNoteMatrix = ActivationMatrix(t, kNoteBins);
    fOnsets = ActivationMatrix(t, kNoteBins);
    fNetwork.Reset();
    fNetwork.MarkEnd(t);
    std::vector<float> contour(kContourBins), note(kNoteBins), onset(kNoteBins);
    const size_t frameSize =
        static_cast<size_t>(TranscriptionNetwork::kStackBins) * TranscriptionNetwork::kStackChannels;
    for (int32_t step = 0; step < t + TranscriptionNetwork::kDelay; ++step)
    {
        fNetwork.Step(step < t ? stack + static_cast<size_t>(step) * frameSize : nullptr, contour.data(),
                      note.data(), onset.data());
        const int32_t row = step - TranscriptionNetwork::kDelay;
        if (row < 0) continue;
        std::copy(contour.begin(), contour.end(), &fContour.At(row, 0));
        std::copy(note.begin(), note.end(), &fNoteMatrix.At(row, 0));
        std::copy(onset.begin(), onset.end(), &fOnsets.At(row, 0));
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
