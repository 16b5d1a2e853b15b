#pragma once

#include <cstdint>

// One MIDI event as the local generator exchanges it with the rest of the program. Times are in ticks of 256
// per quarter note, counted from the start of the prompted or generated music.
namespace midi_event_kind
{
inline constexpr int32_t kNone = 0; // an invalid or unknown row; consumers skip it
inline constexpr int32_t kNote = 1;
inline constexpr int32_t kControlChange = 2;
inline constexpr int32_t kTimeSignature = 3;
inline constexpr int32_t kKeySignature = 4;
inline constexpr int32_t kTempo = 5;
inline constexpr int32_t kPatchChange = 6;
} // namespace midi_event_kind

// data1..data3 per kind:
//   note            channel, pitch, velocity
//   control change  channel, controller, value
//   time signature  numerator, log2 of the denominator
//   key signature   tonic pitch class, 1 for minor
//   tempo           beats per minute as a 16-bit value: low byte, high byte
//   patch change    channel, General MIDI program
struct AIMIDIEvent
{
    int32_t kind = midi_event_kind::kNone;
    int32_t time = 0;
    uint8_t track = 0;
    uint8_t data1 = 0;
    uint8_t data2 = 0;
    uint8_t data3 = 0;
    int32_t duration = 0; // notes only

    uint16_t Tempo() const { return static_cast<uint16_t>(data1 | (data2 << 8)); }
    void SetTempo(uint16_t bpm)
    {
        data1 = static_cast<uint8_t>(bpm & 0xFF);
        data2 = static_cast<uint8_t>(bpm >> 8);
    }

    friend bool operator==(const AIMIDIEvent&, const AIMIDIEvent&) = default;
};
