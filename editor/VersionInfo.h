#pragma once

#include "framework/PString.h"

#include <cstdint>

// The title of the editor window the editor opens itself.
inline constexpr const char* kProgramTitle = "Velquor v6.2.0 (x64)";

// A program version: major, minor, patch, build, and a beta flag with its number.
struct VersionInfo
{
    uint8_t major = 0;
    uint8_t minor = 0;
    uint8_t patch = 0;
    uint8_t build = 0;
    uint8_t beta = 0;
    uint8_t betaNumber = 0;

    // "6.2.0", "6.10.3 BETA 4", "6.2.1b3": up to four dotted numbers, then an optional beta mark. A
    // lower-case 'b' takes the digits right after it only; "BE"/"Be" skips to the next digits.
    static VersionInfo Parse(const char* text);
    // "6.2", "6.2.1", "6.2.1b3", "6.2 (build 7)".
    PString GetText() const;
};
