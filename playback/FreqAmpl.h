#pragma once

// One spectral point: a bin of a spectrum, a peak of an analysis frame, or (in a built sample instrument) a
// partial whose frequency is a multiple of its note's frequency.
struct freq_ampl
{
    float freq = 0;
    float ampl = 0;  // linear magnitude
    float dB = 0;    // never below -120
    float phase = 0; // radians 0…2π in a spectrum's bins, cycles 0…1 in peaks
};
