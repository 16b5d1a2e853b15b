#pragma once

// Numbers in files, library records, settings values, descriptors and messages are written and read with a
// dot as the decimal mark, whatever numeric locale the host or the desktop set for the process: a host that
// sets a comma-decimal LC_NUMERIC must not make "0.5" read as 0 or a saved 0.5 come out as "0,5". Every
// conversion of such a number goes through these, or through PString::Format, which formats in the same way.

#include <clocale>

namespace locale_free
{
// strtod's and strtof's reading (leading blanks, a sign, decimal or hexadecimal digits, an exponent, "inf"
// and "nan"; end set past what was read, 0 when nothing was), always in the C numeric locale.
double ToDouble(const char* text, char** end = nullptr);
float ToFloat(const char* text, char** end = nullptr);

// The C numeric locale for the calling thread while the scope lasts, for the printf and scanf families:
// other threads keep theirs, and the thread's own comes back at the end.
class NumericScope
{
public:
    NumericScope();
    ~NumericScope();
    NumericScope(const NumericScope&) = delete;
    NumericScope& operator=(const NumericScope&) = delete;

private:
    locale_t fPrevious;
};
} // namespace locale_free
