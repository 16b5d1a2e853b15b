#include "editor/DragSources.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseDef.h"
#include "platform/kit/Xdnd.h"

#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// What a drag of a phrase to another program costs from the press on the item to the first position message
// the target gets: writing the 16-bar phrase as a MIDI file into the private drag folder, opening the drag's
// display connection, finding the target under the pointer and telling it of the drag. The goal: under 30 ms.
// The benchmark starts a virtual X server (Xvfb) of its own with a window that takes drops under the pointer.

namespace
{
constexpr int32_t kTicksPerBar = 1024;
constexpr int32_t kBars = 16;

struct virtual_screen
{
    pid_t server = 0;
    Display* display = nullptr;
    Window target = 0;
    std::string runtime;
    // What the process's environment said before; the other benchmarks get it back.
    std::optional<std::string> oldDisplay = Saved("DISPLAY");
    std::optional<std::string> oldRuntime = Saved("XDG_RUNTIME_DIR");

    static std::optional<std::string> Saved(const char* name)
    {
        const char* value = getenv(name);
        return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

    bool Start()
    {
        int ready[2];
        if (pipe(ready) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args{"Xvfb", "-displayfd", "3",         "-screen",
                                      "0",    "800x600x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawnp(&server, "Xvfb", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ready[1]);
        if (spawned != 0)
        {
            close(ready[0]);
            server = 0;
            return false;
        }
        std::string number;
        char c;
        while (read(ready[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ready[0]);
        if (number.empty()) return false;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        display = XOpenDisplay(nullptr);
        if (display == nullptr) return false;
        // The whole screen takes drops, so the pointer is over it wherever it is.
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        target = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 800, 600, 0, CopyFromParent,
                               InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
        const long version = 5;
        XChangeProperty(display, target, XInternAtom(display, "XdndAware", False), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&version), 1);
        XMapRaised(display, target);
        XSync(display, False);
        char folder[] = "/tmp/velquor-bench-XXXXXX";
        if (mkdtemp(folder) == nullptr) return false;
        runtime = folder;
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        return true;
    }
    ~virtual_screen()
    {
        if (display != nullptr) XCloseDisplay(display);
        if (server > 0)
        {
            kill(server, SIGTERM);
            int status = 0;
            waitpid(server, &status, 0);
        }
        std::error_code error;
        if (!runtime.empty()) std::filesystem::remove_all(runtime, error);
        Restore("DISPLAY", oldDisplay);
        Restore("XDG_RUNTIME_DIR", oldRuntime);
    }
    // Waits for the drag's first position message; false when none came within a second.
    bool AwaitPosition()
    {
        const Atom position = XInternAtom(display, "XdndPosition", False);
        for (int waited = 0; waited < 1000;)
        {
            while (XPending(display) > 0)
            {
                XEvent event;
                XNextEvent(display, &event);
                if (event.type == ClientMessage && event.xclient.message_type == position) return true;
            }
            pollfd readable{ConnectionNumber(display), POLLIN, 0};
            if (poll(&readable, 1, 1) == 0) ++waited;
        }
        return false;
    }
};

void BM_DragOutPhraseToFirstPosition(benchmark::State& state)
{
    virtual_screen screen;
    if (!screen.Start())
    {
        state.SkipWithError("no virtual X server (Xvfb) could be started");
        return;
    }
    PhraseDef phrase;
    phrase.name = "Sixteen Bars";
    phrase.length = kBars * kTicksPerBar;
    phrase.notes.Clear(phrase.length);
    // Eighth notes over a two-octave run: 256 notes.
    for (int32_t start = 0; start < phrase.length; start += 128)
        phrase.notes.AddEvent(PhraseNoteEvent(start, 120, 48 + (start / 128) % 24, 100));
    for (auto _ : state)
    {
        PMessage message;
        PhraseDefDragMessage(phrase, &message, true);
        const char* file = message.GetString("file", 0);
        std::unique_ptr<xdnd::Source> drag =
            file != nullptr ? xdnd::Source::Start(nullptr, {std::string(file)}) : nullptr;
        if (drag == nullptr || drag->Step(false, false) != external_drag_state::Running ||
            !screen.AwaitPosition())
        {
            state.SkipWithError("the drag did not reach the target");
            break;
        }
        state.PauseTiming();
        drag.reset();
        DeleteDragFiles(message);
        XSync(screen.display, True);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DragOutPhraseToFirstPosition)->Unit(benchmark::kMillisecond);

} // namespace
