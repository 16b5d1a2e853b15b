/*
 * Keeps a short list of drawing commands, works out where each one lies and replays them into a
 * surface. Add stores a copy of a command and may take over its text or bitmap, Layout turns
 * anchors and offsets into the resolved box inside each command, and Play reads those boxes
 * without resolving anything. A change of canvas, anchors or offsets therefore shows only once
 * Layout has run again. Resolve is the one place where an anchor code becomes a coordinate, for
 * Layout as well as for ResolveX and ResolveY.
 */
#include "framework/PDirectRenderer.h"

#include "framework/PDrawSurface.h"
#include "framework/PFormattedText.h"

#include <algorithm>
#include <cmath>

namespace
{

// ModeOf casts the top two bits of an anchor code straight to this enum, so the entries must keep
// this order and the values 0 to 3.
enum class AnchorMode
{
    Low,
    Centre,
    High,
    Percent
};

AnchorMode ModeOf(int16_t anchor)
{
    // High and Percent codes are negative as int16_t, so the value is made unsigned before the
    // shift to keep the sign out. Percent(50, kSelf) is 0xFFB2, and 0xFFB2 >> 14 gives 3, Percent.
    return static_cast<AnchorMode>(static_cast<uint16_t>(anchor) >> 14);
}

int32_t ReferenceOf(int16_t anchor)
{
    // For the same 0xFFB2 the shift leaves 0x1FF, and the mask drops the two mode bits to give
    // 127, the command itself.
    return (static_cast<uint16_t>(anchor) >> 7) & 0x7F;
}

bool IsDrawingKind(int32_t kind)
{
    return kind >= draw_kind::Point && kind <= draw_kind::TabShape && kind != 7;
}

} // namespace

// Defined here, where both owned types are complete; the header only declares them, and unique_ptr
// needs the full type to delete.
PDirectRenderer::~PDirectRenderer() = default;

int32_t PDirectRenderer::Add(const draw_command& command)
{
    // All refusals come before any ownership is taken, so after -1 the caller still owns its
    // objects.
    if (fCount >= kMaxCommands || !IsDrawingKind(command.kind)) return -1;
    if (command.kind == draw_kind::Text && command.text == nullptr) return -1;
    if (command.kind == draw_kind::Bitmap && command.bitmap == nullptr) return -1;

    // Several commands may share one text block. It is entered as owned only once, since a second
    // unique_ptr to it would delete it twice.
    if (command.kind == draw_kind::Text &&
        std::none_of(fOwnedTexts.begin(), fOwnedTexts.end(),
                     [&](const auto& t) { return t.get() == command.text; }))
        fOwnedTexts.emplace_back(command.text);
    // Drawing a bitmap uses no colour, which leaves c1 free to serve as the ownership flag here.
    if (command.kind == draw_kind::Bitmap && command.colours[0] != 0 &&
        std::none_of(fOwnedBitmaps.begin(), fOwnedBitmaps.end(),
                     [&](const auto& b) { return b.get() == command.bitmap; }))
        fOwnedBitmaps.emplace_back(command.bitmap);

    fCommands[size_t(fCount)] = command;
    return fCount++;
}

draw_command* PDirectRenderer::CommandAt(int32_t index)
{
    // The commands sit in a fixed array inside the list, so this pointer stays valid while further
    // commands are added.
    return index >= 0 && index < fCount ? &fCommands[size_t(index)] : nullptr;
}

const draw_command* PDirectRenderer::CommandAt(int32_t index) const
{
    return index >= 0 && index < fCount ? &fCommands[size_t(index)] : nullptr;
}

float PDirectRenderer::Resolve(int32_t index, float offset, int16_t anchor, bool vertical) const
{
    // A reference to a command that does not exist leaves both edges at 0, so for every mode the
    // result is just the offset.
    float low = 0.0f, high = 0.0f;
    const int32_t reference = ReferenceOf(anchor);
    if (reference == anchor_code::kCanvas)
    {
        low = vertical ? fCanvas.top : fCanvas.left;
        high = vertical ? fCanvas.bottom : fCanvas.right;
    }
    else
    {
        // Reference n means index n - 1. The target's box is read as it stands now, so only
        // commands before this one are sure to hold coordinates from the current Layout pass.
        const int32_t target = reference == anchor_code::kSelf ? index : reference - 1;
        if (const draw_command* c = CommandAt(target))
        {
            low = c->resolved[vertical ? 1 : 0];
            high = c->resolved[vertical ? 3 : 2];
        }
    }
    switch (ModeOf(anchor))
    {
    case AnchorMode::Low:
        return low + offset;
    case AnchorMode::Centre:
        // The offset is added after rounding and keeps its fraction: edges 0 and 101 with offset
        // 0.25 give 50 + 0.25 = 50.25.
        return std::floor((low + high) * 0.5f) + offset;
    case AnchorMode::High:
        return high + offset;
    default:
    {
        // The low seven bits hold the percentage. Edges 10 and 110 at 25 percent give floor(100 x
        // 25 x 0.01 + 10) = 35, before the offset.
        const double percent = static_cast<uint16_t>(anchor) & 0x7F;
        return static_cast<float>(std::floor((double(high) - low) * percent * 0.01 + low)) + offset;
    }
    }
}

void PDirectRenderer::ResolveX(int32_t index, float offset, int16_t anchor, float* out) const
{
    if (out) *out = Resolve(index, offset, anchor, false);
}

void PDirectRenderer::ResolveY(int32_t index, float offset, int16_t anchor, float* out) const
{
    if (out) *out = Resolve(index, offset, anchor, true);
}

// Resolves (x1, x2) when axis is 0 or (y1, y2) when axis is 1 into out[axis] and out[axis + 2]. A first
// coordinate on its own command's high edge is placed after the second, so it can hang off it.
void PDirectRenderer::ResolvePair(int32_t index, const std::array<int16_t, 4>& anchors,
                                  const std::array<float, 4>& offsets, std::array<float, 4>& out, int axis)
{
    const bool vertical = axis == 1;
    const size_t first = size_t(axis), second = size_t(axis + 2);
    const bool secondFirst =
        ModeOf(anchors[first]) == AnchorMode::High && ReferenceOf(anchors[first]) == anchor_code::kSelf;
    // With a canvas right edge of 200, x2 at High(kCanvas) - 10 becomes 190, and x1 at High(kSelf)
    // - 20 then becomes 170. In the other order x1 would be based on the x2 left from before.
    if (secondFirst)
    {
        out[second] = Resolve(index, offsets[second], anchors[second], vertical);
        out[first] = Resolve(index, offsets[first], anchors[first], vertical);
    }
    else
    {
        out[first] = Resolve(index, offsets[first], anchors[first], vertical);
        out[second] = Resolve(index, offsets[second], anchors[second], vertical);
    }
}

void PDirectRenderer::Layout()
{
    // Index order is what lets a command anchor to earlier ones: their boxes are final by the time
    // it is resolved.
    for (int32_t i = 0; i < fCount; ++i)
    {
        draw_command& c = fCommands[size_t(i)];
        // Resolved straight into the command, so that self references see the coordinates placed so far.
        ResolvePair(i, c.anchors, c.offsets, c.resolved, 0);
        ResolvePair(i, c.anchors, c.offsets, c.resolved, 1);

        // A width of -1 marks a kind without a size of its own. An empty text block with width 0
        // still takes the sizing branch below.
        float width = -1.0f, height = -1.0f, centreWidth = 0.0f, centreHeight = 0.0f;
        switch (c.kind)
        {
        case draw_kind::Point:
            // The second corner is folded onto the first, so commands anchored to a point see the
            // same position from its low and high edges.
            c.resolved[2] = c.resolved[0];
            c.resolved[3] = c.resolved[1];
            break;
        case draw_kind::Text:
            if (c.text != nullptr)
            {
                int32_t w = 0, h = 0;
                c.text->GetSize(&w, &h);
                width = centreWidth = float(w);
                height = centreHeight = float(h);
            }
            break;
        case draw_kind::Bitmap:
            if (c.bitmap != nullptr)
            {
                // Centring goes by the clip rectangle, the part Play draws, while the resolved box
                // that other commands refer to spans the full bitmap size.
                const PRect clip = c.bitmap->Clip();
                centreWidth = clip.Width();
                centreHeight = clip.Height();
                width = float(c.bitmap->Width());
                height = float(c.bitmap->Height());
            }
            break;
        case draw_kind::Gradient:
            // Self references of the gradient points read the command's resolved box.
            ResolvePair(i, c.gradientAnchors, c.gradientOffsets, c.gradientPoints, 0);
            ResolvePair(i, c.gradientAnchors, c.gradientOffsets, c.gradientPoints, 1);
            break;
        default:
            break;
        }
        if (width >= 0.0f)
        {
            // Resolve put the corner on the midpoint, so half the size is taken off. Text 51 wide
            // centred on a canvas from 0 to 200 starts at 100 - 25 = 75 and ends at 126.
            if (ModeOf(c.anchors[0]) == AnchorMode::Centre) c.resolved[0] -= std::floor(centreWidth * 0.5f);
            if (ModeOf(c.anchors[1]) == AnchorMode::Centre) c.resolved[1] -= std::floor(centreHeight * 0.5f);
            // Text and bitmaps replace whatever their second pair of anchors gave, because their
            // content sets the size.
            c.resolved[2] = c.resolved[0] + width;
            c.resolved[3] = c.resolved[1] + height;
        }
    }
}

PRect PDirectRenderer::Play(PDrawSurface* surface)
{
    if (surface == nullptr) return {};
    for (int32_t i = 0; i < fCount; ++i)
    {
        const draw_command& c = fCommands[size_t(i)];
        const float x1 = c.resolved[0], y1 = c.resolved[1], x2 = c.resolved[2], y2 = c.resolved[3];
        const uint32_t c1 = c.colours[0], c2 = c.colours[1], c3 = c.colours[2], c4 = c.colours[3];
        const int32_t mode = c.mode;
        switch (c.kind)
        {
        case draw_kind::Point:
            surface->FillRect({x1, y1, x1 + 1, y1 + 1}, mode, c1);
            break;
        case draw_kind::HorizontalLine:
            surface->FillRect({x1, y1, x2, y1 + 1}, mode, c1);
            break;
        case draw_kind::VerticalLine:
            surface->FillRect({x1, y1, x1 + 1, y2}, mode, c1);
            break;
        case draw_kind::Line:
            // The whole clip rectangle is passed as bounds, so a line is not confined to a box of
            // its own.
            surface->DrawLine(surface->Clip(), {x1, y1}, {x2, y2}, mode, c1);
            break;
        case draw_kind::Outline:
            surface->FillRect({x1, y1, x2, y1 + 1}, mode, c1);
            // Right and bottom edges are exclusive: with y2 = 40 the last row of the box is 39 to
            // 40.
            surface->FillRect({x1, y2 - 1, x2, y2}, mode, c1);
            surface->FillRect({x1, y1, x1 + 1, y2}, mode, c1);
            surface->FillRect({x2 - 1, y1, x2, y2}, mode, c1);
            break;
        case draw_kind::Fill:
            surface->FillRect({x1, y1, x2, y2}, mode, c1);
            break;
        case draw_kind::Text:
            if (c.text != nullptr)
            {
                // The colour is stored in the text block, which other commands may share, so it is
                // set again before each draw.
                c.text->SetColour(c1);
                const PPoint origin{x1, y1};
                c.text->Draw(surface, &origin);
            }
            break;
        case draw_kind::Gradient:
            surface->FillGradientRect({x1, y1, x2, y2}, {c.gradientPoints[0], c.gradientPoints[1]},
                                      {c.gradientPoints[2], c.gradientPoints[3]}, c1, c2);
            break;
        case draw_kind::Bitmap:
            if (c.bitmap != nullptr)
            {
                const PRect clip = c.bitmap->Clip();
                surface->DrawBitmap(c.bitmap, {x1, y1, x1 + clip.Width(), y1 + clip.Height()}, mode);
            }
            break;
        case draw_kind::Bevel:
            // Each edge stops one pixel short of the corners, which are exactly the pixels a
            // Corners command on the same box paints.
            surface->FillRect({x1 + 1, y1, x2 - 1, y1 + 1}, mode, c1);
            surface->FillRect({x2 - 1, y1 + 1, x2, y2 - 1}, mode, c2);
            surface->FillRect({x1 + 1, y2 - 1, x2 - 1, y2}, mode, c3);
            surface->FillRect({x1, y1 + 1, x1 + 1, y2 - 1}, mode, c4);
            break;
        case draw_kind::Corners:
            surface->FillRect({x1, y1, x1 + 1, y1 + 1}, mode, c1);
            surface->FillRect({x2 - 1, y1, x2, y1 + 1}, mode, c2);
            surface->FillRect({x2 - 1, y2 - 1, x2, y2}, mode, c3);
            surface->FillRect({x1, y2 - 1, x1 + 1, y2}, mode, c4);
            break;
        case draw_kind::TabShape:
            surface->FillTabShape(x1, y1, x2, y2, c1, c2, mode);
            break;
        default:
            break;
        }
    }
    return surface->Clip();
}
