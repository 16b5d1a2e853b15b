// Our windows under a real window manager (openbox on Xvfb): a window kept on top carries the desktop's
// "above" state whether it was asked for before the window showed or after, and an open menu closes when the
// user clicks on another program's window (the pointer grab brings that click to us). A picture of the
// desktop with the menu open is kept (xwd's format, in the build's test-artifacts folder). Top-level windows
// opened or grown near the work area's corner lie inside it with their frames, as the X server tells.
#include "tests/support/WindowManagerFixture.h"
#include "tests/support/XvfbServer.h"
#include "tests/ui/window/DualPlatformWindow.h"

#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace ui_window_manager_xvfb_test
{

namespace
{
using namespace xvfb;
using window_manager::Background;
using window_manager::FirstLine;
using window_manager::WindowManagerFixture;

TEST_F(WindowManagerFixture, AWindowKeptOnTopIsAboveWhetherAskedBeforeOrAfterItShowed)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    // Asked for while the window is made but not yet shown.
    auto* before = new UIKitWindow(&platform, PRect(20, 30, 220, 130), "on top before", "Velquor Before", 0,
                                   window_behaviour::kDeferShow);
    before->SetRootElement(new dual_platform::Fill(0xFF203040, 200, 100), nullptr, true, false);
    before->SetAlwaysOnTop(true);
    before->OpenWindow();
    // Asked for once it shows.
    auto* after = new UIKitWindow(&platform, PRect(300, 30, 500, 130), "on top after", "Velquor After");
    after->SetRootElement(new dual_platform::Fill(0xFF402030, 200, 100), nullptr, true, false);
    after->OpenWindow();
    const std::string beforeId = Find(platform, "^Velquor Before$");
    const std::string afterId = Find(platform, "^Velquor After$");
    ASSERT_FALSE(beforeId.empty());
    ASSERT_FALSE(afterId.empty());
    EXPECT_TRUE(PumpUntil(platform,
                          [&] { return StateOf(beforeId).find("_NET_WM_STATE_ABOVE") != std::string::npos; }))
        << StateOf(beforeId);
    EXPECT_EQ(StateOf(afterId).find("_NET_WM_STATE_ABOVE"), std::string::npos);
    after->SetAlwaysOnTop(true);
    EXPECT_TRUE(PumpUntil(platform,
                          [&] { return StateOf(afterId).find("_NET_WM_STATE_ABOVE") != std::string::npos; }))
        << StateOf(afterId);
    after->SetAlwaysOnTop(false);
    EXPECT_TRUE(PumpUntil(platform,
                          [&] { return StateOf(afterId).find("_NET_WM_STATE_ABOVE") == std::string::npos; }))
        << StateOf(afterId);
    before->Quit();
    after->Quit();
}

// Where a window lies in the window manager's stacking, from the bottom; -1 when it is not listed.
int StackingPlace(const std::string& id)
{
    const std::string printed = Capture({"xprop", "-root", "_NET_CLIENT_LIST_STACKING"});
    char hex[32];
    std::snprintf(hex, sizeof(hex), "0x%lx", std::stoul(id));
    const size_t at = printed.find(hex);
    if (at == std::string::npos) return -1;
    int place = 0;
    for (size_t i = printed.find("0x"); i != std::string::npos && i < at; i = printed.find("0x", i + 2))
        ++place;
    return place;
}

// A window asking for the keyboard focus (exclusive keyboard access asks when the pointer comes in) takes it,
// and the keys, from the window the window manager gave them to, which stays above it: the window is not
// raised.
TEST_F(WindowManagerFixture, AWindowAskingForTheKeyboardFocusGetsItWithoutBeingRaised)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* asking = new UIKitWindow(&platform, PRect(20, 30, 320, 230), "asking", "Velquor Asking");
    asking->SetRootElement(new dual_platform::Fill(0xFF203040, 300, 200), nullptr, true, false);
    asking->OpenWindow();
    const std::string askingId = Find(platform, "^Velquor Asking$");
    auto* other = new UIKitWindow(&platform, PRect(200, 100, 500, 300), "other", "Velquor Other");
    other->SetRootElement(new dual_platform::Fill(0xFF402030, 300, 200), nullptr, true, false);
    other->OpenWindow();
    const std::string otherId = Find(platform, "^Velquor Other$");
    ASSERT_FALSE(askingId.empty());
    ASSERT_FALSE(otherId.empty());
    ASSERT_TRUE(PumpUntil(platform, [&] { return platform.HasKeyboardFocus(other->GetNativeWindow()); }))
        << "the window shown last did not get the keys";

    asking->RequestKeyboardFocus();
    EXPECT_TRUE(PumpUntil(platform, [&] { return platform.HasKeyboardFocus(asking->GetNativeWindow()); }))
        << "the window that asked did not get the keys";
    EXPECT_FALSE(platform.HasKeyboardFocus(other->GetNativeWindow()));
    EXPECT_EQ(FirstLine(Capture({"xdotool", "getwindowfocus"})), askingId);
    EXPECT_LT(StackingPlace(askingId), StackingPlace(otherId));
    EXPECT_GE(StackingPlace(askingId), 0);
    asking->Quit();
    other->Quit();
}

constexpr uint32_t kStackDragCode = 0x53746B44; // 'StkD'

// Takes the test's drags and writes down the name of the window a drop reached.
class DropCatcher : public UIElement
{
public:
    DropCatcher(float w, float h, const char* window, std::vector<std::string>* drops)
        : UIElement(PRect(0, 0, w, h), "catcher", UI_WILL_DRAW | UI_REQUIRES_MOUSE_MOVED_EVENTS, w, w, h, h,
                    NO_RESIZE, 0),
          fWindow(window), fDrops(drops)
    {
        SetDropType(0, kStackDragCode);
    }
    void Draw(PDrawSurface* surface) override { surface->FillRect(fFrame, pixel_mode::Copy, 0xFF305070); }
    void MessageDropped(PPoint, PMessage*) override { fDrops->push_back(fWindow); }

private:
    std::string fWindow;
    std::vector<std::string>* fDrops;
};

// Starts a drag of the test's message when pressed.
class DragStarter : public dual_platform::Fill
{
public:
    DragStarter(float w, float h, UIKitWindow** window)
        : dual_platform::Fill(0xFF703050, w, h), fWindow(window)
    {
        SetFlags(Flags() | UI_REQUIRES_MOUSE_DOWN_EVENTS);
    }
    void MouseDown(PPoint, int, int, int) override
    {
        PMessage message(kStackDragCode);
        (*fWindow)->RunDrag(&message, nullptr, PPoint(), nullptr, nullptr);
    }

private:
    UIKitWindow** fWindow;
};

// Where two of our windows overlap, the one the window manager stacks on top counts, not the one made last:
// the window under a point follows a raise of the older one, and a message dragged there from a third window
// drops on it.
TEST_F(WindowManagerFixture, ADragOverOverlappingWindowsLandsOnTheOneStackedOnTop)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    std::vector<std::string> drops;
    auto open = [&](const PRect& frame, const char* title, UIElement* root)
    {
        auto* window = new UIKitWindow(&platform, frame, title, title);
        window->SetRootElement(root, nullptr, true, false);
        window->OpenWindow();
        return window;
    };
    UIKitWindow* older =
        open(PRect(40, 60, 340, 260), "Velquor Older", new DropCatcher(300, 200, "older", &drops));
    const std::string olderId = Find(platform, "^Velquor Older$");
    UIKitWindow* newer =
        open(PRect(200, 120, 500, 320), "Velquor Newer", new DropCatcher(300, 200, "newer", &drops));
    const std::string newerId = Find(platform, "^Velquor Newer$");
    UIKitWindow* source = nullptr;
    source = open(PRect(640, 60, 840, 200), "Velquor Source", new DragStarter(200, 140, &source));
    const std::string sourceId = Find(platform, "^Velquor Source$");
    ASSERT_FALSE(olderId.empty());
    ASSERT_FALSE(newerId.empty());
    ASSERT_FALSE(sourceId.empty());

    const PRect overlap = older->GetScreenFrame() & newer->GetScreenFrame();
    ASSERT_GT(overlap.Width(), 0);
    ASSERT_GT(overlap.Height(), 0);
    const PPoint inside((overlap.left + overlap.right) / 2, (overlap.top + overlap.bottom) / 2);
    auto under = [&] { return UIKitWindow::WindowAtScreenPoint(&platform, inside, nullptr); };
    EXPECT_TRUE(PumpUntil(platform, [&] { return under() == newer; }))
        << "the window shown last is not on top";
    // Raised by the window manager, as a click on its frame would.
    Capture({"xdotool", "windowactivate", "--sync", olderId});
    EXPECT_TRUE(PumpUntil(platform, [&] { return under() == older; }));
    EXPECT_GT(StackingPlace(olderId), StackingPlace(newerId));

    std::atomic<bool> done{false};
    std::thread user(
        [&]
        {
            Capture({"xdotool", "mousemove", "--sync", "--window", sourceId, "100", "70"});
            Capture({"xdotool", "mousedown", "1"});
            for (int step = 1; step <= 4; ++step)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
                const float x = 740 + (inside.x - 740) * step / 4;
                const float y = 130 + (inside.y - 130) * step / 4;
                Capture({"xdotool", "mousemove", "--sync", std::to_string(static_cast<int>(x)),
                         std::to_string(static_cast<int>(y))});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            Capture({"xdotool", "mouseup", "1"});
            done = true;
        });
    EXPECT_TRUE(PumpUntil(platform, [&] { return done.load() && !drops.empty(); }));
    user.join();
    EXPECT_EQ(drops, (std::vector<std::string>{"older"}));
    older->Quit();
    newer->Quit();
    source->Quit();
}

// Opens a menu over our window and clicks on xlogo's window, which must close it. With the pointer outside,
// the menu is opened as from the keyboard: the pointer rests on the other program's window all along.
void ClickOnAnotherProgramClosesTheMenu(bool pointerOutside, const char* pictureName)
{
    if (!OnPath("xlogo")) GTEST_SKIP() << "xlogo is not installed";
    PFontManager::Get()->LoadEmbeddedFonts();
    Background other({"xlogo", "-geometry", "200x200+500+300"});
    ASSERT_TRUE(other.Started());
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* window = new UIKitWindow(&platform, PRect(20, 30, 320, 230), "xvfb menus", "Velquor Menus");
    window->SetRootElement(new dual_platform::Fill(0xFF000000, 300, 200), nullptr, true, false);
    window->OpenWindow();
    const std::string ours = WindowManagerFixture::Find(platform, "^Velquor Menus$");
    const std::string logo = WindowManagerFixture::Find(platform, "^xlogo$");
    ASSERT_FALSE(ours.empty()) << "our window never became visible";
    ASSERT_FALSE(logo.empty()) << "xlogo's window never became visible";
    // Our window has the keyboard focus, as after the click or the key that opens a menu.
    Capture({"xdotool", "windowactivate", ours});
    if (pointerOutside)
        Capture({"xdotool", "mousemove", "--sync", "--window", logo, "50", "50"});
    else
        Capture({"xdotool", "mousemove", "--sync", "--window", ours, "150", "100"});
    PumpUntil(platform, [&] { return window->HasKeyboardFocus(); });
    ASSERT_TRUE(window->HasKeyboardFocus());

    UIPopUp popUp;
    popUp.AddItems("alpha|beta|gamma");
    std::atomic<bool> menuShown{false};
    std::atomic<bool> grabbed{false};
    const std::string picture = (std::filesystem::path(VQ_TEST_ARTIFACTS_DIR) / pictureName).string();
    std::filesystem::create_directories(VQ_TEST_ARTIFACTS_DIR);
    std::thread user(
        [&]
        {
            std::string menu;
            for (int i = 0; i < 250 && menu.empty(); ++i)
            {
                menu = FirstLine(Capture({"xdotool", "search", "--onlyvisible", "--name", "^menu$"}));
                if (menu.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (menu.empty())
            {
                Capture({"xdotool", "key", "Escape"});
                return;
            }
            menuShown = true;
            // The grab may come a moment after the menu shows (a desktop can refuse it at first).
            for (int i = 0; i < 100 && !grabbed; ++i)
            {
                grabbed = platform.PointerGrabWindow() != 0;
                if (!grabbed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            // The desktop with the menu open, for whoever looks at the run (as the X tools write it).
            const std::string photo = Capture({"xwd", "-silent", "-root"});
            std::ofstream(picture, std::ios::binary)
                .write(photo.data(), static_cast<std::streamsize>(photo.size()));
            Capture({"xdotool", "mousemove", "--window", logo, "100", "100"});
            Capture({"xdotool", "click", "1"});
            // A menu that stayed open is closed by a key, so that the test ends and fails below.
            for (int i = 0; i < 100; ++i)
            {
                if (Capture({"xdotool", "search", "--onlyvisible", "--name", "^menu$"}).empty()) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            Capture({"xdotool", "key", "Escape"});
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            platform.Quit();
        });
    UIMenuItem* chosen = popUp.Go(PPoint(10, 10), window, nullptr);
    user.join();
    ASSERT_TRUE(menuShown.load()) << "the menu's window never showed";
    EXPECT_TRUE(grabbed.load()) << "the menu took no pointer grab";
    EXPECT_EQ(chosen, nullptr);
    EXPECT_EQ(platform.PointerGrabWindow(), 0u);
    EXPECT_TRUE(Capture({"xdotool", "search", "--onlyvisible", "--name", "^menu$"}).empty());
    EXPECT_GT(std::filesystem::file_size(picture), 100u);
    // The other program is still there and the pointer is free again: a click reaches it.
    EXPECT_FALSE(Capture({"xdotool", "search", "--onlyvisible", "--name", "^xlogo$"}).empty());
    window->Quit();
}

TEST_F(WindowManagerFixture, AClickOnAnotherProgramsWindowClosesAnOpenMenu)
{
    ClickOnAnotherProgramClosesTheMenu(false, "menu-open-over-desktop.xwd");
}

// Opened from the keyboard with the pointer resting on another program: the grab is taken all the same.
TEST_F(WindowManagerFixture, AMenuOpenedWithThePointerOutsideOurWindowsClosesOnAClickOutside)
{
    ClickOnAnotherProgramClosesTheMenu(true, "menu-open-pointer-outside.xwd");
}

// openbox at 1024x700 keeping a panel's room free at the right and the bottom: the work area (992x652) is
// smaller than the screen, so that a window kept on the screen alone would still lie past it.
struct WorkAreaFixture : WindowManagerFixture
{
    void SetUp() override
    {
        screen = "1024x700x24";
        marginRight = 32;
        marginBottom = 48;
        WindowManagerFixture::SetUp();
    }
    static PRect WorkArea()
    {
        const std::vector<long> area = window_manager::Cardinals({"-root", "_NET_WORKAREA"});
        if (area.size() < 4) return PRect();
        return PRect(static_cast<float>(area[0]), static_cast<float>(area[1]),
                     static_cast<float>(area[0] + area[2]), static_cast<float>(area[1] + area[3]));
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
    // The inspectors' own windows: the virtual keyboard's, the browsers'.
    {"Velquor Inspector", 4, 0x10003B},
    {"Velquor Window", 0, 0},
};

TEST_F(WorkAreaFixture, TopLevelWindowsOpenedNearTheBottomRightLieInsideTheWorkAreaWithTheirFrames)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    const PRect area = WorkArea();
    ASSERT_EQ(area, PRect(0, 0, 992, 652));
    for (const top_level_case& c : kTopLevels)
    {
        SCOPED_TRACE(c.title);
        // On the screen, but past the work area's corner by 50 pixels each way, before any frame.
        const PRect asked(area.right - 250, area.bottom - 150, area.right + 50, area.bottom + 50);
        auto* window = new UIKitWindow(&platform, asked, "top level", c.title, c.type, c.behaviour);
        window->SetRootElement(new dual_platform::Fill(0xFF305070, 300, 200), nullptr, true, false);
        window->RunAndOpen();
        const std::string id =
            WindowManagerFixture::Find(platform, ("^" + std::string(c.title) + "$").c_str());
        ASSERT_FALSE(id.empty());
        window_manager::framed_geometry shown;
        const bool inside = PumpUntil(platform,
                                      [&] {
                                          return window_manager::FramedGeometry(id, &shown) &&
                                                 shown.frameTop > 0 && Inside(shown, area);
                                      });
        EXPECT_TRUE(inside) << Describe(shown);
        EXPECT_GT(shown.frameTop, 0) << "openbox gave the window no title bar";
        // Moved no further than it had to: the frame meets the work area's bottom right corner.
        EXPECT_EQ(shown.right, static_cast<long>(area.right)) << Describe(shown);
        EXPECT_EQ(shown.bottom, static_cast<long>(area.bottom)) << Describe(shown);
        // The frame the window knows is the one the manager drew.
        const window_frame_extents extents = platform.WindowFrameExtents(window->GetNativeWindow());
        EXPECT_EQ(extents.top, shown.frameTop);
        EXPECT_EQ(extents.left, shown.frameLeft);
        window->Quit();
    }
}

TEST_F(WorkAreaFixture, AWindowThatGrowsPastTheWorkAreaMovesBackInsideAndOneThatShrinksStaysPut)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    const PRect area = WorkArea();
    auto* window = new UIKitWindow(&platform, PRect(600, 350, 800, 500), "growing", "Velquor Growing");
    window->SetRootElement(new dual_platform::Fill(0xFF305070, 200, 150), nullptr, true, false);
    window->RunAndOpen();
    const std::string id = WindowManagerFixture::Find(platform, "^Velquor Growing$");
    ASSERT_FALSE(id.empty());
    window_manager::framed_geometry shown;
    ASSERT_TRUE(PumpUntil(platform,
                          [&] { return window_manager::FramedGeometry(id, &shown) && shown.frameTop > 0; }));
    const window_manager::framed_geometry before = shown;
    EXPECT_TRUE(Inside(before, area)) << Describe(before);

    // A page that needs more room than the window has below and right of it: the layout pass sizes the
    // window to its content, as it does for a page change.
    const auto showPage = [window](uint32_t colour, float width, float height)
    {
        window->SetRootElement(new dual_platform::Fill(colour, width, height), nullptr, true, false);
        window->RequestLayout(nullptr, 1, 0);
        window->RecalculateLayout2(true);
    };
    showPage(0xFF507030, 500, 400);
    EXPECT_TRUE(PumpUntil(platform,
                          [&]
                          {
                              return window_manager::FramedGeometry(id, &shown) &&
                                     shown.right - shown.left > 500 && Inside(shown, area);
                          }))
        << Describe(shown);
    EXPECT_EQ(shown.right, static_cast<long>(area.right)) << Describe(shown);
    EXPECT_EQ(shown.bottom, static_cast<long>(area.bottom)) << Describe(shown);

    const window_manager::framed_geometry grown = shown;
    showPage(0xFF703050, 300, 200);
    EXPECT_TRUE(
        PumpUntil(platform, [&]
                  { return window_manager::FramedGeometry(id, &shown) && shown.right - shown.left < 400; }));
    EXPECT_EQ(shown.left, grown.left) << Describe(shown);
    EXPECT_EQ(shown.top, grown.top) << Describe(shown);
    window->Quit();
}

} // namespace
} // namespace ui_window_manager_xvfb_test
