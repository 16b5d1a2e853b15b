/*
 * Takes measurements from the bins of a finished spectrum and rescales them. The methods read bins
 * as they stand, so a transform or a loaded level list has to come first, and truncating or
 * normalising changes what later calls see. Magnitude and level sit side by side in each bin; each
 * normalisation takes one as the source and rewrites the other. PeakEnergyRatio and Harmonicity
 * have FindPeaks fill a local list and judge that, while the fundamental estimate works from the
 * spacings between points.
 */
#include "playback/AudioSpectrum.h"
#include "playback/PeakList.h"

#include <algorithm>
#include <cmath>

namespace
{

// Zero, negative and NaN magnitudes fail the test and get the floor: 0.1 gives -20 dB, 1e-6 gives
// -120.
float LevelOf(float magnitude)
{
    return magnitude > 0 ? std::max(20.0f * std::log10(magnitude), -120.0f) : -120.0f;
}

// One spacing between points and how often the points agreed on it.
struct SpacingVote
{
    double spacing = 0;
    double sum = 0;
    int votes = 0;
};

// A spacing joins the first candidate within 10 % of it: 215 joins 200 (ratio 1.075), 225 opens
// its own (1.125). The comparison is with the spacing that opened the candidate, so a group does
// not drift as votes come in.
void Vote(std::vector<SpacingVote>& candidates, double d)
{
    for (SpacingVote& candidate : candidates)
        if (std::max(candidate.spacing, d) / std::min(candidate.spacing, d) - 1 < 0.1)
        {
            ++candidate.votes;
            candidate.sum += d;
            return;
        }
    candidates.push_back({d, d, 1});
}

} // namespace

// Only the bins go: size, sampleRate and resolution still describe the whole transform, and
// InterpolatePeakLog takes its bin width from them. A negative n empties the list.
void AudioSpectrum::Truncate(int32_t n)
{
    n = std::max(n, 0);
    if (bins.size() > static_cast<size_t>(n)) bins.resize(static_cast<size_t>(n));
}

// Puts a parabola through the magnitudes at a − 1, a and a + 1. For 1, 4, 3: g is 4, the offset
// 0.25 bins towards the larger neighbour, the height 4.125 and the curvature −2 (negative at a
// peak).
void AudioSpectrum::InterpolatePeak(int32_t a, float& offset, float& height, float& curvature) const
{
    const int32_t n = static_cast<int32_t>(bins.size());
    if (a <= 0 || a >= n - 1)
    {
        offset = 0;
        curvature = 0;
        return;
    }
    const float alpha = bins[static_cast<size_t>(a - 1)].ampl;
    const float beta = bins[static_cast<size_t>(a)].ampl;
    const float gamma = bins[static_cast<size_t>(a + 1)].ampl;
    const float g = 2 * beta - gamma - alpha;
    curvature = (alpha - 2 * beta + gamma) * 0.5f;
    if (g == 0)
    {
        // Three equal or collinear magnitudes: no vertex to move to.
        offset = 0;
        height = beta;
        return;
    }
    offset = (gamma - alpha) * 0.5f / g;
    height = beta - (alpha - gamma) * ((gamma - alpha) * 0.125f / g);
}

void AudioSpectrum::InterpolatePeakLog(int32_t a, float& frequency, float& amplitude) const
{
    const int32_t n = static_cast<int32_t>(bins.size());
    if (a < 1 || a >= n - 1) return;
    const double alpha = std::abs(bins[static_cast<size_t>(a - 1)].ampl);
    const double beta = std::abs(bins[static_cast<size_t>(a)].ampl);
    const double gamma = std::abs(bins[static_cast<size_t>(a + 1)].ampl);
    // An object that never ran a transform has size 0 and falls back on resolution, which
    // LoadLevelsText sets.
    const double width = size > 0 && sampleRate > 0 ? double(sampleRate) / size : resolution;
    double delta = 0;
    double logRatio = 0;
    // With a zero among the three there is no logarithm to fit; delta stays 0 and the answer is
    // the bin's own frequency and magnitude.
    if (alpha > 0 && gamma > 0 && beta > 0)
    {
        logRatio = std::log(alpha / gamma);
        const double curve = std::log(alpha * gamma / (beta * beta));
        if (curve != 0) delta = 0.5 * logRatio / curve;
    }
    // bins[0] already lies one spacing above zero frequency, hence a + 1. Magnitudes 1, 4, 2 give
    // delta 1/6 and an amplitude of about 4.12.
    frequency = static_cast<float>((a + 1 + delta) * width);
    // The vertex of the fitted parabola, never below the centre bin (see FindPeaks).
    amplitude = static_cast<float>(beta > 0 ? std::exp(std::log(beta) - 0.25 * delta * logRatio) : 0.0);
}

float AudioSpectrum::TotalEnergy() const
{
    float energy = 0;
    for (const freq_ampl& bin : bins)
        energy += bin.ampl * bin.ampl;
    return energy;
}

float AudioSpectrum::MaxMagnitude() const
{
    float largest = 0;
    for (const freq_ampl& bin : bins)
        largest = std::max(largest, bin.ampl);
    return largest;
}

// For positive magnitudes this is the geometric mean over the arithmetic mean: 1 when they are
// equal, and 2 / 2.5 = 0.8 for 1 and 4. Summing logs avoids a product that would overflow or
// vanish.
float AudioSpectrum::Flatness() const
{
    double logSum = 0;
    double sum = 0;
    for (const freq_ampl& bin : bins)
        if (bin.ampl > 0)
        {
            logSum += std::log(double(bin.ampl));
            sum += bin.ampl;
        }
    const double n = static_cast<double>(bins.size());
    if (n == 0 || sum == 0) return 0;
    return static_cast<float>(std::exp(logSum / n) * n / sum);
}

float AudioSpectrum::PeakEnergyRatio() const
{
    PeakList peaks;
    float strongest = 0;
    FindPeaks(peaks, strongest, -20.0f, 70.0f, 2000.0f, false, false);
    const float total = TotalEnergy();
    return total != 0 ? peaks.Energy() / total : 0.0f;
}

float AudioSpectrum::Harmonicity() const
{
    PeakList list;
    float strongest = 0;
    FindPeaks(list, strongest, -40.0f, 120.0f, 2000.0f, false, false);
    const int n = list.peaks.CountItems();
    if (n == 0) return 0;
    const freq_ampl* peaks = list.peaks.begin();
    int count = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
        {
            const float r = peaks[j].freq / peaks[i].freq;
            if (std::abs(r - std::round(r)) <= 0.1f) ++count;
        }
    // Divided by the number of peaks, not of pairs, so the result can pass 1: six peaks at 200,
    // 400 … 1200 Hz have 8 near-whole ratios and give 1.33.
    return static_cast<float>(count) / static_cast<float>(n);
}

void AudioSpectrum::StrongestPeakFrequency(float& frequency, float threshold, float upper) const
{
    frequency = 0;
    const int32_t n = static_cast<int32_t>(bins.size());
    if (n < 4) return;
    const float spacing = bins[1].freq - bins[0].freq;
    float largest = 0;
    bool any = false;
    for (int32_t c = 1; c <= n - 3; ++c)
    {
        const float before = bins[static_cast<size_t>(c - 1)].ampl;
        const float at = bins[static_cast<size_t>(c)].ampl;
        const float after = bins[static_cast<size_t>(c + 1)].ampl;
        const freq_ampl& bin = bins[static_cast<size_t>(c)];
        // The strict comparisons keep the divisor below positive and the correction within half a
        // bin.
        if (!(before < at && at > after && bin.dB > threshold && bin.freq < upper)) continue;
        if (any && !(at > largest)) continue;
        largest = at;
        any = true;
        frequency = bin.freq + 0.5f * (after - before) / (2 * at - after - before) * spacing;
    }
}

void AudioSpectrum::NormalizeByMagnitude(bool scale)
{
    if (scale && !bins.empty())
    {
        float largest = MaxMagnitude();
        // A silent spectrum would otherwise divide 0 by 0 and fill the bins with NaN; this way
        // they stay 0.
        if (largest == 0) largest = 1e-4f;
        for (freq_ampl& bin : bins)
            bin.ampl /= largest;
    }
    for (freq_ampl& bin : bins)
        bin.dB = LevelOf(bin.ampl);
}

void AudioSpectrum::NormalizeByLevel(bool shift)
{
    if (shift && !bins.empty())
    {
        float loudest = bins.front().dB;
        for (const freq_ampl& bin : bins)
            loudest = std::max(loudest, bin.dB);
        for (freq_ampl& bin : bins)
            bin.dB -= loudest;
    }
    // Reverses LevelOf: −20 dB becomes 0.1, and the floor becomes an exact 0 rather than 1e-6.
    for (freq_ampl& bin : bins)
        bin.ampl = bin.dB > -120 ? std::pow(10.0f, bin.dB / 20) : 0.0f;
}

float AudioSpectrum::FindFundamental()
{
    fundamental = FindFundamental(std::span<const freq_ampl>(bins), nullptr);
    return fundamental;
}

float AudioSpectrum::FindFundamental(const TArray<freq_ampl>& points, int* index)
{
    return FindFundamental(std::span<const freq_ampl>(points.begin(), points.end()), index);
}

float AudioSpectrum::FindFundamental(std::span<const freq_ampl> points, int* index)
{
    const size_t n = points.size();
    if (n == 0)
    {
        if (index != nullptr) *index = -1;
        return 0;
    }
    std::vector<SpacingVote> candidates;
    for (size_t k = 1; k < n; ++k)
    {
        Vote(candidates, double(points[k].freq) - points[k - 1].freq);
        if (k >= 2) Vote(candidates, double(points[k].freq) - points[k - 2].freq);
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const SpacingVote& a, const SpacingVote& b) { return a.votes < b.votes; });
    // A single point has no spacings; its own frequency stands in, so that point is the answer.
    const double spacing = candidates.empty() ? points[0].freq : candidates.front().spacing;
    size_t nearest = 0;
    for (size_t k = 1; k < n; ++k)
        if (std::abs(points[k].freq - spacing) < std::abs(points[nearest].freq - spacing)) nearest = k;
    if (index != nullptr) *index = static_cast<int>(nearest);
    return points[nearest].freq;
}
