// A dragged controller curve shows its own thumbnail under the pointer, with the hot spot a few pixels in.
#include "CurveLaneFixture.h"

#include "editor/timeline/CurveDragImage.h"
#include "tests/support/GoldenImage.h"

#include <gtest/gtest.h>

namespace
{

TEST(CurveDragPicture, IsTheCurvesThumbnailAndMatchesItsGolden)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    UIColorManager::Get();
    TESKEditor main{nullptr, nullptr, nullptr, nullptr};
    MIDICCCurve curve(midicc::kVolume);
    curve.SetDensity(16);
    curve.AddPoint(0, 0.2f);
    curve.AddPoint(400, 0.95f);
    curve.AddPoint(900, 0.3f);

    PDrawSurface image;
    PPoint hotSpot(-1, -1);
    ASSERT_TRUE(CurveDragImage(curve, &image, &hotSpot));
    EXPECT_EQ(image.Width(), 64);
    EXPECT_EQ(image.Height(), 32);
    EXPECT_EQ(hotSpot.x, 4);
    EXPECT_EQ(hotSpot.y, 4);
    const std::unique_ptr<PDrawSurface> thumbnail = RenderCurveThumbnail(&curve);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(image.PixelAt(x, y), thumbnail->PixelAt(x, y)) << x << ", " << y;
    EXPECT_TRUE(MatchesGolden(image, "drag_curve_volume"));

    // An item without record has no picture; the image is left alone.
    PDrawSurface untouched;
    EXPECT_FALSE(CurveDragImage(static_cast<DatabaseRecord*>(nullptr), &untouched, &hotSpot));
    EXPECT_FALSE(untouched.HasPixels());
}

} // namespace
