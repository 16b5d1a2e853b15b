// The window an inert plug-in instance shows in the host's view: the notice on the dialog grey, shortened in
// the middle when the view is narrower than the text; without a host window it stays a window in memory.
#include "plugin/PluginNoticeWindow.h"

#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "platform/kit/HeadlessPlatform.h"

#include "tests/support/GoldenImage.h"

#include <gtest/gtest.h>

namespace
{
constexpr const char* kSecondInstanceLabel = "Only one plug-in instance can be used.";
TEST(PluginNoticeWindow, ShowsTheSecondInstanceNoticeAndShortensItInANarrowView)
{
    // The pictures are of the default fonts at their default size: an editor opened earlier in the same
    // process may have left the process-wide font manager at its own size or families.
    PFontManager* fonts = PFontManager::Get();
    const int32_t userOffset = fonts->UserSizeOffset();
    const int32_t uiScale = fonts->UIScale();
    fonts->SetUIScale(1);
    fonts->SetUserSizeOffset(0);
    fonts->ApplySettings(PMessage());
    HeadlessPlatform platform;
    struct golden_row
    {
        const char* name;
        int32_t width;
        int32_t height;
    };
    for (const golden_row& row : {golden_row{"plugin_second_instance_notice", 420, 60},
                                  golden_row{"plugin_second_instance_notice_narrow", 150, 30}})
    {
        PluginNoticeWindow notice(platform, kSecondInstanceLabel, row.width, row.height);
        ASSERT_NE(notice.Window(), 0u);
        EXPECT_FALSE(platform.IsWindowShown(notice.Window()));
        // No host window: the platform's own window is the handle.
        EXPECT_EQ(notice.Show(nullptr, nullptr),
                  reinterpret_cast<void*>(static_cast<uintptr_t>(notice.Window())));
        EXPECT_TRUE(platform.IsWindowShown(notice.Window()));
        PDrawSurface* surface = platform.GetWindowSurface(notice.Window());
        ASSERT_NE(surface, nullptr);
        ASSERT_EQ(surface->Width(), row.width);
        ASSERT_EQ(surface->Height(), row.height);
        // Presented as drawn.
        uint32_t presented = 0;
        ASSERT_TRUE(platform.ReadPresentedPixel(notice.Window(), row.width - 1, row.height - 1, &presented));
        EXPECT_EQ(presented, PluginNoticeWindow::kBackground);
        EXPECT_TRUE(MatchesGolden(*surface, row.name));
    }
    fonts->SetUserSizeOffset(userOffset);
    fonts->SetUIScale(uiScale);
}

TEST(PluginNoticeWindow, EndsItsWindowWithItself)
{
    HeadlessPlatform platform;
    kit_window window = 0;
    {
        PluginNoticeWindow notice(platform, "x", 20, 10);
        window = notice.Window();
        EXPECT_TRUE(platform.HasWindow(window));
    }
    EXPECT_FALSE(platform.HasWindow(window));
}
} // namespace
