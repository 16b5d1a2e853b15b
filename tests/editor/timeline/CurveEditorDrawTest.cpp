// What the curve editor draws: the pictures of a lane with a volume curve and one with a pitch-bend curve,
// and the drawing rules the pictures alone would not pin down.
#include "CurveLaneFixture.h"

#include "editor/timeline/CurveEditorTheme.h"
#include "editor/timeline/LaneScales.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PixelTable.h"

#include <gtest/gtest.h>

namespace
{
class CurveEditorDraw : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Get();
    }
    TESKEditor main{nullptr, nullptr, nullptr, nullptr};
};

// Counts the pixels of a column that differ from the background.
int InkedRows(const PDrawSurface& surface, int x, uint32_t background)
{
    int count = 0;
    for (int y = 0; y < surface.Height(); ++y)
        count += surface.PixelAt(x, y) != background ? 1 : 0;
    return count;
}
} // namespace

TEST_F(CurveEditorDraw, LanesWithAVolumeAndAPitchBendCurve)
{
    PDrawSurface surface = MakeSurface(288, 144, 0xFF000000);

    // A volume curve with a selected point and a bent segment, titled.
    MIDICCCurve volume(midicc::kVolume);
    volume.SetDensity(16);
    volume.AddPoint(0, 0.2f);
    volume.AddPoint(256, 0.9f, 3.0f);
    volume.AddPoint(512, 0.5f);
    volume.AddPoint(896, 0.7f);
    volume.SelectIndexRange(2, 2);
    CurveLane top(PRect(0, 0, 288, 72), 1024, 32);
    top.lane->controller = midicc::kVolume;
    top.lane->SetCurve(&volume);
    top.editor->title = "Phrase";
    top.lane->Draw(&surface);
    top.editor->Draw(&surface);

    // A pitch bend around the centre line.
    MIDICCCurve bend(midicc::kPitchBend);
    bend.SetDensity(16);
    bend.AddPoint(128, 0.5f);
    bend.AddPoint(384, 0.95f);
    bend.AddPoint(640, 0.1f);
    bend.AddPoint(768, 0.5f);
    CurveLane bottom(PRect(0, 72, 288, 144), 1024, 32);
    bottom.lane->controller = midicc::kPitchBend;
    bottom.lane->SetCurve(&bend);
    bottom.lane->Draw(&surface);
    bottom.editor->Draw(&surface);

    EXPECT_TRUE(MatchesGolden(surface, "curve_editor_volume_and_pitch_bend"));
}

TEST_F(CurveEditorDraw, EventHalfWidthFollowsTheZoomAndTheHitRadius)
{
    const struct
    {
        float zoom;
        int barWidth;
    } cases[] = {{64, 7}, {32, 3}, {8, 1}, {200, 7}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.zoom);
        MIDICCCurve events(midicc::kVolume);
        events.SetDensity(128);
        events.AddPoint(64, 1.0f);
        CurveLane lane(PRect(0, 0, 256, 40), 4096);
        lane.roll->SetHorizontalZoom(c.zoom);
        lane.editor->hitRadius = 3;
        lane.lane->SetCurve(&events);
        PDrawSurface surface = MakeSurface(256, 40, 0xFF000000);
        const float x = lane.roll->XForTick(64);
        lane.editor->Draw(&surface);
        int width = 0;
        for (int column = 0; column < 256; ++column)
        {
            const uint32_t pixel = surface.PixelAt(column, 30);
            // The grid's grey lines are not the bar.
            width +=
                pixel != 0xFF000000 && pixel != 0xFF3F3F3F && column >= x - 10 && column <= x + 10 ? 1 : 0;
        }
        // 2a + 1 columns; a is floor(0.04 zoom + 0.5) held to the hit radius (3), and 0 draws one column.
        EXPECT_EQ(width, c.barWidth);
    }
}

TEST_F(CurveEditorDraw, CurveColumnsAreAtLeastOnePixelAndEmptyCurvesDependOnTheirFlag)
{
    MIDICCCurve low(midicc::kVolume);
    low.SetDensity(16);
    low.AddPoint(0, 0.0f);
    low.AddPoint(1024, 0.0f);
    CurveLane lane(PRect(0, 0, 256, 40));
    lane.lane->SetCurve(&low);
    PDrawSurface surface = MakeSurface(256, 40, 0xFF000000);
    lane.editor->Draw(&surface);
    EXPECT_NE(surface.PixelAt(100, 39), 0xFF000000u);

    // Without points: nothing, unless the curve holds its ends (a strip along the bottom at value 0).
    MIDICCCurve empty(midicc::kVolume);
    empty.SetDensity(16);
    lane.lane->SetCurve(&empty);
    PDrawSurface blank = MakeSurface(256, 40, 0xFF000000);
    lane.roll->SetGrid(100000);
    lane.editor->Draw(&blank);
    EXPECT_EQ(InkedRows(blank, 100, 0xFF000000), 0);
    empty.SetFlags(kCurveHoldsEnds);
    PDrawSurface strip = MakeSurface(256, 40, 0xFF000000);
    lane.editor->Draw(&strip);
    EXPECT_EQ(InkedRows(strip, 100, 0xFF000000), 1);
    EXPECT_NE(strip.PixelAt(100, 39), 0xFF000000u);
}

TEST_F(CurveEditorDraw, RegionShadingOnlyOutsideAnActiveRegion)
{
    MIDICCCurve curve(midicc::kVolume);
    CurveLane lane(PRect(0, 0, 256, 40));
    lane.roll->SetGrid(100000);
    lane.lane->SetCurve(&curve);
    lane.editor->SetTickRange(0, 1024);
    auto shadedAt = [&](int x)
    {
        PDrawSurface surface = MakeSurface(256, 40, 0xFF000000);
        lane.editor->Draw(&surface);
        return surface.PixelAt(x, 20) != 0xFF000000;
    };
    lane.editor->regionStart = 256;
    lane.editor->regionEnd = 0;
    EXPECT_FALSE(shadedAt(10));
    lane.editor->regionEnd = 512;
    EXPECT_TRUE(shadedAt(10));   // before the region
    EXPECT_FALSE(shadedAt(100)); // inside it
    EXPECT_TRUE(shadedAt(200));  // after it
    lane.editor->regionStart = 0;
    lane.editor->regionEnd = 1024;
    EXPECT_FALSE(shadedAt(10));
    EXPECT_FALSE(shadedAt(250));
}

TEST_F(CurveEditorDraw, ThumbnailCoversWholeQuarters)
{
    MIDICCCurve curve(midicc::kVolume);
    curve.SetDensity(16);
    curve.AddPoint(0, 0.0f);
    curve.AddPoint(300, 1.0f);
    std::unique_ptr<PDrawSurface> thumbnail = RenderCurveThumbnail(&curve);
    ASSERT_EQ(thumbnail->Width(), 64);
    ASSERT_EQ(thumbnail->Height(), 32);
    // 300 ticks round up to 512: the last point sits at 300/512 of the width, and the curve stops there.
    int lastInked = -1;
    for (int x = 0; x < 64; ++x)
    {
        int inkedBelowTop = 0;
        for (int y = 1; y < 32; ++y)
            inkedBelowTop += (thumbnail->PixelAt(x, y) >> 24) != 0 && thumbnail->PixelAt(x, y) != 0 ? 1 : 0;
        if (inkedBelowTop > 10) lastInked = x;
    }
    EXPECT_NEAR(lastInked, 300 * 64 / 512, 2);
}

TEST_F(CurveEditorDraw, HoverColourAndDarkening)
{
    EXPECT_EQ(curve_theme::HoverColour(0xFF000000, 0xFFFFFFFF), 0xFF5F5F5Fu);
    EXPECT_EQ(curve_theme::HoverColour(0x80FF0000, 0xFF00FF00), 0x809F5F00u);
    EXPECT_EQ(curve_theme::Darkened(0x80FFFFFF), 0x80DFDFDFu);
}

TEST_F(CurveEditorDraw, MarkersOfACurveDenserThanThemShowOnlyWhenSelected)
{
    const uint32_t unselected = curve_theme::Resolve(curve_theme::kUnselectedPoint);
    const uint32_t selected = curve_theme::Resolve(curve_theme::kSelectedPoint);
    auto count = [](const PDrawSurface& surface, uint32_t colour)
    {
        int n = 0;
        for (int y = 0; y < surface.Height(); ++y)
            for (int x = 0; x < surface.Width(); ++x)
                n += surface.PixelAt(x, y) == colour ? 1 : 0;
        return n;
    };
    // 64 pixels a quarter: a point every 64 ticks is 16 pixels apart, every 8 ticks only 2.
    for (const int32_t spacing : {64, 8})
    {
        MIDICCCurve curve(midicc::kVolume);
        curve.SetDensity(16);
        for (int32_t tick = 0; tick <= 1024; tick += spacing)
            curve.AddPoint(tick, 0.5f);
        const int middle = 512 / spacing;
        curve.SelectIndexRange(middle, middle);
        CurveLane lane(PRect(0, 0, 256, 40));
        lane.roll->SetGrid(100000);
        lane.lane->SetCurve(&curve);
        PDrawSurface surface = MakeSurface(256, 40, 0xFF000000);
        lane.editor->Draw(&surface);
        SCOPED_TRACE(spacing);
        EXPECT_GT(count(surface, selected), 0);
        if (spacing == 64)
            EXPECT_GT(count(surface, unselected), 0);
        else
            EXPECT_EQ(count(surface, unselected), 0);
    }
}
