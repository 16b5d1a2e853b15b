#include "ui/toolkit/UICursor.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/ui/toolkit/TestWindow.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace
{

struct shape_row
{
    CursorShape shape;
    float hotX;
    float hotY;
};

constexpr shape_row kImageShapes[] = {
    {CURSOR_PENCIL, 0, 30},
    {CURSOR_GRAB, 16, 16},
    {CURSOR_ERASER, 8, 24},
    {CURSOR_SCISSORS, 16, 8},
    {CURSOR_GLUE, 4, 4},
    {CURSOR_PLAY, 16, 16},
    {CURSOR_RESIZE_GEAR, 16, 16},
    {CURSOR_RESIZE_BAR, 16, 16},
    {CURSOR_RESIZE_ZIGZAG, 16, 16},
    {CURSOR_CAESURA, 0, 30},
    {CURSOR_RESIZE_DESTRUCTIVE, 16, 16},
};

TEST(UICursor, EveryImageLoadsAt32By32WithItsHotSpot)
{
    for (const shape_row& row : kImageShapes)
    {
        SCOPED_TRACE(row.shape);
        cursor_image image;
        ASSERT_TRUE(UICursor::GetImage(row.shape, &image));
        EXPECT_EQ(image.width, 32);
        EXPECT_EQ(image.height, 32);
        EXPECT_EQ(image.hotSpot, PPoint(row.hotX, row.hotY));
        int opaque = 0;
        for (uint32_t pixel : image.pixels)
            if (pixel >> 24) ++opaque;
        EXPECT_GT(opaque, 40); // a picture, not an empty square
        EXPECT_LT(opaque, 1024);
    }
    cursor_image none;
    for (CursorShape other : {CURSOR_ARROW, CURSOR_WAIT, CURSOR_NONE, static_cast<CursorShape>(17)})
        EXPECT_FALSE(UICursor::GetImage(other, &none));
}

TEST(UICursor, PencilTipAndCaesuraEdgeSitOnTheHotSpot)
{
    for (CursorShape shape : {CURSOR_PENCIL, CURSOR_CAESURA})
    {
        SCOPED_TRACE(shape);
        cursor_image image;
        ASSERT_TRUE(UICursor::GetImage(shape, &image));
        EXPECT_NE(image.pixels[0 + 32 * 30] >> 24, 0u);
        // The other corners of the square are empty.
        EXPECT_EQ(image.pixels[0], 0u);
        EXPECT_EQ(image.pixels[31 + 32 * 31], 0u);
    }
    cursor_image pencil;
    cursor_image caesura;
    ASSERT_TRUE(UICursor::GetImage(CURSOR_PENCIL, &pencil));
    ASSERT_TRUE(UICursor::GetImage(CURSOR_CAESURA, &caesura));
    EXPECT_NE(pencil.pixels, caesura.pixels) << "a picture of its own";
}

TEST(UICursor, AlphaDecidesBetweenTransparentAndOpaque)
{
    cursor_image image;
    image.width = 4;
    image.height = 1;
    image.pixels = {0x00FFFFFF, 0x01123456, 0x80ABCDEF, 0xFF000000};
    const std::vector<uint32_t> shown = UICursor::CreateFromBitmap(image);
    EXPECT_EQ(shown, (std::vector<uint32_t>{0, 0xFF123456, 0xFFABCDEF, 0xFF000000}));
}

TEST(UICursor, TargaReaderRefusesShortAndOversizedData)
{
    std::vector<uint8_t> data(18 + 2 * 2 * 4, 0);
    data[12] = 2;
    data[14] = 2;
    data[18] = 0x11;
    data[21] = 0xFF;
    cursor_image image;
    ASSERT_TRUE(UICursor::ReadTarga(data, &image));
    EXPECT_EQ(image.pixels[0], 0xFF000011u);
    data.pop_back();
    EXPECT_FALSE(UICursor::ReadTarga(data, &image));
    EXPECT_FALSE(UICursor::ReadTarga(std::span<const uint8_t>(data.data(), 10), &image));
    std::vector<uint8_t> huge(18, 0);
    huge[13] = 0xFF; // 65280 wide
    huge[14] = 1;
    EXPECT_FALSE(UICursor::ReadTarga(huge, &image));
}

struct CursorWindow
{
    HeadlessPlatform platform;
    TestWindow window;
    CursorWindow()
    {
        window.platform = &platform;
        window.native = platform.CreateWindow(kit_window_spec{});
    }
    HeadlessPlatform::cursor_image Shown()
    {
        HeadlessPlatform::cursor_image image;
        platform.GetCursorImage(platform.CursorOf(window.native), &image);
        return image;
    }
};

TEST(UICursor, SetToRemembersAndRestoreSwaps)
{
    CursorWindow w;
    UICursor::SetTo(CURSOR_ARROW, &w.window);
    UICursor::SetTo(CURSOR_GRAB, &w.window);
    EXPECT_EQ(w.window.fRememberedCursor.load(), CURSOR_ARROW);
    const HeadlessPlatform::cursor_image hand = w.Shown();
    EXPECT_FALSE(hand.isSystem);
    EXPECT_EQ(hand.hotX, 16);
    EXPECT_EQ(hand.hotY, 16);
    const kit_cursor handCursor = w.platform.CursorOf(w.window.native);

    UICursor::SetTo(CURSOR_GRAB, &w.window);
    EXPECT_EQ(w.window.fRememberedCursor.load(), CURSOR_GRAB);
    EXPECT_EQ(w.platform.CursorOf(w.window.native), handCursor); // made once, then cached
    UICursor::Restore(&w.window);
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_GRAB);

    UICursor::SetTo(CURSOR_SIZE_WE, &w.window);
    EXPECT_TRUE(w.Shown().isSystem);
    EXPECT_EQ(w.Shown().system, SystemCursor::SizeWE);
    UICursor::Restore(&w.window);
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_GRAB);
    UICursor::Restore(&w.window);
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_SIZE_WE);
}

// The cursors made for a platform are kept for it alone: a platform made where an ended one lay (a plug-in
// module's next run of instances, the tests' next platform) gets cursors of its own, not the ended one's
// handles, which name nothing (or another cursor) in it.
TEST(UICursor, APlatformMadeWhereAnEndedOneLayGetsCursorsOfItsOwn)
{
    std::optional<HeadlessPlatform> platform;
    const HeadlessPlatform* firstAddress = nullptr;
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        platform.emplace();
        if (round == 0) firstAddress = &*platform;
        ASSERT_EQ(&*platform, firstAddress) << "the second platform lies where the first did";
        {
            TestWindow window;
            window.platform = &*platform;
            window.native = platform->CreateWindow(kit_window_spec{});
            UICursor::SetTo(CURSOR_ARROW, &window);
            UICursor::SetTo(CURSOR_GRAB, &window);
            HeadlessPlatform::cursor_image image;
            ASSERT_TRUE(platform->GetCursorImage(platform->CursorOf(window.native), &image));
            EXPECT_FALSE(image.isSystem);
            EXPECT_EQ(image.hotX, 16);
            EXPECT_EQ(image.hotY, 16);
        }
        platform.reset();
    }
}

TEST(UICursor, NoCursorShapeOnlyRecordsTheNumber)
{
    CursorWindow w;
    UICursor::SetTo(CURSOR_PENCIL, &w.window);
    const kit_cursor pencil = w.platform.CursorOf(w.window.native);
    ASSERT_NE(pencil, 0u);
    EXPECT_EQ(w.Shown().hotY, 30);
    UICursor::SetTo(CURSOR_NONE, &w.window);
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_NONE);
    EXPECT_EQ(w.platform.CursorOf(w.window.native), pencil);
    UICursor::SetTo(static_cast<CursorShape>(20), &w.window);
    EXPECT_EQ(w.platform.CursorOf(w.window.native), pencil);
    UICursor::SetTo(CURSOR_ARROW, nullptr);
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_ARROW);
}

} // namespace
