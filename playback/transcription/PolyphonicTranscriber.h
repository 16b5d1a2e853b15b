#pragma once

#include "playback/NoteEventExtraction.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

class HarmonicFeatureModel;
class TranscriptionNetworkModel;

// Polyphonic audio to MIDI with the basic-pitch model: the feature stage and the four convolution networks on
// ONNX Runtime, then note events with pitch bends. The audio is mono at 22050 Hz.
class PolyphonicTranscriber
{
public:
    PolyphonicTranscriber();
    ~PolyphonicTranscriber();

    // Reads features_model.onnx and cnn_model.onnx from folder (data/models/basic-pitch); false with the
    // reason in error, ONNX Runtime's message included.
    bool Load(const std::string& folder, std::string* error);
    // The same from the model built into the program.
    bool LoadBuiltIn(std::string* error);
    bool Loaded() const { return fLoaded; }
    // minimumMilliseconds becomes frames of 256 samples at 22050 Hz, rounded to the nearest.
    void SetParameters(float frameThreshold, float onsetThreshold, float minimumMilliseconds,
                       bool melodyTrick, bool inferOnsets);
    // Runs the whole chain; false with the reason in error (an ONNX Runtime failure ends the run, not the
    // program).
    bool Transcribe(const float* samples, int64_t count, std::string* error);
    // The notes extracted again, with the parameters set now, from the model output the last Transcribe
    // kept: a change of thresholds needs no new pass of the model. False when nothing was transcribed.
    bool ExtractNotesAgain();

    const std::vector<NoteEvent>& Notes() const { return fNotes; }
    const NoteExtractionParams& Parameters() const { return fParams; }
    int64_t Frames() const { return fFrames; }
    const ActivationMatrix& Contour() const { return fContour; }
    const ActivationMatrix& NoteActivations() const { return fNoteMatrix; }
    const ActivationMatrix& Onsets() const { return fOnsets; }

private:
    bool MakeModels(std::span<const uint8_t> features, std::span<const uint8_t> networks,
                    const std::string& name, std::string* error);

    ActivationMatrix fContour;
    ActivationMatrix fNoteMatrix;
    ActivationMatrix fOnsets;
    std::vector<NoteEvent> fNotes;
    NoteExtractionParams fParams;
    int64_t fFrames = 0;
    bool fLoaded = false;
    std::unique_ptr<HarmonicFeatureModel> fFeatures;
    std::unique_ptr<TranscriptionNetworkModel> fNetworks;
    ActivationMatrix fWork;
};
