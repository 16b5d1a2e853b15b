#pragma once

#include <cstdint>

// How a controller lane maps its values: between the screen and the curve's stored value, and between the
// stored value (0 to 1 for MIDI controllers, plain numbers for the general envelope 253) and what the user
// reads and types (percent, 7-bit and 14-bit numbers, signed pitch bend). Pure functions.
struct ControllerValueScale
{
    float top = 0;
    float bottom = 1;
    float valueMin = 0;
    float valueMax = 1;

    // The value shown at a height, not held to the range.
    float ValueAtY(float y) const;
    // The same, held to [valueMin, valueMax]: what a mouse position may store.
    float ClampedValueAtY(float y) const;
    // The row a value is drawn at (markers, events, handles): bottom - nearest(height above the bottom).
    float YForValue(float value) const;
    // The height above the bottom edge, in pixels, unrounded.
    float HeightOf(float value) const;
    float Clamp(float value) const;
};

namespace controller_value
{
// Pitch bend and the control changes with an LSB partner.
bool Is14Bit(int controller);
// 16383 for a 14-bit controller, 127 otherwise.
uint32_t RawMaximum(int controller);
// value x maximum, truncated, held to [0, maximum]: what the value texts show in brackets.
uint32_t RawValue(int controller, float value);
// The percentage shown: value x 200 - 100 for pitch bend, value x 100 otherwise.
float Percent(int controller, float value);
// The stored value for a typed percentage, which is first held to [-100, 100] (pitch bend) or [0, 100];
// *clamped tells whether it had to be.
float ValueFromPercent(int controller, float percent, bool* clamped = nullptr);
// The signed pitch-bend amount sent for a value, -8192 to 8191, as rendering sends it.
int32_t PitchBendAmount(float value);
// The stored value of a signed pitch-bend amount, held to [-8192, 8191].
float ValueFromPitchBend(int32_t amount);
// The MSB and LSB parts of a 14-bit value, and a value made of a new part and the other part kept.
uint32_t MSBOf(float value);
uint32_t LSBOf(float value);
float WithMSB(float value, uint32_t msb, bool fourteenBit);
float WithLSB(float value, uint32_t lsb);
float From14Bit(uint32_t raw);
} // namespace controller_value
