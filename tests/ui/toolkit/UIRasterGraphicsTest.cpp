#include "ui/toolkit/UIRasterGraphics.h"

#include "framework/PDrawSurface.h"
#include "tests/ui/toolkit/TestWindow.h"

#include <gtest/gtest.h>

namespace
{

// A w x h bitmap: opaque red with a see-through column at x = 0.
PDrawSurface* MakeImage(int w, int h)
{
    auto* bitmap = new PDrawSurface;
    bitmap->InitFromRect(PRect(0, 0, float(w), float(h)));
    bitmap->FillRect(bitmap->Bounds(), pixel_mode::Copy, 0xFFFF0000);
    bitmap->FillRect(PRect(0, 0, 1, float(h)), pixel_mode::Copy, 0x00000000);
    return bitmap;
}

PDrawSurface Ground(int w, int h)
{
    PDrawSurface s;
    s.InitFromRect(PRect(0, 0, float(w), float(h)));
    s.FillRect(s.Bounds(), pixel_mode::Copy, 0x800000FF);
    return s;
}

// The first red column of the middle row, -1 when none.
int FirstRedColumn(const PDrawSurface& s)
{
    for (int x = 0; x < s.Width(); ++x)
    {
        // Blending may round the red down by one.
        const uint32_t p = s.PixelAt(x, s.Height() / 2);
        if ((p >> 16 & 0xFF) >= 0xF0 && (p & 0xFFFF) == 0) return x;
    }
    return -1;
}

TEST(RasterGraphics, ScrollsWithItsParentsDataPositionRoundedToWholeUnits)
{
    struct row
    {
        float scrollX;
        int firstRed;
    };
    // The image's red starts at column 1 of the image, which lies at 20 + 5 (offset) in the window.
    for (const row& r : {row{0, 26}, row{10.4f, 16}, row{10.6f, 15}, row{-3.2f, 29}})
    {
        UIElement group(PRect(0, 0, 80, 20), "scroller", 0, 1, 64000, 1, 64000, 0, 0);
        group.MakeDataPosition()->scroll = PPoint(r.scrollX, 0);
        auto* image = new UIRasterGraphics(PRect(20, 0, 60, 20), MakeImage(10, 20), 0, PPoint(5, 0));
        image->AddFlags(UI_USE_PARENTS_DATAPOSITION);
        group.AddChild(image);
        image->SetFrame(PRect(20, 0, 60, 20));
        PDrawSurface s = Ground(80, 20);
        image->Draw(&s);
        EXPECT_EQ(FirstRedColumn(s), r.firstRed) << r.scrollX;
    }
}

TEST(RasterGraphics, BlendsAndLeavesItsRectangleOpaque)
{
    UIRasterGraphics blended(PRect(0, 0, 10, 4), MakeImage(4, 4), 0, PPoint(0, 0));
    PDrawSurface a = Ground(10, 4);
    blended.Draw(&a);
    EXPECT_EQ(a.PixelAt(0, 1), 0xFF0000FFu) << "the ground shows through, made opaque";
    EXPECT_EQ(a.PixelAt(5, 1), 0x800000FFu) << "outside the image nothing changes";
}

TEST(RasterGraphics, TakesItsContentSizeAsLimitsAndDataRect)
{
    UIRasterGraphics image(MakeImage(30, 12));
    EXPECT_EQ(image.Flags(), 0x3C0040u);
    EXPECT_EQ(image.GetFrame(), PRect(0, 0, 16, 16));
    image.CalculateLimits();
    EXPECT_EQ(image.PreferredWidth(), 30);
    EXPECT_EQ(image.MinHeight(), 12);
    EXPECT_EQ(image.MaxWidth(), 30);
    ASSERT_NE(image.OwnDataPosition(), nullptr);
    EXPECT_EQ(image.OwnDataPosition()->dataRect, PRect(0, 0, 30, 12));
}

TEST(RasterGraphics, SetBitmapKeepsTheOldBitmapWhileTheWindowLockIsHeldElsewhere)
{
    TestWindow window;
    auto* image = new UIRasterGraphics(PRect(0, 0, 10, 10), MakeImage(4, 4), 0, PPoint(0, 0));
    window.Adopt(image);
    const PDrawSurface* first = image->Bitmap();

    PDrawSurface* second = MakeImage(6, 6);
    window.BindLockElsewhere();
    EXPECT_FALSE(image->SetBitmap(second, PPoint(2, 2)));
    window.UnbindLock();
    EXPECT_EQ(image->Bitmap(), first);
    EXPECT_EQ(image->Offset(), PPoint(0, 0));
    EXPECT_TRUE(window.invalidated.empty());

    ASSERT_TRUE(image->SetBitmap(second, PPoint(2, 2)));
    EXPECT_EQ(image->Bitmap(), second);
    EXPECT_EQ(window.invalidated.size(), 1u);
    EXPECT_TRUE(window.LockIsFree());
    PDrawSurface s = Ground(10, 10);
    image->Draw(&s);
    EXPECT_EQ(s.PixelAt(3, 3), 0xFFFE0000u) << "the new bitmap's red, blended";
    EXPECT_TRUE(image->SetBitmap(nullptr, PPoint(0, 0)));
    window.root = nullptr;
    delete image;
}

} // namespace
