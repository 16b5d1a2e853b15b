// The program as the user starts it (the executable `make run` starts): headless on SDL's dummy video driver
// and on a virtual X server, where the main window is closed from outside. Each run has a data root of its
// own, its settings written beforehand with audio disabled (no sound card here, and a device error's box
// would wait for a click on a bare X server).
#include "framework/PApplication.h"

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
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{

// The program's diagnostics on stderr, read as they come, and its exit.
class ProgramRun
{
public:
    // Starts the program with the current environment changed by the given variables (an empty value
    // removes one).
    explicit ProgramRun(const std::map<std::string, std::string>& changes,
                        std::string program = VQ_STANDALONE_PROGRAM)
    {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string text(*entry);
            const std::string name = text.substr(0, text.find('='));
            if (changes.count(name) == 0) environment.push_back(text);
        }
        for (const auto& [name, value] : changes)
            if (!value.empty()) environment.push_back(name + "=" + value);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        int err[2];
        if (pipe2(err, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        char* argv[] = {program.data(), nullptr};
        if (posix_spawn(&fPid, argv[0], &actions, nullptr, argv, envp.data()) != 0) fPid = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(err[1]);
        fErr = err[0];
    }
    ~ProgramRun()
    {
        if (fPid > 0 && !fExited)
        {
            kill(fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
        if (fErr >= 0) close(fErr);
    }

    bool Started() const { return fPid > 0; }

    // Reads stderr until a line equals line (true) or the program's output ends or the time is up (false).
    bool WaitForLine(const std::string& line, int seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::find(fLines.begin(), fLines.end(), line) == fLines.end())
            if (!ReadSome(until)) return false;
        return true;
    }

    // Waits for the exit, reading the rest of stderr: the exit status, or -1 when it did not end in time
    // (it is then killed).
    int WaitForExit(int seconds)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (ReadSome(until))
        {
        }
        int status = 0;
        while (std::chrono::steady_clock::now() < until)
        {
            if (waitpid(fPid, &status, WNOHANG) == fPid)
            {
                fExited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

    void Signal(int number) { kill(fPid, number); }
    const std::vector<std::string>& Lines() const { return fLines; }
    std::string Text() const
    {
        std::string text;
        for (const std::string& line : fLines)
            text += line + "\n";
        return text;
    }

private:
    // False at the end of the output or when the time is up.
    bool ReadSome(std::chrono::steady_clock::time_point until)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd readable{fErr, POLLIN, 0};
        if (poll(&readable, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(fErr, buffer, sizeof buffer);
        if (n <= 0) return n < 0 && errno == EINTR;
        fPartial.append(buffer, static_cast<size_t>(n));
        for (size_t end = fPartial.find('\n'); end != std::string::npos; end = fPartial.find('\n'))
        {
            fLines.push_back(fPartial.substr(0, end));
            fPartial.erase(0, end + 1);
        }
        return true;
    }

    pid_t fPid = 0;
    int fErr = -1;
    bool fExited = false;
    std::string fPartial;
    std::vector<std::string> fLines;
};

const std::string kLastStartupLine = "startup: Setting up user interface...|";
const std::string kLastCleanupLine = "log 1: Clean up finished...";

// The start-up log lines that must appear, in this order, between others.
const std::vector<std::string> kStartupSteps = {
    "startup: Loading preferences...|",          "startup: Loading libraries...|",
    "startup: Loading soundfont presets...|",    "startup: Initializing preview instruments...|",
    "startup: Setting audio device to \"\"...|", "startup: -|Done",
    "startup: Loading track templates...|",      kLastStartupLine,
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

TEST(StandaloneProgram, ADataFolderBesideTheProgramWinsOverTheUsersOne)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    // The program installed in a folder of its own, with its data folder beside it.
    const std::string installed = scratch / "opt";
    std::filesystem::create_directories(installed);
    const std::string program = installed + "/Velquor_x64";
    std::error_code error;
    std::filesystem::create_hard_link(VQ_STANDALONE_PROGRAM, program, error);
    if (error) std::filesystem::copy_file(VQ_STANDALONE_PROGRAM, program);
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

TEST(StandaloneProgram, WithoutADisplayItSaysSoAndEnds)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    PrepareDataRoot(scratch / "root");
    ProgramRun run({{"SDL_VIDEODRIVER", "x11"},
                    {"DISPLAY", ""},
                    {"WAYLAND_DISPLAY", ""},
                    {"VELQUOR_DATA_ROOT", scratch / "root"}});
    ASSERT_TRUE(run.Started());
    EXPECT_EQ(run.WaitForExit(60), 0) << run.Text();
    const std::string text = run.Text();
    EXPECT_NE(text.find("The main window could not be made"), std::string::npos) << text;
    EXPECT_EQ(text.find("startup: "), std::string::npos) << text;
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

    // Without a window manager nothing turns the close button into a close request (and destroying the
    // window under the program is no close): Alt+F4 is the keyboard's close. The keyboard follows the
    // pointer.
    xvfb::Capture({"xdotool", "mousemove", "--sync", "--window", id, "200", "200"});
    xvfb::Capture({"xdotool", "key", "--delay", "30", "alt+F4"});
    EXPECT_EQ(run.WaitForExit(60), 0) << run.Text();
    EXPECT_TRUE(InOrder(run.Lines(), {kLastStartupLine, "log 0: Closing editor...", kLastCleanupLine}))
        << run.Text();
}

} // namespace
