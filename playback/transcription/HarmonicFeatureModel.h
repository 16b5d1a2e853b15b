#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// The basic-pitch feature stage. ONNX Runtime runs its first part, the constant-Q spectrum of mono audio at
// 22050 Hz in decibels (frames × 309 floats, one frame per 256 samples, frames = samples / 256 + 1); the
// program scales the decibels by their extremes over the whole take and stacks the harmonics itself, so that
// a long take can be run in pieces. One intra-op and one inter-op thread. ONNX Runtime reports failures as
// exceptions (Ort::Exception); callers catch them where a command ends.
class HarmonicFeatureModel
{
public:
    static constexpr int32_t kSpectrumBins = 309;
    static constexpr int32_t kStackBins = 264;
    static constexpr int32_t kStackChannels = 8;
    static constexpr int32_t kHop = 256;
    // A spectrum frame depends on the samples at most this far on either side of its centre (the lowest
    // octave's kernel after eight halvings, with their filters: about 170 frames); pieces of a take are run
    // with this much audio beyond the frames they keep, so that their frames equal a whole run's.
    static constexpr int64_t kReachSamples = 300 * kHop;

    // The model's bytes (log_spectrum_model.onnx).
    explicit HarmonicFeatureModel(std::span<const uint8_t> model);
    ~HarmonicFeatureModel();
    HarmonicFeatureModel(const HarmonicFeatureModel&) = delete;
    HarmonicFeatureModel& operator=(const HarmonicFeatureModel&) = delete;

    // Runs the model; the rows stay valid until the next call. frames gets the frame count; null when the
    // model's output does not have the spectrum's size.
    const float* LogSpectrum(const float* samples, int64_t count, int64_t& frames);

private:
    struct Session;
    std::unique_ptr<Session> fSession;
};

// The harmonic stack (frames × 264 × 8) of spectrum rows, scaled by the take's lowest decibels and the range
// above them as the published feature model scales them (a range of 0 gives zeros), then offset by its
// batch normalisation; each of the eight channels is the spectrum shifted by one harmonic's bins.
void StackHarmonics(const float* spectrum, int32_t frames, float lowest, float range, float* stack);
