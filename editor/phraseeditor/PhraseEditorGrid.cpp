// The beat grid of the note area and the note area's own geometry.
#include "editor/phraseeditor/BeatGrid.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/phraseeditor/PhraseEditorTheme.h"

#include "framework/PDrawSurface.h"

#include <cmath>

using namespace editing_flags;

// Draws the vertical lines of the beat grid and works out where the note area lies inside the
// frame. The line walk first turns the division into a spacing and a count of lines per beat
// group, widens both until lines are at least 8 pixels apart, and then fills one-pixel columns
// across the given area. DrawBeatGrid feeds it the element's zoom and grid setting. The note
// area's left edge and width come from GetNoteAreaSpan, on which the area rectangle and the
// position marker also rest.
void DrawGridLines(PDrawSurface* surface, PRect area, float pixelsPerQuarter, int division)
{
    // A spacing of zero would never grow to 8 in the widening loop, and a division of zero would
    // be divided by. The negated comparison also turns away a NaN.
    if (surface == nullptr || division <= 0 || !(pixelsPerQuarter > 0)) return;
    const double x = pixelsPerQuarter;
    double spacing = division / 256.0 * x;
    int beatPeriod;
    if (division >= 256)
    {
        beatPeriod = 1;
    }
    else if (division == 170)
    {
        beatPeriod = 3;
        // Taken from the exact fraction, since 170 / 256 falls short of two thirds and the lines
        // would drift off the beats. Three of these steps cover two quarters.
        spacing = x * 2 / 3;
    }
    else if (division == 85)
    {
        beatPeriod = 3;
        spacing = x / 3;
    }
    else if (division == 42)
    {
        beatPeriod = 6;
        spacing = x / 6;
    }
    else
    {
        beatPeriod = 256 / division;
    }
    while (spacing < 8)
    {
        if (beatPeriod == 3 || beatPeriod == 6)
        {
            // Triplets cannot be thinned by halves, so the whole group becomes one step: division
            // 85 at 15 pixels per quarter goes from 5 to 15.
            spacing *= beatPeriod;
            beatPeriod = 1;
        }
        else
        {
            spacing *= 2;
            // Doubling the spacing and halving the period keeps the group's width: division 32 at
            // 40 pixels per quarter goes from 5 pixels and 8 lines to 10 and 4.
            if (beatPeriod >= 2) beatPeriod /= 2;
        }
    }
    const double group = spacing * beatPeriod;
    double h = 0;
    if (area.left < 0)
    {
        // Start at the last whole group left of the visible part, so that beats keep their colour.
        double period = group;
        if (division == 42 || division == 85) period = x * 256;
        if (division == 170) period = x * 512;
        // With area.left at -1000 and a period of 80, h becomes 960, so the walk starts at -40 on
        // a beat line.
        h = std::floor(-area.left / period) * period;
    }
    const uint32_t grid = phrase_theme::Colour(phrase_theme::kGrid);
    const uint32_t beat = phrase_theme::Colour(phrase_theme::kGridBeat);
    const double width = static_cast<double>(area.right) - area.left;
    // A lane spans the whole song: only the columns inside the clip are filled (the walk itself stays as it
    // is, so every column keeps its place and colour).
    const PRect clip = surface->Clip();
    for (int64_t n = 0; h <= width; ++n, h += spacing)
    {
        const float column = static_cast<float>(std::floor(h + 0.5) + area.left);
        // Columns only move right, so the first one past the clip ends the walk, while one before
        // it is merely skipped and still counted in n.
        if (column >= clip.right) break;
        if (column + 1 <= clip.left) continue;
        surface->FillRect(PRect{column, area.top, column + 1, area.bottom}, pixel_mode::Blend,
                          n % beatPeriod == 0 ? beat : grid);
    }
}

void PhraseEditorElement2::DrawBeatGrid(PDrawSurface* surface, PRect area)
{
    DrawGridLines(surface, area, pixelsPerQuarter, GetGridTicks());
}

float PhraseEditorElement2::KeyboardPart() const
{
    if ((flags & EF_KEYBOARD) == 0) return 0;
    return (flags & EF_COMPACT) != 0 ? 14.0f : keyboardWidth;
}

PRect PhraseEditorElement2::GetNoteAreaRect() const
{
    float left, width;
    GetNoteAreaSpan(&left, &width);
    return PRect{left, fFrame.top + margin, left + width, fFrame.bottom - margin};
}

// Either pointer may be null if the caller wants only one value. The inset is added to the left
// and taken from the width, so the right edge stays in place.
void PhraseEditorElement2::GetNoteAreaSpan(float* left, float* width) const
{
    float l = fFrame.left + margin + KeyboardPart();
    float w = fFrame.Width() - 2 * margin - KeyboardPart();
    if ((flags & EF_LEFT_INSET) != 0)
    {
        l += 6;
        w -= 6;
    }
    if (left != nullptr) *left = l;
    if (width != nullptr) *width = w;
}

// Two pixels wide around the marker's tick, which is counted from the left of the note area and
// not from viewStartTick. Without the flag the rectangle comes back inverted, with no area.
PRect PhraseEditorElement2::GetPositionMarkerRect() const
{
    if ((flags & EF_POSITION_MARKER) == 0) return PRect{0, 0, -1, -1};
    float left;
    GetNoteAreaSpan(&left, nullptr);
    const float x = static_cast<float>(
        std::floor(static_cast<double>(positionMarkerTick) * pixelsPerQuarter / kTicksPerQuarter + 0.5) +
        left);
    // As long as noteAreaHeight is not set, the height comes from the visible rows, minRows at
    // least: pitches 48 to 71 with rows of 10 give 240.
    const float height =
        noteAreaHeight > 0
            ? noteAreaHeight - 2 * margin
            : static_cast<float>(std::max<int>(minRows, topVisiblePitch - bottomVisiblePitch + 1)) *
                  rowHeight;
    const float top = fFrame.top + margin;
    return PRect{x - 1, top, x + 1, top + height};
}
