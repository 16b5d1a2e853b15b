#include "ui/toolkit/UIProgressBar.h"

#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"

#include <gtest/gtest.h>

namespace
{

struct ProgressBarTest : ::testing::Test
{
    ThemeScope theme{"Dark V5"};
};

// The columns of the middle row that show the bar colour.
int GreenColumns(const PDrawSurface& s)
{
    int count = 0;
    for (int x = 0; x < s.Width(); ++x)
    {
        const uint32_t p = s.PixelAt(x, s.Height() / 2);
        if (((p >> 8) & 0xFF) > ((p >> 16) & 0xFF) + 60) ++count;
    }
    return count;
}

TEST_F(ProgressBarTest, FillsUpToTheRoundedFraction)
{
    struct row
    {
        float progress;
        int width;
        int expected; // bar-coloured columns, the outline's column at the end of the fill included
    };
    // floor(101 * 0.5 + 0.5) = 51; the edge of the bar is black, so its first and last columns are not green.
    for (const row& r : {row{0.5f, 101, 50}, row{0, 101, 0}, row{1, 60, 58}, row{0.25f, 100, 24}})
    {
        UIProgressBar bar;
        bar.CalculateLimits();
        bar.barColor = 0xFF00DD00;
        bar.SetFrame(PRect(0, 0, float(r.width), 8));
        bar.SetProgress(r.progress);
        PDrawSurface s = WindowCanvas(r.width, 8);
        bar.Draw(&s);
        EXPECT_EQ(GreenColumns(s), r.expected) << r.progress << " of " << r.width;
    }
}

TEST_F(ProgressBarTest, IsEightUnitsHighAtTheDefaultFontAndDraws)
{
    UIProgressBar bar;
    bar.CalculateLimits();
    EXPECT_EQ(bar.MinHeight(), 8);
    EXPECT_EQ(bar.MaxHeight(), 8);
    EXPECT_EQ(bar.cornerRadius, 4);
    EXPECT_EQ(bar.PreferredWidth(), 120);
    EXPECT_EQ(bar.MinWidth(), 16);

    PDrawSurface canvas = WindowCanvas(104, 24);
    bar.SetFrame(PRect(2, 2, 102, 10));
    bar.SetProgress(0.4f);
    bar.Draw(&canvas);
    UIProgressBar green;
    green.CalculateLimits();
    green.barColor = 0xFF00DD00;
    green.SetFrame(PRect(2, 14, 102, 22));
    green.SetProgress(0.75f);
    green.Draw(&canvas);
    EXPECT_TRUE(MatchesGolden(canvas, "progress_bar"));
}

} // namespace
