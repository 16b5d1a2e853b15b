#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class PDrawSurface;

// Pixels read back from a PNG: 0xAARRGGBB with straight alpha, rows top first.
struct PngImage
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// An 8-bit RGBA PNG of width x height pixels in 0xAARRGGBB (straight alpha, as PNG stores it). Empty for a
// null pointer or a size outside 1...16384.
std::vector<uint8_t> EncodePng(const uint32_t* pixels, int32_t width, int32_t height);
// A colour surface's whole pixel area. Written through a temporary file, so a failure keeps an older file.
bool WritePngFile(const char* path, const PDrawSurface& surface);

// Non-interlaced PNGs of 8 bits per channel: grey, grey with alpha, RGB and RGBA. Every read is bounded by
// the data; a broken, truncated or unsupported file gives false and a reason in *error.
bool DecodePng(std::span<const uint8_t> bytes, PngImage* out, std::string* error = nullptr);
bool ReadPngFile(const char* path, PngImage* out, std::string* error = nullptr);
