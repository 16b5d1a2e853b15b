// A menu as a real pop-up window on an X server (Xvfb): the X tools find it, move the pointer onto a row and
// click, and the menu answers with that row's item.
#include "tests/support/XvfbServer.h"
#include "tests/ui/window/DualPlatformWindow.h"

#include "framework/PFontManager.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIMenuLayout.h"
#include "ui/toolkit/UIPopUp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace ui_menu_xvfb_test
{

namespace
{
using namespace xvfb;

TEST_F(XvfbFixture, AClickOnAMenuRowInARealPopUpWindowChoosesIt)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* window = new UIKitWindow(&platform, PRect(20, 30, 320, 230), "xvfb menus", "Velquor Menus");
    window->SetRootElement(new dual_platform::Fill(0xFF000000, 300, 200), nullptr, true, false);
    window->OpenWindow();
    ASSERT_TRUE(PumpUntil(
        platform,
        [&] {
            return !Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Menus$"}).empty();
        }))
        << "the window never became visible";

    UIPopUp popUp;
    popUp.AddItems("alpha|beta|gamma");
    popUp.BuildNative();
    popUp.SetBuilt(true);
    const menu_layout layout = UIMenuLayout::Measure(kit_menus::Entries(popUp.NativeMenu()));
    const PRect beta = layout.rows[1];
    const std::string x = std::to_string(static_cast<int>((beta.left + beta.right) / 2));
    const std::string y = std::to_string(static_cast<int>((beta.top + beta.bottom) / 2));

    // The user, while the main thread runs the menu: finds its window, points at "beta" and clicks.
    std::atomic<bool> found{false};
    std::thread user(
        [&]
        {
            std::string id;
            for (int i = 0; i < 250 && id.empty(); ++i)
            {
                id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^menu$"});
                if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (id.empty())
            {
                // Close the menu some other way so that the test ends.
                Capture({"xdotool", "key", "Escape"});
                return;
            }
            found = true;
            id = id.substr(0, id.find('\n'));
            Capture({"xdotool", "mousemove", "--sync", "--window", id, x, std::to_string(std::stoi(y) - 2)});
            Capture({"xdotool", "mousemove", "--sync", "--window", id, x, y});
            Capture({"xdotool", "click", "1"});
        });
    UIMenuItem* chosen = popUp.Go(PPoint(10, 10), window, nullptr);
    user.join();
    EXPECT_TRUE(found.load()) << "the menu's window never showed";
    EXPECT_EQ(chosen, popUp.ItemAt(1));
    // The menu's window is gone with the menu.
    EXPECT_TRUE(Capture({"xdotool", "search", "--onlyvisible", "--name", "^menu$"}).empty());
    window->Quit();
}

} // namespace
} // namespace ui_menu_xvfb_test
