// A phrase dragged out of Velquor's real window onto a MIDI track in Ardour 7's editor, both on one virtual X
// server (Xvfb, the pointer driven by xdotool): Ardour takes the drag's MIDI file as a region on that track,
// and the session Ardour saves holds the region, whose notes python3-mido reads back as the phrase's. Ardour
// runs on its own silent engine (no sound card, no server) with a home folder of the test's own; the test is
// skipped where Ardour or its Lua tool is missing.
#include "editor/DragSources.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseDef.h"
#include "platform/kit/SdlPlatform.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/XwdImage.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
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
using namespace xvfb;
namespace fs = std::filesystem;

constexpr const char* kArdourDropSession = "VelquorDrop";
constexpr const char* kArdourDropTrack = "Drop";
// Where Ardour's editor shows the session's one MIDI track on this screen (its header, then its lane).
constexpr int kArdourTrackHeaderX = 100;
constexpr int kArdourTrackY = 360;
constexpr int kArdourLaneX = 500;

// Ardour's first-run settings: the welcome wizard done, its silent engine offered and chosen, the note about
// the locked-memory limit read. Without them Ardour opens dialogs before its editor.
void WriteArdourHome(const fs::path& config)
{
    fs::create_directories(config);
    std::ofstream(config / ".a7");
    std::ofstream(config / "config") << R"xml(<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="2" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
)xml";
    std::ofstream(config / "instant.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                             "<instant>\n  <no-memory-warning/>\n</instant>\n";
}

// The Lua script that makes the session with its MIDI track on the same engine the editor will use.
std::string ArdourSessionScript(const fs::path& folder)
{
    std::ostringstream script;
    script
        << "AudioEngine:set_backend (\"None (Dummy)\", \"\", \"\")\n"
        << "local s = create_session (\"" << folder.string() << "\", \"" << kArdourDropSession
        << "\", 48000)\n"
        << "assert (s)\n"
        << "s:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType (\"midi\"), 1), "
           "ARDOUR.ChanCount (ARDOUR.DataType (\"audio\"), 2), false, ARDOUR.PluginInfo (), nil, nil, 1, \""
        << kArdourDropTrack
        << "\", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)\n"
        << "s:save_state (\"\", false, false, false, false, false)\n"
        << "close_session ()\n";
    return script.str();
}

// Ardour's editor as a program of its own, ended by its process id.
class ArdourEditor
{
public:
    ~ArdourEditor() { Stop(); }
    bool Start(const fs::path& session, const fs::path& log)
    {
        std::vector<std::string> args{"ardour", "-n", "-a", session.string()};
        std::vector<char*> argv;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        const int spawned = posix_spawnp(&fPid, "ardour", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) fPid = 0;
        return fPid > 0;
    }
    void Stop()
    {
        if (fPid <= 0) return;
        kill(fPid, SIGTERM);
        for (int i = 0; i < 50; ++i)
        {
            if (waitpid(fPid, nullptr, WNOHANG) == fPid)
            {
                fPid = 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        kill(fPid, SIGKILL);
        waitpid(fPid, nullptr, 0);
        fPid = 0;
    }
    bool Running() { return fPid > 0 && waitpid(fPid, nullptr, WNOHANG) == 0; }

private:
    pid_t fPid = 0;
};

// Drags its phrase as a MIDI file when pressed, as the assistant's results and the browsers do.
class ArdourPhraseSource : public UIElement
{
public:
    ArdourPhraseSource(const PRect& frame, const PhraseDef* phrase)
        : UIElement(frame, "phrase source", UI_REQUIRES_MOUSE_DOWN_EVENTS, frame.Width(), frame.Width(),
                    frame.Height(), frame.Height(), 0, 0),
          fPhrase(phrase)
    {
    }
    void MouseDown(PPoint, int, int, int) override
    {
        PhraseDefDragMessage(*fPhrase, &dragged, true);
        PPoint hot(6, 6);
        Window()->StartMessageDrag(&dragged, nullptr, &hot, false);
        Window()->SetMessageDragEnded([this](bool dropped) { ended = dropped ? 1 : 0; });
    }
    PMessage dragged;
    std::atomic<int> ended{-1};

private:
    const PhraseDef* fPhrase;
};

class ArdourDropBackdrop : public UIElement
{
public:
    ArdourDropBackdrop() : UIElement(PRect(0, 0, 200, 100), nullptr, 0, 200, 200, 100, 100, 0, 0) {}
};

// The text between the playlist of the named track and its end, in a saved session.
std::string ArdourPlaylistOf(const std::string& session, const std::string& track)
{
    const size_t at = session.find("<Playlist ");
    for (size_t start = at; start != std::string::npos; start = session.find("<Playlist ", start + 1))
    {
        const size_t tagEnd = session.find('>', start);
        if (tagEnd == std::string::npos) break;
        if (session.substr(start, tagEnd - start).find("name=\"" + track + "\"") == std::string::npos)
            continue;
        const size_t end = session.find("</Playlist>", tagEnd);
        return session.substr(tagEnd, end == std::string::npos ? std::string::npos : end - tagEnd);
    }
    return {};
}

std::string ArdourReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The notes of a mido dump as "start length pitch" in quarter notes times 96, whatever the file's resolution.
std::vector<std::string> ArdourDropNotes(const std::vector<std::string>& dump)
{
    int ticksPerBeat = 96;
    std::vector<std::string> notes;
    for (const std::string& line : dump)
    {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "file")
        {
            int type = 0;
            fields >> type >> ticksPerBeat;
        }
        else if (kind == "note")
        {
            long start = 0;
            long length = 0;
            int pitch = 0;
            fields >> start >> length >> pitch;
            notes.push_back(std::to_string(start * 96 / ticksPerBeat) + " " +
                            std::to_string(length * 96 / ticksPerBeat) + " " + std::to_string(pitch));
        }
    }
    return notes;
}

class ArdourDropXvfb : public XvfbFixture
{
public:
    void SetUp() override
    {
        screen = "1280x800x24";
        XvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* tool : {"ardour", "ardour7-lua", "xwd"})
            if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
        if (!mido_support::Available()) GTEST_SKIP() << "python3-mido is not installed";
    }
};

TEST_F(ArdourDropXvfb, APhraseDraggedOntoAnArdourMIDITrackBecomesARegionWithItsNotes)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const fs::path root(scratch.Path());
    const fs::path home = root / "home";
    WriteArdourHome(home / ".config" / "ardour7");
    ScopedEnv homeVariable("HOME", home.string());
    ScopedEnv configVariable("XDG_CONFIG_HOME", (home / ".config").string());
    ScopedEnv runtimeVariable("XDG_RUNTIME_DIR", scratch.Path());

    const fs::path folder = root / "session";
    const fs::path script = root / "make-session.lua";
    std::ofstream(script) << ArdourSessionScript(folder);
    std::string made;
    test_support::RunProgramCapturing({"ardour7-lua", script.string()}, (root / "lua.log").string(), &made);
    const fs::path session = folder / (std::string(kArdourDropSession) + ".ardour");
    ASSERT_TRUE(fs::exists(session)) << made;

    ArdourEditor ardour;
    ASSERT_TRUE(ardour.Start(session, root / "ardour.log"));
    // The editor is up once the track's header is painted where the screen was black.
    bool shown = false;
    for (int i = 0; i < 120 && !shown && ardour.Running(); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const std::optional<XwdImage> screenshot = ReadXwd(Capture({"xwd", "-silent", "-root"}));
        shown = screenshot && (screenshot->At(kArdourTrackHeaderX, kArdourTrackY) & 0xFFFFFF) != 0;
    }
    ASSERT_TRUE(shown) << "Ardour's editor never showed: " << ArdourReadFile(root / "ardour.log");

    PhraseDef phrase;
    phrase.name = "Velquor Hook";
    phrase.length = 1024;
    phrase.notes.Clear(1024);
    for (const auto& [start, pitch] : {std::pair{0, 60}, {256, 64}, {512, 67}, {768, 72}})
        phrase.notes.AddEvent(PhraseNoteEvent(start, 256, pitch, 100));

    // Our window over an empty part of Ardour's canvas, below its tracks (the window made last is on top).
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* window =
        new UIKitWindow(&platform, PRect(700, 500, 900, 600), "ardour drag", "Velquor Into Ardour");
    auto* backdrop = new ArdourDropBackdrop();
    window->SetRootElement(backdrop, nullptr, true, false);
    auto* source = new ArdourPhraseSource(PRect(0, 0, 200, 100), &phrase);
    backdrop->AddChild(source, -1);
    window->OpenWindow();
    std::string id;
    ASSERT_TRUE(
        PumpUntil(platform,
                  [&]
                  {
                      id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Into Ardour$"});
                      return !id.empty();
                  }));
    id = id.substr(0, id.find('\n'));

    std::atomic<bool> done{false};
    std::thread user(
        [&]
        {
            Capture({"xdotool", "mousemove", "--sync", "--window", id, "50", "50"});
            Capture({"xdotool", "mousedown", "1"});
            for (const auto& [x, y] :
                 {std::pair{700, 500}, {650, 450}, {600, 400}, {kArdourLaneX, kArdourTrackY}})
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                Capture({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y)});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Capture({"xdotool", "mouseup", "1"});
            done = true;
        });
    const auto dragStart = std::chrono::steady_clock::now();
    const bool ended = PumpUntil(platform, [&] { return done.load() && source->ended.load() >= 0; });
    // Which half was missing, should it fail: the pointer's steps (xdotool) or Ardour's answer to the drop.
    EXPECT_TRUE(ended) << "the pointer's steps " << (done.load() ? "were made" : "were not all made")
                       << ", the drag's end " << source->ended.load() << ", after "
                       << std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - dragStart)
                              .count()
                       << " ms";
    user.join();
    EXPECT_EQ(source->ended.load(), 1) << "Ardour said it took the file";
    // The window and its elements go before Ardour saves.
    const char* written = source->dragged.GetString("file", 0);
    ASSERT_NE(written, nullptr);
    const std::string file = written;

    // Our window goes, and Ardour saves with its own key, its window given the keyboard; the region is on the
    // track's playlist.
    window->Quit();
    window = nullptr;
    std::string ardourWindow = Capture({"xdotool", "search", "--onlyvisible", "--name", " - Ardour$"});
    ardourWindow = ardourWindow.substr(0, ardourWindow.find('\n'));
    ASSERT_FALSE(ardourWindow.empty());
    std::string playlist;
    for (int i = 0; i < 40 && playlist.find("<Region name=\"Velquor Hook") == std::string::npos; ++i)
    {
        if (i % 10 == 0)
        {
            Capture({"xdotool", "windowfocus", "--sync", ardourWindow});
            Capture({"xdotool", "key", "ctrl+s"});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        playlist = ArdourPlaylistOf(ArdourReadFile(session), kArdourDropTrack);
    }
    EXPECT_NE(playlist.find("<Region name=\"Velquor Hook"), std::string::npos)
        << "no region of the phrase on the track: " << ArdourReadFile(root / "ardour.log");

    // Ardour keeps the dropped file's tracks as sources of its own in the session: the one with notes has
    // the phrase's.
    const std::vector<std::string> expected{"0 96 60", "96 96 64", "192 96 67", "288 96 72"};
    EXPECT_EQ(ArdourDropNotes(mido_support::Dump(file, scratch.Path())), expected) << "the dragged file";
    std::vector<std::vector<std::string>> withNotes;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder / "interchange", error))
        if (entry.path().extension() == ".mid" &&
            entry.path().filename().string().rfind("Velquor Hook", 0) == 0)
            if (std::vector<std::string> notes =
                    ArdourDropNotes(mido_support::Dump(entry.path(), scratch.Path()));
                !notes.empty())
                withNotes.push_back(std::move(notes));
    ASSERT_EQ(withNotes.size(), 1u);
    EXPECT_EQ(withNotes[0], expected) << "Ardour's copy";
    ardour.Stop();
}
} // namespace
