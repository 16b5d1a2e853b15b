#include "platform/kit/HeadlessPlatform.h"
#include "framework/PDrawSurface.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

TEST(HeadlessPlatform, WindowRecordsKeepTheirState)
{
    HeadlessPlatform platform;
    kit_window_spec spec;
    spec.title = "Main";
    spec.width = 40;
    spec.height = 30;
    const kit_window window = platform.CreateWindow(spec);
    ASSERT_NE(window, 0u);
    EXPECT_TRUE(platform.HasWindow(window));
    EXPECT_FALSE(platform.IsWindowShown(window));
    EXPECT_STREQ(platform.GetWindowTitle(window).String(), "Main");
    platform.SetWindowTitle(window, "Renamed");
    EXPECT_STREQ(platform.GetWindowTitle(window).String(), "Renamed");
    platform.ShowWindow(window, true);
    EXPECT_TRUE(platform.IsWindowShown(window));

    PDrawSurface* surface = platform.GetWindowSurface(window);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->Width(), 40);
    surface->FillRect(PRect(0, 0, 10, 10), pixel_mode::Copy, 0xFF112233);

    // Growing keeps the pixels that still fit; limits hold the size in.
    platform.SetWindowSizeLimits(window, 20, 100, 20, 100);
    platform.SetWindowSize(window, 500, 50);
    PRect frame;
    ASSERT_TRUE(platform.GetWindowFrame(window, &frame));
    EXPECT_EQ(frame.Width(), 100);
    EXPECT_EQ(frame.Height(), 50);
    surface = platform.GetWindowSurface(window);
    EXPECT_EQ(surface->PixelAt(5, 5), 0xFF112233u);
    EXPECT_EQ(surface->PixelAt(50, 5), 0u);

    platform.DestroyWindow(window);
    EXPECT_FALSE(platform.HasWindow(window));
    EXPECT_EQ(platform.GetWindowSurface(window), nullptr);
    EXPECT_FALSE(platform.GetWindowFrame(window, &frame));
}

TEST(HeadlessPlatform, FramesMouseAndCursors)
{
    HeadlessPlatform platform;
    const kit_window window = platform.CreateWindow(kit_window_spec{});
    platform.RequestFrame(window, PRect(0, 0, 5, 5));
    platform.RequestFrame(window, PRect(10, 10, 20, 20));
    EXPECT_EQ(platform.CountFrameRequests(window), 2);
    EXPECT_EQ(platform.TakeRequestedFrame(window), PRect(0, 0, 20, 20));
    EXPECT_FALSE(platform.TakeRequestedFrame(window).IsValid());

    platform.SetMouseState(window, PPoint(7, 8), 1);
    PPoint where;
    uint32_t buttons = 0;
    ASSERT_TRUE(platform.GetMouseState(window, &where, &buttons));
    EXPECT_EQ(where, PPoint(7, 8));
    EXPECT_EQ(buttons, 1u);

    const uint32_t pixels[4] = {0, 0xFF000000, 0xFFFFFFFF, 0x01000000};
    const kit_cursor cursor = platform.CreateCursor(pixels, 2, 2, 1, 0);
    ASSERT_NE(cursor, 0u);
    EXPECT_EQ(platform.CreateCursor(nullptr, 2, 2, 0, 0), 0u);
    EXPECT_EQ(platform.GetSystemCursor(SystemCursor::Wait), platform.GetSystemCursor(SystemCursor::Wait));
    platform.SetCursor(window, cursor);
    EXPECT_EQ(platform.CursorOf(window), cursor);
    HeadlessPlatform::cursor_image image;
    ASSERT_TRUE(platform.GetCursorImage(cursor, &image));
    EXPECT_EQ(image.hotX, 1);
    EXPECT_EQ(image.pixels[3], 0x01000000u);
}

// Made, shown from hidden or raised puts a window on top; windows kept on top stay above the rest.
TEST(HeadlessPlatform, StacksWindowsAsTheyAreMadeShownAndRaised)
{
    HeadlessPlatform platform;
    kit_window_spec spec;
    spec.width = 40;
    spec.height = 30;
    const kit_window first = platform.CreateWindow(spec);
    const kit_window second = platform.CreateWindow(spec);
    const kit_window third = platform.CreateWindow(spec);
    auto order = [&platform]
    {
        std::vector<kit_window> bottomToTop;
        EXPECT_TRUE(platform.GetWindowStackingOrder(&bottomToTop));
        return bottomToTop;
    };
    EXPECT_EQ(order(), (std::vector<kit_window>{first, second, third}));
    platform.RaiseWindow(first);
    EXPECT_EQ(order(), (std::vector<kit_window>{second, third, first}));
    platform.ShowWindow(second, true);
    EXPECT_EQ(order(), (std::vector<kit_window>{third, first, second}));
    // Showing a shown window again leaves it where it is.
    platform.ShowWindowWithoutKeys(third);
    platform.ShowWindow(second, true);
    EXPECT_EQ(order(), (std::vector<kit_window>{first, second, third}));
    platform.SetWindowAlwaysOnTop(first, true);
    platform.RaiseWindow(second);
    EXPECT_EQ(order(), (std::vector<kit_window>{third, second, first}));
    platform.DestroyWindow(first);
    EXPECT_EQ(order(), (std::vector<kit_window>{third, second}));
}

TEST(HeadlessPlatform, OtherThreadsQueueForTheMainThread)
{
    HeadlessPlatform platform;
    int ran = 0;
    platform.RunOnMainThread([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    std::thread([&] { platform.RunOnMainThread([&] { ran += 10; }); }).join();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(platform.RunMainThreadJobs(), 1);
    EXPECT_EQ(ran, 11);
}

} // namespace
