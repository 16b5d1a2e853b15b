// The program as the user starts it (the executable `make run` starts): headless on SDL's dummy video driver
// and on a virtual X server, where the main window is closed from outside. Each run has a data root of its
// own, its settings written beforehand with audio disabled (no sound card here, and a device error's box
// would wait for a click on a bare X server).
#include "framework/PApplication.h"
#include "platform/kit/SdlMessageBoxProcess.h"
#include "platform/net/HttpHelperProcess.h"
#include "standalone/hosting/PluginDescribeProcess.h"

#include "tests/standalone/ProgramRun.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

using program_run::ProgramRun;

const std::string kLastStartupLine = "startup: Setting up user interface...|";
const std::string kWindowShownLine = "startup: Window shown|";
// The library a Debian 12 system does not install, which the program carries beside itself.
const std::string kOnnxRuntime = "libonnxruntime.so.1";
// The send bus module FluidSynth loads for the synthesisers' one reverb and chorus, also beside the program.
const std::string kSendBus = "velquor-send-bus.so";
const std::string kLastCleanupLine = "log 1: Clean up finished...";

// The start-up log lines that must appear, in this order, between others.
const std::vector<std::string> kStartupSteps = {
    "startup: Loading preferences...|",
    "startup: Loading libraries...|",
    "startup: Loading soundfont presets...|",
    "startup: Initializing preview instruments...|",
    "startup: Setting audio device to \"\"...|",
    "startup: Loading track templates...|",
    kLastStartupLine,
    // The device opens once the window is built.
    "startup: -|Done",
};

bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted)
{
    auto at = lines.begin();
    for (const std::string& line : wanted)
    {
        at = std::find(at, lines.end(), line);
        if (at == lines.end()) return false;
        ++at;
    }
    return true;
}

// A data root whose settings turn audio off; the settings file's bytes as written.
std::string PrepareDataRoot(const std::string& root)
{
    const std::string folder = root + "/VelquorV6";
    std::filesystem::create_directories(folder);
    PApplication writer("", false);
    writer.SetDataFolder(folder.c_str());
    writer.LoadSettings(writer.DefaultSettingsPath().String());
    writer.Settings().SetString("hostapi", "Audio Disabled");
    // An earlier start offered the VST3 scan: its question would hold the keys sent to the window.
    writer.Settings().SetInt8("vst3_plugin_scanning_offered", 1);
    EXPECT_EQ(writer.SaveSettings(true), 0);
    return ReadTextFile(folder + "/Settings/settings");
}

TEST(StandaloneProgram, RunsHeadlessAndQuitsCleanlyOnTerminate)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string before = PrepareDataRoot(scratch / "root");
    ProgramRun run({{"SDL_VIDEODRIVER", "dummy"},
                    {"DISPLAY", ""},
                    {"VELQUOR_DATA_ROOT", scratch / "root"},
                    {"VELQUOR_BUNDLED_DATA", ""}});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForLine(kLastStartupLine, 120)) << run.Text();

    run.Signal(SIGTERM);
    EXPECT_EQ(run.WaitForExit(60), 0) << run.Text();
    EXPECT_TRUE(InOrder(run.Lines(), kStartupSteps)) << run.Text();
    EXPECT_TRUE(InOrder(run.Lines(), {kLastStartupLine, "log 0: Writing preferences...", kLastCleanupLine}))
        << run.Text();
    // The settings were written again at the end, with what the editor stores.
    const std::string after = ReadTextFile(scratch / "root/VelquorV6/Settings/settings");
    EXPECT_FALSE(after.empty());
    EXPECT_NE(after, before);
    // Seeded from the default data found beside the executable.
    EXPECT_TRUE(std::filesystem::exists(scratch / "root/VelquorV6/TrackTemplates"));
}

// The program put into another folder as an installation does: itself and the libraries and its helpers
// beside it (a hard link where the file system allows one, else a copy).
void PlaceProgram(const std::string& folder, bool withLibraries)
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path built(VQ_STANDALONE_PROGRAM);
    std::vector<std::string> files = {built.filename().string()};
    if (withLibraries)
        files.insert(files.end(), {kOnnxRuntime, kSendBus, vq::net::kHttpHelperName,
                                   plugin_describe::kHelperName, sdl_message_box::kHelperName});
    for (const std::string& name : files)
    {
        std::error_code error;
        std::filesystem::create_hard_link(built.parent_path() / name, folder + "/" + name, error);
        if (error) std::filesystem::copy_file(built.parent_path() / name, folder + "/" + name);
    }
}

// What a tool printed (standard output and error together), or "" when it could not run.
std::string Printed(const std::vector<std::string>& args, const std::string& scratchFile)
{
    std::string output;
    if (test_support::RunProgramCapturing(args, scratchFile, &output) != 0) return "";
    return output;
}

TEST(StandaloneProgram, ADataFolderBesideTheProgramWinsOverTheUsersOne)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    // The program installed in a folder of its own, with its data folder beside it.
    const std::string installed = scratch / "opt";
    std::filesystem::create_directories(installed);
    const std::string program = installed + "/Velquor_x64";
    PlaceProgram(installed, true);
    PrepareDataRoot(installed);
    std::filesystem::create_directories(scratch / "root");

    ProgramRun run({{"SDL_VIDEODRIVER", "dummy"},
                    {"DISPLAY", ""},
                    {"VELQUOR_DATA_ROOT", scratch / "root"},
                    {"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)}},
                   program);
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForLine(kLastStartupLine, 120)) << run.Text();
    run.Signal(SIGTERM);
    EXPECT_EQ(run.WaitForExit(60), 0) << run.Text();
    // Its settings (audio off) were the ones read, and the data was seeded there.
    EXPECT_TRUE(InOrder(run.Lines(), {"startup: Setting audio device to \"\"...|", "startup: -|Done"}))
        << run.Text();
    EXPECT_TRUE(std::filesystem::exists(installed + "/VelquorV6/TrackTemplates"));
    EXPECT_FALSE(std::filesystem::exists(scratch / "root/VelquorV6/Settings"));
    EXPECT_FALSE(std::filesystem::exists(scratch / "root/VelquorV6/TrackTemplates"));
}

// ONNX Runtime (for the polyphonic audio to MIDI and the local generator) lies beside the program, which
// looks for its libraries there and nowhere else, and is loaded only when a model is first opened (where the
// copy beside the program is taken is the framework's OnnxRuntimeLoading test): a copy moved out of the build
// tree starts without mapping it, and one moved without it starts as well. libcurl never comes with the
// start: the update check of a first start goes through the network helper beside the program.
TEST(StandaloneProgram, CarriesOnnxRuntimeBesideItAndStartsWithoutLoadingItOrLibcurl)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::filesystem::path built(VQ_STANDALONE_PROGRAM);
    EXPECT_TRUE(std::filesystem::is_regular_file(built.parent_path() / kOnnxRuntime));
    EXPECT_TRUE(std::filesystem::is_regular_file(built.parent_path() / kSendBus));
    const std::string dynamic = Printed({"readelf", "-d", built.string()}, scratch / "readelf.txt");
    ASSERT_FALSE(dynamic.empty()) << "readelf did not run";
    std::vector<std::string> searched;
    std::istringstream lines(dynamic);
    for (std::string line; std::getline(lines, line);)
        if (line.find("(RPATH)") != std::string::npos || line.find("(RUNPATH)") != std::string::npos)
            searched.push_back(line.substr(line.find('[') + 1, line.rfind(']') - line.find('[') - 1));
    EXPECT_EQ(searched, std::vector<std::string>{"$ORIGIN"}) << dynamic;
    EXPECT_EQ(dynamic.find("[" + kOnnxRuntime + "]"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("[libcurl"), std::string::npos) << dynamic;

    // One data folder: the first start asks for updates, through the helper; the second, well inside the
    // check's interval, never goes on the network.
    PrepareDataRoot(scratch / "root");
    for (const bool withLibraries : {true, false})
    {
        SCOPED_TRACE(withLibraries ? "moved with its library, first start"
                                   : "moved without it, second start");
        const std::string moved = scratch / (withLibraries ? "moved" : "bare");
        PlaceProgram(moved, withLibraries);
        ProgramRun run({{"SDL_VIDEODRIVER", "dummy"},
                        {"DISPLAY", ""},
                        {"LD_LIBRARY_PATH", ""},
                        {"VELQUOR_DATA_ROOT", scratch / "root"},
                        {"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)}},
                       moved + "/Velquor_x64");
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(run.WaitForLine(kLastStartupLine, 120)) << run.Text();
        const std::string maps = ReadTextFile("/proc/" + std::to_string(run.Pid()) + "/maps");
        EXPECT_EQ(maps.find(kOnnxRuntime), std::string::npos);
        EXPECT_EQ(maps.find("libcurl"), std::string::npos);
        if (withLibraries)
        {
            // The check was made, and over with before the window was built.
            EXPECT_TRUE(InOrder(run.Lines(), {"startup: Checking for updates...|", kLastStartupLine}))
                << run.Text();
        }
        run.Signal(SIGTERM);
        EXPECT_EQ(run.WaitForExit(60), 0) << run.Text();
    }
}

TEST(StandaloneProgram, NoDataFolderEndsWithAStartupError)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    WriteTextFile(scratch / "blocked", "a file where a folder should be");
    ProgramRun run(
        {{"SDL_VIDEODRIVER", "dummy"}, {"DISPLAY", ""}, {"VELQUOR_DATA_ROOT", scratch / "blocked/root"}});
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.WaitForExit(60), 255) << run.Text();
    const std::string text = run.Text();
    EXPECT_NE(text.find("Startup Error"), std::string::npos) << text;
    EXPECT_EQ(text.find("startup: "), std::string::npos) << text;
}

// No display to show the window on: the program says so and fails, whether SDL's driver was left to it (it
// would otherwise go on invisibly on its offscreen driver), named, or the display named cannot be reached.
TEST(StandaloneProgram, WithoutADisplayItSaysSoAndFails)
{
    struct display_case
    {
        const char* name;
        const char* driver;
        const char* display;
    };
    const display_case cases[] = {
        {"no DISPLAY, no driver named", "", ""},
        {"no DISPLAY, x11 named", "x11", ""},
        {"a display nobody serves", "", ":473"},
    };
    for (const display_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScratchFolder scratch;
        ASSERT_TRUE(scratch.Ok());
        PrepareDataRoot(scratch / "root");
        ProgramRun run({{"SDL_VIDEODRIVER", c.driver},
                        {"DISPLAY", c.display},
                        {"WAYLAND_DISPLAY", ""},
                        {"VELQUOR_DATA_ROOT", scratch / "root"}});
        ASSERT_TRUE(run.Started());
        const int status = run.WaitForExit(60);
        EXPECT_NE(status, 0) << run.Text();
        EXPECT_NE(status, -1) << "still running: " << run.Text();
        const std::string text = run.Text();
        EXPECT_NE(text.find("The main window could not be made: no display"), std::string::npos) << text;
        EXPECT_EQ(text.find("startup: "), std::string::npos) << text;
    }
}

class StandaloneProgramOnX : public xvfb::XvfbFixture
{
};

TEST_F(StandaloneProgramOnX, TheMainWindowClosedFromOutsideEndsTheProgram)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    PrepareDataRoot(scratch / "root");
    ProgramRun run({{"VELQUOR_DATA_ROOT", scratch / "root"}});
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.WaitForLine(kLastStartupLine, 120)) << run.Text();

    std::string id;
    for (int i = 0; i < 200 && id.empty(); ++i)
    {
        id = xvfb::Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor v6.2.0 \\(x64\\)$"});
        while (!id.empty() && (id.back() == '\n' || id.back() == '\r'))
            id.pop_back();
        if (id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(id.empty()) << "the main window with the program's title did not show";
    ASSERT_EQ(id.find('\n'), std::string::npos) << "more than one main window: " << id;
    // What a start is timed to: the window tells when it has shown its first frame of the editor.
    EXPECT_TRUE(run.WaitForLine(kWindowShownLine, 60)) << run.Text();

    // Without a window manager nothing turns the close button into a close request (and destroying the
    // window under the program is no close): Alt+F4 is the keyboard's close. The keyboard follows the
    // pointer.
    xvfb::Capture({"xdotool", "mousemove", "--sync", "--window", id, "200", "200"});
    xvfb::Capture({"xdotool", "key", "--delay", "30", "alt+F4"});
    EXPECT_EQ(run.WaitForExit(60), 0) << run.Text();
    EXPECT_TRUE(InOrder(run.Lines(),
                        {kLastStartupLine, kWindowShownLine, "log 0: Closing editor...", kLastCleanupLine}))
        << run.Text();
}

} // namespace
