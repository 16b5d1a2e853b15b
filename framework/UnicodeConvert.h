#pragma once

#include <string>
#include <string_view>

// UTF conversions for the places where text leaves or enters as UTF-16 (file names, clipboard, host strings).
// Ill-formed input never fails: each maximal ill-formed subsequence becomes U+FFFD, as the Windows converters
// do without their strict flags, so a round trip through a foreign API cannot lose the rest of a text.

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Appends the UTF-8 form of one code point; surrogates and values above U+10FFFF become U+FFFD.
void AppendUTF8(std::string& out, char32_t codePoint);

std::u16string UTF8ToUTF16(std::string_view utf8);
std::string UTF16ToUTF8(std::u16string_view utf16);
// Whether the text is well-formed UTF-8: the conversions above would replace none of its bytes.
bool IsWellFormedUTF8(std::string_view utf8);
