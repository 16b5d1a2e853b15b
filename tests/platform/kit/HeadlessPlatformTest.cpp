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

// A window made after another was drawn, shown and closed starts as a fresh one: its surface and what it
// shows are black, whether it has the closed window's size or a smaller one (and takes its buffers, a
// smaller window in part of them) or a larger one.
TEST(HeadlessPlatform, AWindowAfterAClosedOneStartsBlack)
{
    HeadlessPlatform platform;
    const int32_t sizes[][2] = {{40, 30}, {40, 30}, {30, 40}, {20, 10}, {40, 30}, {50, 60}, {7, 3}, {40, 30}};
    for (const auto& size : sizes)
    {
        kit_window_spec spec;
        spec.width = size[0];
        spec.height = size[1];
        const kit_window window = platform.CreateWindow(spec);
        PDrawSurface* surface = platform.GetWindowSurface(window);
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->Width(), size[0]);
        ASSERT_EQ(surface->Height(), size[1]);
        int32_t lit = 0;
        for (int32_t y = 0; y < size[1]; ++y)
            for (int32_t x = 0; x < size[0]; ++x)
            {
                uint32_t shown = 1;
                ASSERT_TRUE(platform.ReadPresentedPixel(window, x, y, &shown));
                lit += (surface->PixelAt(x, y) != 0) + (shown != 0);
            }
        EXPECT_EQ(lit, 0) << size[0] << " x " << size[1];
        surface->FillRect(PRect(0, 0, static_cast<float>(size[0]), static_cast<float>(size[1])),
                          pixel_mode::Copy, 0xFF112233);
        // One pixel shown: the rest of the shown copy stays black.
        const PRect corner(0, 0, 1, 1);
        platform.PresentRects(window, &corner, 1);
        uint32_t shown = 0;
        ASSERT_TRUE(platform.ReadPresentedPixel(window, 0, 0, &shown));
        EXPECT_EQ(shown, 0xFF112233u);
        ASSERT_TRUE(platform.ReadPresentedPixel(window, size[0] - 1, size[1] - 1, &shown));
        EXPECT_EQ(shown, 0u);
        const PRect all(0, 0, static_cast<float>(size[0]), static_cast<float>(size[1]));
        platform.PresentRects(window, &all, 1);
        platform.DestroyWindow(window);
    }
}

// A window resized to nothing, or made so, is presented without a pixel read or written, also right after
// another such window left its (empty) buffer behind (the fuzzer's find: an empty buffer's memory, none at
// all, was cleared).
TEST(HeadlessPlatform, WindowsOfNoPixelsArePresentedWithoutPixels)
{
    HeadlessPlatform platform;
    const int32_t sizes[][2] = {{0, 30}, {40, 0}, {0, 0}, {40, 30}, {0, 30}};
    for (const auto& size : sizes)
    {
        kit_window_spec spec;
        spec.width = size[0];
        spec.height = size[1];
        const kit_window window = platform.CreateWindow(spec);
        const PRect corner(0, 0, 1, 1);
        platform.PresentRects(window, &corner, 1);
        uint32_t shown = 7;
        EXPECT_EQ(platform.ReadPresentedPixel(window, 0, 0, &shown), size[0] > 0 && size[1] > 0)
            << size[0] << " x " << size[1];
        platform.DestroyWindow(window);
    }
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
