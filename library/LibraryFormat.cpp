#include "library/LibraryFormat.h"

#include <algorithm>

namespace library_format
{

namespace
{

uint32_t LoadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Continuation bytes a UTF-8 lead byte announces; -1 for a byte that cannot start a sequence.
int Utf8Followers(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF) return 1;
    if (lead >= 0xE0 && lead <= 0xEF) return 2;
    if (lead >= 0xF0 && lead <= 0xF4) return 3;
    return -1;
}

} // namespace

bool IsPackedMarker(const uint8_t* p)
{
    return LoadLE32(p) == kPackedMarker;
}

bool IsBinaryMarker(const uint8_t* p)
{
    const uint32_t marker = LoadLE32(p);
    return marker == kBinaryMarker || marker == kBinaryMarkerReversed;
}

bool LooksLikeText(std::string_view text)
{
    const size_t n = std::min<size_t>(text.size(), kTextCheckLength);
    for (size_t i = 0; i < n; ++i)
    {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x09) return false;
        if (byte < 0x80) continue;
        const int followers = Utf8Followers(byte);
        if (followers < 0) return false;
        for (int k = 1; k <= followers && i + 1 < n; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if ((next & 0xC0) != 0x80) return false;
            ++i;
        }
    }
    return true;
}

void Unmask(char* text, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        text[i] = static_cast<char>(static_cast<unsigned char>(text[i]) ^ kMaskByte);
}

size_t LineBreakLength(const char* p, const char* end)
{
    if (p >= end || !IsLineBreak(*p)) return 0;
    if (p + 1 < end && IsLineBreak(p[1]) && p[1] != p[0]) return 2;
    return 1;
}

} // namespace library_format
