// Our top-level windows on a desktop of two monitors (tests/support/TwoMonitorDesktop.h): a window opened,
// moved by the user onto the other monitor, or grown there by a page that needs more room, lies inside the
// work area of the monitor it is on now, as the X server tells its place: the standalone's windows and the
// plug-in's own beside a host's window alike.
#include "tests/support/XvfbServer.h"
#include "tests/ui/window/DualPlatformWindow.h"

#include "framework/PFontManager.h"
#include "platform/vst/X11EmbedPlatform.h"
#include "ui/window/UIKitWindow.h"

// Xlib's macros (Bool, None) after every header of ours.
#include "tests/support/TwoMonitorDesktop.h"
#include "tests/support/X11TestHost.h"
#include "tests/support/Xlib.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace monitor_work_area_xvfb_test
{
namespace
{
using window_manager::framed_geometry;

struct TwoMonitors : two_monitors::TwoMonitorDesktop
{
    void SetUp() override
    {
        TwoMonitorDesktop::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        PFontManager::Get()->LoadEmbeddedFonts();
    }

    // A page of that size in the window: the layout pass sizes the window to its content.
    static void ShowPage(UIKitWindow* window, float width, float height)
    {
        window->SetRootElement(new dual_platform::Fill(0xFF305070, width, height), nullptr, true, false);
        window->RequestLayout(nullptr, 1, 0);
        window->RecalculateLayout2(true);
    }

    // Moves the window to the left monitor near its right edge and gives it a page that needs more room than
    // is left there: grown, its centre would lie on the right monitor, but it stays on the left one. Then,
    // with a small page again, onto the right monitor near its bottom right corner and the large page: it
    // stays inside the right monitor's work area, whose bottom is above the screen's work area's. Each step
    // waits for the platform to hear of the user's move first. pump runs the window's platform once.
    void MoveAndGrow(UIKitWindow* window, const std::string& id, const std::function<void()>& pump)
    {
        const auto settled =
            [&](const std::function<bool(const framed_geometry&)>& done, framed_geometry* shown)
        {
            for (int i = 0; i < 500; ++i)
            {
                pump();
                if (window_manager::FramedGeometry(id, shown) && done(*shown)) return true;
            }
            return false;
        };
        const auto platformLeft = [&] { return window->GetScreenFrame().left; };
        framed_geometry shown;

        UserMove(id, 820, 300);
        ASSERT_TRUE(settled([](const framed_geometry& g) { return g.left == 820; }, &shown))
            << Describe(shown);
        for (int i = 0; i < 500 && platformLeft() >= 1024; ++i)
            pump();
        ASSERT_LT(platformLeft(), 1024) << "the window never heard of the move";
        ShowPage(window, 500, 350);
        EXPECT_TRUE(settled(
            [&](const framed_geometry& g) { return g.right - g.left > 500 && Inside(g, left); }, &shown))
            << Describe(shown);
        // Moved no further than it had to: the frame meets the left monitor's right edge.
        EXPECT_EQ(shown.right, static_cast<long>(left.right)) << Describe(shown);

        ShowPage(window, 200, 150);
        ASSERT_TRUE(settled([](const framed_geometry& g) { return g.right - g.left < 300; }, &shown));
        UserMove(id, 1750, 380);
        ASSERT_TRUE(settled([](const framed_geometry& g) { return g.left == 1750; }, &shown))
            << Describe(shown);
        for (int i = 0; i < 500 && platformLeft() < 1750; ++i)
            pump();
        ASSERT_GE(platformLeft(), 1750) << "the window never heard of the move";
        ShowPage(window, 500, 350);
        EXPECT_TRUE(settled(
            [&](const framed_geometry& g) { return g.right - g.left > 500 && Inside(g, right); }, &shown))
            << Describe(shown);
        EXPECT_EQ(shown.right, static_cast<long>(right.right)) << Describe(shown);
        EXPECT_EQ(shown.bottom, static_cast<long>(right.bottom)) << Describe(shown);
    }
};

// The top-level windows the program opens, made as their owners make them.
struct top_level_case
{
    const char* title;
    WindowType type;
    WindowBehaviour behaviour;
};
constexpr top_level_case kTopLevels[] = {
    {"Velquor Chord Selector", 4, window_behaviour::kDeferShow | window_behaviour::kLimitToScreen},
    {"Velquor AI Chat", 1, 0xD1003B},
    {"Velquor Inspector", 4, 0x10003B},
    {"Velquor Window", 0, 0},
};

TEST_F(TwoMonitors, StandaloneWindowsOpenedPastTheRightMonitorsCornerLieInsideItsWorkArea)
{
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    for (const top_level_case& c : kTopLevels)
    {
        SCOPED_TRACE(c.title);
        // On the screen, but past the right monitor's work area's bottom right corner by 40 pixels each way.
        const PRect asked(right.right - 260, right.bottom - 160, right.right + 40, right.bottom + 40);
        auto* window = new UIKitWindow(&platform, asked, "top level", c.title, c.type, c.behaviour);
        window->SetRootElement(new dual_platform::Fill(0xFF305070, 300, 200), nullptr, true, false);
        window->RunAndOpen();
        const std::string id =
            WindowManagerFixture::Find(platform, ("^" + std::string(c.title) + "$").c_str());
        ASSERT_FALSE(id.empty());
        framed_geometry shown;
        EXPECT_TRUE(xvfb::PumpUntil(platform,
                                    [&] {
                                        return window_manager::FramedGeometry(id, &shown) &&
                                               shown.frameTop > 0 && Inside(shown, right);
                                    }))
            << Describe(shown);
        EXPECT_EQ(shown.right, static_cast<long>(right.right)) << Describe(shown);
        EXPECT_EQ(shown.bottom, static_cast<long>(right.bottom)) << Describe(shown);
        window->Quit();
    }
}

TEST_F(TwoMonitors, AStandaloneWindowMovedToTheOtherMonitorStaysInsideItsWorkAreaWhenItsPageGrows)
{
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* window = new UIKitWindow(&platform, PRect(1200, 100, 1400, 250), "moving", "Velquor Moving");
    window->SetRootElement(new dual_platform::Fill(0xFF305070, 200, 150), nullptr, true, false);
    window->RunAndOpen();
    const std::string id = WindowManagerFixture::Find(platform, "^Velquor Moving$");
    ASSERT_FALSE(id.empty());
    framed_geometry shown;
    ASSERT_TRUE(xvfb::PumpUntil(
        platform, [&] { return window_manager::FramedGeometry(id, &shown) && shown.frameTop > 0; }));
    MoveAndGrow(window, id, [&] { platform.PumpEvents(10); });
    window->Quit();
}

// The plug-in's own windows (the Chord Selector's, the AI chat's, the inspectors') show as top-level windows
// beside the host's, on the plug-in's own X connection: they follow the user's moves as the server tells
// them.
TEST_F(TwoMonitors, APluginsOwnWindowMovedToTheOtherMonitorStaysInsideItsWorkAreaWhenItsPageGrows)
{
    X11EmbedPlatform platform;
    x11_test_host::HostWindow host(400, 300);
    ASSERT_TRUE(host.Ok());
    auto* editor = new UIKitWindow(&platform, PRect(0, 0, 400, 300), "editor", "Velquor Editor");
    editor->SetRootElement(new dual_platform::Fill(0xFF203040, 400, 300), nullptr, true, false);
    editor->OpenWindow();
    ASSERT_TRUE(platform.Embed(editor->GetNativeWindow(), host.parent, &host.runLoop));
    const top_level_case& selector = kTopLevels[0];
    auto* window = new UIKitWindow(&platform, PRect(1200, 100, 1400, 250), "chord selector", selector.title,
                                   selector.type, selector.behaviour);
    window->SetRootElement(new dual_platform::Fill(0xFF305070, 200, 150), nullptr, true, false);
    window->RunAndOpen();
    const auto top = platform.TopLevelWindow(window->GetNativeWindow());
    ASSERT_NE(top, 0u) << "the window did not come on the screen";
    const std::string id = std::to_string(top);
    framed_geometry shown;
    ASSERT_TRUE(host.runLoop.PumpUntil(
        [&]
        { return window_manager::FramedGeometry(id, &shown) && shown.frameTop > 0 && Inside(shown, right); }))
        << Describe(shown);
    MoveAndGrow(window, id, [&] { host.runLoop.PumpOnce(std::chrono::milliseconds(10)); });
    window->Quit();
    editor->Quit();
}

} // namespace
} // namespace monitor_work_area_xvfb_test

// Xlib's macros stop here, before the next file of a unity batch.
#include "tests/support/XlibEnd.h"
