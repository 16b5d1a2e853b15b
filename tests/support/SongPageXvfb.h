// What the Composition page's real-window tests share: a fixture that starts a virtual X server before the
// test's own set-up, the page put in a window of the platform and drawn, the X id of that window once it
// shows, and the pixels a click changed.
#pragma once

#include "framework/Context.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/XwdImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace song_page_xvfb
{

// Base's set-up and tear-down run inside a virtual X server with xwd and xdotool at hand, in the pictures'
// theme; root is a context the page's context can live under.
template <typename Base> class WithXvfb : public Base
{
public:
    void SetUp() override
    {
        server.SetUp();
        if (server.IsSkipped() || this->HasFatalFailure()) return;
        if (!xvfb::OnPath("xwd") || !xvfb::OnPath("xdotool"))
            GTEST_SKIP() << "xwd or xdotool is not installed";
        Base::SetUp();
        root = ContextRef::Adopt(new Context(nullptr, "app"));
    }
    void TearDown() override
    {
        root = ContextRef();
        Base::TearDown();
        server.TearDown();
    }

    struct Server : xvfb::XvfbFixture
    {
        void TestBody() override {}
        using XvfbFixture::SetUp;
        using XvfbFixture::TearDown;
    } server;
    ThemeScope theme{"Dark V5"};
    ContextRef root;
};

// The page as the root of the window, laid out to the window's size, opened and drawn once.
inline void ShowPageInWindow(UIKitWindow* window, UIElement* page, int32_t width, int32_t height)
{
    window->SetRootElement(page, nullptr, true, false);
    window->LockWindow();
    page->SetFrame(PRect(0, 0, static_cast<float>(width), static_cast<float>(height)));
    page->RecalculateLayout(static_cast<float>(width), static_cast<float>(height));
    window->UnlockWindow();
    window->OpenWindow();
    window->RedrawAll();
    window->RunFrame();
}

// The same in a new window of the platform at (10, 10).
inline UIKitWindow* OpenPageWindow(Platform* platform, UIElement* page, const char* title, int32_t width,
                                   int32_t height)
{
    auto* window = new UIKitWindow(platform, PRect(10, 10, 10 + width, 10 + height), title, title);
    ShowPageInWindow(window, page, width, height);
    return window;
}

// The X id of the visible window with exactly this title; empty when it never shows.
inline std::string VisibleWindowId(SdlPlatform& platform, const std::string& title)
{
    std::string id;
    const bool shown = xvfb::PumpUntil(
        platform,
        [&]
        {
            id = xvfb::Capture({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
            return !id.empty();
        });
    return shown ? id.substr(0, id.find('\n')) : std::string();
}

// Moves the pointer onto the point of the window and presses and releases the mouse button there.
inline void ClickInWindow(const std::string& id, PPoint at, int button = 1)
{
    xvfb::Capture({"xdotool", "mousemove", "--sync", "--window", id, std::to_string(static_cast<int>(at.x)),
                   std::to_string(static_cast<int>(at.y))});
    xvfb::Capture({"xdotool", "click", std::to_string(button)});
}

// How many pixels of the square reaching radius pixels around centre differ between two photographs.
inline int ChangedAround(const XwdImage& a, const XwdImage& b, PPoint centre, int radius)
{
    int changed = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx)
        {
            const size_t at = size_t(centre.y + dy) * size_t(a.width) + size_t(centre.x + dx);
            if (a.pixels[at] != b.pixels[at]) ++changed;
        }
    return changed;
}

} // namespace song_page_xvfb
