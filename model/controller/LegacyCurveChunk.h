#pragma once

#include <cstdint>

class MIDICCCurve;
class PBuffer;

// Reads the controller-curve chunk "mctr" (version 1) that the track data of old files still holds: raw
// MIDI values (pitch bend 14-bit, anything else 7-bit) that are scaled into the curve's 0..1 range.
// 0, or -1 for data ending before the tag or version, a wrong tag or version, or a point count beyond the
// data. Kept beside the controller chunks because only the old track reader needs it.
int32_t UnflattenLegacyCurve(MIDICCCurve& curve, PBuffer* in);
