#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The byte form shared by every library file: markers, the header line, the old masked form, and the
// character classes of record lines.
namespace library_format
{

// A marker as the int32 that puts these four bytes, in this order, at the start of a block.
constexpr uint32_t MarkerOfBytes(const char (&bytes)[5])
{
    return uint32_t(uint8_t(bytes[0])) | (uint32_t(uint8_t(bytes[1])) << 8) |
           (uint32_t(uint8_t(bytes[2])) << 16) | (uint32_t(uint8_t(bytes[3])) << 24);
}

// A whole packed library file: one compressed block.
inline constexpr uint32_t kPackedMarker = MarkerOfBytes("VQCD");
// The start of a sequence of binary records; older writers put it in reverse byte order.
inline constexpr uint32_t kBinaryMarker = MarkerOfBytes("VQBN");
inline constexpr uint32_t kBinaryMarkerReversed = MarkerOfBytes("NBQV");

// Files of an older release hid their text behind this byte; it is only ever read.
inline constexpr uint8_t kMaskByte = 0xA7;

// The base header line, written after '#'.
inline constexpr const char* kHeaderText =
    "This is a library file. Feel free to edit it in a text editor as long as you know what you are doing.";

// A record line is addressed with 16-bit offsets by older readers, so its text stays below this.
inline constexpr int kMaxRecordLineLength = 65534;

// How many bytes at the start of a text decide whether it is text at all.
inline constexpr int kTextCheckLength = 32;

// Blanks around keys, '=', values and separators.
constexpr bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

constexpr bool IsKeyChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '@';
}

// Below 0x20 or at 0x80 and above: where a line's items end.
constexpr bool EndsItems(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte >= 0x80;
}

constexpr bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
}

// Whether the four bytes at p are one of the three block markers. p must hold four bytes.
bool IsPackedMarker(const uint8_t* p);
bool IsBinaryMarker(const uint8_t* p);

// The text check of the loaders: none of the first kTextCheckLength bytes of text (it may be shorter) is a
// control byte below 0x09, and each byte of 0x80 and above belongs to a UTF-8 sequence (one cut by the end of
// the checked bytes counts). Binary data fails at once; UTF-8 text passes.
bool LooksLikeText(std::string_view text);

// Undoes the masked form in place.
void Unmask(char* text, size_t length);

// The length of the line break at p (CR LF, LF CR, a lone CR or a lone LF count as one), 0 when p is not at
// one. end bounds the look-ahead.
size_t LineBreakLength(const char* p, const char* end);

} // namespace library_format
