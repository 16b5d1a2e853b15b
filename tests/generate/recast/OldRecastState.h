// A recaster state in the form the program wrote before its options were followed by flags: built field by
// field, not by the writer, so that it stays what those states hold whatever the writer does now.
#pragma once

#include "framework/PBuffer.h"
#include "generate/recast/RecastStateChunk.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"

#include <cstdint>
#include <initializer_list>

namespace old_recast_state
{
// Bytes of the head and the options, up to the signature word.
inline constexpr int32_t kOptionsEnd = 8 + 140;

// Every option at a new recaster's value except the Modern division, the four words after the options 0,
// 4/4, one C major chord over a bar and the C major scale. It ends after the scale, as such a state may.
inline PBuffer Bytes(int16_t modernDivision)
{
    PBuffer b;
    b.AddUInt32(kRecastStateTag);
    b.AddInt32(1);
    b.AddFloat(120.0f);
    for (const int16_t v : {31, 67, 0, 3})
        b.AddInt16(v);
    b.AddFloat(0.5f);
    b.AddFloat(0.5f);
    b.AddInt16(4);
    for (const int16_t v : {0, 0, 1})
        b.AddInt16(v);
    b.AddInt32(0);
    for (const int16_t v : {3, 0, 3, 3})
        b.AddInt16(v);
    b.AddFloat(0.5f);
    b.AddInt32(0);
    b.AddInt32(0);
    for (const int16_t v : {2, 0, 0})
        b.AddInt16(v);
    b.AddFloat(0.5f);
    b.AddFloat(32.0f);
    for (const int16_t v : {0, 0, 4, 0, 90, 60})
        b.AddInt16(v);
    b.AddFloat(1.0f);
    b.AddInt16(1);
    b.AddInt16(1);
    b.AddInt32(256);
    b.AddInt16(8);
    b.AddInt32(512);
    b.AddInt16(4);
    b.AddInt16(1);
    b.AddFloat(0.0f);
    b.AddFloat(0.0f);
    for (const int16_t v : {modernDivision, int16_t{30}, int16_t{2}, int16_t{0}, int16_t{1}, int16_t{0},
                            int16_t{1}, int16_t{1}})
        b.AddInt16(v);
    for (int k = 0; k < 4; ++k)
        b.AddInt32(0);
    b.AddInt32(4 | (4 << 8) | (1 << 24));

    ChordProgression chords;
    BasicChord c("C");
    c.start = 0;
    c.length = 1024;
    chords.InsertChord(c, -1);
    chords.Flatten(&b);
    Scale major;
    major.SetMajorOrMinor(0, false);
    major.Flatten(&b);
    return b;
}
} // namespace old_recast_state
