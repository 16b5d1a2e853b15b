#pragma once

#include <cstddef>
#include <cstdint>

class PDrawSurface;

// A small picture built into the program in the uncompressed 32-bit TGA layout: an 18-byte header with the
// width and height as 16-bit little-endian values at bytes 12 and 14, then width x height pixels of 4 bytes
// (B, G, R, A), rows in the order they are to be shown.
struct image
{
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

// The drawing surface of a built-in image: origin (0, 0), size and clip from the header. The first request
// makes it; later requests for the same pixels return the same surface, which lives as long as the program.
// Null for a null image or one whose bytes are too few for its header's size. Safe from any thread.
const PDrawSurface* GetImageSurface(const image* image);
