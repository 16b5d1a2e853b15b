#pragma once

#include "framework/PString.h"

#include <array>
#include <cstdint>

class Scale;

// Pitch classes run 0 (C) … 11 (B). A pitch-class set is a 12-bit mask with bit (11 - pitch class) set:
// C = 0x800, C# = 0x400 … B = 0x001.

// The pitch class of any pitch, negative ones included.
constexpr int PitchClassOf(int pitch)
{
    const int pc = pitch % 12;
    return pc < 0 ? pc + 12 : pc;
}

constexpr int PitchClassMask(int pitchClass)
{
    return 0x800 >> PitchClassOf(pitchClass);
}

// The set transposed up one semitone.
constexpr int RotatePitchClassMask(int mask)
{
    mask &= 0xFFF;
    return (mask | ((mask & 1) << 12)) >> 1;
}

static_assert(RotatePitchClassMask(0x890) == 0x448);

// Room a caller gives GetNoteNameWithOctave and GetNoteNameText: the longest name ("D♭", 4 bytes) and any
// int octave fit.
inline constexpr int kNoteNameBufferSize = 16;

inline constexpr std::array<const char*, 12> kSharpNoteNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                                "F#", "G",  "G#", "A",  "A#", "B"};
inline constexpr std::array<const char*, 12> kFlatNoteNames = {"C",  "Db", "D",  "Eb", "E",  "F",
                                                               "Gb", "G",  "Ab", "A",  "Bb", "B"};
inline constexpr std::array<const char*, 12> kUnicodeSharpNoteNames = {
    "C", "C\u266F", "D", "D\u266F", "E", "F", "F\u266F", "G", "G\u266F", "A", "A\u266F", "B"};
inline constexpr std::array<const char*, 12> kUnicodeFlatNoteNames = {
    "C", "D\u266D", "D", "E\u266D", "E", "F", "G\u266D", "G", "A\u266D", "A", "B\u266D", "B"};

// The octave shown for a pitch: pitch / 12 (truncated) plus the "base_octave" setting.
int DisplayedOctave(int pitch);

// The name of a pitch's class, spelled by the "chord_notation" setting (automatic: by the scale, sharps
// without one), with ♯/♭ when symbolsAllowed and "use_utf8_for_sharp_flat" are on; withOctave appends the
// displayed octave.
PString GetNoteName(int pitch, bool withOctave, const Scale* scale, bool symbolsAllowed);
// Name and displayed octave into out (kNoteNameBufferSize bytes). Unlike GetNoteName, automatic spelling
// without a scale uses flats.
const char* GetNoteNameWithOctave(int pitch, char* out, const Scale* scale, bool symbolsAllowed);
// The name alone into out (kNoteNameBufferSize bytes); spelled as GetNoteNameWithOctave.
const char* GetNoteNameText(int pitch, char* out, const Scale* scale, bool symbolsAllowed);

// The leading run of I V X (either case) as a number 1 … 24 of the roman numeral list; 0 when there is none
// or it is not in the list.
int ParseRomanNumeral(const char* text);
