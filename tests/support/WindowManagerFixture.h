// A real window manager (openbox) on the test's own Xvfb server, for tests of how our windows meet one: its
// frames, its work area and its stacking.
#pragma once

#include "tests/support/XvfbMonitors.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace window_manager
{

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

inline std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

struct WindowManagerFixture : xvfb::XvfbFixture
{
    // Room openbox keeps free at the screen's edges (as a panel would): the work area is the rest. A fixture
    // sets them before SetUp; all 0 leaves openbox's own configuration.
    int marginRight = 0;
    int marginBottom = 0;
    // The monitors the screen is laid out as, before the window manager starts (it reads them at its start);
    // none leaves the server's one.
    std::vector<PRect> monitors;
    std::unique_ptr<Background> manager;
    // SDL waits without end for a window it shows to be mapped, which a window manager that drops the request
    // never does: past a minute the test ends the process with a failure instead of hanging the run.
    std::mutex watchMutex;
    std::condition_variable watchEnded;
    bool ended = false;
    std::thread watchdog;
    std::filesystem::path configFile;

    void SetUp() override
    {
        XvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (!xvfb::OnPath("openbox")) GTEST_SKIP() << "openbox is not installed";
        if (std::string why; !monitors.empty() && !xvfb::SetMonitors(monitors, &why))
            GTEST_SKIP() << "no monitors of its own on this X server: " << why;
        BeforeManagerStarts();
        if (HasFatalFailure()) return;
        std::vector<std::string> args{"openbox", "--sm-disable"};
        if (marginRight != 0 || marginBottom != 0)
        {
            configFile = std::filesystem::temp_directory_path() /
                         ("vq-openbox-" + std::to_string(getpid()) + "-" + std::to_string(server) + ".xml");
            std::ofstream(configFile)
                << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<openbox_config xmlns=\"http://openbox.org/3.4/rc\"><margins>"
                << "<top>0</top><left>0</left><right>" << marginRight << "</right><bottom>" << marginBottom
                << "</bottom></margins></openbox_config>\n";
            args.insert(args.end(), {"--config-file", configFile.string()});
        }
        manager = std::make_unique<Background>(args);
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
            up = xvfb::Capture({"xprop", "-root", "_OB_THEME"}).find(" = ") != std::string::npos;
            if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(up) << "openbox never started";
    }
    // What the desktop has before its window manager starts (a panel): the manager takes it on at its start,
    // as it does a session's windows.
    virtual void BeforeManagerStarts() {}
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
        if (!configFile.empty()) std::filesystem::remove(configFile);
        XvfbFixture::TearDown();
    }
    static std::string StateOf(const std::string& id)
    {
        return xvfb::Capture({"xprop", "-id", id, "_NET_WM_STATE"});
    }
    static std::string Find(SdlPlatform& platform, const char* name)
    {
        std::string id;
        xvfb::PumpUntil(
            platform,
            [&]
            {
                id = FirstLine(xvfb::Capture({"xdotool", "search", "--onlyvisible", "--name", name}));
                return !id.empty();
            });
        return id;
    }
};

// The numbers of a CARDINAL property as xprop prints them ("NAME(CARDINAL) = 1, 2, 3"); empty when unset.
inline std::vector<long> Cardinals(const std::vector<std::string>& xpropArgs)
{
    std::vector<std::string> args{"xprop"};
    args.insert(args.end(), xpropArgs.begin(), xpropArgs.end());
    const std::string printed = xvfb::Capture(args);
    std::vector<long> values;
    const size_t equals = printed.find(" = ");
    if (equals == std::string::npos) return values;
    const char* at = printed.c_str() + equals + 3;
    while (*at != 0 && *at != '\n')
    {
        char* end = nullptr;
        const long value = std::strtol(at, &end, 10);
        if (end == at) break;
        values.push_back(value);
        at = end;
        while (*at == ',' || *at == ' ')
            ++at;
    }
    return values;
}

// Where the X server has a window with the window manager's frame around it: its client area on the root (as
// xwininfo tells it) grown by _NET_FRAME_EXTENTS. False when either is not known.
struct framed_geometry
{
    long left = 0;
    long top = 0;
    long right = 0;
    long bottom = 0;
    long frameLeft = 0;
    long frameTop = 0;
};
inline bool FramedGeometry(const std::string& id, framed_geometry* out)
{
    const std::string info = xvfb::Capture({"xwininfo", "-id", id});
    auto field = [&](const char* name, long* value)
    {
        const size_t at = info.find(name);
        if (at == std::string::npos) return false;
        *value = std::strtol(info.c_str() + at + std::strlen(name), nullptr, 10);
        return true;
    };
    long x = 0;
    long y = 0;
    long width = 0;
    long height = 0;
    if (!field("Absolute upper-left X:", &x) || !field("Absolute upper-left Y:", &y) ||
        !field("Width:", &width) || !field("Height:", &height))
        return false;
    const std::vector<long> extents = Cardinals({"-id", id, "_NET_FRAME_EXTENTS"});
    if (extents.size() != 4) return false;
    out->left = x - extents[0];
    out->right = x + width + extents[1];
    out->top = y - extents[2];
    out->bottom = y + height + extents[3];
    out->frameLeft = extents[0];
    out->frameTop = extents[2];
    return true;
}

} // namespace window_manager
