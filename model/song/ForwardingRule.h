#pragma once

#include "framework/FourCC.h"
#include "framework/PString.h"

#include <cstdint>

class PBuffer;
class Track;

// One note forwarding rule of a track: a condition on the rendered notes and, for the forwarding kinds, the
// track that receives the matching notes. A track applies its rules in list order after rendering.
struct ForwardingRule
{
    enum Condition : uint8_t
    {
        kTransposeUpBelow = 1,
        kTransposeDownAbove = 2,
        kForwardBelow = 3,
        kForwardAbove = 4,
        kForwardRange = 5,
        kForwardOriginalChordNotes = 6,
        kForwardRenderedChordNotes = 7,
        kForwardShorter = 10,
        kForwardLonger = 11,
        kForwardLengthBetween = 12,
        kForwardVelocityBelow = 13,
        kForwardVelocityAbove = 14,
        kForwardVelocityBetween = 15,
        kForwardPitchClasses = 16,
        kForwardPolyphonic = 17,
        kForwardMonophonic = 18,
        kForwardStrongBeats = 19,
        kForwardWeakBeats = 20,
    };

    static constexpr uint32_t kChunkTag = FourCC("ROUT");
    static constexpr uint8_t kChunkVersion = 2;
    // Tag, version, condition, muted, four values, two reserved words and the trailer.
    static constexpr int32_t kChunkSize = 4 + 1 + 1 + 1 + 4 * 4 + 2 * 8 + 2;

    uint8_t condition = 0;
    uint8_t muted = 0;
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0; // stored only
    int32_t targetId = 0;
    Track* target = nullptr; // cache of the track with targetId; not stored, checked before each use
    uint64_t reserved1 = 0;
    uint64_t reserved2 = 0;

    // The condition's display text; "Unknown condition %d" for other codes.
    static PString ConditionName(int condition);
    PString Name() const { return ConditionName(condition); }

    // Whether the rule moves notes to another track (every condition but the two transpositions).
    bool Forwards() const { return condition != kTransposeUpBelow && condition != kTransposeDownAbove; }

    // Appends the "ROUT" chunk, version 2.
    void Flatten(PBuffer* out) const;
    // Reads a "ROUT" chunk of version 1 or 2 at the cursor. Fields missing at the end of the data read as 0;
    // target becomes null. 0, or -1 (rule unchanged) for no data, a wrong tag or another version.
    int32_t Unflatten(PBuffer* in);
};
