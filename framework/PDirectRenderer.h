#pragma once

#include "framework/PRect.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class PDrawSurface;
class PFormattedText;

// Anchor codes place one coordinate of a command relative to a reference rectangle. Bits 7-13 choose the
// reference: 0 the list's canvas, 127 the command's own resolved coordinates, n (1...126) command n - 1.
// The top two bits choose the edge; the value is read as 16 bits.
namespace anchor_code
{
constexpr int32_t kCanvas = 0;
constexpr int32_t kSelf = 127;
// The reference number of the command at a (zero-based) index.
constexpr int32_t Command(int32_t index)
{
    return index + 1;
}
// Left or top of the reference, + offset.
constexpr int16_t Low(int32_t reference = kCanvas)
{
    return static_cast<int16_t>((reference & 0x7F) << 7);
}
// floor((low + high) x 0.5) + offset.
constexpr int16_t Centre(int32_t reference = kCanvas)
{
    return static_cast<int16_t>(0x4000 | (reference & 0x7F) << 7);
}
// Right or bottom of the reference, + offset.
constexpr int16_t High(int32_t reference = kCanvas)
{
    return static_cast<int16_t>(static_cast<uint16_t>(0x8000 | (reference & 0x7F) << 7));
}
// floor((high - low) x percent x 0.01 + low) + offset, percent 0...127.
constexpr int16_t Percent(int32_t percent, int32_t reference = kCanvas)
{
    return static_cast<int16_t>(static_cast<uint16_t>(0xC000 | (reference & 0x7F) << 7 | (percent & 0x7F)));
}
} // namespace anchor_code

// What a command draws, with its resolved {x1, y1, x2, y2} and colours c1-c4.
namespace draw_kind
{
constexpr int32_t Point = 0;          // FillRect {x1, y1, x1 + 1, y1 + 1} in c1
constexpr int32_t HorizontalLine = 1; // FillRect {x1, y1, x2, y1 + 1} in c1
constexpr int32_t VerticalLine = 2;   // FillRect {x1, y1, x1 + 1, y2} in c1
constexpr int32_t Line = 3;           // DrawLine (x1, y1) to (x2, y2) in c1
constexpr int32_t Outline = 4;        // four one-pixel edges in c1
constexpr int32_t Fill = 5;           // FillRect in c1
constexpr int32_t Text = 6;           // the text block in c1, top-left at (x1, y1)
constexpr int32_t Gradient = 8;  // FillGradientRect from the first gradient point (c1) to the second (c2)
constexpr int32_t Bitmap = 9;    // DrawBitmap at (x1, y1) in the command's mode
constexpr int32_t Bevel = 10;    // edges without corners: top c1, right c2, bottom c3, left c4
constexpr int32_t Corners = 11;  // corner pixels: top-left c1, top-right c2, bottom-right c3, bottom-left c4
constexpr int32_t TabShape = 12; // FillTabShape from c1 to c2
} // namespace draw_kind

struct draw_command
{
    int32_t kind = draw_kind::Fill;
    std::array<int16_t, 4> anchors{};  // x1, y1, x2, y2
    std::array<float, 4> offsets{};    // x1, y1, x2, y2
    std::array<float, 4> resolved{};   // x1, y1, x2, y2, set by Layout
    std::array<uint32_t, 4> colours{}; // c1-c4; for a bitmap command c1 != 0 hands the bitmap to the list
    int32_t mode = 0;                  // pixel mode, as FillRect
    // Gradient commands: start (x, y) and end (x, y).
    std::array<int16_t, 4> gradientAnchors{};
    std::array<float, 4> gradientOffsets{};
    std::array<float, 4> gradientPoints{};
    PFormattedText* text = nullptr; // Text commands
    PDrawSurface* bitmap = nullptr; // Bitmap commands
};

// A retained list of up to 32 drawing commands whose corners are anchored to the canvas, to themselves or
// to earlier commands. The owner appends the commands, sets the canvas, calls Layout after every change and
// plays the list into any surface as often as needed.
class PDirectRenderer
{
public:
    static constexpr int32_t kMaxCommands = 32;

    PDirectRenderer() = default;
    // Deletes the text blocks of text commands and the bitmaps handed over by bitmap commands (each once).
    ~PDirectRenderer();
    PDirectRenderer(const PDirectRenderer&) = delete;
    PDirectRenderer& operator=(const PDirectRenderer&) = delete;

    // Appends a command and returns its index. The list takes over the text block of a text command, and the
    // bitmap of a bitmap command whose c1 is non-zero. −1, taking over nothing, when the list is full, for a
    // kind that draws nothing (7, below 0, above 12), or for a text or bitmap command without its object.
    int32_t Add(const draw_command& command);
    int32_t Count() const { return fCount; }
    // The command at an index, or null. Colours, anchors and offsets may be changed (then call Layout); the
    // text and bitmap pointers stay as added.
    draw_command* CommandAt(int32_t index);
    const draw_command* CommandAt(int32_t index) const;

    // New lists start at {0, 0, -1, -1}.
    PRect Canvas() const { return fCanvas; }
    void SetCanvas(const PRect& canvas) { fCanvas = canvas; }

    // Resolves every command's anchors, in order.
    void Layout();
    // Draws every command in order; returns the surface's clip rectangle ({0, 0, -1, -1} without a surface).
    PRect Play(PDrawSurface* surface);

    // One coordinate by an anchor code and offset, as Layout resolves it for the command at index. A
    // reference to a command that does not exist reads as {0, 0, 0, 0}.
    void ResolveX(int32_t index, float offset, int16_t anchor, float* out) const;
    void ResolveY(int32_t index, float offset, int16_t anchor, float* out) const;

private:
    float Resolve(int32_t index, float offset, int16_t anchor, bool vertical) const;
    void ResolvePair(int32_t index, const std::array<int16_t, 4>& anchors,
                     const std::array<float, 4>& offsets, std::array<float, 4>& out, int axis);

    int32_t fCount = 0;
    std::array<draw_command, kMaxCommands> fCommands{};
    PRect fCanvas;
    std::vector<std::unique_ptr<PFormattedText>> fOwnedTexts;
    std::vector<std::unique_ptr<PDrawSurface>> fOwnedBitmaps;
};
