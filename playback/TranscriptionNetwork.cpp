#include "playback/TranscriptionNetwork.h"

#include "fileio/FileUtilities.h"

#include <algorithm>

namespace
{

constexpr int32_t kLateRows = 8; // this step and seven before it
constexpr int32_t kOnsetFeatureChannels = 32;

} // namespace

namespace
{
constexpr const char* kNetworkFiles[4] = {"cnn_contour_model.json", "cnn_note_model.json",
                                          "cnn_onset_1_model.json", "cnn_onset_2_model.json"};
} // namespace

bool TranscriptionNetwork::Load(const std::string& folder, std::string* error)
{
    std::vector<uint8_t> texts[4];
    std::string_view views[4];
    for (int i = 0; i < 4; ++i)
    {
        const std::string path = folder + "/" + kNetworkFiles[i];
        if (ReadWholeFile(path.c_str(), texts[i]) < 0)
        {
            if (error != nullptr) *error = "cannot read " + path;
            return false;
        }
        views[i] = std::string_view(reinterpret_cast<const char*>(texts[i].data()), texts[i].size());
    }
    return LoadTexts(views, folder + "/", error);
}

bool TranscriptionNetwork::LoadTexts(const std::string_view (&texts)[4], const std::string& name,
                                     std::string* error)
{
    struct Entry
    {
        nn::StreamingConvModel* model;
        int32_t inputSize;
        int32_t outputSize;
    };
    const Entry entries[] = {
        {&fContour, kStackBins * kStackChannels, kStackBins},
        {&fNote, kStackBins, kPitchBins},
        {&fOnsetFeatures, kStackBins * kStackChannels, kPitchBins * kOnsetFeatureChannels},
        {&fOnset, kPitchBins * (kOnsetFeatureChannels + 1), kPitchBins}};
    for (int i = 0; i < 4; ++i)
    {
        const Entry& entry = entries[i];
        const std::string path = name + kNetworkFiles[i];
        std::string why;
        if (!entry.model->Load(texts[i], &why))
        {
            if (error != nullptr) *error = path + ": " + why;
            return false;
        }
        if (entry.model->InputSize() != entry.inputSize || entry.model->OutputSize() != entry.outputSize)
        {
            if (error != nullptr) *error = path + ": the layers do not have the transcriber's sizes";
            return false;
        }
    }
    fContourDelay.assign(kLateRows, std::vector<float>(kStackBins, 0.0f));
    fNoteDelay.assign(2, std::vector<float>(kPitchBins, 0.0f));
    fOnsetFeatureDelay.assign(
        kLateRows, std::vector<float>(static_cast<size_t>(kPitchBins) * kOnsetFeatureChannels, 0.0f));
    fOnsetInput.assign(static_cast<size_t>(kPitchBins) * (kOnsetFeatureChannels + 1), 0.0f);
    Reset();
    return true;
}

void TranscriptionNetwork::Reset()
{
    fContour.Reset(0);
    fNote.Reset(fContour.Delay());
    fOnsetFeatures.Reset(0);
    fOnset.Reset(fContour.Delay() + fNote.Delay());
    for (auto* rows : {&fContourDelay, &fNoteDelay, &fOnsetFeatureDelay})
        for (std::vector<float>& row : *rows)
            std::fill(row.begin(), row.end(), 0.0f);
    fStep = 0;
}

void TranscriptionNetwork::MarkEnd(int64_t frames)
{
    for (nn::StreamingConvModel* model : {&fContour, &fNote, &fOnsetFeatures, &fOnset})
        model->MarkEnd(frames);
}

void TranscriptionNetwork::Step(const float* frame, float* contour, float* note, float* onset)
{
    if (frame == nullptr)
    {
        fPadding.resize(static_cast<size_t>(kStackBins) * kStackChannels, 0.0f);
        frame = fPadding.data();
    }
    const std::span<const float> input(frame, static_cast<size_t>(kStackBins) * kStackChannels);
    const std::span<const float> contourRow = fContour.Step(input);
    const std::span<const float> noteRow = fNote.Step(contourRow);
    const std::span<const float> features = fOnsetFeatures.Step(input);

    const size_t now = static_cast<size_t>(fStep % kLateRows);
    const size_t sevenBack = static_cast<size_t>((fStep + 1) % kLateRows); // the oldest of the eight kept
    std::copy(contourRow.begin(), contourRow.end(), fContourDelay[now].begin());
    std::copy(features.begin(), features.end(), fOnsetFeatureDelay[now].begin());
    std::copy(noteRow.begin(), noteRow.end(), fNoteDelay[static_cast<size_t>(fStep % 2)].begin());

    // Per bin: the note, then the 32 onset features of seven steps earlier.
    const std::vector<float>& lateFeatures = fOnsetFeatureDelay[sevenBack];
    for (int32_t b = 0; b < kPitchBins; ++b)
    {
        float* cell = fOnsetInput.data() + static_cast<size_t>(b) * (kOnsetFeatureChannels + 1);
        cell[0] = noteRow[static_cast<size_t>(b)];
        std::copy_n(lateFeatures.begin() + static_cast<std::ptrdiff_t>(b) * kOnsetFeatureChannels,
                    kOnsetFeatureChannels, cell + 1);
    }
    const std::span<const float> onsetRow = fOnset.Step(fOnsetInput);
    std::copy(onsetRow.begin(), onsetRow.end(), onset);
    const std::vector<float>& previousNote = fNoteDelay[static_cast<size_t>((fStep + 1) % 2)];
    std::copy(previousNote.begin(), previousNote.end(), note);
    const std::vector<float>& lateContour = fContourDelay[sevenBack];
    std::copy(lateContour.begin(), lateContour.end(), contour);
    ++fStep;
}
