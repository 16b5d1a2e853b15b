// The window a user sees is the window the tests render: a toolkit tree shown in a real X window (Xvfb) and
// photographed by the X tools (xwd) equals, pixel for pixel, the same tree rendered on the headless platform.
#include "tests/support/XvfbServer.h"
#include "tests/support/XwdImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "tests/ui/window/DualPlatformWindow.h"

#include "platform/kit/HeadlessPlatform.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIButtonGroup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ui_window_screenshot_xvfb_test
{

namespace
{
using namespace xvfb;

constexpr int32_t kWidth = 240;
constexpr int32_t kHeight = 48;

// Three segment buttons on a dark root: text, rounded corners and separators, all blended.
UIKitWindow* OpenButtonRow(Platform* platform, const char* title)
{
    auto* window = new UIKitWindow(platform, PRect(20, 30, 20 + kWidth, 30 + kHeight), title, title);
    auto* root = new dual_platform::Fill(0xFF20262E, kWidth, kHeight);
    auto* group = new UIButtonGroup(0, true, false, 0, 0, kWidth - 20, false, false);
    for (const char* label : {"Bar", "Beat", "Tick"})
        group->AddChild(new UIButton(label, 0u, nullptr), -1);
    root->AddChild(group, -1);
    window->SetRootElement(root, nullptr, true, false);
    group->CalculateGroupLimits();
    group->LayoutChildren(group->PreferredWidth(), group->PreferredHeight());
    group->MoveTo(PPoint(10, 10), false);
    window->OpenWindow();
    window->RedrawAll();
    window->RunFrame();
    return window;
}

TEST_F(XvfbFixture, TheRealWindowShowsWhatTheHeadlessPlatformRenders)
{
    if (!OnPath("xwd")) GTEST_SKIP() << "xwd is not installed";
    ThemeScope theme{"Dark V5"};

    HeadlessPlatform headless;
    UIKitWindow* offscreen = OpenButtonRow(&headless, "Velquor Offscreen");
    PDrawSurface* expected = headless.GetWindowSurface(offscreen->GetNativeWindow());
    ASSERT_NE(expected, nullptr);

    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    UIKitWindow* shown = OpenButtonRow(&platform, "Velquor Screenshot");
    std::string id;
    ASSERT_TRUE(
        PumpUntil(platform,
                  [&]
                  {
                      id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Screenshot$"});
                      return !id.empty();
                  }))
        << "the window never became visible";
    id = id.substr(0, id.find('\n'));
    // Mapped windows show their surface once it is presented after the map.
    shown->RedrawAll();
    shown->RunFrame();
    platform.PumpEvents(50);

    const std::optional<XwdImage> photo = ReadXwd(Capture({"xwd", "-silent", "-id", id}));
    ASSERT_TRUE(photo.has_value()) << "xwd gave no image of the window";
    ASSERT_EQ(photo->width, kWidth);
    ASSERT_EQ(photo->height, kHeight);
    int differing = 0;
    std::string first;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
        {
            const uint32_t want = expected->PixelAt(x, y) | 0xFF000000u;
            const uint32_t got = photo->pixels[size_t(y) * kWidth + size_t(x)];
            if (want == got) continue;
            if (differing++ == 0)
                first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got) +
                        " instead of " + std::to_string(want);
        }
    EXPECT_EQ(differing, 0) << "first at " << first;
    // The photo is of a drawn window, not of an empty one.
    EXPECT_NE(photo->pixels.front(), photo->pixels[size_t(kHeight / 2) * kWidth + kWidth / 6]);

    shown->Quit();
    offscreen->Quit();
}

} // namespace
} // namespace ui_window_screenshot_xvfb_test
