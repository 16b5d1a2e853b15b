#pragma once

#include "framework/TArray.h"
#include "playback/FreqAmpl.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class AudioFile;
class PeakList;
class SampleWaveform;

// The bins are freq_ampl points: frequency k·rate/N for k = 1 … N/2 (the zero-frequency bin is not kept),
// magnitude, level in dB (never below -120) and phase in radians 0…2π.
using SpectrumBin = freq_ampl;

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
    // Transforms size samples (already windowed and padded) at the given rate: the fast transform for
    // powers of two from 64 up, the plain one otherwise. Sizes above kMaxSize are refused (false).
    bool Transform(const float* samples, int32_t size, float rate);
    // Transforms count samples of a channel from first on, zero-padded to size (0: count); the segment is
    // moved back inside the channel when it runs past its end. Returns the largest absolute sample of the
    // segment before windowing; 0, with the spectrum unchanged, for a missing channel or a size above
    // kMaxSize.
    float AnalyzeSegment(const SampleWaveform& waveform, int32_t channel, int32_t first, int32_t count,
                         int32_t size, const std::vector<float>* window);
    // The start of a decoded mono clip (at most kMaxSize frames).
    void AnalyzeBuffer(const AudioFile& buffer, int32_t sampleRate, int32_t size,
                       const std::vector<float>* window);

    // Peaks between 70 and 2000 Hz above -20 dB with a lower neighbour on each side; strongestFrequency gets
    // the highest one's frequency (0 without peaks).
    void FindPeaks(PeakList& peaks, float& strongestFrequency) const;
    // The general form: bins above threshold dB strictly between low and high Hz. The logarithmic form
    // interpolates on the log magnitudes (a Gaussian fit, closer for windowed tones); the two-bin test also
    // wants the neighbours' outer neighbours no higher than them.
    void FindPeaks(PeakList& peaks, float& strongestFrequency, float threshold, float low, float high,
                   bool logInterpolation, bool twoBinTest) const;

    // Keeps the first n bins.
    void Truncate(int32_t n);
    // A level list: a heading line, then per line a frequency and a level in dB separated by blanks. The
    // bins are appended. 0, or -1 when the file cannot be read.
    int32_t LoadLevelsText(const char* path);
    // Writes frequency, dB and (with phase) the phase in radians per bin. Nothing is reported.
    void SaveCSV(const char* path, bool withPhase) const;

    // Parabolic fit at bin a (0 < a < n − 1): offset in bins, height, curvature. Elsewhere offset and
    // curvature are 0 and height is left alone.
    void InterpolatePeak(int32_t a, float& offset, float& height, float& curvature) const;
    // Fit on the log magnitudes at bin a (1 ≤ a < n − 1); nothing is written elsewhere.
    void InterpolatePeakLog(int32_t a, float& frequency, float& amplitude) const;

    float TotalEnergy() const;
    float MaxMagnitude() const;
    float Flatness() const;
    float PeakEnergyRatio() const;
    float Harmonicity() const;
    // The frequency of the tallest local maximum above threshold dB and below upper Hz; 0 without one.
    void StrongestPeakFrequency(float& frequency, float threshold, float upper) const;

    // scale: divide the magnitudes by the largest; then the levels follow the magnitudes.
    void NormalizeByMagnitude(bool scale);
    // shift: the largest level becomes 0 dB; then the magnitudes follow the levels.
    void NormalizeByLevel(bool shift);

    // Votes on the spacings of neighbouring points and answers the point nearest the chosen spacing; the
    // member form stores it in fundamental. The points must be in ascending frequency. 0 without points.
    float FindFundamental();
    static float FindFundamental(const TArray<freq_ampl>& points, int* index);
    static float FindFundamental(std::span<const freq_ampl> points, int* index);

    float resolution = 0; // bin spacing in Hz
    float sampleRate = 0;
    int32_t size = 0;
    int32_t count = 0;
    float fundamental = 0;
    std::vector<freq_ampl> bins;

private:
    void ComputeFFT();
    void ComputeDFT();
    void RunTransform();
    void FinishLevels();

    std::vector<float> fBuffer;
    struct FFTState;
    std::unique_ptr<FFTState> fFFT;
};
