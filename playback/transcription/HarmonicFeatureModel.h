#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

// The basic-pitch feature stage on ONNX Runtime: mono audio at 22050 Hz in, harmonically stacked constant-Q
// frames out (frames × 264 × 8 floats, one frame per 256 samples). One intra-op and one inter-op thread.
// ONNX Runtime reports failures as exceptions (Ort::Exception); callers catch them where a command ends.
class HarmonicFeatureModel
{
public:
    // The model's bytes (features_model.onnx).
    explicit HarmonicFeatureModel(std::span<const uint8_t> model);
    ~HarmonicFeatureModel();
    HarmonicFeatureModel(const HarmonicFeatureModel&) = delete;
    HarmonicFeatureModel& operator=(const HarmonicFeatureModel&) = delete;

    // Runs the model; the stack stays valid until the next call. frames gets the frame count.
    const float* Compute(const float* samples, int64_t count, int64_t& frames);

private:
    struct Session;
    std::unique_ptr<Session> fSession;
};
