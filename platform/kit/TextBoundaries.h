#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Where the caret may stand in UTF-8 text and where words begin and end, by Unicode's rules (ICU): a base
// letter with its combining marks, an emoji with its modifiers and joiners, a CRLF pair is each one step.
// Offsets are bytes; out-of-range offsets are clamped to the text.
namespace text_boundaries
{
int32_t NextCluster(std::string_view text, int32_t offset);
int32_t PreviousCluster(std::string_view text, int32_t offset);
// The start of the code point before offset.
int32_t PreviousCodePoint(std::string_view text, int32_t offset);
// The end of the word at or after offset (the text's end when none follows).
int32_t NextWordEnd(std::string_view text, int32_t offset);
// The start of the word before offset (0 when none precedes).
int32_t PreviousWordStart(std::string_view text, int32_t offset);
// The word (or run of spaces or punctuation) that holds offset.
void SegmentAt(std::string_view text, int32_t offset, int32_t* start, int32_t* end);
// Valid UTF-8: every byte that does not belong to a well-formed sequence becomes U+FFFD.
std::string Sanitize(std::string_view text);
} // namespace text_boundaries
