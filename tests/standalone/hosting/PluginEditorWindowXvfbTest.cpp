// A hosted plug-in's editor window under a real window manager (openbox on Xvfb, with a panel's room kept
// free at the right and the bottom, and on a desktop of two monitors): placed or grown, it lies inside the
// work area of its monitor with its frame, as the X server tells.
#include "standalone/hosting/PluginEditorWindow.h"

#include "tests/support/WindowManagerFixture.h"
#include "tests/support/XvfbServer.h"

// Xlib's macros after every header of ours.
#include "tests/support/TwoMonitorDesktop.h"
#include "tests/support/Xlib.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace
{

struct EditorWindowWorkArea : window_manager::WindowManagerFixture
{
    void SetUp() override
    {
        screen = "1024x700x24";
        marginRight = 32;
        marginBottom = 48;
        WindowManagerFixture::SetUp();
    }
    // Serves the editors' connection, as the host's run loop does, until done() or about five seconds.
    static bool ServeUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 500; ++i)
        {
            PluginEditorWindow::DispatchPending();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static bool InsideWorkArea(const window_manager::framed_geometry& shown)
    {
        // 1024x700 less the margins.
        return shown.left >= 0 && shown.top >= 0 && shown.right <= 992 && shown.bottom <= 652;
    }
    static std::string Describe(const window_manager::framed_geometry& shown)
    {
        return "frame " + std::to_string(shown.left) + "," + std::to_string(shown.top) + " to " +
               std::to_string(shown.right) + "," + std::to_string(shown.bottom);
    }
};

TEST_F(EditorWindowWorkArea, AnEditorWindowThatGrowsPastTheWorkAreaMovesBackInsideWithItsFrame)
{
    ASSERT_EQ(window_manager::Cardinals({"-root", "_NET_WORKAREA"}).at(3), 652);
    std::unique_ptr<PluginEditorWindow> window =
        PluginEditorWindow::Create("Velquor Hosted Editor", 300, 200, true, {});
    ASSERT_NE(window, nullptr);
    window->Show();
    const std::string id = std::to_string(window->Handle());
    window_manager::framed_geometry shown;
    // The frame is known only once openbox has mapped the window, which is then moved inside.
    ASSERT_TRUE(ServeUntil([&] { return window_manager::FramedGeometry(id, &shown) && shown.frameTop > 0; }))
        << "openbox never framed the editor's window";
    EXPECT_TRUE(
        ServeUntil([&] { return window_manager::FramedGeometry(id, &shown) && InsideWorkArea(shown); }))
        << Describe(shown);

    // The user leaves it low in the work area's corner, whole.
    xvfb::Capture({"xdotool", "windowmove", "--sync", id, "650", "400"});
    ASSERT_TRUE(ServeUntil([&] { return window_manager::FramedGeometry(id, &shown) && shown.left > 600; }))
        << Describe(shown);
    ASSERT_TRUE(InsideWorkArea(shown)) << Describe(shown);
    // The plug-in asks for a larger view.
    window->ResizeClient(500, 400);
    EXPECT_TRUE(ServeUntil(
        [&]
        {
            return window_manager::FramedGeometry(id, &shown) && shown.right - shown.left > 500 &&
                   InsideWorkArea(shown);
        }))
        << Describe(shown);
    // No further than it had to: the frame meets the work area's bottom right corner.
    EXPECT_EQ(shown.right, 992) << Describe(shown);
    EXPECT_EQ(shown.bottom, 652) << Describe(shown);
    window.reset();
}

using EditorWindowOnTwoMonitors = two_monitors::TwoMonitorDesktop;

// Moved by the user onto the left monitor near its right edge, the window grows so far that its centre would
// lie on the right monitor: it stays on the left one. Onto the right monitor near its bottom, it grows inside
// that monitor's work area, whose bottom is well above the screen's work area's.
TEST_F(EditorWindowOnTwoMonitors, AnEditorWindowThatGrowsStaysInsideTheWorkAreaOfTheMonitorItIsOn)
{
    std::unique_ptr<PluginEditorWindow> window =
        PluginEditorWindow::Create("Velquor Hosted Editor", 200, 150, true, {});
    ASSERT_NE(window, nullptr);
    window->Show();
    const std::string id = std::to_string(window->Handle());
    window_manager::framed_geometry shown;
    ASSERT_TRUE(EditorWindowWorkArea::ServeUntil(
        [&] { return window_manager::FramedGeometry(id, &shown) && shown.frameTop > 0; }))
        << "openbox never framed the editor's window";

    UserMove(id, 820, 300);
    ASSERT_TRUE(EditorWindowWorkArea::ServeUntil(
        [&] { return window_manager::FramedGeometry(id, &shown) && shown.left == 820; }))
        << Describe(shown);
    window->ResizeClient(500, 350);
    EXPECT_TRUE(EditorWindowWorkArea::ServeUntil(
        [&]
        {
            return window_manager::FramedGeometry(id, &shown) && shown.right - shown.left > 500 &&
                   Inside(shown, left);
        }))
        << Describe(shown);
    EXPECT_EQ(shown.right, static_cast<long>(left.right)) << Describe(shown);

    window->ResizeClient(200, 150);
    UserMove(id, 1750, 380);
    ASSERT_TRUE(EditorWindowWorkArea::ServeUntil(
        [&] { return window_manager::FramedGeometry(id, &shown) && shown.left == 1750; }))
        << Describe(shown);
    window->ResizeClient(500, 350);
    EXPECT_TRUE(EditorWindowWorkArea::ServeUntil(
        [&]
        {
            return window_manager::FramedGeometry(id, &shown) && shown.right - shown.left > 500 &&
                   Inside(shown, right);
        }))
        << Describe(shown);
    EXPECT_EQ(shown.right, static_cast<long>(right.right)) << Describe(shown);
    EXPECT_EQ(shown.bottom, static_cast<long>(right.bottom)) << Describe(shown);
    window.reset();
}

// With no window manager the server applies a resize at once, so the configure that tells the new size is
// already queued when the resize call reads its events (as it is whenever a window manager answers quickly,
// as on a loaded machine now and then): the window must still be moved back inside its monitor.
struct EditorWindowUnmanaged : xvfb::XvfbFixture
{
    void SetUp() override
    {
        screen = "2048x768x24";
        XvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (std::string why; !xvfb::SetMonitors({two_monitors::kLeft, two_monitors::kRight}, &why))
            GTEST_SKIP() << "no monitors of its own on this X server: " << why;
    }
    static bool Geometry(const std::string& id, PRect* out)
    {
        const std::string info = xvfb::Capture({"xwininfo", "-id", id});
        long values[4] = {};
        const char* names[4] = {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"};
        for (int i = 0; i < 4; ++i)
        {
            const size_t at = info.find(names[i]);
            if (at == std::string::npos) return false;
            values[i] = std::strtol(info.c_str() + at + std::strlen(names[i]), nullptr, 10);
        }
        *out = PRect(static_cast<float>(values[0]), static_cast<float>(values[1]),
                     static_cast<float>(values[0] + values[2]), static_cast<float>(values[1] + values[3]));
        return true;
    }
};

TEST_F(EditorWindowUnmanaged, AResizeAnsweredAtOnceStillMovesTheWindowBackInsideItsMonitor)
{
    std::unique_ptr<PluginEditorWindow> window =
        PluginEditorWindow::Create("Velquor Hosted Editor", 200, 150, true, {});
    ASSERT_NE(window, nullptr);
    window->Show();
    const std::string id = std::to_string(window->Handle());
    PRect shown;
    ASSERT_TRUE(EditorWindowWorkArea::ServeUntil([&] { return Geometry(id, &shown); }));
    xvfb::Capture({"xdotool", "windowmove", "--sync", id, "820", "300"});
    ASSERT_TRUE(EditorWindowWorkArea::ServeUntil([&] { return Geometry(id, &shown) && shown.left == 820; }));
    window->ResizeClient(500, 350);
    EXPECT_TRUE(EditorWindowWorkArea::ServeUntil([&] { return Geometry(id, &shown) && shown.right == 1024; }))
        << shown.left << "," << shown.top << " to " << shown.right << "," << shown.bottom;
    EXPECT_EQ(shown.Width(), 500);
    EXPECT_EQ(shown.top, 300) << "it fits the left monitor's height where it is";
    window.reset();
}

} // namespace

// Xlib's macros stop here, before the next file of a unity batch.
#include "tests/support/XlibEnd.h"
