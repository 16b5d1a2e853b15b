/*
 * Finds the pitch of a frame from how well it matches itself when shifted. ComputeNSDF gets the
 * autocorrelation by FFT and ComputeNSDFNaive by direct sums, and both share one normalisation.
 * Pitch then collects the peaks of that curve, refines them between samples and turns the first
 * strong one into a frequency. An instance reuses its buffers on each call, so two threads must
 * not use the same one at once.
 */
#include "playback/PitchNSDF.h"

#include <fftw3.h>

#include <algorithm>
#include <mutex>

namespace
{

// FFTW's planner is not thread-safe, so making and destroying plans takes this one lock across all
// instances; executing a plan needs none.
std::mutex& NSDFPlannerLock()
{
    static std::mutex lock;
    return lock;
}

// Divides the autocorrelation by the running energy of the overlapping parts.
void NormaliseAutocorrelation(std::span<const float> frame, std::span<const double> autocorrelation,
                              std::vector<float>& nsdf)
{
    const size_t n = frame.size();
    nsdf.assign(n, 0.0f);
    // At lag 0 both parts are the whole frame, and each further lag drops one sample from either
    // end. For {1, 2, 3} the energy is 28, then 28 − (1 + 9) = 18 at lag 1, where the
    // autocorrelation is 8 and the result 16 / 18 ≈ 0.89.
    double energy = 0;
    for (float x : frame)
        energy += 2.0 * double(x) * x;
    for (size_t tau = 0; tau < n; ++tau)
    {
        if (tau > 0)
        {
            const double head = frame[tau - 1];
            const double tail = frame[n - tau];
            energy -= head * head + tail * tail;
        }
        // Silence, and late lags where the subtractions leave only rounding residue, give 0
        // instead of a wild quotient.
        nsdf[tau] = energy > 1e-12 ? static_cast<float>(2.0 * autocorrelation[tau] / energy) : 0.0f;
    }
}

} // namespace

void ComputeNSDFNaive(std::span<const float> frame, std::vector<float>& nsdf)
{
    const size_t n = frame.size();
    std::vector<double> autocorrelation(n, 0.0);
    for (size_t tau = 0; tau < n; ++tau)
        for (size_t j = 0; j + tau < n; ++j)
            autocorrelation[tau] += double(frame[j]) * frame[j + tau];
    NormaliseAutocorrelation(frame, autocorrelation, nsdf);
}

// The plans are bound to these two arrays, so the arrays must stay put as long as the plans live.
// real is both the input and the final output. A real signal needs only size / 2 + 1 bins: 1025
// for a frame of 1024 padded to 2048.
struct PitchNSDF::Transform
{
    int32_t size = 0;
    float* real = nullptr;
    fftwf_complex* spectrum = nullptr;
    fftwf_plan forward = nullptr;
    fftwf_plan backward = nullptr;
    std::vector<double> autocorrelation;

    explicit Transform(int32_t length) : size(2 * length), autocorrelation(static_cast<size_t>(length))
    {
        std::lock_guard<std::mutex> guard(NSDFPlannerLock());
        real = fftwf_alloc_real(static_cast<size_t>(size));
        spectrum = fftwf_alloc_complex(static_cast<size_t>(size / 2 + 1));
        forward = fftwf_plan_dft_r2c_1d(size, real, spectrum, FFTW_ESTIMATE);
        backward = fftwf_plan_dft_c2r_1d(size, spectrum, real, FFTW_ESTIMATE);
    }
    ~Transform()
    {
        std::lock_guard<std::mutex> guard(NSDFPlannerLock());
        fftwf_destroy_plan(forward);
        fftwf_destroy_plan(backward);
        fftwf_free(real);
        fftwf_free(spectrum);
    }
};

// Lengths under 4 are raised to 4. fTransform is built from fLength, which must therefore stay
// declared before it.
PitchNSDF::PitchNSDF(int32_t frameLength)
    : fLength(std::max(frameLength, 4)), fTransform(std::make_unique<Transform>(fLength))
{
}

PitchNSDF::~PitchNSDF() = default;

void PitchNSDF::ComputeNSDF(std::span<const float> frame, std::vector<float>& nsdf)
{
    Transform& t = *fTransform;
    const size_t n = std::min(frame.size(), static_cast<size_t>(fLength));
    // The whole buffer is cleared because the previous call left its output there, and the upper
    // half has to be zero.
    std::fill(t.real, t.real + t.size, 0.0f);
    std::copy_n(frame.begin(), n, t.real);
    fftwf_execute(t.forward);
    // |X|² is the transform of the autocorrelation; zero padding to twice the length keeps it linear.
    for (int32_t k = 0; k <= t.size / 2; ++k)
    {
        const float re = t.spectrum[k][0];
        const float im = t.spectrum[k][1];
        t.spectrum[k][0] = re * re + im * im;
        t.spectrum[k][1] = 0.0f;
    }
    fftwf_execute(t.backward);
    // FFTW leaves its backward transform unscaled, so a round trip multiplies by size.
    for (size_t tau = 0; tau < n; ++tau)
        t.autocorrelation[tau] = double(t.real[tau]) / t.size;
    NormaliseAutocorrelation(frame.first(n), std::span<const double>(t.autocorrelation.data(), n), nsdf);
}

float PitchNSDF::Pitch(std::span<const float> frame, float sampleRate)
{
    ComputeNSDF(frame, fNSDF);
    const std::vector<float>& nsdf = fNSDF;
    const int32_t length = static_cast<int32_t>(nsdf.size());
    if (length < 3 || sampleRate <= 0) return 0;

    // Key maxima: the highest local maximum of each positive region after the first.
    std::vector<int32_t> maxima;
    // Skips the peak around lag 0, where any frame matches itself, but walks at most a third of
    // the curve for it.
    int32_t pos = 0;
    while (pos < (length - 1) / 3 && nsdf[pos] > 0)
        ++pos;
    while (pos < length - 1 && nsdf[pos] <= 0)
        ++pos;
    // The loop below reads nsdf[pos - 1].
    if (pos == 0) pos = 1;
    int32_t best = 0;
    while (pos < length - 1)
    {
        // best == 0 means none found yet, as lag 0 is never a candidate. On a flat top the first
        // lag is taken.
        if (nsdf[pos] > nsdf[pos - 1] && nsdf[pos] >= nsdf[pos + 1] && (best == 0 || nsdf[pos] > nsdf[best]))
            best = pos;
        ++pos;
        if (pos < length - 1 && nsdf[pos] <= 0)
        {
            if (best > 0) maxima.push_back(best);
            best = 0;
            while (pos < length - 1 && nsdf[pos] <= 0)
                ++pos;
        }
    }
    if (best > 0) maxima.push_back(best);

    struct Refined
    {
        float position;
        float value;
    };
    std::vector<Refined> peaks;
    float highest = 0;
    for (int32_t tau : maxima)
    {
        if (!(nsdf[tau] > 0.5f)) continue;
        const float e = nsdf[tau - 1];
        const float f = nsdf[tau];
        const float g = nsdf[tau + 1];
        // Fits a parabola through the three points; h is negative at a maximum. With e = 0.7, f =
        // 0.9 and g = 0.8, h is −0.3, the top lies 0.17 lags further on and its value is 0.904.
        const float h = g + e - 2 * f;
        Refined peak{static_cast<float>(tau), f};
        if (h != 0)
        {
            peak.position = tau + (e - g) * 0.5f / h;
            peak.value = f - (e - g) * (e - g) * 0.125f / h;
        }
        highest = std::max(highest, peak.value);
        peaks.push_back(peak);
    }
    // Peaks come in order of lag, so the shortest good period wins over its multiples: with 0.92
    // at lag 100 and 0.95 at lag 200, the bar is 0.8835 and 48000 Hz gives 480 Hz, not 240.
    for (const Refined& peak : peaks)
        if (peak.value >= 0.93f * highest && peak.position > 0)
        {
            const float pitch = sampleRate / peak.position;
            return pitch > 80.0f ? pitch : 0.0f;
        }
    return 0;
}
