// The view state of the element: which ticks and pitches are visible and where they lie in pixels.
#include "editor/phraseeditor/PhraseEditorElement2.h"

#include "framework/PFontManager.h"
#include "model/phrase/GridQuantisation.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIElementWindow.h"

#include <algorithm>
#include <cmath>

using namespace editing_flags;

namespace
{
// Truncation towards zero that stays defined for values no int can hold (a hostile zoom or row height).
int32_t TruncToInt(double value)
{
    // NaN is the one value that differs from itself. It would pass through the clamp, and its cast
    // to int is undefined.
    if (!(value == value)) return 0;
    // Both bounds are exact as doubles, so the cast below stays in range.
    value = std::clamp(value, -2147483648.0, 2147483647.0);
    return static_cast<int32_t>(value);
}
} // namespace

int32_t PhraseEditorElement2::CompactRowHeight()
{
    // Truncated to whole pixels: a scaled size of 12 gives 15.6, hence rows of 15.
    return static_cast<int32_t>(PFontManager::ScaleSize(1.0f) * 1.3f);
}

float PhraseEditorElement2::CompactBandTop() const
{
    return std::floor(margin + fFrame.top);
}

void PhraseEditorElement2::SetRowHeight(int32_t base)
{
    // Without a window there is no UI scale, and the base stays as given. With one, a base of 10
    // at scale 1.5 becomes 15.
    rowHeightBase = base;
    if (UIElementWindow* target = GetWindow(); target != nullptr)
        rowHeightBase = TruncToInt(static_cast<double>(base) * target->GetUIScale());
}

void PhraseEditorElement2::SetHorizontalZoom(float value)
{
    // A NaN fails every comparison, so the first test sends it to the smallest scale too.
    if (!(value >= kMinPixelsPerQuarter))
        value = kMinPixelsPerQuarter;
    else if (value > kMaxPixelsPerQuarter)
        value = kMaxPixelsPerQuarter;
    // The element's own limit comes last, so it wins even where it lies below the general minimum.
    if (value > static_cast<float>(maxPixelsPerQuarter)) value = static_cast<float>(maxPixelsPerQuarter);
    pixelsPerQuarter = value;
}

void PhraseEditorElement2::ZoomToFitWidth(float width)
{
    fitWidth = width;
    double quarters = (static_cast<double>(viewEndTick) - viewStartTick) / kTicksPerQuarter;
    // A view shorter than a quarter, empty or reversed counts as one quarter, which keeps the
    // division sound. A view of 4096 ticks is 16 quarters; with 800 pixels between the margins
    // that asks for 50 pixels per quarter, before the limits apply.
    if (quarters < 1.0) quarters = 1.0;
    SetHorizontalZoom(static_cast<float>((width - 2 * margin) / quarters));
}

// Turns a wished row height into the one used, and places the pitch range in the note area. The
// result is truncated, so rows under one pixel return 0; rowHeight holds the real value. Compact
// lanes leave before the visible pitches are touched.
int32_t PhraseEditorElement2::ComputeRowLayout(float requested)
{
    if ((flags & EF_COMPACT) != 0)
    {
        rowHeight = static_cast<float>(CompactRowHeight());
        return static_cast<int32_t>(rowHeight);
    }
    float h = requested;
    // Rows are whole pixels or one of three fractions: 7.8 becomes 7, and 0.7 becomes 0.5.
    if (h >= 1.0f)
        h = std::floor(h);
    else if (h >= 0.5f)
        h = 0.5f;
    else if (h >= 0.25f)
        h = 0.25f;
    else
        h = 0.2f; // also what a NaN request becomes

    topVisiblePitch = rangeHigh;
    bottomVisiblePitch = rangeLow;
    rowHeight = std::min(static_cast<float>(rowHeightBase), h);
    // A base of 0 or below would leave rows of no height to divide by.
    if (!(rowHeight > 0)) rowHeight = h;

    int32_t rows = std::max(rangeHigh - rangeLow + 1, 1);
    const int32_t avail = TruncToInt(noteAreaHeight);
    // minRows takes over only when the area has room for fewer rows than that.
    if (rows < minRows && minRows > avail / rowHeight) rows = minRows;

    if ((flags & EF_CENTER_VERTICALLY) != 0)
    {
        // Half the spare height goes below the rows. With 200 pixels and 10 rows of 15, 50 are
        // spare and the offset is 25; that holds one more whole row, so one pitch is added at each
        // end and 10 pixels remain as offset.
        const int32_t off = TruncToInt(avail - rows * static_cast<double>(rowHeight)) >> 1;
        verticalOffset = off;
        const int32_t r = static_cast<int32_t>(rowHeight);
        if (r > 0 && off >= r && rowHeight >= 1.0f)
        {
            const int32_t q = off / r;
            verticalOffset = off % r;
            bottomVisiblePitch = static_cast<int16_t>(rangeLow - q);
            topVisiblePitch = static_cast<int16_t>(rangeHigh + q);
        }
    }
    else if (rowHeight != std::floor(static_cast<float>(avail) / rows))
    {
        // Rows held to a smaller height leave room for more of them, and half of these go below
        // the range: if 20 fit and 12 are needed, the view starts 4 pitches lower. When too few
        // fit, the number is negative and the view starts higher, near the middle of the range.
        const int32_t extra = (TruncToInt(avail / rowHeight) - rows) >> 1;
        bottomVisiblePitch = static_cast<int16_t>(rangeLow - extra);
    }
    return static_cast<int32_t>(rowHeight);
}

// Finds the pitches used by the phrases in view, pads and widens that range, then sets the row
// height from it. Returns the number of rows.
int32_t PhraseEditorElement2::ComputeNoteRange()
{
    int32_t low = 255, high = 255;
    bool found = false;
    // The editing modes measure the notes as edited, the others as rendered.
    const bool ownNotes = mode == EM_EDIT_NOTES || mode == EM_LANE_EDIT;
    for (PhraseInstance* instance : ShownInstances())
    {
        const int64_t start = instance->start;
        // Ends are exclusive: a phrase that stops exactly where the view starts, or starts where
        // it ends, does not count. The 64-bit start keeps the sum from overflowing.
        if (start >= viewEndTick || start + instance->GetLength() <= viewStartTick) continue;
        // Pointers, because an extent borrowed below is stored in the instance and not just used
        // here.
        int16_t* chosenHigh = ownNotes ? &instance->edit_highest : &instance->rendered_highest;
        int16_t* chosenLow = ownNotes ? &instance->edit_lowest : &instance->rendered_lowest;
        const int16_t otherHigh = ownNotes ? instance->rendered_highest : instance->edit_highest;
        const int16_t otherLow = ownNotes ? instance->rendered_lowest : instance->edit_lowest;
        // The list not yet measured borrows the other one's extent, so that a fresh instance still opens
        // on its notes.
        if (*chosenLow > *chosenHigh && otherLow < otherHigh)
        {
            *chosenHigh = otherHigh;
            *chosenLow = otherLow;
        }
        // The first phrase sets both ends; the initial 255 would otherwise stay as the highest
        // pitch.
        if (!found)
        {
            low = *chosenLow;
            high = *chosenHigh;
            found = true;
        }
        else
        {
            low = std::min<int32_t>(low, *chosenLow);
            high = std::max<int32_t>(high, *chosenHigh);
        }
    }

    if (!found || high < low)
    {
        low = kDefaultLowPitch;
        high = kDefaultHighPitch;
        rangeLow = bottomVisiblePitch = static_cast<int16_t>(low);
        rangeHigh = topVisiblePitch = static_cast<int16_t>(high);
    }
    else
    {
        rangeLow = bottomVisiblePitch = static_cast<int16_t>(low);
        rangeHigh = topVisiblePitch = static_cast<int16_t>(high);
        if (low < -12)
            low = -12;
        else if (high > 140)
            high = 140;
    }

    rangeLow = static_cast<int16_t>(low - pitchPadding);
    rangeHigh = static_cast<int16_t>(high + pitchPadding);
    if (fixedLowPitch >= 0)
    {
        rangeLow = bottomVisiblePitch = fixedLowPitch;
        // Only the bottom is pinned, and the span is kept: with notes from 60 to 72, padding 2 and
        // a fixed low pitch of 48, the range is 48 to 64.
        rangeHigh = topVisiblePitch = static_cast<int16_t>(fixedLowPitch + (high - low) + 2 * pitchPadding);
    }
    // Grows by a row at each end, so it may pass minRows by one: 17 rows with a minimum of 20
    // become 21. The limits stop the 16-bit pitches from wrapping.
    while (rangeHigh - rangeLow + 1 < minRows && rangeLow > -32768 && rangeHigh < 32767)
    {
        --rangeLow;
        ++rangeHigh;
    }

    const int32_t rows = rangeHigh - rangeLow + 1;
    // A fixed height skips ComputeRowLayout, so the visible pitches stay as set above.
    if (fixedRowHeight > 0)
    {
        rowHeight = fixedRowHeight;
        return rows;
    }
    ComputeRowLayout((noteAreaHeight - 2 * margin) / static_cast<float>(std::max<int32_t>(rows, minRows)));
    return rows;
}

void PhraseEditorElement2::ResetVerticalView()
{
    // Negative values mean "not fixed" to ComputeNoteRange, which then follows the notes again.
    fixedLowPitch = -1;
    fixedRowHeight = -1.0f;
    verticalResetPending = 1;
    if (GetWindow() != nullptr) Invalidate();
}

void PhraseEditorElement2::SetBlockDisplay(bool on)
{
    blockDisplay = on ? 1 : 0;
    // Switching blocks off keeps the vertical view as it is.
    if (on) ResetVerticalView();
}

float PhraseEditorElement2::NoteAreaLeft() const
{
    float left = fFrame.left + margin;
    if ((flags & EF_KEYBOARD) != 0) left += (flags & EF_COMPACT) != 0 ? 14.0f : keyboardWidth;
    if ((flags & EF_LEFT_INSET) != 0) left += 6.0f;
    return left;
}

float PhraseEditorElement2::XForTick(int32_t tick) const
{
    // Subtracted as doubles, so distant ticks cannot overflow, then rounded to the nearest pixel:
    // at 50 pixels per quarter, 100 ticks are 19.53 pixels and land on 20.
    const double offset = (static_cast<double>(tick) - viewStartTick) * pixelsPerQuarter / kTicksPerQuarter;
    return static_cast<float>(std::floor(NoteAreaLeft() + std::floor(offset + 0.5)));
}

int32_t PhraseEditorElement2::TickAtX(float x, int32_t grid, bool snapDown, bool* clipped) const
{
    if (clipped != nullptr) *clipped = false;
    const float left = NoteAreaLeft();
    if (x < left + margin)
    {
        if (clipped != nullptr) *clipped = true;
        // The view's start is returned as it is, without snapping.
        return viewStartTick;
    }
    const double pixels = static_cast<double>(TruncToInt((x - left - margin) * kTicksPerQuarter));
    int32_t tick = TruncToInt(pixels / pixelsPerQuarter + viewStartTick);
    if (grid > 0) tick = snapDown ? QuantizeTicksDown(tick, grid) : QuantizeTicksNearest(tick, grid);
    // Tested after snapping, which can round past the end: with the view ending at 1000 and a grid
    // of 64, tick 995 snaps to 1024 and comes back as 1000, off the grid.
    if (tick > viewEndTick)
    {
        if (clipped != nullptr) *clipped = true;
        tick = viewEndTick;
    }
    return tick;
}

float PhraseEditorElement2::RowTop(int32_t pitch) const
{
    // Rows are counted upwards from the bottom, and the 1 reaches the row's upper edge. With 60 as
    // the lowest pitch, rows of 10 and an offset of 5, pitch 62 has its top 35 pixels above the
    // lower margin.
    const double rows = (static_cast<double>(pitch) - bottomVisiblePitch + 1) * rowHeight + verticalOffset;
    return static_cast<float>(fFrame.bottom - margin - std::floor(rows));
}

float PhraseEditorElement2::RowBottom(int32_t pitch) const
{
    // Rows of a fraction of a pixel still get one pixel to be drawn in.
    return RowTop(pitch) + std::max(std::floor(rowHeight), 1.0f);
}

// The reverse of RowTop: in its example, 30 pixels above the lower margin gives 62 again. Ranges
// may reach below 0, so without bounded a result of -1 can be a real row.
int32_t PhraseEditorElement2::PitchAtY(float y, bool bounded) const
{
    if (bounded && (y < fFrame.top + margin || y > fFrame.bottom - margin)) return -1;
    return TruncToInt(bottomVisiblePitch + static_cast<double>(TruncToInt(
                                               (fFrame.bottom - margin - verticalOffset - y) / rowHeight)));
}
