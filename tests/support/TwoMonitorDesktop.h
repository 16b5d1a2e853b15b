// A desktop of two monitors under a real window manager: openbox on an Xvfb screen laid out as two RandR
// monitors, the right one shorter than the screen, with a panel along the bottom of the left one and another
// down the right edge of the right one. Xlib's header comes with it: only files kept out of unity batches
// include it, after every header of ours (its macros Bool and None would meet our names).
#pragma once

#include "tests/support/WindowManagerFixture.h"
#include "tests/support/XvfbServer.h"

#include "tests/support/Xlib.h"
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace two_monitors
{
// The left monitor, and the right one beside it whose bottom is well above the screen's.
constexpr PRect kLeft(0, 0, 1024, 768);
constexpr PRect kRight(1024, 0, 2048, 600);

// A desktop's panel: a dock window that keeps room free at one edge of the screen (_NET_WM_STRUT_PARTIAL:
// left, right, top, bottom, then the start and end of each along its edge).
inline Window OpenPanel(Display* display, const PRect& frame, const std::vector<long>& strut)
{
    const Window panel = XCreateSimpleWindow(
        display, DefaultRootWindow(display), static_cast<int>(frame.left), static_cast<int>(frame.top),
        static_cast<unsigned>(frame.Width()), static_cast<unsigned>(frame.Height()), 0, 0, 0x404040);
    const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
    XChangeProperty(display, panel, XInternAtom(display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(strut.data()),
                    static_cast<int>(strut.size()));
    XMapWindow(display, panel);
    XSync(display, False);
    return panel;
}

struct TwoMonitorDesktop : window_manager::WindowManagerFixture
{
    void SetUp() override
    {
        screen = "2048x768x24";
        monitors = {kLeft, kRight};
        WindowManagerFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The desktop names one work area for both monitors: the screen less both panels' room.
        const PRect expected(0, 0, 2000, 720);
        PRect desktop;
        for (int i = 0; i < 500 && desktop != expected; ++i)
        {
            const std::vector<long> area = window_manager::Cardinals({"-root", "_NET_WORKAREA"});
            if (area.size() >= 4)
                desktop = PRect(static_cast<float>(area[0]), static_cast<float>(area[1]),
                                static_cast<float>(area[0] + area[2]), static_cast<float>(area[1] + area[3]));
            if (desktop != expected) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(desktop, expected) << "openbox did not keep the panels' room free";
        // Each monitor's part of it: the bottom panel's room lies below the right monitor anyway, and the
        // right panel's is off the left monitor.
        left = desktop & kLeft;
        right = desktop & kRight;
    }
    // Panels mapped once the manager runs are now and then not taken on by it: they are there before.
    void BeforeManagerStarts() override
    {
        panels = XOpenDisplay(nullptr);
        ASSERT_NE(panels, nullptr);
        OpenPanel(panels, PRect(0, 720, 1024, 768), {0, 0, 0, 48, 0, 0, 0, 0, 0, 0, 0, 1023});
        OpenPanel(panels, PRect(2000, 0, 2048, 600), {0, 48, 0, 0, 0, 0, 0, 599, 0, 0, 0, 0});
    }
    void TearDown() override
    {
        if (panels != nullptr) XCloseDisplay(panels);
        WindowManagerFixture::TearDown();
    }

    static bool Inside(const window_manager::framed_geometry& shown, const PRect& area)
    {
        return shown.left >= area.left && shown.top >= area.top && shown.right <= area.right &&
               shown.bottom <= area.bottom;
    }
    static std::string Describe(const window_manager::framed_geometry& shown)
    {
        return "frame " + std::to_string(shown.left) + "," + std::to_string(shown.top) + " to " +
               std::to_string(shown.right) + "," + std::to_string(shown.bottom);
    }
    // The user drags the window's frame to the point, through the window manager.
    static void UserMove(const std::string& id, int x, int y)
    {
        xvfb::Capture({"xdotool", "windowmove", id, std::to_string(x), std::to_string(y)});
    }

    Display* panels = nullptr;
    // The work areas of the left and the right monitor.
    PRect left;
    PRect right;
};
} // namespace two_monitors
