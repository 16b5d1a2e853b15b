#pragma once

#include "framework/PString.h"
#include "framework/TList.h"

#include <array>

// The name lists the scale and chord choosers show.
inline constexpr std::array<const char*, 12> kEnharmonicKeyNames = {
    "C", "C\u266F/D\u266D", "D", "D\u266F/E\u266D", "E", "F", "F\u266F/G\u266D",
    "G", "G\u266F/A\u266D", "A", "A\u266F/B\u266D", "B"};
inline constexpr std::array<const char*, 24> kRomanNumerals = {
    "I",    "II",  "III", "IV",  "V",    "VI",    "VII", "VIII", "IX",  "X",    "XI",    "XII",
    "XIII", "XIV", "XV",  "XVI", "XVII", "XVIII", "XIX", "XX",   "XXI", "XXII", "XXIII", "XXIV"};
// Ⅰ … Ⅻ are single characters (U+2160 … U+216B); there are none beyond twelve.
inline constexpr std::array<const char*, 24> kUnicodeRomanNumerals = {
    "\u2160", "\u2161", "\u2162", "\u2163", "\u2164", "\u2165", "\u2166", "\u2167",
    "\u2168", "\u2169", "\u216A", "\u216B", "XIII",   "XIV",    "XV",     "XVI",
    "XVII",   "XVIII",  "XIX",    "XX",     "XXI",    "XXII",   "XXIII",  "XXIV"};
inline constexpr std::array<const char*, 7> kModeNamesWithAliases = {
    "Major/Ionian", "Dorian", "Phrygian", "Lydian", "Mixolydian", "Minor/Aeolian", "Locrian"};
inline constexpr std::array<const char*, 7> kModeNames = {"Ionian",     "Dorian",  "Phrygian", "Lydian",
                                                          "Mixolydian", "Aeolian", "Locrian"};

// The roman numerals as a TList for the menus; built once, kept until exit.
const TList<const char*>& GetRomanNumerals();

// The accidental prefix of a degree: "♯", "♯♯", "♭", "♭♭" for +1, +2, -1, -2; nothing for other values.
const char* DegreeAlterationPrefix(int alteration);
// Alteration prefix and the Unicode numeral of the 0-based degree. A degree whose low byte has its sign bit
// set counts as 0; the index stops at 23.
PString GetRomanNumeralText(int degree, int alteration);
