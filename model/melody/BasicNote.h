#pragma once

#include <cstdint>

// The `note` value of a rest placeholder: it holds a place in time but never sounds, and the next
// NoteList::PurgeRemoved drops it.
inline constexpr int32_t kRestNote = -1000;

// BasicNote::flags bits.
inline constexpr int32_t kBasicNoteSelected = 0x1;
// The note's group is left alone by rhythm edits.
inline constexpr int32_t kBasicNoteFrozen = 0x2;

// One note of the melody engine's plain note list. `note` is in the producer's terms (a chord-note index,
// a scale degree or a MIDI pitch); `source` is the index of the phrase note event it was made from, so that
// a converter can carry the event's other properties back.
struct BasicNote
{
    int32_t start = 0;
    // A negative length marks the note for removal.
    int32_t length = 0;
    int32_t note = 0;
    int32_t semi = 0;
    int32_t oct = 0;
    float velocity = 0.0f; // 0.0 .. 1.0
    int32_t source = 0;
    int32_t flags = 0;

    // Computed wide: start + length of stored data may leave the 32-bit range.
    constexpr int64_t End() const { return int64_t{start} + length; }
    constexpr bool IsRest() const { return note == kRestNote; }
    constexpr bool IsFrozen() const { return (flags & kBasicNoteFrozen) != 0; }

    constexpr bool operator==(const BasicNote&) const = default;
};
