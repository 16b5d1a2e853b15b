// The "REST/HOLD:" row of the section grid: each section's caesura drawn as a double-headed arrow at the
// piano roll's places (grey inactive, blue rest, green held note) and placed, resized, moved, flipped and
// removed with the mouse. Only the section's three caesura fields change; the engine applies them.
#include "editor/melody/UIMelodyEditorHeader.h"

#include "editor/melody/MelodyEditorContext.h"
#include "framework/PDrawSurface.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "model/phrase/GridQuantisation.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UICursor.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// Reach in pixels to either side of an arrow end. The cursor and the drag start share it, so the
// pointer shape matches what a press will grab.
constexpr float kCaesuraGrip = 8.0f;
constexpr uint32_t kCaesuraRestToken = 0x660000;
constexpr uint32_t kCaesuraHoldToken = 0x670000;
constexpr uint32_t kCaesuraInactive = 0x40AAAAAA;
constexpr uint32_t kCaesuraUnapplied = 0xFFFF0000;
} // namespace

// Takes a tick counted from the start of the melody, 256 to a quarter, and rounds to a whole
// pixel. At 40 pixels per quarter, tick 384 lies 60 pixels right of the first edge.
float UIMelodyEditorHeader::CaesuraTickX(int64_t tick) const
{
    const float left = fEdges.empty() ? fFrame.left + fCaptionWidth : fEdges.front();
    return left +
           std::floor(static_cast<float>(static_cast<double>(tick) * fPixelsPerQuarter / 256.0) + 0.5f);
}

// The inverse of CaesuraTickX, but relative to the section and snapped to the grid. The result is
// not clamped: left of the section it can be negative, right of it larger than the length, so
// callers clamp where they need a valid tick.
int32_t UIMelodyEditorHeader::CaesuraTickAt(int32_t section, float x) const
{
    const float left = fEdges.empty() ? fFrame.left + fCaptionWidth : fEdges.front();
    const double ticks = fPixelsPerQuarter > 0 ? (x - left) * 256.0 / fPixelsPerQuarter : 0;
    const int32_t inSection = static_cast<int32_t>(std::floor(ticks)) - fContext->SectionStart(section);
    // A snap of zero or less is raised to one tick, so the quantiser never gets an empty grid
    // step.
    return QuantizeTicksNearest(inSection, std::max(1, fContext->snap));
}

// Returns whether an arrow is shown, which takes a motive and a start of at least 0. The edges are
// also written for a valid section without an arrow, but stay untouched when settings or section
// are invalid, so callers initialise them. A negative end means the section's end.
bool UIMelodyEditorHeader::CaesuraSpan(int32_t section, float* xs, float* xe) const
{
    const MelodyEditorSettings* settings = fContext->Settings();
    if (settings == nullptr || section < 0 || section >= static_cast<int32_t>(settings->segments.size()))
        return false;
    const auto& segment = settings->segments[static_cast<size_t>(section)];
    const int64_t start = fContext->SectionStart(section);
    *xs = CaesuraTickX(start + std::max(segment.caesura_start, 0));
    *xe = CaesuraTickX(start + (segment.caesura_end < 0 ? segment.length : segment.caesura_end));
    return segment.motive != 0 && segment.caesura_start >= 0;
}

CursorShape UIMelodyEditorHeader::CaesuraCursorAt(const melody_header_hit& hit, float x) const
{
    if (hit.row != 4 || hit.section < 0 || hit.part == melody_header_hit::Part::Caption) return CURSOR_ARROW;
    float xs = 0, xe = 0;
    if (!CaesuraSpan(hit.section, &xs, &xe)) return CURSOR_ARROW;
    // The ends are tested before the body, so on an arrow narrower than the grips the resize
    // cursor wins.
    if (std::fabs(x - xs) <= kCaesuraGrip || std::fabs(x - xe) <= kCaesuraGrip) return CURSOR_CAESURA;
    if (x >= std::min(xs, xe) && x < std::max(xs, xe)) return CURSOR_SIZE_WE;
    return CURSOR_ARROW;
}

void UIMelodyEditorHeader::DrawCaesura(PDrawSurface* surface, int32_t section, const PRect& cell)
{
    const MelodyEditorSettings* settings = fContext->Settings();
    float xs = 0, xe = 0;
    if (!CaesuraSpan(section, &xs, &xe)) return;
    // While an end is being dragged it may pass the other one. Only the local pixel values are
    // swapped here; the fields are put in order by CaesuraEndDrag.
    if (xs > xe) std::swap(xs, xe);
    const auto& segment = settings->segments[static_cast<size_t>(section)];
    uint32_t colour = kCaesuraInactive;
    if (segment.caesura_mode == 1) colour = ResolveColorToken(kCaesuraRestToken) | 0xFF000000;
    if (segment.caesura_mode == 2) colour = ResolveColorToken(kCaesuraHoldToken) | 0xFF000000;
    // The hovered section is shown without its variations: its caesura is not what plays.
    if ((segment.caesura_mode == 1 || segment.caesura_mode == 2) && section == fContext->HoveredSection())
        colour = kCaesuraUnapplied;
    const float c = std::floor((cell.top + cell.bottom) / 2);
    // The heads are built from one-pixel columns that grow inwards from each tip. In a cell 20
    // pixels high k is 10, and the columns run from 1 to 19 pixels tall.
    const auto k = static_cast<int32_t>(c - cell.top);
    for (int32_t n = 0; n < k; ++n)
    {
        const auto f = static_cast<float>(n);
        surface->FillRect(PRect(xs + f, c - f, xs + f + 1, c + f + 1), pixel_mode::Blend, colour);
        surface->FillRect(PRect(xe - 1 - f, c - f, xe - f, c + f + 1), pixel_mode::Blend, colour);
    }
    // The shaft fills only the space between the heads; with k at 10, an arrow of 20 pixels or
    // less is drawn as heads alone.
    if (xe - static_cast<float>(k) > xs + static_cast<float>(k))
        surface->FillRect(PRect(xs + static_cast<float>(k), c - 2, xe - static_cast<float>(k), c + 2),
                          pixel_mode::Blend, colour);
}

// A click on the arrow steps the mode from inactive to rest to held note and back, a click right
// of it moves the end there, and any other click sets the start. The section must be a valid
// index.
void UIMelodyEditorHeader::CaesuraClick(int32_t section, float x)
{
    MelodyEditorSettings* settings = fContext->Settings();
    float xs = 0, xe = 0;
    const bool shown = CaesuraSpan(section, &xs, &xe);
    if (settings == nullptr || settings->segments[static_cast<size_t>(section)].motive == 0) return;
    auto& segment = settings->segments[static_cast<size_t>(section)];
    const int32_t tick = std::clamp(CaesuraTickAt(section, x), 0, segment.length);
    if (shown && x >= xs)
    {
        if (x > xe)
            segment.caesura_end = tick;
        else
            segment.caesura_mode = (segment.caesura_mode + 1) % 3;
    }
    else
    {
        segment.caesura_start = tick;
        // With an open end, a start on the section's last tick would leave an empty arrow, so the
        // caesura is removed: in a section of 1024 ticks, a click snapped to 1024 stores -1.
        if (segment.caesura_end == -1 && segment.caesura_start == segment.length) segment.caesura_start = -1;
    }
    CaesuraChanged();
}

void UIMelodyEditorHeader::CaesuraRemove(int32_t section)
{
    MelodyEditorSettings* settings = fContext->Settings();
    if (settings == nullptr || settings->segments[static_cast<size_t>(section)].motive == 0) return;
    auto& segment = settings->segments[static_cast<size_t>(section)];
    // A start of -1 hides the arrow, and the end of -1 lets the next one placed by a click reach
    // to the section's end. The mode is kept.
    segment.caesura_start = -1;
    segment.caesura_end = -1;
    CaesuraChanged();
}

// Decides what the press has grabbed and remembers the press position and both edges for
// CaesuraDragTo. If it returns early, the grip stays None and the later drag calls do nothing.
void UIMelodyEditorHeader::CaesuraBeginDrag(int32_t section, float x)
{
    fCaesuraDrag = {};
    MelodyEditorSettings* settings = fContext->Settings();
    if (settings == nullptr || settings->segments[static_cast<size_t>(section)].motive == 0) return;
    auto& segment = settings->segments[static_cast<size_t>(section)];
    float xs = 0, xe = 0;
    const bool shown = CaesuraSpan(section, &xs, &xe);
    fCaesuraDrag.section = section;
    fCaesuraDrag.pressX = x;
    fCaesuraDrag.xs = xs;
    fCaesuraDrag.xe = xe;
    const int32_t tick = CaesuraTickAt(section, x);
    // Start is tested before End, so where the two grips overlap the press takes the start.
    if (shown && x >= xs - kCaesuraGrip && x <= xs + kCaesuraGrip)
    {
        fCaesuraDrag.grip = caesura_drag::Grip::Start;
        // Pulling the start of an inactive arrow switches it to a rest, but only when it has an
        // explicit end after its start; an open end of -1 does not qualify.
        if (segment.caesura_mode == 0 && segment.caesura_end > segment.caesura_start)
            segment.caesura_mode = 1;
        segment.caesura_start = tick;
    }
    else if (shown && x >= xe - kCaesuraGrip && x <= xe + kCaesuraGrip)
    {
        fCaesuraDrag.grip = caesura_drag::Grip::End;
        segment.caesura_end = tick;
    }
    else if (shown && ((x >= xs && x < xe) || (xs == xe && x == xs)))
        fCaesuraDrag.grip = caesura_drag::Grip::Move;
    else
    {
        // A new arrow starts at the press, and the drag then moves its end, so New and End share a
        // case in CaesuraDragTo.
        fCaesuraDrag.grip = caesura_drag::Grip::New;
        segment.caesura_start = tick;
    }
}

void UIMelodyEditorHeader::CaesuraDragTo(float x)
{
    MelodyEditorSettings* settings = fContext->Settings();
    const int32_t section = fCaesuraDrag.section;
    if (settings == nullptr || section < 0 || section >= static_cast<int32_t>(settings->segments.size()))
        return;
    auto& segment = settings->segments[static_cast<size_t>(section)];
    const auto clamped = [&](float at) { return std::clamp(CaesuraTickAt(section, at), 0, segment.length); };
    switch (fCaesuraDrag.grip)
    {
    case caesura_drag::Grip::Start:
        segment.caesura_start = clamped(x);
        break;
    case caesura_drag::Grip::Move:
        // Both ends are computed from the edges at the press, so snapping errors do not add up
        // over many mouse moves. With edges at 120 and 160 and a press at 140, the pointer at 150
        // gives 130 and 170 before snapping. Each end is clamped on its own, so the arrow shrinks
        // against the section's border.
        segment.caesura_start = clamped(fCaesuraDrag.xs + x - fCaesuraDrag.pressX);
        segment.caesura_end = clamped(fCaesuraDrag.xe + x - fCaesuraDrag.pressX);
        break;
    case caesura_drag::Grip::End:
    case caesura_drag::Grip::New:
        segment.caesura_end = clamped(x);
        break;
    case caesura_drag::Grip::None:
        return;
    }
    // Only redraws; the melody is updated once, when CaesuraEndDrag calls CaesuraChanged.
    Invalidate();
}

void UIMelodyEditorHeader::CaesuraEndDrag()
{
    MelodyEditorSettings* settings = fContext->Settings();
    // Section and grip are read out before the drag state is reset, because the rest of the method
    // still needs them.
    const int32_t section = fCaesuraDrag.section;
    const caesura_drag::Grip grip = fCaesuraDrag.grip;
    fCaesuraDrag = {};
    if (settings == nullptr || grip == caesura_drag::Grip::None || section < 0 ||
        section >= static_cast<int32_t>(settings->segments.size()))
        return;
    auto& segment = settings->segments[static_cast<size_t>(section)];
    // An arrow moved off the section, both ends on one tick, is gone.
    if (grip == caesura_drag::Grip::Move && segment.caesura_start == segment.caesura_end)
        segment.caesura_start = segment.caesura_end = -1;
    // Puts a reversed drag in order, so 512 to 256 is stored as 256 to 512. This must precede the
    // test for the section's end, which expects the later tick in caesura_end; an open end of -1
    // is left alone.
    if (segment.caesura_end >= 0 && segment.caesura_end < segment.caesura_start)
        std::swap(segment.caesura_start, segment.caesura_end);
    // Reaching the section's end, the arrow follows later length changes.
    if (segment.caesura_end >= segment.length) segment.caesura_end = -1;
    CaesuraChanged();
}

// Button value 1 edits and any other value removes the caesura. Without a window no drag can be
// tracked, so the press counts as a click.
void UIMelodyEditorHeader::CaesuraPress(int32_t section, PPoint point, int buttons)
{
    MelodyEditorSettings* settings = fContext->Settings();
    if (settings == nullptr || settings->segments[static_cast<size_t>(section)].motive == 0) return;
    if (buttons != 1)
    {
        CaesuraRemove(section);
        return;
    }
    auto* window = dynamic_cast<UIWindowBase*>(Window());
    if (window == nullptr || !window->WaitForDragOrRelease())
    {
        CaesuraClick(section, point.x);
        return;
    }
    // Must run before the cursor is set, which depends on the grip chosen here.
    CaesuraBeginDrag(section, point.x);
    UICursor::SetTo(fCaesuraDrag.grip == caesura_drag::Grip::Move ? CURSOR_SIZE_WE : CURSOR_CAESURA, window);
    window->TrackMouse([this](PPoint now) { CaesuraDragTo(now.x); }, false);
    UICursor::SetTo(CURSOR_ARROW, window);
    CaesuraEndDrag();
}

// Every completed edit ends here, whether click, removal or drag, so the melody and the drawn row
// stay in step with the fields.
void UIMelodyEditorHeader::CaesuraChanged()
{
    // The grid stays; the melody plays the new caesura.
    fContext->UpdateMelody(false, true);
    Invalidate();
}
