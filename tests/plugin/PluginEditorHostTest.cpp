// The SDK's own editor host, started as a user starts it on our bundle under a virtual X server, and ended as
// it ends: by closing its window, which returns from its main function while our module is still loaded, or
// by its exit() with our plug-in made but its editor never shown. However it ends, the process ends with the
// status it chose, not with a crash in our module's exit.
#include "tests/plugin/VST3TestHost.h"

#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbServer.h"

#include "tests/support/Xlib.h"
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace vst3_test_host;
using namespace std::chrono_literals;

// The editor host as a child process with its output in a file.
class EditorHostRun
{
public:
    EditorHostRun(const std::string& output)
    {
        std::vector<std::string> args{VQ_VST3_EDITORHOST, VQ_VST3_BUNDLE};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawn(&fPid, argv[0], &actions, nullptr, argv.data(), environ) != 0) fPid = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~EditorHostRun()
    {
        if (fPid <= 0 || fEnded) return;
        kill(fPid, SIGKILL);
        waitpid(fPid, nullptr, 0);
    }
    bool Started() const { return fPid > 0; }
    // Waits for the end; false when it did not come in time (the process is then killed by the destructor).
    bool WaitForEnd(std::chrono::seconds longest, int* status)
    {
        const auto until = std::chrono::steady_clock::now() + longest;
        while (std::chrono::steady_clock::now() < until)
        {
            if (waitpid(fPid, status, WNOHANG) == fPid)
            {
                fEnded = true;
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
    bool Running() { return !fEnded && waitpid(fPid, &fStatus, WNOHANG) == 0; }

private:
    pid_t fPid = 0;
    int fStatus = 0;
    bool fEnded = false;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Describe(int status)
{
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds longest)
{
    const auto until = std::chrono::steady_clock::now() + longest;
    while (std::chrono::steady_clock::now() < until)
    {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

struct PluginEditorHost : xvfb::XvfbFixture
{
    void SetUp() override
    {
#if defined(__SANITIZE_THREAD__)
        GTEST_SKIP() << "the thread-checking pass does not build the SDK's editor host";
#endif
        xvfb::XvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(scratch.Ok());
#if defined(__SANITIZE_ADDRESS__)
        // The sample's application object is a static that uses the SDK's interface identifiers, statics of
        // their own, before they are made and after they are gone. Those faults are the host program's (its
        // own code), not the module's under test.
        const std::string suppressions = scratch / "ubsan-suppressions.txt";
        WriteTextFile(suppressions, "vptr:editorhost\n");
        const char* options = std::getenv("UBSAN_OPTIONS");
        hostChecks.emplace("UBSAN_OPTIONS",
                           std::string(options != nullptr ? options : "") + ":suppressions=" + suppressions);
        // Nor the X replies the sample never frees (its XEmbed property, its window's name).
        const std::string leaks = scratch / "lsan-suppressions.txt";
        WriteTextFile(leaks, "leak:XGetWindowProperty\nleak:XStringListToTextProperty\n");
        hostLeaks.emplace("LSAN_OPTIONS", "suppressions=" + leaks);
#endif
    }
    void TearDown() override
    {
        if (display != nullptr) XCloseDisplay(display);
        xvfb::XvfbFixture::TearDown();
    }

    // The editor host asks the server for the XEmbed atom without making it, and gives up when no client made
    // it before: as a desktop session has it, a client of ours makes it and stays connected (the server
    // forgets its atoms when its last client leaves).
    void MakeXEmbedAtom()
    {
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        XInternAtom(display, "_XEMBED_INFO", False);
        XSync(display, False);
    }

    // The host's top-level window "Editor", once it exists; 0 until then.
    Window EditorWindow()
    {
        const std::string found = xvfb::Capture({"xdotool", "search", "--name", "^Editor$"});
        return found.empty() ? 0 : static_cast<Window>(std::stoul(found));
    }

    // Our child inside the host's window (two levels down: the host's window holds its plug-in parent),
    // known by its XEmbed property; 0 until it is there.
    Window EmbeddedChild(Window top)
    {
        const Atom info = XInternAtom(display, "_XEMBED_INFO", True);
        std::vector<Window> level{top};
        for (int depth = 0; depth < 3; ++depth)
        {
            std::vector<Window> next;
            for (Window window : level)
            {
                Window root = 0;
                Window up = 0;
                Window* children = nullptr;
                unsigned int count = 0;
                if (XQueryTree(display, window, &root, &up, &children, &count) != 0)
                    next.insert(next.end(), children, children + count);
                if (children != nullptr) XFree(children);
            }
            for (Window window : next)
            {
                Atom type = None;
                int format = 0;
                unsigned long items = 0;
                unsigned long after = 0;
                unsigned char* data = nullptr;
                const bool carries = info != None &&
                                     XGetWindowProperty(display, window, info, 0, 2, False, info, &type,
                                                        &format, &items, &after, &data) == Success &&
                                     type == info && items == 2;
                if (data != nullptr) XFree(data);
                if (carries) return window;
            }
            level = next;
        }
        return 0;
    }

    // Whether the window shows more than a few colours in the part the screen holds: the editor has painted.
    // A window not shown yet, or one the host is just resizing or taking away, has no picture to read: the
    // server refuses the read then, and that refusal must not end the test.
    bool ShowsAPicture(Window window)
    {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable)
            return false;
        const int width = std::min(attributes.width, 600);
        const int height = std::min(attributes.height, 400);
        if (width <= 0 || height <= 0) return false;
        XSync(display, False);
        const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        XSync(display, False);
        XSetErrorHandler(previous);
        if (image == nullptr) return false;
        std::set<unsigned long> colours;
        for (int y = 0; y < height; y += 4)
            for (int x = 0; x < width; x += 4)
                colours.insert(XGetPixel(image, x, y));
        XDestroyImage(image);
        return colours.size() > 8;
    }

    // Opens the editor host on the bundle, waits for our editor inside its window (and, if asked, for the
    // editor's picture), then closes the host's window as a window manager's close does.
    void OpenAndClose(bool waitForPicture)
    {
        MakeXEmbedAtom();
        const std::string output = scratch / "editorhost.txt";
        EditorHostRun run(output);
        ASSERT_TRUE(run.Started());
        Window top = 0;
        Window child = 0;
        ASSERT_TRUE(WaitFor(
            [&]
            {
                if (top == 0) top = EditorWindow();
                if (top != 0) child = EmbeddedChild(top);
                return child != 0 || !run.Running();
            },
            60s))
            << ReadAll(output);
        ASSERT_NE(child, 0u) << "the editor host did not embed our editor\n" << ReadAll(output);
        if (waitForPicture)
        {
            EXPECT_TRUE(WaitFor([&] { return ShowsAPicture(child); }, 90s)) << "the editor never painted";
        }
        // The host closes on its window's unmapping: it removes our view, releases our plug-in and unloads
        // our module, then returns from main into exit().
        xvfb::Capture({"xdotool", "windowunmap", std::to_string(top)});
        int status = 0;
        ASSERT_TRUE(run.WaitForEnd(120s, &status)) << "the editor host did not end\n" << ReadAll(output);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Describe(status) << "\n"
                                                                   << ReadAll(output);
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundle{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    Display* display = nullptr;
    std::optional<ScopedEnv> hostChecks;
    std::optional<ScopedEnv> hostLeaks;
};

TEST_F(PluginEditorHost, ClosingTheHostWhileTheEditorStartsEndsTheProcessCleanly)
{
    OpenAndClose(false);
}

TEST_F(PluginEditorHost, ClosingTheHostOnceTheEditorShowsEndsTheProcessCleanly)
{
    OpenAndClose(true);
}

// Without the XEmbed atom on the server the host cannot make its window: it calls exit() with our plug-in and
// its view made, the editor never opened, and our module loaded.
TEST_F(PluginEditorHost, TheHostsExitWithoutAnEditorEndsWithTheHostsOwnStatus)
{
#if defined(__SANITIZE_ADDRESS__)
    // The host drops our objects only from its exit-time destructors, after our statics are gone: they are
    // left to the process's end then, by design, and a leak check at that end would list them.
    std::string options = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
    ScopedEnv noLeakCheck{"ASAN_OPTIONS", options + ":detect_leaks=0"};
#endif
    const std::string output = scratch / "editorhost.txt";
    EditorHostRun run(output);
    ASSERT_TRUE(run.Started());
    int status = 0;
    ASSERT_TRUE(run.WaitForEnd(120s, &status)) << "the editor host did not end\n" << ReadAll(output);
    const std::string printed = ReadAll(output);
    EXPECT_NE(printed.find("Could not create window"), std::string::npos) << printed;
    // exit(-1), its own choice.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << Describe(status) << "\n" << printed;
}
} // namespace

// Xlib's macros stop here, before the next file of a unity batch.
#include "tests/support/XlibEnd.h"
