#pragma once

#include <cstdint>

// MIDI Time Code and MIDI Machine Control times. Positions are counted in timecode units of 100 µs (10,000
// a second). A frame lasts 417 units at 24 fps, 400 at 25 and 334 at 29.97 and 30 fps. Every time that is
// sent carries the song start offset (packed as hours in bits 24-28, minutes 16-21, seconds 8-13, frames
// 0-4), added field by field without carrying; the hours byte of a time at a chosen rate carries the rate
// code in bits 5-6 (0: 24, 1: 25, 2: 29.97, 3: 30 fps).

// One time as its five bytes.
struct SMPTETime
{
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    uint8_t frames = 0;
    uint8_t subframes = 0;

    bool operator==(const SMPTETime&) const = default;
};

namespace timecode
{
constexpr int64_t kUnitsPerSecond = 10000;
constexpr int64_t kUnitsPerMinute = 600000;
constexpr int64_t kUnitsPerHour = 36000000;
// Ticks of a quarter note.
constexpr double kTicksPerQuarter = 256.0;
} // namespace timecode

// The frame rate codes of the "midi_smpte_format" setting: 24, 25, 29 (29.97 drop-frame) and 30. Any other
// value is taken as 24.
int32_t SMPTEFrameLength(int32_t format);
// The rate code put into the hours byte.
uint8_t SMPTERateCode(int32_t format);

// At the rate of format, the rate code in the hours byte. Subframes are hundredths of a frame.
SMPTETime UnitsToSMPTE(int64_t units, int32_t format, int32_t startTimecode);

// A received time back to units. The rate comes from the hours byte: bit 6 set 30, bits 5-6 = 01 25, else 24.
int64_t SMPTEToUnits(uint8_t hours, uint8_t minutes, uint8_t seconds, uint8_t frames, uint8_t subframes,
                     int32_t subframesPerFrame);
