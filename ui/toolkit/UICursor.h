#pragma once

#include "framework/PPoint.h"

#include <cstdint>
#include <span>
#include <vector>

class UIElementWindow;

// The mouse cursor shapes. Four are system cursors; the image shapes come from 32 x 32 pictures built into
// the program.
enum CursorShape : int32_t
{
    CURSOR_ARROW = 0,
    CURSOR_SIZE_WE = 1,
    CURSOR_SIZE_NS = 2,
    CURSOR_SIZE_ALL = 3,
    CURSOR_PENCIL = 4,
    CURSOR_WAIT = 5,
    CURSOR_GRAB = 6,
    CURSOR_ERASER = 7,
    CURSOR_NONE = 8, // no cursor: only the shape number is recorded
    CURSOR_SCISSORS = 9,
    CURSOR_GLUE = 10,
    CURSOR_PLAY = 11,
    CURSOR_RESIZE_GEAR = 12,
    CURSOR_RESIZE_BAR = 13,
    CURSOR_RESIZE_ZIGZAG = 14,
    CURSOR_CAESURA = 15,            // the melody grid's rest and hold arrows
    CURSOR_RESIZE_DESTRUCTIVE = 16, // a line end whose move cuts chords off or adds to them
};

// One cursor picture: ARGB pixels, top row first.
struct cursor_image
{
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    PPoint hotSpot;
};

// Sets a window's mouse cursor to a shape and restores the one before. No instances: process-wide state.
// The cursor itself is always set on the window's UI-kit thread.
class UICursor
{
public:
    // Remembers the current shape in the window, makes the shape current and has the window show it. Without
    // a window only the shape is recorded.
    static void SetTo(CursorShape shape, UIElementWindow* window);
    // Goes back to the shape the window remembers (a second Restore swaps back again).
    static void Restore(UIElementWindow* window);
    static CursorShape CurrentShape();

    // The picture of an image shape, as stored; false for the other shapes.
    static bool GetImage(CursorShape shape, cursor_image* out);
    // The arrow that a drag cursor puts at its hot spot (17 x 23, with soft alpha); its hot spot is 0, 0.
    static bool GetDragArrowImage(cursor_image* out);
    // Reads an uncompressed 32-bit Targa picture (width in bytes 12-13, height in 14-15, pixels from byte 18,
    // top row first). False for data too short for its header's size or sizes above 256.
    static bool ReadTarga(std::span<const uint8_t> data, cursor_image* out);
    // The picture as a cursor shows it: pixels with alpha 0 are transparent, all others opaque.
    static std::vector<uint32_t> CreateFromBitmap(const cursor_image& image);
};
