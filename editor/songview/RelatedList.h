#pragma once

// The related-chord lists of the quick suggestions.
namespace related_list
{
inline constexpr int kBorrowed = 0;
inline constexpr int kSubstituted = 1;
inline constexpr int kMediant = 2;
inline constexpr int kPassing = 3;
inline constexpr int kBassPedal = 4;
inline constexpr int kPivot = 5;
inline constexpr int kPedal = 6;
inline constexpr int kCount = 7;
// A pedal list shows this many buttons; its further chords are items of a menu after them.
inline constexpr int kPedalButtons = 9;
} // namespace related_list
