// The value scales beside controller lanes: where their marks fall and which labels they draw.
#include "editor/timeline/LaneScales.h"

#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "tests/support/PixelTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Marks are found by an exact match with this opaque white, so a pixel blended with the black
// background would not count as one.
constexpr uint32_t kInk = 0xFFFFFFFF;

struct LaneScales : ::testing::Test
{
    // The labels need a loaded font, and the tests derive the width of a mark from its height.
    void SetUp() override { PFontManager::Get()->LoadEmbeddedFonts(); }

    // The rows that hold a mark: the rightmost column of the rectangle is inked there.
    static std::vector<int> MarkRows(const PDrawSurface& surface, int column)
    {
        std::vector<int> rows;
        for (int y = 0; y < surface.Height(); ++y)
            if (surface.PixelAt(column, y) == kInk) rows.push_back(y);
        return rows;
    }
    // Whether anything was drawn left of the marks (the labels).
    static bool HasLabels(const PDrawSurface& surface, int beforeColumn)
    {
        for (int y = 0; y < surface.Height(); ++y)
            for (int x = 0; x < beforeColumn; ++x)
                if (surface.PixelAt(x, y) != 0xFF000000) return true;
        return false;
    }
};
} // namespace

TEST_F(LaneScales, PercentScaleOfAHundredPixelLaneMarksEveryTenPixels)
{
    PDrawSurface surface = MakeSurface(60, 120, 0xFF000000);
    // The rectangle starts at row 10, so a scale that ignored its offset would fail. The marks
    // fall on rows 10, 20 and so on to 100, and the bottom edge at 110 gets none.
    DrawLaneScalePercent(&surface, PRect(0, 10, 60, 110), kInk);
    std::vector<int> expected;
    for (int k = 10; k >= 1; --k)
        expected.push_back(110 - 10 * k);
    EXPECT_EQ(MarkRows(surface, 59), expected);
    // Marks take up this many columns at the right edge, so ink left of them can come from labels
    // alone.
    const int tick = static_cast<int>(std::floor(0.3f * PFontManager::Get()->GetFontHeight()));
    EXPECT_TRUE(HasLabels(surface, 60 - tick));
}

TEST_F(LaneScales, ALowLaneShowsTwoMarksAndNoLabels)
{
    const float fontHeight = PFontManager::Get()->GetFontHeight();
    // One pixel under twice the font height, just low enough for the labels to be dropped.
    const int height = static_cast<int>(2 * fontHeight) - 1;
    PDrawSurface surface = MakeSurface(60, height + 10, 0xFF000000);
    DrawLaneScaleBipolar(&surface, PRect(0, 0, 60, static_cast<float>(height)), kInk);
    // Halves round up: a height of 31 puts the middle at floor(15.5 + 0.5) = 16.
    const int middle = static_cast<int>(std::floor(height * 0.5f + 0.5f));
    EXPECT_EQ(MarkRows(surface, 59), (std::vector<int>{0, middle}));
    const int tick = static_cast<int>(std::floor(0.3f * fontHeight));
    EXPECT_FALSE(HasLabels(surface, 60 - tick));
}

TEST_F(LaneScales, MiddleCountedScalesEndAtTheTopAndStopAboveTheBottom)
{
    // Sixteen steps over 160 rows are 10 pixels each, and the bipolar scale below has twenty such
    // steps over 200 rows.
    PDrawSurface sixteenths = MakeSurface(60, 160, 0xFF000000);
    DrawLaneScaleSixteenths(&sixteenths, PRect(0, 0, 60, 160), kInk, "-1/4", "0", "+1/4");
    std::vector<int> rows = MarkRows(sixteenths, 59);
    ASSERT_EQ(rows.size(), 16u);
    EXPECT_EQ(rows.front(), 0);
    EXPECT_EQ(rows.back(), 150); // one step (10 pixels) above the bottom edge

    PDrawSurface bipolar = MakeSurface(60, 200, 0xFF000000);
    DrawLaneScaleBipolar(&bipolar, PRect(0, 0, 60, 200), kInk);
    rows = MarkRows(bipolar, 59);
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows.front(), 0);
    EXPECT_EQ(rows.back(), 190);
}

TEST_F(LaneScales, AnEmptyMiddleLabelIsSkipped)
{
    // Only the middle text differs: an empty one leaves the band around the middle blank.
    PDrawSurface withMiddle = MakeSurface(80, 120, 0xFF000000);
    PDrawSurface without = MakeSurface(80, 120, 0xFF000000);
    DrawLaneScaleLabels(&withMiddle, PRect(0, 0, 80, 120), kInk, "lo", "mid", "hi");
    DrawLaneScaleLabels(&without, PRect(0, 0, 80, 120), kInk, "lo", "", "hi");
    const int tick = static_cast<int>(std::floor(0.3f * PFontManager::Get()->GetFontHeight()));
    // Scans rows 50 to 69, around the middle row 60 of the 120, and stops before the columns of
    // the marks, which are inked with or without a label.
    auto inkedNearMiddle = [&](const PDrawSurface& s)
    {
        for (int y = 50; y < 70; ++y)
            for (int x = 0; x < 80 - tick; ++x)
                if (s.PixelAt(x, y) != 0xFF000000) return true;
        return false;
    };
    EXPECT_TRUE(inkedNearMiddle(withMiddle));
    EXPECT_FALSE(inkedNearMiddle(without));
    // The outer labels are still drawn, so the blank band comes from the empty text and not from a
    // lane too low for labels.
    EXPECT_TRUE(HasLabels(without, 80 - tick));
}
