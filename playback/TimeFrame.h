#pragma once

#include "framework/TArray.h"
#include "playback/FreqAmpl.h"

// One imported sinusoidal partial.
struct partial_point
{
    float freq = 0;
    float ampl = 0;
    float phase = 0; // cycles
};

// One frame of an imported partial list.
struct time_frame
{
    time_frame() = default;
    // Takes the points of source (their levels are dropped) and leaves source empty.
    time_frame(float atTime, TArray<freq_ampl>& source);

    float SumAmplitudes() const;
    // The ampl values hold levels in dB: they become linear amplitudes with the loudest point at 1.
    void NormalizeLevels();

    float time = 0;
    TArray<partial_point> points;
};

// The frequency whose harmonics carry the most amplitude per harmonic among the 15 loudest points; second
// and third get the runners-up. 1.0 for each result the frame cannot fill.
float GetTimeframeFundamental(const time_frame& frame, float& second, float& third);
// The frame with the largest amplitude sum (the first on ties); 0 for an empty list.
int LoudestFrameIndex(const TArray<time_frame>& frames);
// The frame with the most points (the first on ties); 0 for an empty list.
int DensestFrameIndex(const TArray<time_frame>& frames);
// Counts the points within 2% of a multiple of base and sums their ampl into sum; points is emptied.
int SumHarmonics(TArray<partial_point>& points, float base, float& sum);
