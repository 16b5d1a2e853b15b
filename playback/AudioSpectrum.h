#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// One spectral bin: the frequency k·rate/N for k = 1 … N/2 (the zero-frequency bin is not kept).
struct SpectrumBin
{
    float frequency = 0;
    float magnitude = 0;
    float level = 0; // dB, never below -120
    float phase = 0; // radians in [0, 2π)
};

// One spectral peak, interpolated between its neighbours.
struct SpectrumPeak
{
    float frequency = 0;
    float magnitude = 0;
    float level = 0; // dB of the peak's bin
    float phase = 0; // fraction of a turn in [0, 1)
};

using PeakList = std::vector<SpectrumPeak>;

// Magnitude and phase spectrum of one frame. Power-of-two sizes from 64 up go through FFTW, scaled by 2/N;
// other sizes through a plain DFT without scaling, so a frame reads 20·log10(N/2) dB louder there (which the
// peak threshold of -20 dB feels). Each object keeps its own buffers: objects on different threads do not
// disturb each other.
class AudioSpectrum
{
public:
    static constexpr int32_t kMaxSize = 65536;

    AudioSpectrum();
    ~AudioSpectrum();
    AudioSpectrum(const AudioSpectrum&) = delete;
    AudioSpectrum& operator=(const AudioSpectrum&) = delete;

    // size 0 takes the sample count; both are limited to kMaxSize. A window shorter than the frame repeats
    // its last value; an empty one counts as none.
    void Compute(const float* samples, int32_t count, int32_t sampleRate, int32_t size,
                 const std::vector<float>* window);
    // Peaks between 70 and 2000 Hz above -20 dB with a lower neighbour on each side; strongestFrequency gets
    // the highest one's frequency (0 without peaks).
    void FindPeaks(PeakList& peaks, float& strongestFrequency) const;

    float resolution = 0;
    float sampleRate = 0;
    int32_t size = 0;
    int32_t count = 0;
    std::vector<SpectrumBin> bins;

private:
    void ComputeFFT();
    void ComputeDFT();
    void FinishLevels();

    std::vector<float> fBuffer;
    struct FFTState;
    std::unique_ptr<FFTState> fFFT;
};
