// Our windows under a real window manager (openbox on Xvfb): a window kept on top carries the desktop's
// "above" state whether it was asked for before the window showed or after, and an open menu closes when the
// user clicks on another program's window (the pointer grab brings that click to us). A picture of the
// desktop with the menu open is kept (xwd's format, in the build's test-artifacts folder).
#include "tests/support/XvfbServer.h"
#include "tests/ui/window/DualPlatformWindow.h"

#include "framework/PFontManager.h"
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

// A program that runs beside the test until the end of the scope.
class Background
{
public:
    explicit Background(std::vector<std::string> args)
    {
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&fPid, argv[0], &actions, nullptr, argv.data(), environ) != 0) fPid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Background()
    {
        if (fPid <= 0) return;
        kill(fPid, SIGTERM);
        int status = 0;
        waitpid(fPid, &status, 0);
    }
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    bool Started() const { return fPid > 0; }
    pid_t Pid() const { return fPid; }

private:
    pid_t fPid = 0;
};

std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

struct WindowManagerFixture : XvfbFixture
{
    std::unique_ptr<Background> manager;
    // SDL waits without end for a window it shows to be mapped, which a window manager that drops the request
    // never does: past a minute the test ends the process with a failure instead of hanging the run.
    std::mutex watchMutex;
    std::condition_variable watchEnded;
    bool ended = false;
    std::thread watchdog;
    void SetUp() override
    {
        XvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!OnPath("openbox")) GTEST_SKIP() << "openbox is not installed";
        manager = std::make_unique<Background>(std::vector<std::string>{"openbox", "--sm-disable"});
        ASSERT_TRUE(manager->Started());
        watchdog = std::thread(
            [this, managerPid = manager->Pid(), serverPid = server]
            {
                std::unique_lock lock(watchMutex);
                if (watchEnded.wait_for(lock, std::chrono::seconds(60), [this] { return ended; })) return;
                std::fprintf(stderr, "the window manager never mapped a window: ending the test\n");
                kill(managerPid, SIGTERM);
                kill(serverPid, SIGTERM);
                std::_Exit(3);
            });
        // The manager names itself on the root window early in its start, and its theme last: only then does
        // it map the windows it is asked to (SDL waits for a window it shows to be mapped).
        bool up = false;
        for (int i = 0; i < 500 && !up; ++i)
        {
            up = Capture({"xprop", "-root", "_OB_THEME"}).find(" = ") != std::string::npos;
            if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(up) << "openbox never started";
    }
    void TearDown() override
    {
        if (watchdog.joinable())
        {
            {
                std::lock_guard lock(watchMutex);
                ended = true;
            }
            watchEnded.notify_all();
            watchdog.join();
        }
        manager.reset();
        XvfbFixture::TearDown();
    }
    static std::string StateOf(const std::string& id)
    {
        return Capture({"xprop", "-id", id, "_NET_WM_STATE"});
    }
    static std::string Find(SdlPlatform& platform, const char* name)
    {
        std::string id;
        PumpUntil(platform,
                  [&]
                  {
                      id = FirstLine(Capture({"xdotool", "search", "--onlyvisible", "--name", name}));
                      return !id.empty();
                  });
        return id;
    }
};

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

} // namespace
} // namespace ui_window_manager_xvfb_test
