/*
 * Checks the geometry of the phrase editor element without drawing: ticks to x and back, pitches
 * to rows and back, the limits on zoom and row height, and the pitch range chosen for the shown
 * notes. The horizontal tests set a tick range and a zoom and then ask for positions. The vertical
 * ones either call ComputeRowLayout on a range set by hand, or bind phrases and let
 * ComputeNoteRange find the range and the row height together. Most expected values can be worked
 * out from 256 ticks to a quarter and a margin of one pixel when EF_MARGIN is set.
 */
#include "PhraseEditorFixture.h"

#include "framework/PFontManager.h"
#include "model/phrase/GridQuantisation.h"
#include "model/song/Track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace phrase_editor_layout_test
{

using namespace editing_flags;

namespace
{
// An element of 400 × 200 pixels at (20, 10) with a 30-pixel keyboard strip.
std::unique_ptr<PhraseEditorElement2> MakeLaidOut(EditingFlags2 flags)
{
    auto element = std::make_unique<PhraseEditorElement2>(nullptr, flags, EM_EDIT_NOTES);
    element->SetFrame(PRect{20, 10, 420, 210});
    element->keyboardWidth = 30;
    return element;
}
} // namespace

TEST(PhraseEditorLayout, TicksMapToXAndBackAtSeveralZoomsAndScrolls)
{
    struct Case
    {
        EditingFlags2 flags;
        float zoom;
        int viewStart;
        int tick;
        float x;
    };
    // Note area left: 20 + margin + 30 (keyboard) + 6 (inset).
    const Case cases[] = {
        {EF_KEYBOARD, 64, 0, 0, 50},
        {EF_KEYBOARD, 64, 0, 256, 114},
        {EF_KEYBOARD, 64, 512, 768, 114},
        {EF_KEYBOARD, 10, 0, 100, 54}, // 3.906 pixels rounds to 4
        {EF_KEYBOARD, 10, 0, 64, 53},  // 2.5 rounds up
        {EF_KEYBOARD | EF_LEFT_INSET, 32, 1024, 1536, 120},
        {EF_KEYBOARD | EF_MARGIN, 128, 0, 128, 115},
        {0, 256, 256, 0, -236}, // before the view: left of the note area
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " tick " << c.tick << " flags " << c.flags);
        auto element = MakeLaidOut(c.flags);
        element->SetTickRange(c.viewStart, c.viewStart + 8192);
        element->SetHorizontalZoom(c.zoom);
        // x is the note area's left plus (tick - viewStart) × zoom / 256, rounded: 50 + 256 × 64 /
        // 256 = 114, and with the inset 56 + 512 × 32 / 256 = 120. Without EF_KEYBOARD the strip's
        // 30 pixels do not count, so the last case gives 20 - 256 = -236.
        EXPECT_EQ(element->XForTick(c.tick), c.x);
        // Ticks before the view are left out, because TickAtX clips to the view's start and could
        // not give them back.
        if (c.tick >= c.viewStart)
        {
            // Hit testing measures from one margin further right than drawing.
            const int back = element->TickAtX(c.x + element->margin + 0.0f);
            // Drawing rounds to whole pixels, so the way back may miss by the ticks in one pixel:
            // at zoom 10 that is 25, plus 1 for rounding.
            EXPECT_LE(std::abs(back - c.tick), static_cast<int>(256 / c.zoom) + 1);
        }
    }
}

TEST(PhraseEditorLayout, TickAtXClipsToTheViewAndSnapsToTheGrid)
{
    auto element = MakeLaidOut(EF_KEYBOARD | EF_MARGIN);
    element->SetTickRange(1024, 2048);
    element->SetHorizontalZoom(64); // a quarter every 64 pixels; note area from 51
    bool clipped = false;
    EXPECT_EQ(element->TickAtX(51.5f, 0, false, &clipped), 1024); // inside the second margin
    EXPECT_TRUE(clipped);
    EXPECT_EQ(element->TickAtX(52, 0, false, &clipped), 1024);
    EXPECT_FALSE(clipped);
    // 100 pixels at 4 ticks each, counted from the view's start at 1024.
    EXPECT_EQ(element->TickAtX(52 + 100, 0, false, &clipped), 1424);
    // 1424 / 256 is 5.56, so the nearest grid line is the sixth, 1536, and the one below is the
    // fifth, 1280.
    EXPECT_EQ(element->TickAtX(52 + 100, 256, false, &clipped), 1536); // nearest
    EXPECT_EQ(element->TickAtX(52 + 100, 256, true, &clipped), 1280);  // downwards
    // 85 does not divide a quarter evenly, so the expected value is taken from the quantiser that
    // the result has to agree with.
    EXPECT_EQ(element->TickAtX(52 + 100, 85, false, &clipped), QuantizeTicksNearest(1424, 85));
    // x 400 would be tick 1024 + 348 × 4 = 2416, past the view's end, so the end is returned and
    // the flag set.
    EXPECT_EQ(element->TickAtX(400, 0, false, &clipped), 2048);
    EXPECT_TRUE(clipped);

    // The snaps of bars and beats in 4/4, 3/4 and 6/8 (a dotted-quarter beat), from tick 1424.
    struct Snap
    {
        // Grid lines count from tick 0, not from the view's start, and the snapped tick is not
        // clipped again: on a grid of 768, 1424 goes down to 768, which lies before the view's
        // 1024.
        int32_t grid, nearest, down;
    };
    const Snap snaps[] = {
        {1024, 1024, 1024}, // a 4/4 bar
        {768, 1536, 768},   // a 3/4 or 6/8 bar
        {384, 1536, 1152},  // a 6/8 beat
        {256, 1536, 1280},  // a 4/4 or 3/4 beat
    };
    for (const Snap& snap : snaps)
    {
        EXPECT_EQ(element->TickAtX(52 + 100, snap.grid, false), snap.nearest) << snap.grid;
        EXPECT_EQ(element->TickAtX(52 + 100, snap.grid, true), snap.down) << snap.grid;
    }
}

TEST(PhraseEditorLayout, PitchesMapToRowsAndBack)
{
    auto element = MakeLaidOut(EF_KEYBOARD | EF_MARGIN);
    element->bottomVisiblePitch = 48;
    struct Case
    {
        float rowHeight;
        int offset;
        int pitch;
        float top;
        float bottom;
    };
    // Frame bottom 210, margin 1.
    const Case cases[] = {
        {10, 0, 48, 199, 209},   {10, 0, 60, 79, 89},     {10, 4, 48, 195, 205},
        {2.5f, 0, 49, 204, 206}, {0.5f, 0, 50, 208, 209}, // a row is at least one pixel high
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "row " << c.rowHeight << " pitch " << c.pitch);
        element->rowHeight = c.rowHeight;
        element->verticalOffset = c.offset;
        // The top is 209 - (pitch - 48 + 1) × rowHeight - offset, so pitch 60 starts at 209 - 130
        // = 79 and a positive offset lifts the rows. At 2.5 pixels pitch 49 spans 204 .. 206, the
        // whole pixels of its height.
        EXPECT_EQ(element->RowTop(c.pitch), c.top);
        EXPECT_EQ(element->RowBottom(c.pitch), c.bottom);
        // Below one pixel a row shares its pixel with others, so a y no longer stands for a single
        // pitch.
        if (c.rowHeight >= 1)
        {
            EXPECT_EQ(element->PitchAtY(c.top + 0.5f), c.pitch);
        }
    }
    element->rowHeight = 10;
    element->verticalOffset = 0;
    // With true as second argument a y in the one-pixel margin gives -1 and not the nearest row.
    EXPECT_EQ(element->PitchAtY(10.5f, true), -1); // inside the top margin
    EXPECT_EQ(element->PitchAtY(209.5f, true), -1);
    EXPECT_EQ(element->PitchAtY(208, true), 48);
}

TEST(PhraseEditorLayout, HorizontalZoomIsClamped)
{
    struct Case
    {
        float value;
        int32_t maxPixels;
        float expected;
    };
    // NaN fails every ordered comparison, so a clamp made of plain comparisons could let it
    // through. It has to end at the lower bound, and infinity at the upper one.
    const Case cases[] = {
        {0, 1024, 0.0001f},
        {-5, 1024, 0.0001f},
        {5000, 1024, 1024},
        {5000, 300, 300},
        {200, 100, 100},
        {12.5f, 1024, 12.5f},
        {std::numeric_limits<float>::quiet_NaN(), 1024, 0.0001f},
        {std::numeric_limits<float>::infinity(), 1024, 1024},
    };
    for (const Case& c : cases)
    {
        PhraseEditorElement2 element(nullptr, 0, EM_DISPLAY);
        // The limit is set before the zoom, because the value is clamped during the call and the
        // clamped one is kept.
        element.maxPixelsPerQuarter = c.maxPixels;
        element.SetHorizontalZoom(c.value);
        EXPECT_EQ(element.pixelsPerQuarter, c.expected) << c.value << " max " << c.maxPixels;
    }
}

TEST(PhraseEditorLayout, ZoomToFitWidthDividesByAtLeastOneQuarter)
{
    PhraseEditorElement2 element(nullptr, EF_MARGIN, EM_DISPLAY);
    element.SetTickRange(0, 100);
    // One margin pixel on each side leaves 200 of the 202. The 100 ticks are less than a quarter
    // and count as a whole one, hence 200 pixels a quarter.
    element.ZoomToFitWidth(202);
    EXPECT_EQ(element.pixelsPerQuarter, 200); // not 200 / (100 / 256)
    EXPECT_EQ(element.fitWidth, 202);
    element.SetTickRange(512, 512 + 4 * 256);
    element.ZoomToFitWidth(402);
    // Four quarters share 402 - 2 = 400 pixels. The same call below gives 50 once the maximum is
    // lower.
    EXPECT_EQ(element.pixelsPerQuarter, 100);
    element.maxPixelsPerQuarter = 50;
    element.ZoomToFitWidth(402);
    EXPECT_EQ(element.pixelsPerQuarter, 50);
}

TEST(PhraseEditorLayout, RowHeightsAreQuantisedAndHeldToTheBase)
{
    struct Case
    {
        float requested;
        int32_t base;
        float expected;
    };
    // Heights from one pixel up lose their fraction, and smaller ones go down to one pixel divided
    // by a whole number: 0.3 becomes 1/4 and 0.7 becomes 1/2, with 1/5 as the least. The base is
    // the upper limit, so 12.2 with a base of 9 gives 9.
    const Case cases[] = {
        {0.3f, 16, 0.25f}, {0.1f, 16, 0.2f}, {7.9f, 16, 7}, {0.7f, 16, 0.5f},
        {1.0f, 16, 1},     {40, 16, 16},     {12.2f, 9, 9}, {0, 16, 0.2f},
    };
    for (const Case& c : cases)
    {
        PhraseEditorElement2 element(nullptr, 0, EM_DISPLAY);
        element.rowHeightBase = c.base;
        element.noteAreaHeight = 100;
        element.ComputeRowLayout(c.requested);
        EXPECT_EQ(element.rowHeight, c.expected) << c.requested;
    }
}

TEST(PhraseEditorLayout, RowLayoutCentresOrSpreadsTheRange)
{
    // 13 rows of 7 pixels in 100: 9 pixels left over.
    PhraseEditorElement2 centred(nullptr, EF_CENTER_VERTICALLY, EM_DISPLAY);
    centred.rangeLow = 56;
    centred.rangeHigh = 68;
    centred.noteAreaHeight = 100;
    centred.ComputeRowLayout(7.9f);
    // Half of the 9 spare pixels, rounded down. That is less than a row, so the visible pitches
    // stay those of the range.
    EXPECT_EQ(centred.verticalOffset, 4);
    EXPECT_EQ(centred.bottomVisiblePitch, 56);
    EXPECT_EQ(centred.topVisiblePitch, 68);
    // 5 rows of 10 pixels in 200: 75 pixels each side, seven whole rows and 5 pixels.
    centred.rangeLow = 60;
    centred.rangeHigh = 64;
    centred.minRows = 1;
    centred.noteAreaHeight = 200;
    centred.ComputeRowLayout(10);
    EXPECT_EQ(centred.verticalOffset, 5);
    // The seven whole rows widen the view at both ends, 60 - 7 and 64 + 7; only the remaining 5
    // pixels go into the offset.
    EXPECT_EQ(centred.bottomVisiblePitch, 53);
    EXPECT_EQ(centred.topVisiblePitch, 71);

    // Without centring the spare rows go half below the range.
    PhraseEditorElement2 plain(nullptr, 0, EM_DISPLAY);
    plain.rangeLow = 60;
    plain.rangeHigh = 64;
    plain.minRows = 1;
    plain.noteAreaHeight = 200;
    plain.ComputeRowLayout(10);
    // 200 pixels hold 20 rows and the range takes 5. Half of the 15 spare ones, rounded down to 7,
    // go below it, while the top pitch stays at the range's 64.
    EXPECT_EQ(plain.bottomVisiblePitch, 53);
    EXPECT_EQ(plain.topVisiblePitch, 64);
    EXPECT_EQ(plain.verticalOffset, 0);
}

TEST(PhraseEditorLayout, NoteRangesFollowTheShownInstances)
{
    struct Case
    {
        const char* what;
        std::vector<std::vector<NoteSpec>> phrases;
        int padding;
        int16_t minRows;
        int16_t low;
        int16_t high;
    };
    // A short range gains a row at both ends until minRows is reached: 60 .. 64 has 5 rows, then
    // 7, 9, 11 and 13, which gives 56 .. 68 and may pass the minimum by one. Only one end is
    // clamped: a low raised to -12 leaves a high of 150 alone, and the limit of 140 applies when
    // the low end needed no clamping.
    const Case cases[] = {
        {"nothing bound", {}, 0, 12, 48, 72},
        {"nothing bound, padded", {}, 4, 12, 44, 76},
        {"60..64 grows by two rows a step", {{{0, 256, 60}, {256, 256, 64}}}, 0, 12, 56, 68},
        {"-20..150 clamps only the low side", {{{0, 256, -20}, {0, 256, 150}}}, 0, 12, -12, 150},
        {"high clamps when low is in range", {{{0, 256, 30}, {0, 256, 150}}}, 0, 12, 30, 140},
        {"two phrases", {{{0, 256, 50}}, {{0, 256, 70}}}, 0, 12, 50, 70},
        {"padding", {{{0, 256, 60}, {0, 256, 80}}}, 4, 12, 56, 84},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PhraseEditorElement2 element(nullptr, 0, EM_EDIT_NOTES);
        // The element is given plain pointers to these phrases. They stay valid while the vector
        // grows, since only the unique_ptrs move.
        std::vector<std::unique_ptr<PhraseInstance>> owned;
        for (size_t i = 0; i < c.phrases.size(); ++i)
        {
            // The phrases start 1024 ticks apart, so all of them fall in the view of 4096 ticks
            // set below.
            owned.push_back(MakeInstance(static_cast<int>(i) * 1024, 1024, c.phrases[i]));
            element.AddPhraseInstance(owned.back().get());
        }
        element.SetTickRange(0, 4096);
        element.SetPitchPadding(c.padding);
        element.SetMinRows(c.minRows);
        element.SetNoteAreaHeight(300);
        element.ComputeNoteRange();
        EXPECT_EQ(element.rangeLow, c.low);
        EXPECT_EQ(element.rangeHigh, c.high);
        EXPECT_GE(element.rangeHigh - element.rangeLow + 1, c.minRows);
    }
}

TEST(PhraseEditorLayout, NoteRangeSkipsInstancesOutsideTheViewAndBorrowsAnUnmeasuredExtent)
{
    PhraseEditorElement2 element(nullptr, 0, EM_LANE_EDIT);
    auto inside = MakeInstance(0, 1024, {{0, 256, 70}, {0, 256, 84}});
    // Starts exactly where the view ends and must not count: its pitch 20 would pull the range far
    // below 70.
    auto outside = MakeInstance(4096, 1024, {{0, 256, 20}});
    // The own list was never measured: it takes the rendered list's extent.
    inside->edit_lowest = PhraseInstance::kEmptyRangeLowest;
    inside->edit_highest = PhraseInstance::kEmptyRangeHighest;
    element.AddPhraseInstance(inside.get());
    element.AddPhraseInstance(outside.get());
    element.SetTickRange(0, 4096);
    element.SetNoteAreaHeight(200);
    element.ComputeNoteRange();
    EXPECT_EQ(element.rangeLow, 70);
    EXPECT_EQ(element.rangeHigh, 84);
    // The borrowed extent is written into the instance as well, not just used for this range.
    EXPECT_EQ(inside->edit_lowest, 70);
    EXPECT_EQ(inside->edit_highest, 84);
}

TEST(PhraseEditorLayout, AFixedViewKeepsItsLowestPitchAndRowHeight)
{
    PhraseEditorElement2 element(nullptr, 0, EM_EDIT_NOTES);
    auto instance = MakeInstance(0, 1024, {{0, 256, 60}, {0, 256, 72}});
    element.AddPhraseInstance(instance.get());
    element.SetTickRange(0, 1024);
    element.SetPitchPadding(2);
    // Both fixed values are honoured at once here; -1 in either field means that it is not fixed,
    // as the reset below shows.
    element.fixedLowPitch = 30;
    element.fixedRowHeight = 6.5f;
    element.SetNoteAreaHeight(400);
    element.ComputeNoteRange();
    EXPECT_EQ(element.rangeLow, 30);
    // The span of the notes, 72 - 60 = 12, and a padding of 2 at each end, counted up from the
    // fixed pitch. The range keeps its size but no longer follows the notes, which lie above its
    // top of 46.
    EXPECT_EQ(element.rangeHigh, 30 + 12 + 4);
    // A fixed height is kept as given, without the rounding down to whole pixels that a requested
    // height gets.
    EXPECT_EQ(element.rowHeight, 6.5f);

    element.ResetVerticalView();
    EXPECT_EQ(element.fixedLowPitch, -1);
    EXPECT_EQ(element.fixedRowHeight, -1.0f);
    EXPECT_EQ(element.verticalResetPending, 1);
    element.ComputeNoteRange();
    // With the fixed values gone the notes decide again: 60 - 2 up to 72 + 2 makes 17 rows.
    EXPECT_EQ(element.rangeLow, 58);
    EXPECT_EQ(element.rowHeight, 16); // 400 / 17 rows, held to the base
}

TEST(PhraseEditorLayout, CompactDisplayHasOneBandOfFontHeight)
{
    PhraseEditorElement2 element(nullptr, EF_COMPACT | EF_KEYBOARD, EM_DISPLAY);
    element.ComputeRowLayout(3);
    // The requested height of 3 plays no part; the band's height comes from the scaled font size
    // alone.
    EXPECT_EQ(element.rowHeight, std::floor(PFontManager::ScaleSize(1.0f) * 1.3f));
    element.SetFrame(PRect{0, 0, 200, 40});
    element.keyboardWidth = 50; // compact display keeps a 14-pixel strip
    // The frame starts at x 0, so the result is the strip's width itself, with neither the 50 set
    // above nor the usual inset of 6 in it.
    EXPECT_EQ(element.NoteAreaLeft(), 14);
}
} // namespace phrase_editor_layout_test
