#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// The normalized square difference function of a frame, n'(τ) = 2·Σ x[j]x[j+τ] / Σ (x[j]² + x[j+τ]²) for
// τ < frame length: through an FFT autocorrelation, and the plain sum kept as the reference it must match.
void ComputeNSDFNaive(std::span<const float> frame, std::vector<float>& nsdf);

// McLeod pitch method over frames of a fixed length.
class PitchNSDF
{
public:
    explicit PitchNSDF(int32_t frameLength = 1024);
    ~PitchNSDF();
    PitchNSDF(const PitchNSDF&) = delete;
    PitchNSDF& operator=(const PitchNSDF&) = delete;

    int32_t FrameLength() const { return fLength; }
    // frame holds FrameLength() samples.
    void ComputeNSDF(std::span<const float> frame, std::vector<float>& nsdf);
    // The pitch in Hz, or 0 when the frame has no clear period (or one at 80 Hz or lower).
    float Pitch(std::span<const float> frame, float sampleRate);

private:
    int32_t fLength;
    std::vector<float> fNSDF;
    struct Transform;
    std::unique_ptr<Transform> fTransform;
};
