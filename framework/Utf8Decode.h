#pragma once

#include <bit>
#include <cstdint>

// The text drawing's UTF-8 reader. It does not validate: a lead byte takes as many following bytes as it has
// leading 1-bits after the first, whatever they are, and a stray continuation byte (0x80-0xBF) stands for its
// own low 6 bits. It never reads past `end` or a NUL byte; a sequence cut short there keeps the bits it got.
// Returns the code point and moves *pos past it; *pos < end and text[*pos] != 0 on entry.
inline uint32_t DecodeUtf8Lenient(const char* text, int32_t end, int32_t* pos)
{
    const auto lead = static_cast<uint8_t>(text[(*pos)++]);
    if (lead < 0x80) return lead;
    const int ones = std::countl_one(lead);
    uint32_t code = lead & (0x7Fu >> ones);
    for (int n = ones - 1; n > 0 && *pos < end && text[*pos] != 0; --n)
        code = (code << 6) | (static_cast<uint8_t>(text[(*pos)++]) & 0x3Fu);
    return code;
}

// Whether a byte starts a character (is not a UTF-8 continuation byte).
constexpr bool IsUtf8CharStart(char byte)
{
    return (static_cast<uint8_t>(byte) & 0xC0u) != 0x80u;
}
