// The text the test clipboard owner offers: printable, with a line break every 64 bytes, and different
// enough along its length that a part read twice or left out shows.
#pragma once

#include <cstddef>
#include <string>

namespace x11_clipboard_text
{
inline std::string Pattern(size_t size)
{
    std::string text(size, ' ');
    for (size_t i = 0; i < size; ++i)
        text[i] = i % 64 == 63 ? '\n' : static_cast<char>('a' + (i / 64 + i) % 26);
    return text;
}
} // namespace x11_clipboard_text
