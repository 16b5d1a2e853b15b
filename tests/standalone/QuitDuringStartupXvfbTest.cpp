// A quit request at any moment of the start-up ends the program as one after it does: on a virtual X server,
// a first start with a fresh data folder (no sound card here, so the start-up alert about the audio device
// waits for an answer; then the first start's "Scan VST3 plug-ins?" question) gets SIGTERM, SIGINT or the
// window manager's close request after a delay, or a quit request while the alert or the question waits. Each
// run must end soon with status 0 and a settings file that loads.
#include "framework/PApplication.h"

#include "tests/standalone/ProgramOnX.h"
#include "tests/standalone/ProgramRun.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbServer.h"

#include "tests/support/Xlib.h"
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

namespace quit_during_startup_xvfb_test
{
namespace
{

using program_run::ProgramRun;
using namespace program_on_x;

const std::string kLastStartupLine = "startup: Setting up user interface...|";
const std::string kLastCleanupLine = "log 1: Clean up finished...";
const std::string kAudioAlertLine = "[Warning] ALSA Error: Failed to initialize audio device 'default'";
// The program built for the thread checker (GCC names it, clang tells it by its feature test).
#if defined(__SANITIZE_THREAD__)
#define QUIT_DURING_STARTUP_THREAD_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUIT_DURING_STARTUP_THREAD_CHECKED 1
#endif
#endif
// From the request to the exit: the shutdown's own work, with room for a loaded machine. The program built
// for the thread checker takes under a second here too, but beside the other checking builds it runs several
// times slower; a quit that does not come at all still fails, and what its threads wait on is printed.
#if defined(QUIT_DURING_STARTUP_THREAD_CHECKED)
constexpr int kQuitSeconds = 20;
#else
constexpr int kQuitSeconds = 5;
#endif
const std::string kMainWindow = "^Velquor";

enum class quit_kind
{
    kTerminate,
    kInterrupt,
    kCloseButton,
};

// Whether the program's main thread has blocked the quit signals yet: before that a signal would end the
// process outright, as it does any process still being loaded.
bool TakesQuitSignals(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigBlk:", 0) == 0)
        {
            const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            return (mask & (1ull << (SIGTERM - 1))) != 0;
        }
    return false;
}

// What a window manager sends when the user presses the window's close button.
bool PressCloseButton(const std::string& id)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const auto window = static_cast<Window>(std::stoul(id));
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

// The settings file the shutdown wrote reads back as a settings message.
bool SettingsLoad(const std::string& root)
{
    const std::string folder = root + "/VelquorV6";
    if (!std::filesystem::exists(folder + "/Settings/settings")) return false;
    PApplication reader("", false);
    reader.SetDataFolder(folder.c_str());
    return reader.LoadSettings(reader.DefaultSettingsPath().String()) == 0 &&
           reader.Settings().CountEntries() > 0;
}

// Time from the quit request to the exit, in seconds, for the reader of a failure.
double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The started program's environment: its data folder. Built for the thread checker, its sound font loading
// also runs on the loading thread alone: FluidSynth's OpenMP runtime (libgomp, not instrumented) otherwise
// hands memory between its own worker threads in ways the checker cannot see, and reports them as races.
std::map<std::string, std::string> ProgramEnvironment(const std::string& root)
{
    std::map<std::string, std::string> environment{{"VELQUOR_DATA_ROOT", root}};
#if defined(QUIT_DURING_STARTUP_THREAD_CHECKED)
    environment["OMP_NUM_THREADS"] = "1";
#endif
    return environment;
}

class QuitDuringStartup : public xvfb::XvfbFixture
{
};

TEST_F(QuitDuringStartup, ASignalOrTheCloseButtonAtAnyMomentEndsTheProgram)
{
    struct kind_row
    {
        const char* name;
        quit_kind kind;
    };
    const kind_row kinds[] = {
        {"SIGTERM", quit_kind::kTerminate},
        {"SIGINT", quit_kind::kInterrupt},
        {"close button", quit_kind::kCloseButton},
    };
    const double delays[] = {0, 0.2, 0.5, 1, 2, 4};
    for (const kind_row& row : kinds)
        for (const double delay : delays)
        {
            SCOPED_TRACE(std::string(row.name) + " after " + std::to_string(delay) + " s");
            ScratchFolder scratch;
            ASSERT_TRUE(scratch.Ok());
            std::filesystem::create_directories(scratch / "root");
            ProgramRun run(ProgramEnvironment(scratch / "root"));
            ASSERT_TRUE(run.Started());
            const auto launched = std::chrono::steady_clock::now();
            while (!TakesQuitSignals(run.Pid()) && SecondsSince(launched) < 30)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::duration<double>(delay));

            std::string window;
            if (row.kind == quit_kind::kCloseButton)
            {
                // The button is there from the moment the window shows, while the start-up still builds
                // the editor over the window: a request at once must reach the program as a later one does.
                window = WaitForWindow(kMainWindow, 60);
                ASSERT_FALSE(window.empty()) << run.Text();
            }
            const auto asked = std::chrono::steady_clock::now();
            switch (row.kind)
            {
            case quit_kind::kTerminate:
                run.Signal(SIGTERM);
                break;
            case quit_kind::kInterrupt:
                run.Signal(SIGINT);
                break;
            case quit_kind::kCloseButton:
                ASSERT_TRUE(PressCloseButton(window));
                break;
            }
            const int status = run.WaitForExit(kQuitSeconds);
            EXPECT_EQ(status, 0) << "after " << SecondsSince(asked) << " s:\n" << run.Text() << run.Stacks();
            if (status != 0) continue;
            EXPECT_NE(run.Text().find(kLastCleanupLine), std::string::npos) << run.Text();
            EXPECT_TRUE(SettingsLoad(scratch / "root")) << run.Text();
        }
}

// Another program destroying the main window (as `xdotool windowclose` does) is the user's close request: the
// program shuts down cleanly, during the start-up alert and after it.
TEST_F(QuitDuringStartup, AMainWindowDestroyedByAnotherProgramEndsTheProgramCleanly)
{
    for (const double delay : {0.5, 3.0})
    {
        SCOPED_TRACE("destroyed after " + std::to_string(delay) + " s");
        ScratchFolder scratch;
        ASSERT_TRUE(scratch.Ok());
        std::filesystem::create_directories(scratch / "root");
        ProgramRun run(ProgramEnvironment(scratch / "root"));
        ASSERT_TRUE(run.Started());
        const std::string window = WaitForWindow(kMainWindow, 60);
        ASSERT_FALSE(window.empty()) << run.Text();
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        Display* display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        XDestroyWindow(display, static_cast<Window>(std::stoul(window)));
        XSync(display, False);
        XCloseDisplay(display);
        const auto asked = std::chrono::steady_clock::now();
        const int status = run.WaitForExit(kQuitSeconds);
        EXPECT_EQ(status, 0) << "after " << SecondsSince(asked) << " s:\n" << run.Text() << run.Stacks();
        if (status != 0) continue;
        EXPECT_NE(run.Text().find(kLastCleanupLine), std::string::npos) << run.Text();
        EXPECT_TRUE(SettingsLoad(scratch / "root")) << run.Text();
    }
}

// Alt+F4, the close button and SIGTERM reach the program while the start-up alert about the audio device
// (when there is no sound card, as here) or the first start's scan question holds every key but its own.
TEST_F(QuitDuringStartup, AQuitRequestEndsTheProgramWhileAnAlertOrTheScanQuestionWaits)
{
    struct wait_row
    {
        const char* name;
        bool audioDisabled; // no alert: the scan question is what waits
    };
    struct request_row
    {
        const char* name;
        int how; // 0 Alt+F4, 1 the close button, 2 SIGTERM
    };
    for (const wait_row& row : {wait_row{"the audio alert", false}, wait_row{"the scan question", true}})
        for (const request_row& request :
             {request_row{"Alt+F4", 0}, request_row{"the close button", 1}, request_row{"SIGTERM", 2}})
        {
            SCOPED_TRACE(std::string(request.name) + " while " + row.name + " waits");
            ScratchFolder scratch;
            ASSERT_TRUE(scratch.Ok());
            const std::string root = scratch / "root";
            if (row.audioDisabled)
            {
                PApplication writer("", false);
                const std::string folder = root + "/VelquorV6";
                std::filesystem::create_directories(folder);
                writer.SetDataFolder(folder.c_str());
                writer.LoadSettings(writer.DefaultSettingsPath().String());
                writer.Settings().SetString("hostapi", "Audio Disabled");
                ASSERT_EQ(writer.SaveSettings(true), 0);
            }
            else
                std::filesystem::create_directories(root);
            ProgramRun run(ProgramEnvironment(root));
            ASSERT_TRUE(run.Started());
            const std::string window = WaitForWindow(kMainWindow, 60);
            ASSERT_FALSE(window.empty()) << run.Text();
            if (row.audioDisabled)
            {
                ASSERT_TRUE(run.WaitForLine(kLastStartupLine, 60)) << run.Text();
                // The question opens once the window's build is over.
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            }
            else if (!run.WaitForLine(kAudioAlertLine, 60))
            {
                // A machine with a sound card shows no alert.
                run.Signal(SIGTERM);
                EXPECT_EQ(run.WaitForExit(60), 0) << run.Text();
                continue;
            }
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // The keyboard follows the pointer.
            xvfb::Capture({"xdotool", "mousemove", "--sync", "--window", window, "200", "200"});
            const auto asked = std::chrono::steady_clock::now();
            if (request.how == 0)
                xvfb::Capture({"xdotool", "key", "--delay", "30", "alt+F4"});
            else if (request.how == 1)
                ASSERT_TRUE(PressCloseButton(window));
            else
                run.Signal(SIGTERM);
            const int status = run.WaitForExit(kQuitSeconds);
            EXPECT_EQ(status, 0) << "after " << SecondsSince(asked) << " s:\n" << run.Text() << run.Stacks();
            if (status != 0) continue;
            EXPECT_TRUE(SettingsLoad(root)) << run.Text();
            if (row.audioDisabled)
            {
                // The question had been asked: its offer is in the settings the shutdown wrote.
                PApplication reader("", false);
                reader.SetDataFolder((root + "/VelquorV6").c_str());
                reader.LoadSettings(reader.DefaultSettingsPath().String());
                EXPECT_EQ(reader.Settings().GetInt8("vst3_plugin_scanning_offered"), 1) << run.Text();
            }
        }
}

} // namespace
} // namespace quit_during_startup_xvfb_test

// Xlib's macros stop here, before the next file of a unity batch.
#include "tests/support/XlibEnd.h"
