#pragma once

#include <cstdint>

// Four-character codes: the first character lands in the most significant byte, so FourCC("PMSG") is
// 0x504D5347. Multi-character literals ('PMSG') are implementation-defined and warn, hence this helper.
constexpr uint32_t FourCC(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

static_assert(FourCC("PMSG") == 0x504D5347);
