#include "model/curves/MIDICCDensity.h"

PString GetCCDensityName(uint8_t density)
{
    static constexpr const char* kGridNames[] = {"Curves - 1/1024", "Curves - 1/512", "Curves - 1/256",
                                                 "Curves - 1/128",  "Curves - 1/64",  "Curves - 1/32"};
    if (ccdensity::IsFixedPositions(density)) return PString("Individual events (fixed positions)");
    if (ccdensity::IsIndividual(density)) return PString("Individual events");
    if (density <= ccdensity::kGrid32Ticks) return PString(kGridNames[density]);
    switch (density)
    {
    case ccdensity::kAutomaticLow:
        return PString("Curves - Automatic (low-density)");
    case ccdensity::kAutomaticMedium:
        return PString("Curves - Automatic (medium-density)");
    case ccdensity::kAutomaticHigh:
        return PString("Curves - Automatic (high-density)");
    default:
        return PString("Invalid density!");
    }
}
