#pragma once

#include <cstdint>

class PBuffer;

// Where each beat of a bar is placed: the recaster stretches and squeezes the beats of every bar by it.
// positions[i] is the tick within the bar at which beat i begins; a straight map has i × ticks per beat.
// Stored as the "Tmng" chunk.
class TimingMap
{
public:
    static constexpr int kMaxBeats = 16;
    static constexpr int16_t kChunkVersion = 1;

    // 4/4, straight.
    TimingMap();

    // A new signature (numerator in the low byte, denominator in the high byte) makes the map straight; the
    // same signature keeps it. A negative numerator keeps the positions.
    void SetSignature(uint16_t packed);
    int8_t Numerator() const { return fNumerator; }
    uint8_t Denominator() const { return fDenominator; }

    // A tick of straight time to its place in the map, and back: each undoes the other at the beat
    // positions (elsewhere up to the two truncations).
    int32_t MapTime(int32_t tick) const;
    int32_t UnmapTime(int32_t tick) const;

    // Appends the "Tmng" chunk.
    void Flatten(PBuffer& out) const;
    // 0, or -1 with the map unchanged for data ending before the signature, a wrong tag, a version other than
    // 1 or a value that is no signature. A numerator above kMaxBeats is read as kMaxBeats, the positions
    // beyond it passed over; positions past the end of the data read as 0.
    int32_t Unflatten(PBuffer& in);
    // A signature of 1 to 16 beats, beat 0 at the bar's start, the last position at its end and every beat
    // between its neighbours: what the timing editor can make, and all that a stored timing may be.
    bool IsWellFormed() const;

    int32_t positions[kMaxBeats + 1] = {};

private:
    int32_t TicksPerBeat() const;
    int32_t TicksPerBar() const;

    int8_t fNumerator = 4;
    uint8_t fDenominator = 4;
};
