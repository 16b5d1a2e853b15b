#include "theory/NoteNameRange.h"

#include <cctype>

bool IsNoteNameInRange(const char* text)
{
    if (text == nullptr) return false;
    static constexpr int kPitchOfLetter[] = {9, 11, 0, 2, 4, 5, 7, 11}; // A B C D E F G H
    const int letter = std::toupper(static_cast<unsigned char>(text[0]));
    if (letter < 'A' || letter > 'H') return false;
    int pitch = kPitchOfLetter[letter - 'A'];
    const char* p = text + 1;
    if (*p == '#')
    {
        ++pitch;
        ++p;
    }
    else if (*p == 'b')
    {
        --pitch;
        ++p;
    }
    bool negative = false;
    if (*p == '-' && std::isdigit(static_cast<unsigned char>(p[1])))
    {
        negative = true;
        ++p;
    }
    int octave = 0;
    // More digits than any octave in range cannot give a note 0-127; stop before the number overflows.
    for (int digits = 0; std::isdigit(static_cast<unsigned char>(*p)); ++p)
    {
        if (++digits > 3) return false;
        octave = octave * 10 + (*p - '0');
    }
    if (negative) octave = -octave;
    const int note = 12 * (octave + 1) + pitch;
    return note >= 0 && note <= 127;
}
