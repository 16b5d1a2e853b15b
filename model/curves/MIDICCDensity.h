#pragma once

#include "framework/PString.h"

#include <cstdint>

// Event placement codes: how a curve's points become events when it is rendered. Codes 0-5 place events on a
// grid of 1 << code ticks.
namespace ccdensity
{
inline constexpr uint8_t kGrid1Tick = 0;
inline constexpr uint8_t kGrid32Ticks = 5;
inline constexpr uint8_t kAutomaticLow = 16;
inline constexpr uint8_t kAutomaticMedium = 17;
inline constexpr uint8_t kAutomaticHigh = 18;
inline constexpr uint8_t kIndividualEvents = 128;
inline constexpr uint8_t kFixedPositions = 192;

// Codes with bit 7 set send one event per point; with bit 6 also set the points keep fixed positions.
constexpr bool IsIndividual(uint8_t density)
{
    return (density & 0x80) != 0;
}
constexpr bool IsFixedPositions(uint8_t density)
{
    return (density & 0xC0) == 0xC0;
}
constexpr bool IsAutomatic(uint8_t density)
{
    return !IsIndividual(density) && (density & 0x10) != 0;
}
} // namespace ccdensity

// The menu name of a placement code; "Invalid density!" for codes that mean nothing.
PString GetCCDensityName(uint8_t density);
