// The master output's stereo level meter: segments lit by level, the held peak segment, the fall of both
// per draw, and its picture.
#include "ui/toolkit/UIOutputLevelMeter.h"

#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{

class OutputLevelMeterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Sizes are in units of the base font: 12 pixels, whatever an earlier test left.
        savedOffset = PFontManager::Get()->UserSizeOffset();
        savedScale = PFontManager::Get()->UIScale();
        PFontManager::Get()->SetUIScale(1);
        PFontManager::Get()->SetUserSizeOffset(0);
        colours = UIColorManager::Acquire(nullptr);
        meter = new UIOutputLevelMeter(0, 0);
        meter->SetFrame(PRect(0, 0, 200, 36));
        window.Adopt(meter);
    }
    void TearDown() override
    {
        delete meter;
        UIColorManager::Release(nullptr);
        PFontManager::Get()->SetUIScale(savedScale > 0 ? savedScale : 1);
        PFontManager::Get()->SetUserSizeOffset(savedOffset);
    }

    PDrawSurface Draw()
    {
        PDrawSurface surface = WindowCanvas(200, 36);
        meter->Draw(&surface);
        return surface;
    }

    // The bars start 1.3 units from the left, end 1.1 units above the bottom; 45 segments of 4 pixels fit.
    static constexpr int kLeft = 16;
    static constexpr int kSegments = 45;
    static constexpr int kLeftBarRow = 5;   // inside the upper bar (rows 1-10)
    static constexpr int kRightBarRow = 16; // inside the lower bar (rows 12-21)

    // Lit segments from the left, and the segment that shows the peak (-1: none), in one row of a bar.
    static int Lit(const PDrawSurface& s, int row)
    {
        int lit = 0;
        while (lit < kSegments && s.PixelAt(kLeft + 1 + lit * 4, row) == UIOutputLevelMeter::kLit)
            ++lit;
        return lit;
    }
    static int PeakAt(const PDrawSurface& s, int row)
    {
        for (int segment = 0; segment < kSegments; ++segment)
        {
            const uint32_t pixel = s.PixelAt(kLeft + 1 + segment * 4, row);
            if (pixel != UIOutputLevelMeter::kLit && pixel != UIOutputLevelMeter::kBackground) return segment;
        }
        return -1;
    }

    ThemeScope theme{"Dark V5"};
    UIColorManager* colours = nullptr;
    TestWindow window;
    UIOutputLevelMeter* meter = nullptr;
    int32_t savedOffset = 0;
    int32_t savedScale = 1;
};

TEST(OutputLevelMeterScale, SegmentsForAmplitudes)
{
    const struct
    {
        float amplitude;
        int lit;
        int peak;
    } rows[] = {
        {1.0f, 45, 44},   // full scale fills the bar; the peak stays inside it
        {2.0f, 45, 44},   // above full scale as well
        {0.5f, 35, 36},   // -6 dB
        {0.0316f, 1, 1},  // about -30 dB: the one segment that is always lit
        {0.001f, 1, 1},   // below the scale
        {0.0f, 1, 1},     // silence
        {0.00005f, 1, 1}, // under the floor of the mapping
    };
    for (const auto& r : rows)
    {
        EXPECT_EQ(UIOutputLevelMeter::LitSegments(r.amplitude, 45), r.lit) << r.amplitude;
        EXPECT_EQ(UIOutputLevelMeter::PeakSegment(r.amplitude, 45), r.peak) << r.amplitude;
    }
}

TEST_F(OutputLevelMeterTest, UpdateOnlyRaisesTheValues)
{
    meter->Update(0.5f, 0.25f);
    meter->Update(0.2f, 0.75f);
    meter->Update(std::numeric_limits<float>::quiet_NaN(), -1.0f);
    EXPECT_EQ(meter->Level(0), 0.5f);
    EXPECT_EQ(meter->Peak(0), 0.5f);
    EXPECT_EQ(meter->Level(1), 0.75f);
    EXPECT_EQ(meter->Peak(1), 0.75f);
}

// A single full-scale peak on the left, then silence: per draw the level bar shrinks fast (x 0.6) while the
// peak segment walks back slowly (x 0.9); the silent right channel keeps its one segment. Lit counts the
// segments in the lit colour: at full scale the peak segment covers the last of the 45.
TEST_F(OutputLevelMeterTest, APeakThenSilenceFallsBackDrawByDraw)
{
    const struct
    {
        int lit;
        int peak;
    } draws[] = {{44, 44}, {38, 44}, {31, 42}, {25, 41}, {18, 40}, {11, 38}, {5, 37}, {1, 35}, {1, 34}};
    meter->Update(1.0f, 0.0f);
    for (size_t i = 0; i < std::size(draws); ++i)
    {
        const PDrawSurface s = Draw();
        EXPECT_EQ(Lit(s, kLeftBarRow), draws[i].lit) << "draw " << i;
        if (draws[i].peak >= draws[i].lit)
        {
            EXPECT_EQ(PeakAt(s, kLeftBarRow), draws[i].peak) << "draw " << i;
        }
        EXPECT_EQ(Lit(s, kRightBarRow), 1) << "draw " << i;
    }
    EXPECT_NEAR(meter->Level(0), 0.01008f, 1e-4f); // 0.6^9
    EXPECT_NEAR(meter->Peak(0), 0.38742f, 1e-4f);  // 0.9^9
}

TEST_F(OutputLevelMeterTest, Looks)
{
    meter->Update(0.5f, 0.2f);
    meter->Update(0.8f, 0.3f);
    EXPECT_TRUE(MatchesGolden(Draw(), "output_level_meter"));
}

TEST_F(OutputLevelMeterTest, LimitsAndTheSecondSize)
{
    UIOutputLevelMeter wide(20, 7);
    wide.CalculateLimits();
    EXPECT_EQ(wide.PreferredWidth(), 240);
    EXPECT_EQ(wide.PreferredHeight(), 32) << "3 units, within the meter's own height limits";
    EXPECT_EQ(wide.MinWidth(), 64);
    EXPECT_EQ(wide.MaxHeight(), 32);
    EXPECT_EQ(wide.SecondSize(), 7);

    UIOutputLevelMeter limited(0, 0);
    limited.SetSizeLimits(10, 64000, 10, 500, -4, -1);
    limited.CalculateLimits();
    EXPECT_EQ(limited.PreferredWidth(), 192) << "16 units when the first size is not above 0";
    EXPECT_EQ(limited.MinWidth(), 10);
    EXPECT_EQ(limited.MaxHeight(), 500);
}

} // namespace
