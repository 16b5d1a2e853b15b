// A track's rendered audio file and the composition's, dragged out of the song page's real window (Xvfb, the
// pointer driven by xdotool) into another program's window: the drop target written for the tests gets the
// recorded file as a text/uri-list, and the file and its record stay for that program, so that the next
// drag within the minute offers the same file again. The renderer is a stand-in that writes the file; the
// standalone's tests render for real.
#include "SongViewFixture.h"

#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "framework/DragFiles.h"
#include "framework/FourCC.h"
#include "platform/kit/SdlPlatform.h"
#include "platform/kit/Xdnd.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbServer.h"
#include "ui/window/UIKitWindow.h"

// Xlib's macros last, after every header that could meet them.
#include "tests/support/XdndPeer.h"
#include "tests/support/Xlib.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace xvfb;
namespace fs = std::filesystem;

constexpr int32_t kAudioDragPageWidth = 600;
constexpr int32_t kAudioDragPageHeight = 420;
// How long a drag may take to reach the other program and to be dropped there on a busy machine.
constexpr std::chrono::seconds kAudioDragPatience{20};

class SongViewAudioDragXvfb : public SongViewTest
{
public:
    void SetUp() override
    {
        server.screen = "1024x800x24";
        server.SetUp();
        if (server.IsSkipped() || HasFatalFailure()) return;
        if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
        SongViewTest::SetUp();
        root = ContextRef::Adopt(new Context(nullptr, "app"));
    }
    void TearDown() override
    {
        // The editor would delete the song it was given, which is the fixture's, had the test ended early.
        editor.SetSong(nullptr);
        root = ContextRef();
        SongViewTest::TearDown();
        server.TearDown();
    }

    // The centre of a track header's control, as the last paint placed it.
    static PPoint ControlCentre(SongView& view, const Track* track, uint32_t id)
    {
        for (const segmentinfo& band : view.segments)
            if (band.kind == segment_kind::SEG_TRACK && band.track == track && band.controls)
                for (const mini_element_info* control : *band.controls)
                    if (control->id == id)
                        return PPoint(control->x + control->width / 2, control->y + control->height / 2);
        return PPoint(-1, -1);
    }

    struct Server : XvfbFixture
    {
        void TestBody() override {}
        using XvfbFixture::SetUp;
        using XvfbFixture::TearDown;
    } server;
    ContextRef root;
};

std::string PathOfUriList(const std::string& list)
{
    std::vector<std::string> paths;
    std::string reason;
    return xdnd::ParseUriList(list, &paths, &reason) && paths.size() == 1 ? paths[0] : std::string();
}

std::string ContentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST_F(SongViewAudioDragXvfb, RenderedAudioFilesDraggedOutArriveInAnotherProgramAndStayForIt)
{
    if (server.IsSkipped()) GTEST_SKIP();
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    ScopedEnv runtime("XDG_RUNTIME_DIR", scratch.Path());
    xdnd_peer::Target firstTarget;
    ASSERT_TRUE(firstTarget.Start(700, 40, 250, 200));
    xdnd_peer::Target againTarget;
    ASSERT_TRUE(againTarget.Start(700, 320, 250, 200));
    xdnd_peer::Target songTarget;
    ASSERT_TRUE(songTarget.Start(700, 560, 250, 200));
    song.name.SetTo("Xvfb Tune");
    editor.SetSong(&song);
    // The standalone's renderer, standing in: the file is there at once.
    int renders = 0;
    editor.Exports().SetAudioDragRenderer(
        [&](const EditorExporter::audio_drag_job& job)
        {
            ++renders;
            std::ofstream(job.path.String()) << "RIFF rendered";
            RenderedAudio& record =
                job.composition ? song.renderedAudio : song.GetTrackByID(job.trackId)->renderedAudio;
            record.Store(job.path.String(), job.format);
            return true;
        });

    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* context = new SongEditorContext(&editor, root.Get(), &host);
    context->SetSong(&song);
    UIElement* page = context->CreatePanel();
    auto* window =
        new UIKitWindow(&platform, PRect(10, 10, 10 + kAudioDragPageWidth, 10 + kAudioDragPageHeight),
                        "Velquor Audio Drag", "Velquor Audio Drag");
    window->SetRootElement(page, nullptr, true, false);
    window->LockWindow();
    page->SetFrame(PRect(0, 0, kAudioDragPageWidth, kAudioDragPageHeight));
    page->RecalculateLayout(kAudioDragPageWidth, kAudioDragPageHeight);
    window->UnlockWindow();
    window->OpenWindow();
    window->RedrawAll();
    window->RunFrame();
    std::string id;
    ASSERT_TRUE(
        PumpUntil(platform,
                  [&]
                  {
                      id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Audio Drag$"});
                      return !id.empty();
                  }))
        << "the window never became visible";
    id = id.substr(0, id.find('\n'));
    SongView* view = context->GetSongView();
    ASSERT_NE(view, nullptr);
    window->RedrawAll();
    window->RunFrame();
    platform.PumpEvents(50);

    // The user presses on a handle with Ctrl (the track's, or the composition's, sound) and, unless the press
    // is a click, drags onto the other program's window, on a thread of its own while the main thread runs
    // the window.
    auto press = [&](PPoint handle, xdnd_peer::Target* target, int targetY)
    {
        std::atomic<bool> done{false};
        std::thread user(
            [&]
            {
                // From elsewhere first: a move onto the place the pointer is at already would wait for
                // ever. Never right after a release, which a busy window looks at where the pointer is.
                Capture({"xdotool", "mousemove", "300", "780"});
                Capture({"xdotool", "mousemove", "--sync", "--window", id,
                         std::to_string(static_cast<int>(handle.x)),
                         std::to_string(static_cast<int>(handle.y))});
                Capture({"xdotool", "keydown", "ctrl"});
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                Capture({"xdotool", "mousedown", "1"});
                if (target != nullptr)
                {
                    for (const int x : {200, 400, 650, 760, 800})
                    {
                        std::this_thread::sleep_for(std::chrono::milliseconds(80));
                        Capture(
                            {"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(targetY)});
                    }
                    // The user lets go once the drag has reached the other program.
                    const auto until = std::chrono::steady_clock::now() + kAudioDragPatience;
                    while (target->positions.load() == 0 && std::chrono::steady_clock::now() < until)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                Capture({"xdotool", "mouseup", "1"});
                Capture({"xdotool", "keyup", "ctrl"});
                done = true;
            });
        const auto until = std::chrono::steady_clock::now() + kAudioDragPatience;
        while (!(done.load() && (target == nullptr || target->Done())) &&
               std::chrono::steady_clock::now() < until)
            platform.PumpEvents(10);
        user.join();
        platform.PumpEvents(100);
    };

    // The first press renders; the drag after it takes the file out to the other program.
    const PPoint handle = ControlCentre(*view, instrument, FourCC("drgM"));
    ASSERT_GT(handle.x, 0);
    press(handle, nullptr, 0);
    ASSERT_EQ(renders, 1) << view->last_press_handler;
    const std::string recorded = instrument->renderedAudio.Path().String();
    ASSERT_TRUE(drag_files::IsDragFile(recorded)) << recorded;
    press(handle, &firstTarget, 140);
    ASSERT_TRUE(firstTarget.Done()) << "the target never got the file; the press: "
                                    << view->last_press_handler << ", heard " << firstTarget.positions.load();
    EXPECT_STREQ(view->last_press_handler, "track audio drag");
    EXPECT_EQ(PathOfUriList(firstTarget.uriList), recorded) << firstTarget.uriList;
    EXPECT_EQ(firstTarget.plainText, recorded);
    EXPECT_EQ(fs::path(recorded).filename(), "Piano.wav");
    // Whatever the window posted after the drop has run.
    for (int i = 0; i < 5; ++i)
        platform.PumpEvents(50);
    EXPECT_EQ(ContentOf(recorded), "RIFF rendered") << "the file stays for a program that reads it late";
    EXPECT_STREQ(instrument->renderedAudio.Path().String(), recorded.c_str()) << "and so does its record";

    // Dragged again within the minute: the same file, not rendered again.
    press(handle, &againTarget, 420);
    ASSERT_TRUE(againTarget.Done()) << "the second drag never arrived; the press: "
                                    << view->last_press_handler << ", heard " << againTarget.positions.load();
    EXPECT_EQ(PathOfUriList(againTarget.uriList), recorded);
    EXPECT_EQ(renders, 1);

    // The composition's sound from the Drag button with Ctrl: rendered by a click, then dragged out.
    auto* dragButton = page->FindChild("Drag");
    ASSERT_NE(dragButton, nullptr);
    const PRect buttonFrame = dragButton->GetFrame();
    const PPoint button((buttonFrame.left + buttonFrame.right) / 2,
                        (buttonFrame.top + buttonFrame.bottom) / 2);
    press(button, nullptr, 0);
    ASSERT_EQ(renders, 2) << "the composition was not rendered";
    const std::string songFile = song.renderedAudio.Path().String();
    press(button, &songTarget, 660);
    ASSERT_TRUE(songTarget.Done()) << "the target never got the composition; the press: "
                                   << view->last_press_handler << ", heard " << songTarget.positions.load();
    EXPECT_EQ(PathOfUriList(songTarget.uriList), songFile);
    EXPECT_EQ(fs::path(songFile).filename(), "Velquor-Xvfb Tune.wav");
    EXPECT_TRUE(fs::exists(songFile));

    // Letting go of the records keeps what other programs were given.
    instrument->renderedAudio.Clear();
    EXPECT_TRUE(drag_files::WasGivenOut(recorded));
    EXPECT_FALSE(drag_files::Release(recorded));
    EXPECT_TRUE(fs::exists(recorded));
    window->Quit();
}
} // namespace

// Xlib's macros stop here, before the next file of a unity batch.
#include "tests/support/XlibEnd.h"
