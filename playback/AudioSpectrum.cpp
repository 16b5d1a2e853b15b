/*
 * Turns a block of samples into bins of frequency, amplitude, phase and dB, and picks interpolated
 * peaks from them. Compute and Transform load fBuffer, RunTransform chooses between FFTW and a
 * direct sum, and FinishLevels adds the dB values. FindPeaks only reads the stored bins, so one of
 * the two loading calls has to come first. The FFTW plan is kept and reused while the size stays
 * the same.
 */
#include "playback/AudioSpectrum.h"

#include "playback/PeakList.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

namespace
{

// FFTW's planner is not thread-safe; executing a plan is.
std::mutex& PlannerLock()
{
    static std::mutex lock;
    return lock;
}

constexpr double kTwoPi = 2.0 * std::numbers::pi;

float PositivePhase(double phase)
{
    return static_cast<float>(phase < 0 ? phase + kTwoPi : phase);
}

} // namespace

// Owns one FFTW plan and the two buffers it is bound to, so all three are made and freed together.
// size is non-zero only while a plan exists.
struct AudioSpectrum::FFTState
{
    int32_t size = 0;
    float* input = nullptr;
    fftwf_complex* output = nullptr;
    fftwf_plan plan = nullptr;

    void Release()
    {
        std::lock_guard<std::mutex> guard(PlannerLock());
        if (plan != nullptr) fftwf_destroy_plan(plan);
        fftwf_free(input);
        fftwf_free(output);
        plan = nullptr;
        input = nullptr;
        output = nullptr;
        size = 0;
    }
    bool Prepare(int32_t n)
    {
        if (n == size && plan != nullptr) return true;
        // Has to run before the lock below is taken: Release locks the same non-recursive mutex
        // and would deadlock.
        Release();
        std::lock_guard<std::mutex> guard(PlannerLock());
        input = fftwf_alloc_real(static_cast<size_t>(n));
        output = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
        if (input == nullptr || output == nullptr) return false;
        plan = fftwf_plan_dft_r2c_1d(n, input, output, FFTW_ESTIMATE);
        size = plan != nullptr ? n : 0;
        return plan != nullptr;
    }
    ~FFTState() { Release(); }
};

AudioSpectrum::AudioSpectrum() : fFFT(std::make_unique<FFTState>()) {}

// Defined here, where FFTState is complete, because unique_ptr needs the whole type to delete it.
AudioSpectrum::~AudioSpectrum() = default;

// A requestedSize above sampleCount pads with zeros, so 100 samples at size 128 get 28 of them; a
// smaller one cuts the block, and 0 or less takes the block's own length. A window shorter than
// the block repeats its last value.
void AudioSpectrum::Compute(const float* samples, int32_t sampleCount, int32_t rate, int32_t requestedSize,
                            const std::vector<float>* window)
{
    sampleCount = std::clamp(sampleCount, 0, kMaxSize);
    if (samples == nullptr) sampleCount = 0;
    int32_t n = requestedSize > 0 ? requestedSize : sampleCount;
    n = std::min(n, kMaxSize);
    bins.clear();
    fBuffer.assign(static_cast<size_t>(std::max(n, 0)), 0.0f);
    const int32_t used = std::min(sampleCount, n);
    const bool windowed = window != nullptr && !window->empty();
    for (int32_t i = 0; i < used; ++i)
    {
        float w = 1.0f;
        if (windowed) w = (*window)[std::min(static_cast<size_t>(i), window->size() - 1)];
        fBuffer[static_cast<size_t>(i)] = samples[i] * w;
    }
    count = sampleCount;
    size = n;
    sampleRate = static_cast<float>(rate);
    RunTransform();
}

// Unlike Compute, this refuses an out-of-range n instead of cutting it, and the earlier result
// then stays as it was.
bool AudioSpectrum::Transform(const float* samples, int32_t n, float rate)
{
    if (n < 0 || n > kMaxSize || (samples == nullptr && n > 0)) return false;
    fBuffer.assign(samples, samples + n);
    size = n;
    sampleRate = rate;
    RunTransform();
    return true;
}

// Powers of two from 64 up go to FFTW; sizes such as 32 or 1000, or a failed Prepare, take the
// direct sum. Below 2 samples there are no bins.
void AudioSpectrum::RunTransform()
{
    bins.clear();
    if (size >= 2)
    {
        const bool powerOfTwo = (size & (size - 1)) == 0;
        if (powerOfTwo && size >= 64 && fFFT->Prepare(size))
            ComputeFFT();
        else
            ComputeDFT();
    }
    FinishLevels();
}

void AudioSpectrum::ComputeFFT()
{
    std::copy(fBuffer.begin(), fBuffer.end(), fFFT->input);
    fftwf_execute(fFFT->plan);
    const int32_t half = size / 2;
    bins.resize(static_cast<size_t>(half));
    const double scale = 2.0 / size;
    // The constant term k = 0 is left out, so bins[0] holds k = 1: at 48000 Hz and size 1024 that
    // is 46.875 Hz, and the last bin is 24000 Hz.
    for (int32_t k = 1; k <= half; ++k)
    {
        const double re = fFFT->output[k][0];
        const double im = fFFT->output[k][1];
        freq_ampl& bin = bins[static_cast<size_t>(k - 1)];
        bin.freq = static_cast<float>(double(k) * sampleRate / size);
        bin.ampl = static_cast<float>(std::hypot(re, im) * scale);
        // Real part first, as the peak phases downstream expect.
        bin.phase = PositivePhase(std::atan2(re, im));
    }
}

// Costs size × size / 2 steps, 500000 for 1000 samples. It leaves fBuffer reversed, so the buffer
// must be loaded anew before another transform, as both callers do.
void AudioSpectrum::ComputeDFT()
{
    std::reverse(fBuffer.begin(), fBuffer.end());
    const int32_t half = size / 2;
    bins.resize(static_cast<size_t>(half));
    for (int32_t k = 1; k <= half; ++k)
    {
        double re = 0;
        double im = 0;
        for (int32_t j = 0; j < size; ++j)
        {
            const double angle = kTwoPi * double(j) * k / size;
            re += fBuffer[static_cast<size_t>(j)] * std::cos(angle);
            im -= fBuffer[static_cast<size_t>(j)] * std::sin(angle);
        }
        freq_ampl& bin = bins[static_cast<size_t>(k - 1)];
        bin.freq = static_cast<float>(double(sampleRate) * k / size);
        bin.ampl = static_cast<float>(std::sqrt(re * re + im * im));
        bin.phase = PositivePhase(std::atan2(re, im));
    }
}

// An amplitude of 0.1 gives -20 dB; silence stops at -120 instead of minus infinity.
void AudioSpectrum::FinishLevels()
{
    resolution = bins.size() >= 2 ? bins[1].freq - bins[0].freq : 0.0f;
    for (freq_ampl& bin : bins)
        bin.dB = bin.ampl > 0 ? std::max(20.0f * std::log10(bin.ampl), -120.0f) : -120.0f;
}

void AudioSpectrum::FindPeaks(PeakList& peaks, float& strongestFrequency) const
{
    FindPeaks(peaks, strongestFrequency, -20.0f, 70.0f, 2000.0f, false, false);
}

void AudioSpectrum::FindPeaks(PeakList& peaks, float& strongestFrequency, float threshold, float low,
                              float high, bool logInterpolation, bool twoBinTest) const
{
    peaks.peaks.SetCount(0); // keeps the storage: the vocal tracker refills it every frame
    strongestFrequency = 0;
    const float width = sampleRate > 0 && size > 0 ? sampleRate / static_cast<float>(size) : resolution;
    const int32_t m = static_cast<int32_t>(bins.size());
    auto magnitude = [&](int32_t i) { return bins[static_cast<size_t>(i)].ampl; };
    float strongest = 0;
    bool any = false;
    // Ends while i + 2 is still a valid index, for the two-bin test. Fewer than four bins give no
    // peak.
    for (int32_t i = 1; i < m - 2; ++i)
    {
        const freq_ampl& bin = bins[static_cast<size_t>(i)];
        const float u = magnitude(i - 1);
        const float t = bin.ampl;
        const float v = magnitude(i + 1);
        if (!(u < t && v < t && bin.dB > threshold && bin.freq > low && bin.freq < high)) continue;
        // Rejects a peak if the magnitude rises again two bins away on either side.
        if (twoBinTest && ((i > 1 && magnitude(i - 2) > u) || (i < m - 2 && magnitude(i + 2) > v))) continue;
        float frequency = 0;
        float height = 0;
        if (logInterpolation && u > 0 && v > 0 && t > 0)
        {
            // Zero neighbours (digital silence) have no logarithm: those peaks take the parabola below.
            const double ratio = std::log(double(u) / v);
            const double curve = std::log(double(u) * v / (double(t) * t));
            // Neighbours 1 and 2 around a centre of 4 give 0.5 × ln(1/2) / ln(1/8) = 1/6 of a bin,
            // towards the louder side.
            const double delta = curve != 0 ? 0.5 * ratio / curve : 0.0;
            frequency = static_cast<float>((i + 1 + delta) * width);
            // The vertex of the parabola through the log magnitudes lies above the centre bin: its height is
            // ln t − ¼·δ·ln(u/v) (with a plus sign the estimate would fall below the bin it refines).
            height = static_cast<float>(std::exp(std::log(double(t)) - 0.25 * delta * ratio));
        }
        else
        {
            const float d = 2 * t - v - u; // positive: t is above both neighbours
            // The same 1, 4, 2 gives d = 5, an offset of 0.1 bins and a height of 4.025.
            const float offset = 0.5f * (v - u) / d;
            frequency = bin.freq + offset * width;
            height = t + 0.125f * (v - u) * (v - u) / d;
        }
        // The factor is 1 / 2π, so the phase is stored in turns: π/2 becomes 0.25.
        peaks.peaks.Add({frequency, height, bin.dB, bin.phase * 0.15915494309189535f});
        // On a tie the earlier, lower peak stays the strongest; with no peak strongestFrequency
        // remains 0.
        if (!any || height > strongest)
        {
            strongest = height;
            strongestFrequency = frequency;
            any = true;
        }
    }
}
