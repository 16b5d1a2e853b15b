/*
 * Looks for a harmonic series among the spectral peaks of one frame and sums up their strength.
 * Each peak's frequency is tried as the base and scored by how many peaks lie near its multiples,
 * so a search costs the square of the peak count. The results depend on the current list order:
 * ties go to the earlier peak, and returned indices and pointers refer to positions that a sort
 * changes.
 */
#include "playback/PeakList.h"

#include <algorithm>
#include <cmath>

namespace
{

// Whether some multiple h·base (h ≥ 1, h·base ≤ value + tolerance) lies within tolerance of value. Only the
// multiples next to value / base can qualify, so those are the ones tried, not every h from 1 up.
template <typename Real> bool HasMultipleNear(Real base, Real value, Real tolerance)
{
    // The negated test turns away NaN as well, before the division.
    if (!(base > 0)) return false; // no multiple of 0 or less ever reaches the bound
    // For base 100, value 299.5 and tolerance 1, h is floor(3.005) = 3, and 300 matches. For value
    // 250, h is 2, and none of 100, 200 and 300 does. The neighbours of h cover rounding in the
    // quotient, and starting at 1 or above keeps 0 · base from matching a value near zero.
    const Real h = std::floor((value + tolerance) / base);
    for (Real candidate = std::max<Real>(h - 1, 1); candidate <= h + 1; candidate += 1)
    {
        const Real multiple = candidate * base;
        if (multiple <= value + tolerance && std::abs(multiple - value) <= tolerance) return true;
    }
    return false;
}

int CountMultiplesNear(const TArray<freq_ampl>& peaks, double base, double tolerance)
{
    // A tolerance of half the base or more accepts every peak from base − tolerance upwards, so
    // the count means something only with a smaller one.
    int count = 0;
    for (const freq_ampl& peak : peaks)
        if (HasMultipleNear<double>(base, peak.freq, tolerance)) ++count;
    return count;
}

// The first peak frequency with the most peaks near its multiples, and that count.
double BestHarmonicBase(const TArray<freq_ampl>& peaks, double tolerance, int& bestCount)
{
    double best = 0;
    bestCount = 0;
    for (const freq_ampl& peak : peaks)
    {
        const int count = CountMultiplesNear(peaks, peak.freq, tolerance);
        // Strictly greater, so the earlier peak wins a tie. A peak at 0 Hz counts no matches and
        // can never become the base.
        if (count > bestCount)
        {
            bestCount = count;
            best = peak.freq;
        }
    }
    return best;
}

} // namespace

void PeakList::SortByAmplitudes()
{
    std::sort(peaks.begin(), peaks.end(),
              [](const freq_ampl& a, const freq_ampl& b) { return a.ampl > b.ampl; });
}

void PeakList::SortByFrequencies()
{
    std::sort(peaks.begin(), peaks.end(),
              [](const freq_ampl& a, const freq_ampl& b) { return a.freq < b.freq; });
}

PString PeakList::TimeString() const
{
    return PString::Format("%.3f sec: ", double(time));
}

PString PeakList::ToString() const
{
    return PString::Format("%.3fs: %d peaks  ", double(time), peaks.CountItems());
}

float PeakList::FindHarmonicBase() const
{
    int count = 0;
    const double base = BestHarmonicBase(peaks, 1.0, count);
    // Peaks at 100, 200, 300 and 400 Hz give 100 with a count of 4; without the last one the count
    // is 3 and the result 0.
    return count > 3 ? static_cast<float>(base) : 0.0f;
}

TArray<int> PeakList::GetHarmonicIndices() const
{
    TArray<int> indices;
    const float base = FindHarmonicBase();
    if (base == 0) return indices;
    for (int i = 0; i < peaks.CountItems(); ++i)
        if (HasMultipleNear<float>(base, peaks.begin()[i].freq, 1.0f)) indices.Add(i);
    return indices;
}

freq_ampl* PeakList::GetStrongestPeak()
{
    // The pointer goes into the list itself: writing through it changes the peak, and after a sort
    // it may point to another one.
    freq_ampl* strongest = nullptr;
    for (freq_ampl& peak : peaks)
        if (strongest == nullptr || peak.ampl > strongest->ampl) strongest = &peak;
    return strongest;
}

float PeakList::SumAmplitudes() const
{
    float sum = 0;
    for (const freq_ampl& peak : peaks)
        sum += peak.ampl;
    return sum;
}

void PeakList::DivideFrequencies(float divisor)
{
    // The divisor must not be 0. Amplitudes stay as they are.
    for (freq_ampl& peak : peaks)
        peak.freq /= divisor;
}

int PeakList::CountHarmonicsOf(double base, double tolerance) const
{
    return CountMultiplesNear(peaks, base, tolerance);
}

double PeakList::FindHarmonicBaseTolerance(double tolerance, int minimum) const
{
    int count = 0;
    const double base = BestHarmonicBase(peaks, tolerance, count);
    return count >= minimum && count > 0 ? base : 0.0;
}

float PeakList::Energy() const
{
    float energy = 0;
    for (const freq_ampl& peak : peaks)
        energy += peak.ampl * peak.ampl;
    return energy;
}

float PeakList::EnergyRatio(const PeakList& other) const
{
    const float energy = Energy();
    return energy != 0 ? other.Energy() / energy : 0.0f;
}

bool IsWithin(double a, double b, double tolerance)
{
    return std::abs(a - b) <= tolerance;
}

bool IsNearHarmonic(float base, float frequency, float tolerance)
{
    // Here the tolerance is a fraction of the base, not Hz: with base 100 and tolerance 0.1, 295
    // gives r = 2.95 and passes, while 250 gives 2.5 and fails. A frequency just under the base,
    // such as 99.9, fails however close it is. The comparisons below are strict, so a tolerance of
    // 0 rejects even exact multiples.
    if (base > frequency) return false;
    const float r = frequency / base;
    const float fraction = r - std::floor(r);
    return fraction < tolerance || fraction > 1 - tolerance;
}
