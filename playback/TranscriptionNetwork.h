#pragma once

#include "platform/nn/StreamingConvModel.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The four convolution networks of the polyphonic transcriber, run one harmonic-stack frame (264 × 8) at a
// time. Each Step hands out the contour, note and onset rows that all describe the input of kDelay steps
// earlier; before that the rows are those of the zero padding.
class TranscriptionNetwork
{
public:
    static constexpr int32_t kDelay = 10;
    static constexpr int32_t kStackBins = 264;
    static constexpr int32_t kStackChannels = 8;
    static constexpr int32_t kPitchBins = 88;

    // Reads cnn_contour_model.json, cnn_note_model.json, cnn_onset_1_model.json and cnn_onset_2_model.json
    // from folder; false with the reason in error.
    bool Load(const std::string& folder, std::string* error);
    // The same from the four texts in that order; name prefixes the error.
    bool LoadTexts(const std::string_view (&texts)[4], const std::string& name, std::string* error);
    void Reset();
    // The number of frames of the whole input: from there on the layers see zero padding.
    void MarkEnd(int64_t frames);
    // frame: 264 × 8 floats (null for the padding after the last frame); contour 264, note 88 and onset 88
    // floats are written.
    void Step(const float* frame, float* contour, float* note, float* onset);

private:
    nn::StreamingConvModel fContour;
    nn::StreamingConvModel fNote;
    nn::StreamingConvModel fOnsetFeatures;
    nn::StreamingConvModel fOnset;
    // The outputs that wait for the slower paths: contour and onset features 7 steps, note 1 step.
    std::vector<std::vector<float>> fContourDelay;
    std::vector<std::vector<float>> fNoteDelay;
    std::vector<std::vector<float>> fOnsetFeatureDelay;
    std::vector<float> fOnsetInput;
    std::vector<float> fPadding;
    int64_t fStep = 0;
};
