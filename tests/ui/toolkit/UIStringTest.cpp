#include "tests/ui/toolkit/ThemedCanvas.h"

#include "framework/PFormattedText.h"
#include "ui/toolkit/UIProgressBar.h"
#include "ui/toolkit/UIString.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

struct LabelTest : ::testing::Test
{
    ThemeScope theme{"Dark V5"};
};

TEST_F(LabelTest, MeasuresItsTextAndKeepsAFixedPreferredSizeApart)
{
    UIString label("abc", false);
    int32_t width = 0, height = 0;
    label.TextBlock()->GetSize(&width, &height);
    ASSERT_GT(width, 0);
    EXPECT_EQ(label.Flags(), 0xC3040u);
    EXPECT_EQ(label.PreferredWidth(), width);
    EXPECT_EQ(label.MinWidth(), width);
    EXPECT_EQ(label.MinHeight(), height);
    label.SetFixedPreferredSize(200, 0);
    label.CalculateLimits();
    // A label does not grow in its parent's direction: the fixed size becomes all its limits.
    EXPECT_EQ(label.PreferredWidth(), 200);

    label.SetFixedPreferredSize(0, 0);
    label.SetText(nullptr);
    EXPECT_EQ(label.GetText(), "");
    EXPECT_LT(label.PreferredWidth(), width);
}

TEST_F(LabelTest, ColourSetsTheEffectAlphaFromTheTokensAlpha)
{
    struct row
    {
        uint32_t token;
        uint32_t effectAlpha;
    };
    for (const row& r : {row{0xFF000000, 0xFF}, row{0xAA000000, 0}, row{0xFF0000, 0}})
    {
        UIString label("x", 0xFF112233, 2, 0x00445566, 0xC3000);
        label.SetColor(r.token);
        EXPECT_EQ(label.effectColor >> 24, r.effectAlpha) << std::hex << r.token;
        EXPECT_EQ(label.effectColor & 0xFFFFFF, 0x445566u);
    }
}

TEST_F(LabelTest, ParagraphsWrapAtSixHundredUntilTheirWidthIsKnown)
{
    UIString label("word word word word word word word word word word word word word word word", false);
    label.MakeParagraph();
    label.ResizeTo(300, 20, false);
    label.SetPreferredSize(-1, -1);
    label.CalculateGroupLimits();
    EXPECT_EQ(label.TextBlock()->WrapWidth(), 600);
    int32_t wide = 0;
    label.TextBlock()->GetSize(nullptr, &wide);
    label.LayoutChildren(120, 20);
    EXPECT_EQ(label.TextBlock()->WrapWidth(), 120);
    int32_t narrow = 0;
    label.TextBlock()->GetSize(nullptr, &narrow);
    EXPECT_GT(narrow, 2 * wide);
}

TEST_F(LabelTest, CentredTextAndProgressBarDraw)
{
    PDrawSurface canvas = WindowCanvas(100, 20);
    UIString label("i", nullptr, 0xFFFFFFFF, false);
    label.SetAlignment(1);
    label.ResizeTo(100, 20, false);
    label.Draw(&canvas);
    int32_t width = 0;
    label.TextBlock()->GetSize(&width, nullptr);
    // Only the middle of the frame holds text.
    const uint32_t ground = ThemeColor(0xF00000);
    const int textLeft = static_cast<int>(std::floor((100 - width) * 0.5f + 0.5f));
    bool inside = false;
    for (int y = 0; y < 20; ++y)
    {
        EXPECT_EQ(canvas.PixelAt(textLeft - 2, y), ground);
        inside = inside || canvas.PixelAt(textLeft + width / 2, y) != ground;
    }
    EXPECT_TRUE(inside);

    UIProgressBar bar;
    bar.CalculateLimits();
    EXPECT_EQ(bar.MinWidth(), 16);
    bar.ResizeTo(100, 10, false);
    bar.barColor = 0xFF00DD00;
    bar.SetProgress(0.3f);
    PDrawSurface strip = WindowCanvas(100, 10);
    bar.Draw(&strip);
    auto green = [](uint32_t p)
    { return ((p >> 8) & 0xFF) > ((p >> 16) & 0xFF) + 60 && ((p >> 8) & 0xFF) > (p & 0xFF) + 60; };
    EXPECT_TRUE(green(strip.PixelAt(15, 5)));
    EXPECT_FALSE(green(strip.PixelAt(60, 5)));
}

} // namespace
