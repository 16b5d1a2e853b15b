#pragma once

#include "framework/PString.h"

#include <array>
#include <cstdint>
#include <string_view>

template <typename T> class TArray;

inline constexpr int kGuitarMaxStrings = 12;

// The strings of a fretted instrument. notes[0] is the first string of the tuning (the lowest one on an
// ordinary guitar); entries at and beyond stringCount are 0. The default is the six-string standard tuning
// without a name.
struct guitar_tuning
{
    PString name;
    int8_t stringCount = 6;
    int8_t notes[kGuitarMaxStrings] = {40, 45, 50, 55, 59, 64};
    int8_t capo = 0;

    // stringCount within 0 … 12, whatever a caller or a file put there.
    int Strings() const
    {
        return stringCount < 0 ? 0 : stringCount > kGuitarMaxStrings ? kGuitarMaxStrings : stringCount;
    }
};

// One row of the built-in tunings. A row without strings structures the menu: "-" is a separator, a name
// starting with '-' a section heading.
struct GuitarTuningPreset
{
    std::string_view name;
    int8_t stringCount;
    std::array<int8_t, kGuitarMaxStrings> notes;
};

// The names of the tunings are as the users know them; the notes are what the tuning plays, also where a
// name suggests otherwise ("Open A Tuning" starts on 36).
inline constexpr std::array<GuitarTuningPreset, 51> kGuitarTuningPresets = {{
    {"Standard Tuning", 6, {40, 45, 50, 55, 59, 64}},
    {"Bass Guitar Standard Tuning", 4, {28, 33, 38, 43}},
    {"4-string Cuatro Tuning", 4, {57, 62, 66, 59}},
    {"5-string Bass Guitar Standard Tuning", 5, {23, 28, 33, 38, 43}},
    {"6-string Bass Guitar Standard Tuning", 6, {23, 28, 33, 38, 43, 48}},
    {"7-string Standard Tuning", 7, {35, 40, 45, 50, 55, 59, 64}},
    {"8-string Standard Tuning", 8, {30, 35, 40, 45, 50, 55, 59, 64}},
    {"8-string Pedal Steel B6 Tuning", 8, {47, 50, 54, 56, 59, 62, 66, 68}},
    {"8-string Pedal Steel E7 Tuning", 8, {47, 50, 52, 56, 59, 64, 68, 62}},
    {"10-string Pedal Steel E9 Tuning", 10, {47, 50, 52, 54, 56, 59, 64, 68, 63, 66}},
    {"10-string Pedal Steel C6 Tuning", 10, {36, 41, 45, 48, 52, 55, 57, 60, 64, 62}},
    {"10-string Cuatro Tuning", 10, {59, 47, 64, 52, 57, 57, 62, 62, 67, 67}},
    {"12-string Pedal Steel Universal E9/B6 Tuning", 12, {48, 52, 54, 56, 59, 61, 64, 66, 68, 71, 63, 62}},
    {"-", 0, {}},
    {"-6-string tunings:", 0, {}},
    {"Drop D Tuning", 6, {38, 45, 50, 55, 59, 64}},
    {"Open D Tuning", 6, {38, 45, 50, 54, 57, 62}},
    {"Open G Tuning", 6, {38, 43, 50, 55, 59, 62}},
    {"Open E Tuning", 6, {40, 47, 52, 56, 59, 64}},
    {"DADGAD Tuning", 6, {38, 45, 50, 55, 57, 62}},
    {"Open C Tuning", 6, {36, 43, 48, 55, 60, 64}},
    {"Drop C Tuning", 6, {36, 43, 48, 53, 57, 62}},
    {"Double Drop D Tuning", 6, {38, 45, 50, 55, 59, 62}},
    {"Half Step Down Tuning", 6, {39, 44, 49, 54, 58, 63}},
    {"Whole Step Down Tuning", 6, {38, 43, 48, 53, 57, 62}},
    {"Open A Tuning", 6, {36, 45, 50, 55, 59, 64}},
    {"Open E Minor Tuning", 6, {40, 47, 52, 55, 59, 64}},
    {"Open D Minor Tuning", 6, {38, 45, 50, 53, 57, 62}},
    {"Open G Minor Tuning", 6, {38, 43, 50, 53, 57, 62}},
    {"Dobro Open G Tuning", 6, {38, 43, 50, 55, 59, 62}},
    {"Dobro High G Tuning", 6, {38, 43, 50, 55, 59, 67}},
    {"New Standard Tuning", 6, {38, 45, 52, 59, 64, 69}},
    {"Nashville Tuning", 6, {52, 59, 64, 69, 74, 79}},
    {"All Fourths Tuning", 6, {36, 41, 46, 51, 56, 61}},
    {"Open C Minor Tuning", 6, {36, 43, 48, 51, 55, 60}},
    {"C6 Tuning", 6, {48, 55, 60, 64, 67, 72}},
    {"CGCGCE Tuning", 6, {48, 55, 60, 67, 72, 76}},
    {"Open D Minor 7 Tuning", 6, {38, 45, 50, 53, 57, 69}},
    {"Open E Major Tuning", 6, {40, 47, 54, 59, 64, 69}},
    {"Open G Major Tuning", 6, {38, 43, 47, 50, 55, 59}},
    {"Open A Minor Tuning", 6, {36, 45, 52, 57, 64, 69}},
    {"Open A Major Tuning", 6, {36, 45, 52, 56, 61, 64}},
    {"Open B Minor Tuning", 6, {38, 47, 54, 59, 62, 69}},
    {"Open C6 Tuning", 6, {48, 55, 60, 64, 67, 71}},
    {"-", 0, {}},
    {"-Bass tunings:", 0, {}},
    {"Bass Drop D Tuning", 4, {26, 33, 38, 43}},
    {"Bass Drop C Tuning", 4, {24, 31, 36, 41}},
    {"Bass Half-Step Down (Eb) Tuning", 4, {27, 32, 37, 42}},
    {"Bass Whole-Step Down (D) Tuning", 4, {26, 31, 36, 41}},
    {"Bass C-G-D-A Tuning", 4, {24, 31, 38, 45}},
}};

// The built-in tunings for the guitar setup editor, in menu order. Built on the first call, when every tuning
// with strings gets its open notes appended to its name ("Standard Tuning (E2 A2 D3 G3 B3 E4)") in the note
// naming in force at that moment. Every call returns the same table; it lives until the program ends.
const TArray<guitar_tuning>& GetGuitarTunings();
