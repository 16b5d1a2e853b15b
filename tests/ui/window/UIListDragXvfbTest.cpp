// A row dragged to a new place in a list of a real window on an X server (Xvfb): xdotool presses on the first
// row, moves down in steps and releases over the lower half of the fourth, and the list's order follows. The
// drag's picture, as the screen shows it (the root window's pixels), follows the pointer whole.
#include "tests/support/XvfbServer.h"
#include "tests/support/XwdImage.h"
#include "tests/ui/window/DualPlatformWindow.h"
#include "ui/toolkit/UIList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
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

// A drag image of one colour.
PDrawSurface* Filled(int32_t width, int32_t height, uint32_t colour)
{
    auto* image = new PDrawSurface;
    image->Reset(PRect(0, 0, float(width), float(height)));
    image->FillRect(image->Bounds(), pixel_mode::Copy, colour);
    return image;
}

// The screen's pixels as the server has them, opaque ARGB.
std::optional<XwdImage> ReadScreen()
{
    return ReadXwd(Capture({"xwd", "-silent", "-root"}));
}

// Where the pointer is on the screen, as xdotool tells it.
bool PointerAt(int* x, int* y)
{
    return std::sscanf(Capture({"xdotool", "getmouselocation"}).c_str(), "x:%d y:%d", x, y) == 2;
}

// A 300 x 300 image with two further ones: all of it follows the pointer, larger than a cursor may be, the
// second and third images piled behind the first, each 8 pixels further right and down.
TEST_F(XvfbFixture, TheDragPictureFollowsThePointerWholeWithTheFurtherImagesPiledBehindIt)
{
    constexpr uint32_t kFirst = 0xFF2080C0;
    constexpr uint32_t kSecond = 0xFFC04020;
    constexpr uint32_t kThird = 0xFF40B040;
    constexpr uint32_t kBackground = 0xFF000000;
    constexpr int kHot = 10;
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* window =
        new UIKitWindow(&platform, PRect(20, 30, 220, 130), "xvfb drag picture", "Velquor Drag Picture");
    auto* root = new dual_platform::Fill(kBackground, 200, 100);
    window->SetRootElement(root, nullptr, true, false);
    auto* list = new UIList(UIL_DRAG_ROWS | UIL_ACCEPT_ROW_DROPS);
    for (char name : std::string("abc"))
        list->AddItem(new XvfbRow(name), nullptr);
    list->dragImageBuilderEx = [](UIList* owner, TList<UIListItem*>* rows, PMessage* message,
                                  PDrawSurface* image, PDrawSurface** second, PDrawSurface** third, bool*,
                                  PPoint* hot, PPoint)
    {
        owner->BuildDragMessage(rows->ItemAt(0), message);
        image->Reset(PRect(0, 0, 300, 300));
        image->FillRect(image->Bounds(), pixel_mode::Copy, kFirst);
        *second = Filled(300, 300, kSecond);
        *third = Filled(300, 300, kThird);
        *hot = PPoint(kHot, kHot);
        return true;
    };
    root->AddChild(list, -1);
    list->SetFrame(PRect(0, 0, 200, 100));
    list->LayoutItems(true);
    window->OpenWindow();
    std::string id;
    ASSERT_TRUE(PumpUntil(
        platform,
        [&]
        {
            id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Drag Picture$"});
            return !id.empty();
        }))
        << "the window never became visible";
    id = id.substr(0, id.find('\n'));

    // What the screen shows around the picture of a pointer at (px, py): the picture's top-left corner is
    // the pointer less the hot spot.
    struct probe
    {
        int dx;
        int dy;
        uint32_t colour;
        const char* what;
    };
    const probe probes[] = {
        {150, 150, kFirst, "the first image's middle"},
        {290, 290, kFirst, "the first image's far corner, past a cursor's 256 pixels"},
        {5, 290, kFirst, "the first image's lower left"},
        {304, 150, kSecond, "the second image's edge right of the first"},
        {150, 304, kSecond, "the second image's edge below the first"},
        {312, 150, kThird, "the third image's edge right of the second"},
        {150, 312, kThird, "the third image's edge below the second"},
    };
    auto mismatches = [&](int px, int py)
    {
        std::string wrong;
        const std::optional<XwdImage> screen = ReadScreen();
        if (!screen) return std::string("no picture of the screen");
        for (const probe& p : probes)
        {
            const int x = px - kHot + p.dx;
            const int y = py - kHot + p.dy;
            const uint32_t shown = x < screen->width && y < screen->height ? screen->At(x, y) : 0;
            if ((shown & 0xFFFFFF) != (p.colour & 0xFFFFFF))
            {
                char line[160];
                std::snprintf(line, sizeof line, "%s at %d,%d shows %06X; ", p.what, x, y, shown & 0xFFFFFF);
                wrong += line;
            }
        }
        return wrong;
    };

    std::atomic<bool> done{false};
    std::string first;
    std::string moved;
    std::string after;
    std::thread user(
        [&]
        {
            // Retried for a while: the drag loop places the picture at its next round after a move.
            auto shownAt = [&](int px, int py)
            {
                std::string wrong;
                for (int i = 0; i < 40; ++i)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    wrong = mismatches(px, py);
                    if (wrong.empty()) break;
                }
                return wrong;
            };
            Capture({"xdotool", "mousemove", "--sync", "--window", id, "50", "8"});
            Capture({"xdotool", "mousedown", "1"});
            for (int y : {14, 22, 30})
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
                Capture({"xdotool", "mousemove", "--sync", "--window", id, "50", std::to_string(y)});
            }
            int px = 0;
            int py = 0;
            first = PointerAt(&px, &py) ? shownAt(px, py) : "no pointer";
            Capture({"xdotool", "mousemove_relative", "--sync", "120", "70"});
            moved = PointerAt(&px, &py) ? shownAt(px, py) : "no pointer";
            Capture({"xdotool", "mouseup", "1"});
            // Gone with the drag.
            for (int i = 0; i < 40; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                const std::optional<XwdImage> screen = ReadScreen();
                after = screen ? "" : "no picture of the screen";
                if (screen &&
                    (screen->At(px - kHot + 150, py - kHot + 150) & 0xFFFFFF) == (kFirst & 0xFFFFFF))
                    after = "the picture stays after the drop";
                if (after.empty()) break;
            }
            done = true;
        });
    // The drag runs inside a pump, for as long as the user holds the button.
    while (!done.load())
        platform.PumpEvents(10);
    user.join();
    EXPECT_EQ(first, "");
    EXPECT_EQ(moved, "") << "after the pointer moved";
    EXPECT_EQ(after, "");
    window->Quit();
}

} // namespace
} // namespace ui_list_drag_xvfb_test
