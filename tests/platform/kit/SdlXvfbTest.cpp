// The SDL platform on a real X server: a virtual one (Xvfb) that the test starts and stops itself, with the
// X tools as the outside world that looks at and clicks the window.
#include "tests/support/XvfbServer.h"

#include "tests/support/ForkCounter.h"

#include "tests/support/X11ClipboardOwner.h"
#include "tests/support/X11ClipboardText.h"
#include "tests/support/XwdImage.h"

#include "platform/kit/PlatformWindowEvents.h"
#include "platform/kit/SdlMessageBoxProcess.h"
#include "platform/kit/SdlPlatform.h"
#include "platform/kit/ZenityMessageBox.h"

#include "framework/PDrawSurface.h"
#include "framework/PMessage.h"
#include "platform/kit/Xdnd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros follow it.
#include "tests/support/XdndPeer.h"
#include "tests/support/Xlib.h"

namespace
{
using namespace xvfb;

struct Heard : PlatformWindowEvents
{
    std::vector<std::pair<PPoint, uint32_t>> downs;
    std::vector<int32_t> clickCounts;
    int ups = 0;
    std::vector<int32_t> keys;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    std::vector<float> wheels;
    void OnMouseDown(PPoint where, uint32_t button, int32_t clicks, uint32_t) override
    {
        downs.emplace_back(where, button);
        clickCounts.push_back(clicks);
    }
    void OnMouseUp(PPoint, uint32_t) override { ++ups; }
    void OnKeyDown(int32_t key, uint32_t, bool) override { keys.push_back(key); }
    void OnResized(int32_t width, int32_t height) override { sizes.emplace_back(width, height); }
    void OnMouseWheel(PPoint, float, float dy, uint32_t) override { wheels.push_back(dy); }
};

TEST_F(XvfbFixture, RealWindowShowsTitleMinimumSizeAndTakesClicks)
{
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    kit_window_spec spec;
    spec.title = "Velquor Xvfb";
    spec.x = 20;
    spec.y = 30;
    spec.width = 400;
    spec.height = 300;
    const kit_window window = platform.CreateWindow(spec);
    ASSERT_NE(window, 0u);
    Heard clicks;
    platform.SetWindowEvents(window, &clicks);
    platform.SetWindowSizeLimits(window, 320, -1, 240, -1);
    platform.ShowWindow(window, true);
    platform.PumpEvents(50);

    std::string id;
    ASSERT_TRUE(
        PumpUntil(platform,
                  [&]
                  {
                      id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Xvfb$"});
                      return !id.empty();
                  }))
        << "the window never became visible";
    id = id.substr(0, id.find('\n'));

    const std::string properties =
        Capture({"xprop", "-id", id, "WM_NAME", "_NET_WM_NAME", "WM_NORMAL_HINTS"});
    EXPECT_NE(properties.find("\"Velquor Xvfb\""), std::string::npos) << properties;
    EXPECT_NE(properties.find("minimum size: 320 by 240"), std::string::npos) << properties;

    Capture({"xdotool", "mousemove", "--sync", "--window", id, "30", "40", "click", "1"});
    ASSERT_TRUE(PumpUntil(platform, [&] { return clicks.ups > 0; })) << "the click never arrived";
    ASSERT_EQ(clicks.downs.size(), 1u);
    EXPECT_EQ(clicks.downs[0].first, PPoint(30, 40));
    EXPECT_EQ(clicks.downs[0].second, 1u);
    PPoint where;
    uint32_t buttons = 9;
    ASSERT_TRUE(platform.GetMouseState(window, &where, &buttons));
    EXPECT_EQ(where, PPoint(30, 40));
    EXPECT_EQ(buttons, 0u);

    // A double click counts its clicks (SDL may count on from the first click above, made just before).
    Capture({"xdotool", "click", "--repeat", "2", "--delay", "60", "1"});
    ASSERT_TRUE(PumpUntil(platform, [&] { return clicks.ups >= 3; })) << "the double click never arrived";
    ASSERT_EQ(clicks.clickCounts.size(), 3u);
    EXPECT_GE(clicks.clickCounts[1], 1);
    EXPECT_EQ(clicks.clickCounts[2], clicks.clickCounts[1] + 1);

    // Keys go where the pointer gives the focus (there is no window manager); wheel buttons 4 and 5 scroll.
    Capture({"xdotool", "key", "a"});
    ASSERT_TRUE(PumpUntil(platform, [&] { return !clicks.keys.empty(); })) << "the key never arrived";
    EXPECT_EQ(clicks.keys[0], 'A');
    Capture({"xdotool", "click", "4", "click", "5"});
    ASSERT_TRUE(PumpUntil(platform, [&] { return clicks.wheels.size() >= 2; })) << "the wheel never arrived";
    EXPECT_GT(clicks.wheels[0], 0);
    EXPECT_LT(clicks.wheels[1], 0);
    EXPECT_EQ(clicks.downs.size(), 3u) << "wheel buttons are no clicks";

    Capture({"xdotool", "windowsize", id, "500", "350"});
    ASSERT_TRUE(PumpUntil(platform, [&] { return !clicks.sizes.empty(); })) << "the resize never arrived";
    EXPECT_EQ(clicks.sizes.back(), std::make_pair(500, 350));
    PRect frame;
    ASSERT_TRUE(platform.GetWindowFrame(window, &frame));
    EXPECT_EQ(frame.Width(), 500);

    platform.SetWindowEvents(window, nullptr);
    platform.DestroyWindow(window);
}

// The shared memory segments of at least `bytes` this process has attached, as address ranges.
std::vector<std::pair<uintptr_t, uintptr_t>> SharedSegmentsOfAtLeast(size_t bytes)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    std::vector<std::pair<uintptr_t, uintptr_t>> found;
    while (std::getline(maps, line))
    {
        if (line.find("/SYSV") == std::string::npos) continue;
        const size_t dash = line.find('-');
        const size_t space = line.find(' ');
        const size_t begin = std::stoul(line.substr(0, dash), nullptr, 16);
        const size_t end = std::stoul(line.substr(dash + 1, space - dash - 1), nullptr, 16);
        if (end - begin >= bytes) found.emplace_back(begin, end);
    }
    return found;
}

// True when the surface's pixels are the one shared segment of at least its size: no other copy of the
// window's pixels (SDL's own image) is in shared memory, and the drawn ones are not in the heap.
bool DrawnIntoTheOneSegment(PDrawSurface* surface)
{
    const auto segments = SharedSegmentsOfAtLeast(static_cast<size_t>(surface->Width()) *
                                                  static_cast<size_t>(surface->Height()) * 4);
    const auto at = reinterpret_cast<uintptr_t>(surface->Pixels());
    return segments.size() == 1 && segments[0].first <= at && at < segments[0].second;
}

// The window's pixels are held once: the X server shows them from the memory the window draws into, only
// where they were presented, and a window grown into a larger buffer shows from that one alone.
TEST_F(XvfbFixture, AWindowIsShownFromTheOneBufferItDrawsInto)
{
    if (!OnPath("xwd")) GTEST_SKIP() << "xwd is not installed";
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    kit_window_spec spec;
    spec.title = "Velquor Pixels";
    spec.x = 10;
    spec.y = 10;
    spec.width = 200;
    spec.height = 120;
    const kit_window window = platform.CreateWindow(spec);
    ASSERT_NE(window, 0u);
    platform.ShowWindow(window, true);
    std::string id;
    ASSERT_TRUE(
        PumpUntil(platform,
                  [&]
                  {
                      id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Pixels$"});
                      return !id.empty();
                  }))
        << "the window never became visible";
    id = id.substr(0, id.find('\n'));
    auto photo = [&]
    {
        platform.PumpEvents(20);
        return ReadXwd(Capture({"xwd", "-silent", "-id", id}));
    };

    PDrawSurface* surface = platform.GetWindowSurface(window);
    ASSERT_NE(surface, nullptr);
    surface->FillRect(PRect(0, 0, 200, 120), pixel_mode::Copy, 0xFF2040A0);
    const PRect whole(0, 0, 200, 120);
    platform.PresentRects(window, &whole, 1);
    std::optional<XwdImage> shown = photo();
    ASSERT_TRUE(shown.has_value());
    ASSERT_EQ(shown->width, 200);
    EXPECT_EQ(shown->At(0, 0), 0xFF2040A0u);
    EXPECT_EQ(shown->At(199, 119), 0xFF2040A0u);
    EXPECT_TRUE(DrawnIntoTheOneSegment(surface)) << "the pixels are held once, in one shared segment";
    uint32_t read = 0;
    ASSERT_TRUE(platform.ReadPresentedPixel(window, 100, 60, &read));
    EXPECT_EQ(read, 0xFF2040A0u);
    EXPECT_FALSE(platform.ReadPresentedPixel(window, 200, 0, nullptr));

    // Drawn everywhere, presented in one corner: the rest of the window keeps its picture.
    surface->FillRect(PRect(0, 0, 200, 120), pixel_mode::Copy, 0xFF10C030);
    const PRect corner(10, 10, 50, 40);
    platform.PresentRects(window, &corner, 1);
    shown = photo();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->At(10, 10), 0xFF10C030u);
    EXPECT_EQ(shown->At(49, 39), 0xFF10C030u);
    EXPECT_EQ(shown->At(50, 39), 0xFF2040A0u);
    EXPECT_EQ(shown->At(100, 60), 0xFF2040A0u);
    ASSERT_TRUE(platform.ReadPresentedPixel(window, 100, 60, &read));
    EXPECT_EQ(read, 0xFF2040A0u) << "the presented pixel, not the drawn one";

    // Grown: a larger buffer, keeping what was drawn, which the server now reads instead.
    platform.SetWindowSize(window, 320, 200);
    ASSERT_TRUE(PumpUntil(platform,
                          [&]
                          {
                              const std::optional<XwdImage> grown = photo();
                              return grown.has_value() && grown->width == 320 && grown->height == 200;
                          }))
        << "the window never grew";
    surface = platform.GetWindowSurface(window);
    ASSERT_GE(surface->Width(), 320);
    surface->FillRect(PRect(200, 0, 320, 200), pixel_mode::Copy, 0xFFE0E0E0);
    surface->FillRect(PRect(0, 120, 200, 200), pixel_mode::Copy, 0xFFE0E0E0);
    const PRect grown(0, 0, 320, 200);
    platform.PresentRects(window, &grown, 1);
    shown = photo();
    ASSERT_TRUE(shown.has_value());
    ASSERT_EQ(shown->width, 320);
    EXPECT_EQ(shown->At(100, 60), 0xFF10C030u) << "the pixels drawn before the window grew";
    EXPECT_EQ(shown->At(319, 199), 0xFFE0E0E0u);
    EXPECT_TRUE(DrawnIntoTheOneSegment(surface));
    EXPECT_EQ(SharedSegmentsOfAtLeast(200 * 120 * 4).size(), 1u) << "the smaller buffer is given back";

    platform.DestroyWindow(window);
    platform.PumpEvents(20);
    EXPECT_TRUE(SharedSegmentsOfAtLeast(200 * 120 * 4).empty());
}

// SDL starting on the tests' X server, with a window shown, forks no child (the message bus library's
// launcher for a session without a bus would), nor does a message box (SDL's own comes from a forked child).
TEST_F(XvfbFixture, StartingAndAMessageBoxOnTheTestsServerForkNoChild)
{
    test_support::ForkCounter forks;
    ASSERT_TRUE(forks.Ok());
    {
        SdlPlatform platform;
        ASSERT_TRUE(platform.IsAvailable());
        kit_window_spec spec;
        spec.title = "Velquor no child";
        spec.width = 200;
        spec.height = 100;
        const kit_window window = platform.CreateWindow(spec);
        ASSERT_NE(window, 0u);
        platform.ShowWindow(window, true);
        platform.PumpEvents(50);
        if (OnPath("zenity"))
        {
            std::future<int32_t> answer = std::async(
                std::launch::async,
                [&]
                {
                    return platform.ShowMessageBox(MessageBoxIcon::Information, MessageBoxButtons::OK,
                                                   "Velquor Notice", "Go on?");
                });
            std::string id;
            for (int i = 0; i < 300 && id.empty(); ++i)
            {
                id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Notice$"});
                if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            if (id.empty())
            {
                // Close whatever zenity made, so that the wait for its answer ends.
                Capture({"pkill", "-x", "zenity"});
                ADD_FAILURE() << "the message box never showed";
            }
            else
            {
                // The shown SDL window took the keyboard: the box gets it back (there is no window manager).
                Capture({"xdotool", "windowfocus", "--sync", id.substr(0, id.find('\n')), "key", "Return"});
                EXPECT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready)
                    << "the box stayed open";
                EXPECT_EQ(answer.get(), 0);
            }
        }
        platform.DestroyWindow(window);
    }
    EXPECT_EQ(forks.Count(), 0);
}

// Where zenity is missing, SDL's box is shown by the helper program, a fresh process of one thread: this one
// forks nothing, and the box's keys answer as its buttons do. Without the helper nothing can be shown.
TEST_F(XvfbFixture, WithoutZenityTheHelperShowsSDLsBoxAndThisProcessForksNothing)
{
    const std::string xdotool = "/usr/bin/xdotool";
    if (access(xdotool.c_str(), X_OK) != 0) GTEST_SKIP() << "xdotool is not in /usr/bin";
    test_support::ForkCounter forks;
    ASSERT_TRUE(forks.Ok());
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    // A search path without zenity; the X tools are started by their full names.
    const std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "";
    setenv("PATH", "/nonexistent", 1);
    struct box_case
    {
        MessageBoxButtons buttons;
        const char* key;
        int32_t answer;
    };
    for (const box_case& c :
         {box_case{MessageBoxButtons::OK, "Return", 0}, box_case{MessageBoxButtons::YesNoCancel, "Escape", 2},
          box_case{MessageBoxButtons::YesNo, "Return", 0}})
    {
        SCOPED_TRACE(c.key);
        sdl_message_box::SetHelperProgram(VQ_MESSAGE_BOX_HELPER);
        std::future<int32_t> answer =
            std::async(std::launch::async,
                       [&]
                       {
                           return platform.ShowMessageBox(MessageBoxIcon::Question, c.buttons, "Velquor Box",
                                                          "Save the song \"\xc3\xa9t\xc3\xa9\"?");
                       });
        // SDL names its box in UTF-8 only, which xdotool's search does not read; xwininfo does.
        std::string id;
        for (int i = 0; i < 300 && id.empty(); ++i)
        {
            const std::string found = Capture({"/usr/bin/xwininfo", "-name", "Velquor Box"});
            const size_t at = found.find("Window id: ");
            if (at != std::string::npos) id = found.substr(at + 11, found.find(' ', at + 11) - at - 11);
            if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (id.empty())
        {
            // The server's end closes the helper's box, so that the wait for its answer ends.
            kill(server, SIGTERM);
            FAIL() << "the box never showed";
        }
        Capture({xdotool, "windowfocus", "--sync", id, "key", c.key});
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready)
            << "the box stayed open";
        EXPECT_EQ(answer.get(), c.answer);
    }
    sdl_message_box::SetHelperProgram("");
    EXPECT_EQ(platform.ShowMessageBox(MessageBoxIcon::Error, MessageBoxButtons::OK, "Velquor Box", "Gone"),
              -1);
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(forks.Count(), 0);
}

// A pop-up menu takes the keys on a desktop without a window manager (SDL gives them to every window it shows
// there) and gives them back to the window they came from when it goes, also when a sub-menu closes with it:
// the keys after a menu reach the main window, wherever the pointer is.
TEST_F(XvfbFixture, KeysComeBackToTheWindowAPopUpMenuTookThemFrom)
{
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    const auto open = [&](const char* title, int32_t x, bool popUp)
    {
        kit_window_spec spec;
        spec.title = title;
        spec.x = x;
        spec.y = 30;
        spec.width = popUp ? 120 : 400;
        spec.height = popUp ? 100 : 300;
        spec.popUp = popUp;
        const kit_window window = platform.CreateWindow(spec);
        platform.ShowWindow(window, true);
        return window;
    };
    const kit_window main = open("Velquor Keys", 20, false);
    ASSERT_NE(main, 0u);
    Heard heard;
    platform.SetWindowEvents(main, &heard);
    ASSERT_TRUE(PumpUntil(platform, [&] { return platform.HasKeyboardFocus(main); }))
        << "the shown window never had the keys";
    Capture({"xdotool", "mousemove", "--sync", "900", "700"});
    const auto typed = [&](const char* key, int32_t code)
    {
        heard.keys.clear();
        Capture({"xdotool", "key", key});
        return PumpUntil(platform, [&] { return !heard.keys.empty(); }) && heard.keys.back() == code;
    };
    ASSERT_TRUE(typed("a", 'A'));

    for (const int levels : {1, 2})
    {
        SCOPED_TRACE(levels);
        std::vector<kit_window> menus;
        for (int level = 0; level < levels; ++level)
        {
            menus.push_back(open("menu", 60 + 130 * level, true));
            ASSERT_NE(menus.back(), 0u);
            ASSERT_TRUE(PumpUntil(platform, [&] { return platform.HasKeyboardFocus(menus.back()); }))
                << "the menu never took the keys";
        }
        EXPECT_FALSE(platform.HasKeyboardFocus(main));
        for (auto menu = menus.rbegin(); menu != menus.rend(); ++menu)
            platform.DestroyWindow(*menu);
        EXPECT_TRUE(PumpUntil(platform, [&] { return platform.HasKeyboardFocus(main); }))
            << "the keys did not come back";
        EXPECT_TRUE(typed("c", 'C')) << "a key after the menu did not reach the window";
    }
    platform.SetWindowEvents(main, nullptr);
    platform.DestroyWindow(main);
}

// Asked for the keyboard focus, a window that does not have it takes it from the window shown after it, and
// keys reach it wherever the pointer is (exclusive keyboard access asks so when the pointer comes in).
TEST_F(XvfbFixture, AWindowAskingForTheKeyboardFocusGetsTheKeys)
{
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    const auto open = [&](const char* title, int32_t x)
    {
        kit_window_spec spec;
        spec.title = title;
        spec.x = x;
        spec.y = 30;
        spec.width = 300;
        spec.height = 200;
        const kit_window window = platform.CreateWindow(spec);
        platform.ShowWindow(window, true);
        return window;
    };
    const kit_window asking = open("Velquor Asking", 20);
    ASSERT_NE(asking, 0u);
    Heard heard;
    platform.SetWindowEvents(asking, &heard);
    ASSERT_TRUE(PumpUntil(platform, [&] { return platform.HasKeyboardFocus(asking); }));
    const kit_window other = open("Velquor Other", 400);
    ASSERT_NE(other, 0u);
    ASSERT_TRUE(PumpUntil(platform, [&] { return platform.HasKeyboardFocus(other); }))
        << "the window shown last never had the keys";

    platform.RequestKeyboardFocus(asking);
    EXPECT_TRUE(PumpUntil(platform, [&] { return platform.HasKeyboardFocus(asking); }))
        << "the focus did not come to the window that asked";
    EXPECT_FALSE(platform.HasKeyboardFocus(other));
    Capture({"xdotool", "mousemove", "--sync", "500", "100"});
    Capture({"xdotool", "key", "b"});
    EXPECT_TRUE(PumpUntil(platform, [&] { return !heard.keys.empty(); })) << "the key never arrived";
    EXPECT_EQ(heard.keys, std::vector<int32_t>{'B'});
    platform.SetWindowEvents(asking, nullptr);
    platform.DestroyWindow(other);
    platform.DestroyWindow(asking);
}

// A window given a new smallest size stays where it is among the others (SDL's own call raises it on X11:
// the main window came up over the Chord Selector), its hint follows the minimum down as well as up, and a
// window smaller than a new minimum grows to it.
TEST_F(XvfbFixture, ANewMinimumSizeLeavesTheWindowBelowTheOneAboveIt)
{
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    const auto open = [&](const char* title, float x)
    {
        kit_window_spec spec;
        spec.title = title;
        spec.x = x;
        spec.y = 30;
        spec.width = 400;
        spec.height = 300;
        const kit_window window = platform.CreateWindow(spec);
        platform.SetWindowSizeLimits(window, 200, -1, 150, -1);
        platform.ShowWindow(window, true);
        std::string id;
        const std::string pattern = std::string("^") + title + "$";
        PumpUntil(platform,
                  [&]
                  {
                      id = Capture({"xdotool", "search", "--onlyvisible", "--name", pattern});
                      return !id.empty();
                  });
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%lx", std::stoul(id.empty() ? "0" : id.substr(0, id.find('\n'))));
        return std::make_pair(window, std::string(hex));
    };
    const auto main = open("Velquor Main", 20);
    const auto selector = open("Velquor Selector", 120);
    const kit_window lower = main.first;
    const kit_window upper = selector.first;
    const std::string lowerId = main.second;
    const std::string upperId = selector.second;
    ASSERT_NE(lowerId, "0x0");
    ASSERT_NE(upperId, "0x0");
    // The root's children as xwininfo lists them, in stacking order.
    const auto placeOf = [&](const std::string& id)
    {
        const std::string tree = Capture({"xwininfo", "-root", "-children"});
        return tree.find(id + " ");
    };
    const bool upperAfter = placeOf(upperId) > placeOf(lowerId);
    ASSERT_NE(placeOf(lowerId), std::string::npos);
    ASSERT_NE(placeOf(upperId), std::string::npos);

    for (const auto& [width, height] : {std::pair{350, 260}, std::pair{250, 180}})
    {
        SCOPED_TRACE(width);
        platform.SetWindowSizeLimits(lower, float(width), -1, float(height), -1);
        const std::string wanted = "minimum size: " + std::to_string(width) + " by " + std::to_string(height);
        std::string hints;
        EXPECT_TRUE(PumpUntil(platform,
                              [&]
                              {
                                  hints = Capture({"xprop", "-id", lowerId, "WM_NORMAL_HINTS"});
                                  return hints.find(wanted) != std::string::npos;
                              }))
            << hints;
        platform.PumpEvents(100);
        EXPECT_EQ(placeOf(upperId) > placeOf(lowerId), upperAfter)
            << "the window changed its place in the stack";
    }
    // A size below an earlier minimum but above the last one is taken.
    platform.SetWindowSize(lower, 300, 200);
    std::string geometry;
    EXPECT_TRUE(PumpUntil(platform,
                          [&]
                          {
                              geometry = Capture({"xwininfo", "-id", lowerId});
                              return geometry.find("Width: 300") != std::string::npos &&
                                     geometry.find("Height: 200") != std::string::npos;
                          }))
        << geometry;
    // A window smaller than its new minimum grows to it.
    platform.SetWindowSizeLimits(lower, 520, -1, 410, -1);
    EXPECT_TRUE(PumpUntil(platform,
                          [&]
                          {
                              geometry = Capture({"xwininfo", "-id", lowerId});
                              return geometry.find("Width: 520") != std::string::npos &&
                                     geometry.find("Height: 410") != std::string::npos;
                          }))
        << geometry;
    EXPECT_EQ(placeOf(upperId) > placeOf(lowerId), upperAfter) << "the window changed its place in the stack";
    platform.DestroyWindow(upper);
    platform.DestroyWindow(lower);
}

// Pastes from another X program: a large text comes in parts, of which a paste keeps the first 256 KiB; an
// owner that falls silent mid-transfer leaves the paste empty once the deadline has passed; our own copy is
// read back without asking anybody.
TEST_F(XvfbFixture, PastesTakeLargeTextsInPartsUpToTheirLimitAndGiveUpOnASilentOwner)
{
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    kit_window_spec spec;
    spec.title = "Velquor paste";
    spec.width = 200;
    spec.height = 100;
    const kit_window window = platform.CreateWindow(spec);
    platform.ShowWindow(window, true);
    platform.PumpEvents(50);
    constexpr size_t kLimit = 256 * 1024;
    {
        X11ClipboardOwner owner(1024 * 1024, 64 * 1024);
        ASSERT_TRUE(owner.Ready());
        const PString pasted = platform.GetClipboardText();
        ASSERT_EQ(static_cast<size_t>(pasted.Length()), kLimit);
        EXPECT_TRUE(pasted.View() == x11_clipboard_text::Pattern(kLimit)) << "a part was lost or read twice";
    }
    {
        // A text in parts that ends below the limit arrives whole; so does one in a single reply.
        X11ClipboardOwner owner(100 * 1000, 16 * 1024);
        ASSERT_TRUE(owner.Ready());
        EXPECT_TRUE(platform.GetClipboardText().View() == x11_clipboard_text::Pattern(100 * 1000));
    }
    {
        X11ClipboardOwner owner(1000, 64 * 1024);
        ASSERT_TRUE(owner.Ready());
        EXPECT_TRUE(platform.GetClipboardText().View() == x11_clipboard_text::Pattern(1000));
    }
    {
        X11ClipboardOwner owner(1024 * 1024, 64 * 1024, 2);
        ASSERT_TRUE(owner.Ready());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(platform.GetClipboardText().Length(), 0) << "half a transfer is no paste";
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4))
            << "the deadline was not kept";
    }
    platform.SetClipboardText("ours \xE2\x99\xAF");
    platform.PumpEvents(20);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_STREQ(platform.GetClipboardText().String(), "ours \xE2\x99\xAF");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "we asked ourselves";
    platform.DestroyWindow(window);
}

// The message boxes zenity shows when SDL cannot: a window of their own, where Return answers with the first
// button and Escape closes the box, as a user at the keyboard would.
TEST_F(XvfbFixture, ZenityMessageBoxesAnswerTheKeysOfTheirDefaultButtons)
{
    if (!OnPath("zenity")) GTEST_SKIP() << "zenity is not installed";
    struct Case
    {
        MessageBoxButtons buttons;
        std::vector<std::string> keys;
        int32_t answer;
    };
    // A three-button box closed without a button is cancelled, not answered "No".
    const Case cases[] = {
        {MessageBoxButtons::OK, {"Return"}, 0},
        {MessageBoxButtons::YesNo, {"Return"}, 0},
        {MessageBoxButtons::YesNo, {"Escape"}, 1},
        {MessageBoxButtons::YesNoCancel, {"Return"}, 0},
        {MessageBoxButtons::YesNoCancel, {"Right", "Return"}, 1},
        {MessageBoxButtons::YesNoCancel, {"Right", "Right", "Return"}, 2},
        {MessageBoxButtons::YesNoCancel, {"Escape"}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.keys.front() + " x" + std::to_string(c.keys.size()) + " of " +
                     std::to_string(static_cast<int>(c.buttons)));
        std::future<int32_t> answer =
            std::async(std::launch::async,
                       [&] {
                           return ShowZenityMessageBox(MessageBoxIcon::Question, c.buttons,
                                                       "Velquor Question", "Go on?");
                       });
        std::string id;
        for (int i = 0; i < 300 && id.empty(); ++i)
        {
            id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Question$"});
            if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (id.empty())
        {
            // Close whatever zenity made, so that the wait for its answer ends.
            Capture({"pkill", "-x", "zenity"});
            FAIL() << "the message box never showed";
        }
        id = id.substr(0, id.find('\n'));
        // Without a window manager the keyboard follows the pointer.
        Capture({"xdotool", "mousemove", "--sync", "--window", id, "20", "20"});
        std::vector<std::string> press{"xdotool", "key"};
        press.insert(press.end(), c.keys.begin(), c.keys.end());
        Capture(press);
        ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready)
            << "the box stayed open";
        EXPECT_EQ(answer.get(), c.answer);
    }
}

struct HeardDrops : PlatformWindowEvents
{
    std::vector<PPoint> entered;
    std::vector<PPoint> dropped;
    void OnFilesEntered(const PMessage&, PPoint where) override { entered.push_back(where); }
    void OnFilesDropped(const PMessage& drop) override
    {
        PPoint where(-1, -1);
        drop.FindPoint("drop_point", &where);
        dropped.push_back(where);
    }
};

// Another program's files land where its drag let them go, each drop at its own point, though the desktop's
// pointer stays elsewhere all along (SDL answers where the pointer is from what it last saw of it).
TEST_F(XvfbFixture, FilesFromAnotherProgramLandWhereItsDragLetThemGo)
{
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    kit_window_spec spec;
    spec.title = "Velquor Drops";
    spec.x = 20;
    spec.y = 30;
    spec.width = 400;
    spec.height = 300;
    const kit_window window = platform.CreateWindow(spec);
    ASSERT_NE(window, 0u);
    HeardDrops drops;
    platform.SetWindowEvents(window, &drops);
    platform.ShowWindow(window, true);
    std::string id;
    ASSERT_TRUE(
        PumpUntil(platform,
                  [&]
                  {
                      id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Drops$"});
                      return !id.empty();
                  }))
        << "the window never became visible";
    id = id.substr(0, id.find('\n'));
    Capture({"xdotool", "mousemove", "--sync", "--window", id, "30", "40"});
    platform.PumpEvents(50);
    PRect frame;
    ASSERT_TRUE(platform.GetWindowFrame(window, &frame));
    const std::string path = testing::TempDir() + "velquor-drop-point.mid";
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << "no file to drop";
    std::fclose(file);

    const PPoint points[] = {PPoint(100, 80), PPoint(250, 200), PPoint(60, 220)};
    for (const PPoint at : points)
    {
        SCOPED_TRACE(std::to_string(static_cast<int>(at.x)) + "," + std::to_string(static_cast<int>(at.y)));
        const size_t before = drops.dropped.size();
        xdnd_peer::Source source;
        ASSERT_TRUE(source.Start(static_cast<Window>(std::stoul(id)), static_cast<int>(frame.left + at.x),
                                 static_cast<int>(frame.top + at.y), xdnd::FileUri(path) + "\r\n"));
        ASSERT_TRUE(
            PumpUntil(platform, [&] { return source.Outcome() != xdnd_peer::Source::outcome::Running; }));
        ASSERT_EQ(source.Outcome(), xdnd_peer::Source::outcome::Taken);
        ASSERT_TRUE(PumpUntil(platform, [&] { return drops.dropped.size() > before; })) << "no drop arrived";
        ASSERT_EQ(drops.entered.size(), drops.dropped.size());
        EXPECT_EQ(drops.entered.back(), at);
        EXPECT_EQ(drops.dropped.back(), at);
    }
    std::remove(path.c_str());
    platform.SetWindowEvents(window, nullptr);
    platform.DestroyWindow(window);
}

} // namespace

// Xlib's macros stop here, before the next file of a unity batch.
#include "tests/support/XlibEnd.h"
