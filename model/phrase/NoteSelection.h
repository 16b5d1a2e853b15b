#pragma once

#include <cstdint>

// The selection kinds of PhraseInstance::SelectNotes. Stored as a menu value, so the numbers are fixed.
namespace note_selection
{
inline constexpr int kAll = 0;
inline constexpr int kNthNote = 1;
inline constexpr int kNthEvent = 2;
inline constexpr int kBeforeTime = 3;
inline constexpr int kAfterTime = 4;
inline constexpr int kEvenBeats = 5;
inline constexpr int kOddBeats = 6;
inline constexpr int kRandomNotes = 7;
inline constexpr int kRandomEvents = 8;
inline constexpr int kShortest = 9;
inline constexpr int kLongest = 10;
inline constexpr int kAllShortest = 11;
inline constexpr int kAllLongest = 12;
inline constexpr int kOnWholeBeats = 13;
inline constexpr int kBetweenBeats = 14;
// Not offered in the menus: "Remove Short Notes" uses them.
inline constexpr int kShorterThan = 15;
inline constexpr int kShortestAtSameStart = 16;

// Where the extreme-length searches start: a note longer (shorter) than these is never the shortest
// (longest).
inline constexpr int32_t kShortestSearchStart = 10'000'000;
inline constexpr int32_t kLongestSearchStart = 0;
} // namespace note_selection
