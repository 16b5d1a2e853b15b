#pragma once

#include "framework/PString.h"

#include <cstdint>
#include <functional>

// How the chord library names a chord that none of its records matches.
enum class UnknownChordNaming : int32_t
{
    NewChord = 0,        // "New Chord", "New Chord 1" … whichever no record has
    NotesWithOctave = 1, // "C4E4G4"
    Notes = 2,           // "CEG"
    DegreeLabels = 3,    // "(R-3-5)"
    SemitonesAbove = 4,  // "(+4+7)"
};

inline constexpr int kUnknownChordNamingDefault = static_cast<int>(UnknownChordNaming::DegreeLabels);

// The name of count pitches (ascending) in naming mode (0 … 4; any other value counts as 3). nameTaken tells
// mode 0 which names records already have. No pitches give "-".
PString NameUnknownChord(int mode, int count, const int16_t* pitches,
                         const std::function<bool(const char*)>& nameTaken);
