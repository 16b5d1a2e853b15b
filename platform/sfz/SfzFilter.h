#pragma once

#include "platform/sfz/SfzRegion.h"

// The filter of one voice: a biquad of the audio cookbook's formulas for the two-pole kinds, a one-pole
// section for the one-pole ones, with a state for each side. Voices set it anew every few frames as the
// cutoff moves; the coefficients change in small steps, and the state carries on, so the sound does not
// click.
class SfzFilter
{
public:
    // resonance: the gain at the cutoff in dB for the two-pole low and high passes, the sharpness of the
    // band and peaking filters (a Q of 10^(resonance / 20)); gain: the peaking and shelving filters' dB. The
    // cutoff is kept within 10 Hz … 45 % of the rate.
    void Set(SfzFilterType type, double cutoff, double resonance, double rate, double gain = 0);
    // A peaking band of gain dB, bandwidth octaves wide.
    void SetBand(double frequency, double bandwidth, double gain, double rate);
    void Clear();

    float Left(float input) { return Run(input, fLeft); }
    float Right(float input) { return Run(input, fRight); }

private:
    void SetGainFilter(SfzFilterType type, double cosine, double alpha, double gain);

    struct State
    {
        double z1 = 0;
        double z2 = 0;
    };

    // Transposed direct form II: two state values, and no large sums of terms at low cutoffs.
    float Run(float input, State& state) const
    {
        const double x = input;
        const double y = fB0 * x + state.z1;
        state.z1 = fB1 * x - fA1 * y + state.z2;
        state.z2 = fB2 * x - fA2 * y;
        return static_cast<float>(y);
    }

    double fB0 = 1;
    double fB1 = 0;
    double fB2 = 0;
    double fA1 = 0;
    double fA2 = 0;
    State fLeft;
    State fRight;
};
