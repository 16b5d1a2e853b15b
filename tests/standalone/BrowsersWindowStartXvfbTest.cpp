// The real program on a virtual X server with "open browsers in a separate window" on and no sound card: the
// browsers' window opens at the start while the alert about the audio device waits for its answer, and the
// keyboard stays with the main window, whose Return answers the alert.
#include "framework/PApplication.h"

#include "tests/standalone/ProgramOnX.h"
#include "tests/standalone/ProgramRun.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace browsers_window_start_xvfb_test
{
namespace
{

using program_run::ProgramRun;
using namespace program_on_x;

const std::string kAudioAlertLine = "[Warning] ALSA Error: Failed to initialize audio device 'default'";
// Written once the alert about the device has been answered.
const std::string kAnsweredLine = "startup: Error when setting audio device: default|";

class BrowsersWindowStart : public xvfb::XvfbFixture
{
};

TEST_F(BrowsersWindowStart, TheWindowOpenedAtTheStartLeavesTheKeysToTheAudioAlert)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string root = scratch / "root";
    {
        PApplication writer("", false);
        const std::string folder = root + "/VelquorV6";
        std::filesystem::create_directories(folder);
        writer.SetDataFolder(folder.c_str());
        writer.LoadSettings(writer.DefaultSettingsPath().String());
        writer.Settings().SetInt32("open_browsers_in_separate_window", 1);
        ASSERT_EQ(writer.SaveSettings(true), 0);
    }
    ProgramRun run({{"VELQUOR_DATA_ROOT", root}});
    ASSERT_TRUE(run.Started());
    const std::string window = WaitForWindow("^Velquor", 60);
    ASSERT_FALSE(window.empty()) << run.Text();
    if (!run.WaitForLine(kAudioAlertLine, 60))
    {
        // A machine with a sound card shows no alert.
        run.Signal(SIGTERM);
        EXPECT_EQ(run.WaitForExit(60), 0) << run.Text();
        GTEST_SKIP() << "the audio device opened: no alert to answer";
    }
    ASSERT_FALSE(WaitForWindow("^Browsers$", 60).empty()) << "the browsers' window did not open\n"
                                                          << run.Text();
    // Nothing answers the alert meanwhile (the window may still be taking its place).
    ASSERT_FALSE(run.WaitForLine(kAnsweredLine, 2)) << "answered before any key\n" << run.Text();

    xvfb::Capture({"xdotool", "mousemove", "--sync", "--window", window, "200", "200"});
    Key("Return");
    EXPECT_TRUE(run.WaitForLine(kAnsweredLine, 20)) << "Return did not answer the alert\n" << run.Text();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.WaitForExit(60), 0) << run.Text();
}

} // namespace
} // namespace browsers_window_start_xvfb_test
