// A window's picture as the X tools take it: `xwd -silent -id WINDOW` read into opaque ARGB pixels.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A window's pixels as xwd wrote them (ZPixmap, 24-bit depth in 32-bit pixels, or in 24-bit ones, which xwd
// writes when windows of other visuals or colormaps lie over the window), as opaque ARGB.
struct XwdImage
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

inline std::optional<XwdImage> ReadXwd(const std::string& bytes)
{
    // The header is 25 big-endian words, then the window name, then the colour table, then the image.
    auto word = [&](size_t index) -> uint32_t
    {
        const size_t at = index * 4;
        if (at + 4 > bytes.size()) return 0;
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    };
    const uint32_t bitsPerPixel = word(11);
    if (bytes.size() < 100 || word(1) != 7 || word(2) != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24))
        return std::nullopt;
    const size_t pixelBytes = bitsPerPixel / 8;
    const uint32_t headerSize = word(0);
    const bool lsbFirst = word(7) == 0;
    XwdImage image;
    image.width = static_cast<int32_t>(word(4));
    image.height = static_cast<int32_t>(word(5));
    const uint32_t bytesPerLine = word(12);
    const size_t start = size_t(headerSize) + size_t(word(19)) * 12;
    if (size_t(bytesPerLine) < size_t(image.width) * pixelBytes ||
        start + size_t(bytesPerLine) * size_t(image.height) > bytes.size())
        return std::nullopt;
    image.pixels.reserve(size_t(image.width) * size_t(image.height));
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
        {
            const auto* p = reinterpret_cast<const unsigned char*>(
                bytes.data() + start + size_t(y) * bytesPerLine + size_t(x) * pixelBytes);
            // The low three bytes of the pixel: first or last, as the byte order has them.
            const unsigned char* low = lsbFirst ? p : p + pixelBytes - 3;
            const uint32_t value = lsbFirst
                                       ? uint32_t(low[0]) | uint32_t(low[1]) << 8 | uint32_t(low[2]) << 16
                                       : uint32_t(low[2]) | uint32_t(low[1]) << 8 | uint32_t(low[0]) << 16;
            image.pixels.push_back(0xFF000000u | value);
        }
    return image;
}
