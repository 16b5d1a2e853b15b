// The timeline strips: the ruler above a piano roll, the song view's timeline row and its LIVE sections.
#include "editor/TimelinePainter.h"

#include "editor/KeyboardFocusHandler.h"
#include "editor/TESKEditor.h"
#include "editor/TimelinePaintRules.h"
#include "editor/TimelineTheme.h"
#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "model/song/LiveTrigger.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "theory/PitchClass.h"

#include <cmath>
#include <cstdio>
#include <utility>

namespace
{
constexpr uint32_t kTimelineBlack = 0xFF000000;

// Halves go up on both sides of zero (2.5 gives 3, -2.5 gives -2), so rounding does not change
// direction where positions cross the origin.
float TimelineNearest(double value)
{
    return static_cast<float>(std::floor(value + 0.5));
}

// Restores the clip rectangle the painter found.
class TimelineClipScope
{
public:
    explicit TimelineClipScope(PDrawSurface* surface) : fSurface(surface), fClip(surface->Clip()) {}
    // Runs on every way out of a painter, so the clips DrawLiveSections sets for its boxes do not
    // leak to the caller. The surface is not owned and has to outlive the scope.
    ~TimelineClipScope() { fSurface->SetClip(fClip); }
    TimelineClipScope(const TimelineClipScope&) = delete;
    TimelineClipScope& operator=(const TimelineClipScope&) = delete;

private:
    PDrawSurface* fSurface;
    PRect fClip;
};

struct timeline_strip
{
    PDrawSurface* surface = nullptr;
    PFormattedText* label = nullptr;
    PRect frame;
    uint32_t normalText = 0;
    uint32_t selectedText = 0;
    uint32_t grid = 0;
    uint32_t selectedGrid = 0;
};

// Looks the theme colours up once per paint, so the beat loops work from plain values. A null
// label is accepted: the beats then get their grid lines without text.
timeline_strip TimelineStripColours(PDrawSurface* surface, PFormattedText* label, const PRect& frame)
{
    timeline_strip strip;
    strip.surface = surface;
    strip.label = label;
    strip.frame = frame;
    strip.normalText = timeline_theme::Colour(timeline_theme::kNormalText);
    strip.selectedText = timeline_theme::Colour(timeline_theme::kSelectedText);
    strip.grid = timeline_theme::Colour(timeline_theme::kGrid);
    strip.selectedGrid = timeline_theme::Colour(timeline_theme::kSelectedGrid);
    return strip;
}

// A column one pixel wide. Spans that are empty or upside down draw nothing, which lets callers
// compute edges for very low strips without checking them first.
void FillTimelineColumn(PDrawSurface* surface, float x, float top, float bottom, uint32_t colour)
{
    if (bottom > top) surface->FillRect(PRect(x, top, x + 1, bottom), pixel_mode::Copy, colour);
}

// One beat: its label (when it has one) at the beat's left, then its grid line, written without blending.
void PaintTimelineBeat(const timeline_strip& strip, float x, const char* text, bool inside, bool barStart,
                       float pixelsPerBeat)
{
    if (text != nullptr && strip.label != nullptr)
    {
        strip.label->SetText(text);
        strip.label->SetColour(inside ? strip.selectedText : strip.normalText);
        const PPoint at{x + 3, strip.frame.top + 1};
        strip.label->Draw(strip.surface, &at);
    }
    const float top = strip.frame.top;
    const float bottom = strip.frame.bottom;
    const auto h = static_cast<int32_t>(strip.frame.Height());
    if (!barStart)
    {
        // Beats within a bar mark just the bottom quarter: at height 20 the line starts 15 below
        // the top. At 2 pixels per beat or less they are left out, as the lines would run
        // together.
        if (pixelsPerBeat > 2)
            FillTimelineColumn(strip.surface, x, top + static_cast<float>(h - h / 4), bottom, strip.grid);
    }
    else if (!inside)
        FillTimelineColumn(strip.surface, x, top + 4, bottom, strip.grid);
    else
    {
        // The selected colour covers the part of the line that crosses the range band, and the
        // plain grid colour the rest. At height 20 the band ends 10 below the top and the colour
        // changes at 11.
        const float middle = top + static_cast<float>(h / 2 + 1);
        FillTimelineColumn(strip.surface, x, top + 4, middle, strip.selectedGrid);
        FillTimelineColumn(strip.surface, x, middle, bottom, strip.grid);
    }
}

// The selected range as a gradient band over the strip's upper half; offset is where the shown start sits
// right of the origin.
void PaintSelectedRange(PDrawSurface* surface, const PRect& frame, float ox, float offset, int32_t shownStart,
                        int32_t shownLength, float scale, int32_t start, int32_t end, uint32_t colour)
{
    // Widened before adding, so a start near the 32-bit limit cannot overflow.
    const int64_t shownEnd = static_cast<int64_t>(shownStart) + shownLength;
    if (end < shownStart || start >= shownEnd) return;
    // The scale is pixels per 256 ticks. With a scale of 32, a tick 512 after shownStart lies 64
    // pixels right of ox + offset.
    auto xOf = [&](int32_t tick)
    { return ox + offset + TimelineNearest((static_cast<double>(tick) - shownStart) * scale / 256.0); };
    // An end outside the shown ticks is clamped: on the left to the first shown tick, on the right
    // to the full frame width measured from ox.
    const float left = start < shownStart ? ox + offset : xOf(start);
    const float right = end >= shownEnd ? ox + frame.Width() : xOf(end);
    const float bandBottom = frame.top + std::floor(frame.Height() / 2);
    surface->FillGradientRect(PRect(left, frame.top, right, bandBottom), PPoint{left, frame.top},
                              PPoint{left, bandBottom}, timeline_paint::Lighten(colour, 189, 17085), colour);
}

uint32_t SelectedRangeColour(KeyboardFocusHandler* focus)
{
    // Without a focus handler the range gets its inactive colour.
    const bool active = focus != nullptr && focus->CurrentArea() == FourCC("time");
    return timeline_theme::Colour(active ? timeline_theme::kRangeActive : timeline_theme::kRangeInactive);
}

bool IsWhiteLiveKey(int key)
{
    // The remainder is the pitch class: key 60 gives 0 and is white, key 61 gives 1 and is black.
    switch (key % 12)
    {
    case 0:
    case 2:
    case 4:
    case 5:
    case 7:
    case 9:
    case 11:
        return true;
    default:
        return false;
    }
}
} // namespace

// Paints back to front: background, range band, then beat by beat the label and grid line. One
// signature holds for the whole ruler, so each position follows directly from the beat's index;
// DrawSongTimeline has to step instead, because its signature can change on the way.
void TimelinePainter::DrawTimelineRuler(PDrawSurface* surface, const PRect& frame, float noteAreaOffset,
                                        float dataX, int32_t rangeStart, int32_t rangeLength, float scale,
                                        bool rangeShown, int32_t selectionStart, int32_t selectionEnd,
                                        PFormattedText* label, int32_t primaryFormat, int32_t barsOnly,
                                        uint8_t numerator, uint8_t denominator, int32_t barCountStart,
                                        int32_t firstBar)
{
    if (surface == nullptr) return;
    TimelineClipScope scope(surface);
    const float ox = frame.left + dataX;
    surface->FillRect(frame, pixel_mode::Copy, timeline_theme::Colour(timeline_theme::kBackground));
    // An empty or reversed selection counts as no range, which also keeps every beat in its normal
    // colours.
    const bool rangeDrawn = rangeShown && selectionStart < selectionEnd;
    if (rangeDrawn)
        PaintSelectedRange(surface, frame, ox, noteAreaOffset, rangeStart, rangeLength, scale, selectionStart,
                           selectionEnd, SelectedRangeColour(fEditor.GetFocusHandler()));

    const timeline_strip strip = TimelineStripColours(surface, label, frame);
    // This is at least 64 even for an invalid signature, so it can be divided by below.
    const int32_t ticksPerBeat = timeline_paint::TicksPerBeat(numerator, denominator);
    const float pixelsPerBeat = timeline_paint::PixelsPerBeat(scale, numerator, denominator);
    // An invalid signature has no bars of its own: its beats count in fours.
    const int n = numerator >= 1 && numerator <= 16 ? numerator : 4;
    const bool barAndBeat = timeline_paint::ShowsBarAndBeat(primaryFormat, barsOnly, pixelsPerBeat);
    const bool bars = timeline_paint::IsBarsFormat(primaryFormat);
    const int barStride = timeline_paint::BarLabelStride(pixelsPerBeat);
    // Whole beats only: a rangeLength of 1000 at 256 ticks per beat gives 3, and the rest gets no
    // line.
    const int32_t beats = rangeLength / ticksPerBeat;
    const int32_t barBase = barCountStart / ticksPerBeat;
    const float origin = ox + noteAreaOffset;
    const PRect clip = surface->Clip();
    int32_t b = rangeStart / ticksPerBeat;
    for (int32_t k = 0; k < beats; ++k, ++b)
    {
        // Computed from k rather than summed up, so rounding errors do not build up along the
        // strip; rounding to a pixel waits until the beat is painted.
        const float x = origin + static_cast<float>(k) * pixelsPerBeat;
        // Beats run left to right, so the first one past the clip ends the loop. Written as a
        // negation, the test also stops on a position that is not a number.
        if (!(x < clip.right && frame.top < clip.bottom)) break;
        // A label extends right from its beat, so beats up to 64 pixels left of the clip are still
        // painted for the text that may reach into it.
        if (x < clip.left - 64) continue;
        const int64_t tick = static_cast<int64_t>(b) * ticksPerBeat;
        const bool inside = rangeDrawn && tick >= selectionStart && tick < selectionEnd;
        // Negative for beats before barCountStart, hence the floor functions. With n = 4 and
        // firstBar = 0, the beat just before gives -1 and is labelled 0.4, followed by 1.1.
        const int32_t fromBarStart = b - barBase;
        const bool barStart = timeline_paint::FloorMod(fromBarStart, n) == 0;
        char text[32];
        const char* shown = nullptr;
        if (barAndBeat)
        {
            std::snprintf(text, sizeof text, "%d.%d",
                          firstBar + timeline_paint::FloorDiv(fromBarStart, n) + 1,
                          timeline_paint::FloorMod(fromBarStart, n) + 1);
            shown = text;
        }
        else if (bars)
        {
            // The stride is tested first because 0 would make FloorMod divide by zero. With n = 4
            // and a stride of 16 a label comes every 64 beats: bars 1, 17 and 33 when firstBar is
            // 0.
            if (barStride > 0 && barStart && timeline_paint::FloorMod(fromBarStart, n * barStride) == 0)
            {
                std::snprintf(text, sizeof text, "%d",
                              firstBar + timeline_paint::FloorDiv(fromBarStart, n) + 1);
                shown = text;
            }
        }
        else if (timeline_paint::ShowsBeatLabel(pixelsPerBeat, b))
        {
            std::snprintf(text, sizeof text, "%d", b + 1);
            shown = text;
        }
        PaintTimelineBeat(strip, TimelineNearest(x), shown, inside, barStart, pixelsPerBeat);
    }
}

// Walks the song one beat at a time and asks it for bar, beat and signature at each beat near the
// clip, so beat width and bar length follow signature changes. The end handle is painted last, and
// also when there is no song.
void TimelinePainter::DrawSongTimeline(PDrawSurface* surface, const PRect& frame, Song* song, float xOffset,
                                       int32_t startTick, int32_t length, float scale, bool rangeShown,
                                       int32_t selectionStart, int32_t selectionEnd, PFormattedText* label,
                                       int32_t primaryFormat, int32_t barsOnly)
{
    if (surface == nullptr) return;
    TimelineClipScope scope(surface);
    const float ox = frame.left + xOffset;
    const uint32_t background = timeline_theme::Colour(timeline_theme::kBackground);
    surface->FillRect(frame, pixel_mode::Copy, background);
    const bool rangeDrawn = rangeShown && selectionStart < selectionEnd;
    // The 6 is the same inset that the first beat and the live sections start from; all three have
    // to change together or the band shifts against the grid.
    if (rangeDrawn)
        PaintSelectedRange(surface, frame, ox, 6, startTick, length, scale, selectionStart, selectionEnd,
                           SelectedRangeColour(fEditor.GetFocusHandler()));

    if (song != nullptr)
    {
        const timeline_strip strip = TimelineStripColours(surface, label, frame);
        const bool bars = timeline_paint::IsBarsFormat(primaryFormat);
        const PRect clip = surface->Clip();
        TimeSignature signature;
        int32_t bar = 0, beat = 0, sectionStart = 0;
        // Gives the walk its first step size, needed before the loop because beats far left of the
        // clip are stepped over without asking the song.
        song->GetBarAndBeatAt(startTick, &bar, &beat, &signature, &sectionStart);
        int32_t ticksPerBeat = signature.TicksPerBeat();
        float pixelsPerBeat =
            timeline_paint::PixelsPerBeat(scale, signature.numerator, signature.denominator);
        int32_t tick = startTick;
        // Counts down in ticks, so a beat that is only partly inside the length is still painted:
        // 1000 ticks at 256 per beat give four beats, where the ruler's count gives three.
        int64_t remaining = length;
        float x = ox + 6;
        while (x < clip.right && frame.top < clip.bottom && remaining >= 1)
        {
            if (x >= clip.left - 64)
            {
                song->GetBarAndBeatAt(tick, &bar, &beat, &signature, &sectionStart);
                ticksPerBeat = signature.TicksPerBeat();
                pixelsPerBeat =
                    timeline_paint::PixelsPerBeat(scale, signature.numerator, signature.denominator);
                const int n = signature.IsValid() ? signature.numerator : 4;
                const bool inside = rangeDrawn && tick >= selectionStart && tick < selectionEnd;
                const bool barStart = beat == 0;
                // Strides count from sectionStart while the printed number comes from bar. If the
                // bar at sectionStart prints as 6, a stride of 2 labels 6, 8 and 10.
                const int32_t fromBarStart = (tick - sectionStart) / ticksPerBeat;
                const int barStride = timeline_paint::BarLabelStride(pixelsPerBeat);
                char text[32];
                const char* shown = nullptr;
                if (timeline_paint::ShowsBarAndBeat(primaryFormat, barsOnly, pixelsPerBeat))
                {
                    std::snprintf(text, sizeof text, "%d.%d", bar + 1, beat + 1);
                    shown = text;
                }
                else if (bars)
                {
                    if (barStride > 0 && barStart &&
                        timeline_paint::FloorMod(fromBarStart, n * barStride) == 0)
                    {
                        std::snprintf(text, sizeof text, "%d", bar + 1);
                        shown = text;
                    }
                }
                else if (timeline_paint::ShowsBeatLabel(pixelsPerBeat, tick / ticksPerBeat))
                {
                    // The number depends on the signature in force: tick 1024 is beat 5 at 256
                    // ticks per beat and beat 9 at 128.
                    std::snprintf(text, sizeof text, "%d", tick / ticksPerBeat + 1);
                    shown = text;
                }
                PaintTimelineBeat(strip, TimelineNearest(x), shown, inside, barStart, pixelsPerBeat);
            }
            // These three move together, for skipped beats too; otherwise labels and lines would
            // drift away from their ticks.
            tick += ticksPerBeat;
            remaining -= ticksPerBeat;
            x += pixelsPerBeat;
        }
    }

    // The handle that ends the timeline: a tab whose right side narrows to a point.
    const float g = ox + frame.Width();
    // The handle starts a full frame width right of ox, so with an xOffset of 0 or more it lies
    // beyond the frame and shows only where the caller's clip reaches that far.
    const float top = frame.top;
    const float bottom = frame.bottom;
    // Moves each channel about a quarter of the way to white: 0 becomes 63 and 255 stays 255.
    const uint32_t light = timeline_paint::Lighten(background, 192, 16320);
    FillTimelineColumn(surface, g, top, bottom, kTimelineBlack);
    for (float c : {g + 1, g + 2})
    {
        FillTimelineColumn(surface, c, top, top + 1, kTimelineBlack);
        FillTimelineColumn(surface, c, top + 1, bottom - 1, light);
        FillTimelineColumn(surface, c, bottom - 1, bottom, kTimelineBlack);
    }
    // The number of slanted columns grows with the interface scale. At 0 the loop is skipped and
    // the closing edge directly follows the two flat columns.
    const auto narrowing = static_cast<int>(PFontManager::ScaleSize(0.5f));
    for (int k = 0; k < narrowing; ++k)
    {
        const float c = g + 3 + static_cast<float>(k);
        const auto f = static_cast<float>(k);
        // Each column pulls the outline in by one pixel at top and bottom. At height 20 the first
        // has its black pixels at 1 and 18 with the light fill between them.
        FillTimelineColumn(surface, c, top + 1 + f, top + 2 + f, kTimelineBlack);
        FillTimelineColumn(surface, c, top + 2 + f, bottom - 2 - f, light);
        FillTimelineColumn(surface, c, bottom - 2 - f, bottom - 1 - f, kTimelineBlack);
    }
    const auto n = static_cast<float>(narrowing);
    // Closes the tip with what height is left: at height 20 and 4 slanted columns it runs from 5
    // to 15.
    FillTimelineColumn(surface, g + 3 + n, top + 1 + n, bottom - 1 - n, kTimelineBlack);
}

// Paints no background and blends its boxes over what is there, so the timeline row has to be
// painted before it. Each live trigger gets a box with its key's note name, coloured by whether
// its section is active and otherwise by the key.
void TimelinePainter::DrawLiveSections(PDrawSurface* surface, const PRect& frame, Song* song, float xOffset,
                                       int32_t startTick, int32_t length, float scale)
{
    if (surface == nullptr || song == nullptr) return;
    TimelineClipScope scope(surface);
    const uint32_t liveColour = timeline_theme::Colour(timeline_theme::kLiveSection);
    const uint32_t normalText = timeline_theme::Colour(timeline_theme::kNormalText);
    const uint32_t selectedText = timeline_theme::Colour(timeline_theme::kSelectedText);
    PFont* font = PFontManager::Get()->GetAlternateFont();
    PFormattedText text("", font, normalText);
    if (font != nullptr) font->Release(); // the text holds its own reference
    const bool symbols = fEditor.Preferences().use_utf8_for_sharp_flat != 0;
    // Read once, so all boxes of one paint are compared with the same section.
    const EditorLiveMode::live_section active = fEditor.Live().CurrentLiveSection();
    // Kept from before the loop: each box replaces the surface's clip, and intersecting with that
    // one instead would leave nothing for the next box.
    const PRect callerClip = surface->Clip();
    const float ox = frame.left + xOffset;
    const int64_t shownEnd = static_cast<int64_t>(startTick) + length;
    for (const LiveTrigger& trigger : std::as_const(song->liveKeyMap))
    {
        // The start alone decides: with startTick 1024 and length 2048, sections starting at 1024
        // to 3071 are drawn.
        if (trigger.start < startTick || trigger.start >= shownEnd) continue;
        auto xOf = [&](int64_t tick)
        { return ox + 6 + TimelineNearest(static_cast<double>(tick - startTick) * scale / 256.0); };
        // Both edges go through the same rounding, so a section that starts where another ends
        // shares its edge without a gap. The end is added in 64 bits to avoid overflow. The box
        // takes 70 percent of the height, rounded down: 17 of 25.
        const PRect box(xOf(trigger.start), frame.top,
                        xOf(static_cast<int64_t>(trigger.start) + trigger.length),
                        frame.top + std::floor(0.7f * frame.Height()));
        const PRect clipped = callerClip & box;
        if (!clipped.IsValid() || clipped.Width() <= 0 || clipped.Height() <= 0) continue;
        // Keeps a name wider than its section from running into the neighbours.
        surface->SetClip(clipped);
        if (active.IsValid() && active.note == trigger.key)
        {
            surface->FillRect(box, pixel_mode::Blend, liveColour);
            text.SetColour(selectedText);
        }
        else
        {
            // The box imitates the piano key, and the text colour is switched with it to stay
            // readable.
            const bool white = IsWhiteLiveKey(trigger.key);
            surface->FillRect(box, pixel_mode::Blend, white ? 0xC0FFFFFF : 0x80000000);
            text.SetColour(white ? kTimelineBlack : normalText);
            // The range test comes first so that a key of 128 or more is not used as an index. A
            // nonzero entry adds a 3-pixel bar along the top, made opaque whatever alpha the theme
            // colour has.
            if (trigger.key < 128 && fEditor.GetLiveKeys()[trigger.key] != 0)
                surface->FillRect(PRect(box.left, box.top, box.right, box.top + 3), pixel_mode::Copy,
                                  liveColour | 0xFF000000);
        }
        // A trigger without a fragment is named without a scale.
        const Scale* fragmentScale = trigger.fragment != nullptr ? trigger.fragment->GetScale() : nullptr;
        // Has to precede the centring below, which measures the width of this text.
        text.SetText(GetNoteName(trigger.key, false, fragmentScale, symbols));
        // Rounded down to whole pixels: a 25-pixel name in a 40-pixel box starts 7 in. A name
        // wider than the box gets a negative offset and is cut on both sides by the clip.
        const PPoint at{box.left + std::floor((box.Width() - static_cast<float>(text.GetWidth())) / 2),
                        box.top};
        text.Draw(surface, &at);
    }
}
