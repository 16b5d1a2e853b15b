// The function display: bars, the blended edge and the beat lines of a parameter's value over its beats, for
// a single value, an envelope, an index outside the list and an element too narrow to show anything.
#include "editor/inspectors/UIFunctionDisplay.h"

#include "framework/PDrawSurface.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace
{
constexpr uint32_t kBackground = 0xFFDDDDDD;
constexpr uint32_t kBar = 0xFF6688AA;
constexpr uint32_t kBeatAbove = 0xFF888888;
constexpr uint32_t kBeatBelow = 0xFF88AACC;

PhraseController FunctionController(float value, bool single)
{
    PhraseController controller;
    controller.name = "Velocity Generator";
    PhraseParameter& parameter = controller.AddParameter();
    parameter.kind = parameter_kind::kFunctionDisplay;
    parameter.flags = single ? PhraseParameter::kSingleValue : 0;
    parameter.value = value;
    parameter.range2_lo = 4.0f;
    parameter.range2_hi = 16.0f;
    return controller;
}

PDrawSurface DrawDisplay(UIFunctionDisplay& display, float width)
{
    PDrawSurface surface;
    surface.InitFromRect(PRect{0, 0, 240, 48});
    surface.FillRect(surface.Bounds(), pixel_mode::Copy, 0xFF000000);
    display.SetFrame(PRect(0, 0, width, 48));
    display.Draw(&surface);
    return surface;
}

std::vector<int> BeatColumns(const PDrawSurface& surface)
{
    std::vector<int> columns;
    for (int x = 0; x < 240; ++x)
        if (surface.PixelAt(x, 0) == kBeatAbove) columns.push_back(x);
    return columns;
}

class UIFunctionDisplayTest : public ::testing::Test
{
protected:
    ThemeScope theme{"Dark V5"};
};

TEST_F(UIFunctionDisplayTest, HalfValueDrawsAFlatBarWithFourBeatLines)
{
    PhraseController controller = FunctionController(0.5f, true);
    UIFunctionDisplay display(&controller, 0);
    EXPECT_STREQ(display.GetName(), "function");
    EXPECT_FLOAT_EQ(display.MinWidth(), 240);
    EXPECT_FLOAT_EQ(display.MinHeight(), 48);
    PDrawSurface surface = DrawDisplay(display, 240);
    EXPECT_EQ(BeatColumns(surface), (std::vector<int>{0, 61, 121, 181}));
    // Column 10: background above, a whole bar of 24 pixels below; the edge pixel above it is blended at
    // alpha 0 and stays background.
    EXPECT_EQ(surface.PixelAt(10, 22), kBackground);
    EXPECT_EQ(surface.PixelAt(10, 23), kBackground);
    EXPECT_EQ(surface.PixelAt(10, 24), kBar);
    EXPECT_EQ(surface.PixelAt(10, 47), kBar);
    // A beat line: grey down to above the bar's edge pixel, light blue from there.
    EXPECT_EQ(surface.PixelAt(61, 22), kBeatAbove);
    EXPECT_EQ(surface.PixelAt(61, 23), kBeatBelow);
    EXPECT_EQ(surface.PixelAt(61, 47), kBeatBelow);
    EXPECT_TRUE(MatchesGolden(surface, "function_display_half"));
}

TEST_F(UIFunctionDisplayTest, EnvelopeAndEdgeCases)
{
    // An envelope rising over the first beat: the bar grows from the left, with a partly blended top.
    PhraseController rising = FunctionController(0, false);
    rising.parameters[0].curve.AddPoint(0, 0.0f);
    rising.parameters[0].curve.AddPoint(1024, 1.0f);
    UIFunctionDisplay envelope(&rising, 0);
    PDrawSurface drawn = DrawDisplay(envelope, 240);
    EXPECT_EQ(drawn.PixelAt(100, 47), kBar);
    EXPECT_EQ(drawn.PixelAt(100, 10), kBackground);
    EXPECT_EQ(drawn.PixelAt(230, 10), kBar);
    EXPECT_EQ(drawn.PixelAt(230, 0), kBackground);
    // Where the value is below a pixel, only the blended edge shows on the bottom row.
    EXPECT_NE(drawn.PixelAt(1, 47), kBackground);
    EXPECT_NE(drawn.PixelAt(1, 47), kBar);
    EXPECT_TRUE(MatchesGolden(drawn, "function_display_envelope"));

    // Value 0: no bar; beat lines grey down to one pixel above the bottom row, light blue on it.
    PhraseController zero = FunctionController(0, true);
    UIFunctionDisplay flat(&zero, 0);
    PDrawSurface empty = DrawDisplay(flat, 240);
    EXPECT_EQ(empty.PixelAt(10, 47), kBackground);
    EXPECT_EQ(empty.PixelAt(0, 46), kBeatAbove);
    EXPECT_EQ(empty.PixelAt(0, 47), kBeatBelow);

    // An index outside the list: background and beat lines, no bar.
    PhraseController full = FunctionController(1, true);
    UIFunctionDisplay outside(&full, 3);
    PDrawSurface none = DrawDisplay(outside, 240);
    EXPECT_EQ(none.PixelAt(10, 47), kBackground);
    EXPECT_EQ(BeatColumns(none), (std::vector<int>{0, 61, 121, 181}));

    // Narrower than a pixel: the background only.
    UIFunctionDisplay narrow(&full, 0);
    PDrawSurface thin = DrawDisplay(narrow, 0.5f);
    for (uint32_t pixel : {thin.PixelAt(0, 0), thin.PixelAt(0, 47)})
        EXPECT_TRUE(pixel == kBackground || pixel == 0xFF000000u) << std::hex << pixel;
    EXPECT_EQ(thin.PixelAt(1, 47), 0xFF000000u);
}
} // namespace
