// The SDL platform on a real X server: a virtual one (Xvfb) that the test starts and stops itself, with the
// X tools as the outside world that looks at and clicks the window.
#include "platform/kit/PlatformWindowEvents.h"
#include "platform/kit/SdlPlatform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

// Runs a program with its arguments and returns what it printed; empty when it could not run.
std::string Capture(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string printed;
    if (spawned == 0)
    {
        char buffer[512];
        ssize_t n;
        while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) printed.append(buffer, static_cast<size_t>(n));
        int status = 0;
        waitpid(child, &status, 0);
    }
    close(out[0]);
    return printed;
}

bool OnPath(const char* program)
{
    const char* path = getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size())
    {
        const size_t end = dirs.find(':', start);
        const std::string dir =
            dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

struct Heard : PlatformWindowEvents
{
    std::vector<std::pair<PPoint, uint32_t>> downs;
    std::vector<int32_t> clickCounts;
    int ups = 0;
    std::vector<int32_t> keys;
    std::vector<std::pair<int32_t, int32_t>> sizes;
    std::vector<float> wheels;
    void OnMouseDown(PPoint where, uint32_t button, int32_t clicks, uint32_t) override
    {
        downs.emplace_back(where, button);
        clickCounts.push_back(clicks);
    }
    void OnMouseUp(PPoint, uint32_t) override { ++ups; }
    void OnKeyDown(int32_t key, uint32_t, bool) override { keys.push_back(key); }
    void OnResized(int32_t width, int32_t height) override { sizes.emplace_back(width, height); }
    void OnMouseWheel(PPoint, float, float dy, uint32_t) override { wheels.push_back(dy); }
};

struct XvfbFixture : ::testing::Test
{
    pid_t server = 0;

    void SetUp() override
    {
        for (const char* tool : {"Xvfb", "xdotool", "xprop"})
            if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        std::vector<std::string> args{"Xvfb", "-displayfd", "3",         "-screen",
                                      "0",    "800x600x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&server, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        ASSERT_EQ(spawned, 0);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        char c;
        while (read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ready[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        setenv("DISPLAY", (":" + number).c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
    }
    void TearDown() override
    {
        if (server <= 0) return;
        kill(server, SIGTERM);
        int status = 0;
        waitpid(server, &status, 0);
    }
};

bool PumpUntil(SdlPlatform& platform, const std::function<bool()>& done)
{
    for (int i = 0; i < 500; ++i)
    {
        platform.PumpEvents(10);
        if (done()) return true;
    }
    return false;
}

TEST_F(XvfbFixture, RealWindowShowsTitleMinimumSizeAndTakesClicks)
{
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    kit_window_spec spec;
    spec.title = "Velquor Xvfb";
    spec.x = 20;
    spec.y = 30;
    spec.width = 400;
    spec.height = 300;
    const kit_window window = platform.CreateWindow(spec);
    ASSERT_NE(window, 0u);
    Heard clicks;
    platform.SetWindowEvents(window, &clicks);
    platform.SetWindowSizeLimits(window, 320, -1, 240, -1);
    platform.ShowWindow(window, true);
    platform.PumpEvents(50);

    std::string id;
    ASSERT_TRUE(
        PumpUntil(platform,
                  [&]
                  {
                      id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Xvfb$"});
                      return !id.empty();
                  }))
        << "the window never became visible";
    id = id.substr(0, id.find('\n'));

    const std::string properties =
        Capture({"xprop", "-id", id, "WM_NAME", "_NET_WM_NAME", "WM_NORMAL_HINTS"});
    EXPECT_NE(properties.find("\"Velquor Xvfb\""), std::string::npos) << properties;
    EXPECT_NE(properties.find("minimum size: 320 by 240"), std::string::npos) << properties;

    Capture({"xdotool", "mousemove", "--sync", "--window", id, "30", "40", "click", "1"});
    ASSERT_TRUE(PumpUntil(platform, [&] { return clicks.ups > 0; })) << "the click never arrived";
    ASSERT_EQ(clicks.downs.size(), 1u);
    EXPECT_EQ(clicks.downs[0].first, PPoint(30, 40));
    EXPECT_EQ(clicks.downs[0].second, 1u);
    PPoint where;
    uint32_t buttons = 9;
    ASSERT_TRUE(platform.GetMouseState(window, &where, &buttons));
    EXPECT_EQ(where, PPoint(30, 40));
    EXPECT_EQ(buttons, 0u);

    // A double click counts its clicks (SDL may count on from the first click above, made just before).
    Capture({"xdotool", "click", "--repeat", "2", "--delay", "60", "1"});
    ASSERT_TRUE(PumpUntil(platform, [&] { return clicks.ups >= 3; })) << "the double click never arrived";
    ASSERT_EQ(clicks.clickCounts.size(), 3u);
    EXPECT_GE(clicks.clickCounts[1], 1);
    EXPECT_EQ(clicks.clickCounts[2], clicks.clickCounts[1] + 1);

    // Keys go where the pointer gives the focus (there is no window manager); wheel buttons 4 and 5 scroll.
    Capture({"xdotool", "key", "a"});
    ASSERT_TRUE(PumpUntil(platform, [&] { return !clicks.keys.empty(); })) << "the key never arrived";
    EXPECT_EQ(clicks.keys[0], 'A');
    Capture({"xdotool", "click", "4", "click", "5"});
    ASSERT_TRUE(PumpUntil(platform, [&] { return clicks.wheels.size() >= 2; })) << "the wheel never arrived";
    EXPECT_GT(clicks.wheels[0], 0);
    EXPECT_LT(clicks.wheels[1], 0);
    EXPECT_EQ(clicks.downs.size(), 3u) << "wheel buttons are no clicks";

    Capture({"xdotool", "windowsize", id, "500", "350"});
    ASSERT_TRUE(PumpUntil(platform, [&] { return !clicks.sizes.empty(); })) << "the resize never arrived";
    EXPECT_EQ(clicks.sizes.back(), std::make_pair(500, 350));
    PRect frame;
    ASSERT_TRUE(platform.GetWindowFrame(window, &frame));
    EXPECT_EQ(frame.Width(), 500);

    platform.SetWindowEvents(window, nullptr);
    platform.DestroyWindow(window);
}

} // namespace
