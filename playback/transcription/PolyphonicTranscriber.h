#pragma once

#include "playback/NoteEventExtraction.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class HarmonicFeatureModel;
class TranscriptionNetworkModel;

// Mono audio at 22050 Hz for the transcriber, which reads it from the start in order, twice (once for the
// spectrum's extremes over the whole take, once for the notes), so that the take need not be held at once.
class TranscriptionAudio
{
public:
    virtual ~TranscriptionAudio() = default;
    // Back to the first sample.
    virtual void Rewind() = 0;
    // Up to count next samples into out; how many were given, 0 at the end.
    virtual int64_t Read(float* out, int64_t count) = 0;
};

// Polyphonic audio to MIDI with the basic-pitch model: the feature stage and the four convolution networks on
// ONNX Runtime, then note events with pitch bends. The audio is mono at 22050 Hz. The models run over the
// take a piece at a time; what is kept is the note and onset activations and a table of bends (about 800
// bytes a frame, 240 MB for an hour), the same notes as a single run over the whole take.
class PolyphonicTranscriber
{
public:
    PolyphonicTranscriber();
    ~PolyphonicTranscriber();

    // Reads log_spectrum_model.onnx and cnn_model.onnx from folder (data/models/basic-pitch); false with the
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
    bool Transcribe(TranscriptionAudio& audio, std::string* error);
    // Asked between the pieces of a transcription (on its thread): true stops it, false with
    // kTranscriptionStopped in error. The program's end (EndTranscriptions) stops it the same way.
    void SetStopCheck(std::function<bool()> stop) { fStop = std::move(stop); }
    // The spectrum frames of one piece of the take (rounded to whole pieces of the networks, 2048 frames,
    // the default); more frames need more memory (about 15 MB for each 1000 frames) and a little less time.
    void SetPieceFrames(int32_t frames);
    // The notes extracted again, with the parameters set now, from the model output the last Transcribe
    // kept: a change of thresholds needs no new pass of the model. False when nothing was transcribed.
    bool ExtractNotesAgain();

    const std::vector<NoteEvent>& Notes() const { return fNotes; }
    const NoteExtractionParams& Parameters() const { return fParams; }
    int64_t Frames() const { return fFrames; }
    const PitchBendTable& Bends() const { return fBends; }
    const ActivationMatrix& NoteActivations() const { return fNoteMatrix; }
    const ActivationMatrix& Onsets() const { return fOnsets; }

private:
    bool MakeModels(std::span<const uint8_t> features, std::span<const uint8_t> networks,
                    const std::string& name, std::string* error);

    bool Run(TranscriptionAudio& audio, std::string* error);
    bool Stopped(std::string* error) const;

    PitchBendTable fBends;
    ActivationMatrix fNoteMatrix;
    ActivationMatrix fOnsets;
    std::vector<NoteEvent> fNotes;
    NoteExtractionParams fParams;
    int64_t fFrames = 0;
    bool fLoaded = false;
    std::unique_ptr<HarmonicFeatureModel> fFeatures;
    std::unique_ptr<TranscriptionNetworkModel> fNetworks;
    int32_t fPieceFrames = 2048;
    std::function<bool()> fStop;
};

inline constexpr const char* kTranscriptionStopped = "the transcription was stopped";
