#pragma once

#include "model/phrase/PhraseNoteEvent.h"
#include "theory/GuitarFingering.h"

#include <cstdint>

// The tablature position of a note on a guitar track, packed in one 32-bit word: string index (signed,
// -1 none, 0 the lowest string) in the low byte, then fret (signed, -1 none), finger (255 none) and a zero
// byte; 0xFFFFFF is "no position".
namespace guitar_word
{
inline constexpr uint32_t kNone = 0xFFFFFF;
// A note whose string and fret the user chose: the fingering keeps them.
inline constexpr uint32_t kFingeringLocked = 0x2000000;

inline uint32_t Pack(const guitar_position& position)
{
    return static_cast<uint8_t>(position.string) |
           static_cast<uint32_t>(static_cast<uint8_t>(position.fret)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(position.reserved)) << 16;
}

inline int8_t String(uint32_t word)
{
    return static_cast<int8_t>(word & 0xFF);
}
inline int8_t Fret(uint32_t word)
{
    return static_cast<int8_t>((word >> 8) & 0xFF);
}
inline uint8_t Finger(uint32_t word)
{
    return static_cast<uint8_t>((word >> 16) & 0xFF);
}

inline uint32_t Get(const PhraseNoteEvent& note)
{
    return note.guitar_position;
}
inline void Set(PhraseNoteEvent& note, uint32_t word)
{
    note.guitar_position = word;
}
} // namespace guitar_word
