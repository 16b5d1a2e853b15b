// A row dragged to a new place in a list of a real window on an X server (Xvfb): xdotool presses on the first
// row, moves down in steps and releases over the lower half of the fourth, and the list's order follows.
#include "tests/support/XvfbServer.h"
#include "tests/ui/window/DualPlatformWindow.h"
#include "ui/toolkit/UIList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace ui_list_drag_xvfb_test
{

namespace
{
using namespace xvfb;

class XvfbRow : public UIListItem
{
public:
    explicit XvfbRow(char name) : UIListItem(nullptr, nullptr), name(name)
    {
        SetSizeLimits(1, 64000, 16, 16, 0, 0);
    }
    char name;
};

TEST_F(XvfbFixture, XdotoolDragsARowToANewPlaceInTheList)
{
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* window = new UIKitWindow(&platform, PRect(20, 30, 220, 130), "xvfb list drag", "Velquor List Drag");
    auto* root = new dual_platform::Fill(0xFF000000, 200, 100);
    window->SetRootElement(root, nullptr, true, false);
    auto* list = new UIList(UIL_DRAG_ROWS | UIL_ACCEPT_ROW_DROPS);
    list->rowGap = 2;
    for (char name : std::string("abcde"))
        list->AddItem(new XvfbRow(name), nullptr);
    root->AddChild(list, -1);
    list->SetFrame(PRect(0, 0, 200, 100));
    list->LayoutItems(true);
    window->OpenWindow();
    std::string id;
    ASSERT_TRUE(
        PumpUntil(platform,
                  [&]
                  {
                      id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor List Drag$"});
                      return !id.empty();
                  }))
        << "the window never became visible";
    id = id.substr(0, id.find('\n'));

    // The user, while the main thread runs the window: rows are 18 apart, d's lower half is at 54 + 12.
    std::atomic<bool> done{false};
    std::thread user(
        [&]
        {
            Capture({"xdotool", "mousemove", "--sync", "--window", id, "50", "8"});
            Capture({"xdotool", "mousedown", "1"});
            for (int y : {14, 22, 34, 46, 58, 66})
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
                Capture({"xdotool", "mousemove", "--sync", "--window", id, "50", std::to_string(y)});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Capture({"xdotool", "mouseup", "1"});
            done = true;
        });
    auto order = [&]
    {
        std::string names;
        if (!window->LockWindow()) return names;
        for (int i = 0; i < list->CountItems(); ++i)
            names += static_cast<XvfbRow*>(list->ItemAt(i))->name;
        window->UnlockWindow();
        return names;
    };
    EXPECT_TRUE(PumpUntil(platform, [&] { return done.load() && order() == "bcdae"; })) << order();
    user.join();
    window->Quit();
}

} // namespace
} // namespace ui_list_drag_xvfb_test
