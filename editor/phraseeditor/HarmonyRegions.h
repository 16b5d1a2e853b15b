#pragma once

#include <array>
#include <cstdint>

// The harmony under a stretch of ticks, as the phrase editor element shades its rows by it. Owners rebuild
// the regions from the song's chords and scales whenever they rebind the element.

// One chord shown over [start, start + length).
struct ChordRegion
{
    static constexpr int kMaxNotes = 24;
    // Values of pitchClassFlags.
    static constexpr uint8_t kNotInChord = 0;
    static constexpr uint8_t kChordTone = 1;
    // A tone the chord reaches more than an octave above its first note.
    static constexpr uint8_t kUpperChordTone = 2;

    int32_t start = 0;
    int32_t length = 0;
    int32_t noteCount = 0;
    std::array<int16_t, kMaxNotes> notes{};
    std::array<uint8_t, 12> pitchClassFlags{};
    // Both -1 when the region holds no chord.
    int16_t bassPitch = -1;
    int16_t firstNote = -1;
};

// One scale shown over [start, start + length).
struct ScaleRegion
{
    int32_t start = 0;
    int32_t length = 0;
    int32_t noteCount = 0;
    // (root + interval) mod 12, in interval order.
    std::array<int16_t, 12> pitchClasses{};
    // 1 for each pitch class the scale contains.
    std::array<uint8_t, 12> inScale{};
    // -1 when the region holds no scale.
    int16_t root = -1;

    bool Contains(int32_t tick) const { return tick >= start && int64_t{tick} < int64_t{start} + length; }
};
