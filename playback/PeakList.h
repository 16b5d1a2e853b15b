#pragma once

#include "framework/PString.h"
#include "framework/TArray.h"
#include "playback/FreqAmpl.h"

// One analysis frame of a recording: the spectral peaks found at one moment.
class PeakList
{
public:
    PeakList() = default;
    explicit PeakList(float atTime) : time(atTime) {}

    // Both sorts are unstable: equal keys come in no particular order.
    void SortByAmplitudes();
    void SortByFrequencies();

    PString TimeString() const;
    PString ToString() const;

    // The lowest-listed peak frequency of which at least four peaks (itself included) lie within 1 Hz of a
    // whole multiple; 0 when none reaches four.
    float FindHarmonicBase() const;
    // The indices of the peaks near a multiple of FindHarmonicBase(); empty when there is no base.
    TArray<int> GetHarmonicIndices() const;
    // The loudest peak (the first on ties); null without peaks.
    freq_ampl* GetStrongestPeak();
    float SumAmplitudes() const;
    void DivideFrequencies(float divisor);
    int CountHarmonicsOf(double base, double tolerance) const;
    // As FindHarmonicBase with the tolerance in place of 1 Hz; the base needs at least minimum matches.
    double FindHarmonicBaseTolerance(double tolerance, int minimum) const;
    float Energy() const;
    // other's energy over this one's; 0 when this one has none.
    float EnergyRatio(const PeakList& other) const;

    float time = 0; // seconds from the start of the recording
    TArray<freq_ampl> peaks;
};

// Whether |a − b| ≤ tolerance.
bool IsWithin(double a, double b, double tolerance);
// Whether frequency / base lies within tolerance of a whole number; never below the base.
bool IsNearHarmonic(float base, float frequency, float tolerance);
