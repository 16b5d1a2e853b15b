#include "ui/toolkit/IntervalColours.h"

#include <array>

namespace
{
// By the interval's semitones above the root. Neighbours on the keyboard get hues far apart, and the two
// thirds (and the two sevenths) differ at once.
constexpr std::array<uint32_t, 12> kIntervalColours = {
    0xFFF0524F, // R: red
    0xFFB061D9, // b9 / b2: purple
    0xFF3CC8B4, // 9 / 2: teal
    0xFF4F8FF0, // b3 / #9: blue
    0xFF52C45A, // 3: green
    0xFFB5C236, // 11 / 4: olive
    0xFFE056B4, // #11 / b5: magenta
    0xFFF59B38, // 5: orange
    0xFFC7853F, // #5 / b13: brown
    0xFF45B3E8, // 13 / 6: sky blue
    0xFF8C6CF0, // b7: violet
    0xFFF07AA0, // 7: pink
};
// The semitones of the major and perfect intervals, degree 1 to 7.
constexpr std::array<int, 7> kDegreeSemitones = {0, 2, 4, 5, 7, 9, 11};
} // namespace

uint32_t IntervalColour(int degree, int alteration)
{
    if (degree < 1 || degree > 13 || alteration < -2 || alteration > 2) return 0;
    const int simple = (degree - 1) % 7;
    const int semitones = kDegreeSemitones[static_cast<size_t>(simple)] + alteration;
    return kIntervalColours[static_cast<size_t>((semitones % 12 + 12) % 12)];
}
