#include "SongViewFixture.h"

#include "editor/timeline/UITimecodeView2.h"
#include "framework/PEvent.h"
#include "platform/kit/HeadlessPlatform.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/window/UIKitWindow.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace
{
TEST(SongViewStop, CursorRestsOnABeatAfterPlayback)
{
    const struct
    {
        int32_t stopped;
        bool snapCursor;
        int32_t rest;
    } rows[] = {{1330, true, 1280},  {1420, true, 1536},  {1408, true, 1536},  {1407, true, 1280},
                {1330, false, 1330}, {1282, false, 1280}, {1520, false, 1536}, {1297, false, 1297},
                {-10, true, 0},      {-200, true, -256}};
    for (const auto& r : rows)
        EXPECT_EQ(SongView::SnapStopPosition(r.stopped, r.snapCursor), r.rest)
            << r.stopped << (r.snapCursor ? " snapping" : " not snapping");
}

TEST_F(SongViewTest, PositionsFarLeftBecomeZero)
{
    SongView& v = MakeView();
    v.SetTimelinePosition(-4097, false, false);
    EXPECT_EQ(v.timeline_position.load(), 0);
    v.SetTimelinePosition(-4096, false, false);
    EXPECT_EQ(v.timeline_position.load(), -4096);
}

TEST_F(SongViewTest, StoppingPastTheEndRestsAtTheSongsLength)
{
    SongView& v = MakeView();
    v.timeline_position = song.rootFragment->length + 500;
    v.playback_running = 1;
    SongView::OnPlaybackStopped(&v);
    EXPECT_EQ(v.playback_running.load(), 0);
    EXPECT_EQ(v.timeline_position.load(), song.rootFragment->length);
    editor.Options().snapCursor = 1;
    v.timeline_position = 1330;
    SongView::OnPlaybackStopped(&v);
    EXPECT_EQ(v.timeline_position.load(), 1280);
}

TEST_F(SongViewTest, DragAutoScrollStepsByHalfTheDistanceOutside)
{
    SongView& v = MakeView();
    v.SetFrame(PRect{0, 0, 800, 400});
    const float laneStart = static_cast<float>(v.header_width) + 38;
    v.SetContentScroll(PPoint{100, 0}, false);
    EXPECT_TRUE(v.AutoScrollForDrag(laneStart - 10));
    EXPECT_FLOAT_EQ(v.DataPosition()->scroll.x, 95);
    EXPECT_TRUE(v.AutoScrollForDrag(laneStart - 1)); // a zero step still counts as scrolling
    EXPECT_FLOAT_EQ(v.DataPosition()->scroll.x, 95);
    EXPECT_FALSE(v.AutoScrollForDrag(800 - 32));
    EXPECT_TRUE(v.AutoScrollForDrag(800 - 32 + 9));
    EXPECT_FLOAT_EQ(v.DataPosition()->scroll.x, 99);
    v.idea_column_width = 100;
    EXPECT_TRUE(v.AutoScrollForDrag(laneStart + 50));
}

// The view in a headless window, so that positions reach the read-outs, the cursor and the scroll offset.
class SongViewInWindow : public SongViewTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        editor.Options().disableScrolling = 1; // "Enable auto-scrolling during playback"
        view = std::make_unique<SongView>(&editor, &host);
        view->SetSong(&song);
        display = new UITimecodeView2(20, true, false);
        display2 = new UITimecodeView2(10, true, false);
        display->SetSong(&song);
        display2->SetSong(&song);
        display->SetTime(0, time_format::kBarsBeatsTicks, true, false);
        display2->SetTime(0, time_format::kBeatsTicks, true, false);
        view->position_display = display;
        view->position_display2 = display2;
        window = new UIKitWindow(&platform, PRect(0, 0, 800, 400), "song view", "Test");
        root = view.release();
        window->SetRootElement(root, nullptr, true, false);
        root->SetFrame(PRect{0, 0, 800, 400});
        window->RunFrame();
        ASSERT_TRUE(host.WaitForThread());
    }
    void TearDown() override
    {
        root->position_display = root->position_display2 = nullptr;
        delete display;
        delete display2;
        window->Quit(); // deletes the view, which ends its thread
        window = nullptr;
    }

    SongView& View() { return *root; }
    // The editor's first song renderer, playing from the start (it renders nothing: no block is run).
    RTSongRenderer* PlayingRenderer()
    {
        RTSongRenderer* renderer =
            editor.PlaybackHub()->AddRenderer(new RTSongRenderer(&song, false, false), nullptr);
        renderer->Play(0, 0, -1, false, false);
        return renderer;
    }

    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    SongView* root = nullptr;
    UITimecodeView2* display = nullptr;
    UITimecodeView2* display2 = nullptr;
};

TEST_F(SongViewInWindow, CursorFollowsTheScriptedClockWhilePlaying)
{
    SongView& v = View();
    v.pixels_per_beat = 8;
    v.UpdateLayout(false);
    v.SetTimelinePosition(64, false, false);
    PlayingRenderer();
    ASSERT_TRUE(host.Advance(16000));
    EXPECT_EQ(v.timeline_position.load(), 64) << "nothing moves before playback starts";

    SongView::OnPlaybackStarted(0, 120.0f, &v);
    const int32_t broadcasts = v.position_broadcasts;
    ASSERT_TRUE(host.Advance(500000)); // half a second at 120: one beat
    EXPECT_EQ(v.timeline_position.load(), 256);
    EXPECT_STREQ(display->Text(), "1.2.000");
    EXPECT_STREQ(display2->Text(), "2.000");
    ASSERT_TRUE(host.Advance(1500000));
    EXPECT_EQ(v.timeline_position.load(), 1024);
    EXPECT_STREQ(display->Text(), "2.1.000");
    EXPECT_EQ(v.position_broadcasts, broadcasts) << "playback positions are quiet";

    SongView::OnPlaybackStopped(&v);
    ASSERT_TRUE(host.Advance(500000));
    EXPECT_EQ(v.timeline_position.load(), 1024) << "a stopped cursor stays";
}

TEST_F(SongViewInWindow, ThePlayingPositionComesFromTheClockOfWhatDrivesPlayback)
{
    SongView& v = View();
    RTSongRendererHandler* hub = editor.PlaybackHub();
    EditorTransportModel& transport = editor.GetTransportModel();
    RTSongRenderer* renderer = PlayingRenderer();
    const int32_t rendererTicks = song.TimeToTicks(renderer->GetCurrentPosition());
    hub->SetHostPosition(song.TicksToTime(1536));
    const struct
    {
        const char* label;
        bool plugin;
        bool ownClock;
        bool running; // the view heard the renderer start
        bool renderer;
        int32_t mode;
        int32_t shown; // -1: the cursor stays where it was
    } rows[] = {
        {"standalone, not started", false, true, false, true, 0, -1},
        {"standalone, started: its own clock", false, true, true, true, 0, 1024},
        {"standalone without a renderer", false, true, true, false, 0, 0},
        {"plug-in, host drives: the host's song time", true, false, false, true, 0, 1536},
        {"plug-in, own clock, not started", true, true, false, true, 0, -1},
        {"plug-in, own clock: the renderer's clock", true, true, true, true, 0, rendererTicks},
        {"plug-in, LIVE mode needs the start", true, false, false, true, 7, -1},
    };
    for (const auto& r : rows)
    {
        host.followsHost = r.plugin;
        transport.StoreOwnClock(r.ownClock);
        v.editing_mode = r.mode;
        if (!r.renderer) hub->RemoveRenderer(renderer);
        v.playback_running = 0;
        if (r.running) SongView::OnPlaybackStarted(0, 120.0f, &v);
        v.SetTimelinePosition(77, true, false);
        ASSERT_TRUE(host.Advance(2000000)); // two seconds at 120: four beats
        EXPECT_EQ(v.timeline_position.load(), r.shown < 0 ? 77 : r.shown) << r.label;
        if (!r.renderer) renderer = PlayingRenderer();
    }
    v.editing_mode = 0;
    v.playback_running = 0;
}

TEST_F(SongViewInWindow, FollowingPlaybackJumpsOrKeepsTheCursorAtTheRight)
{
    SongView& v = View();
    v.pixels_per_beat = 64; // wide enough that no scroll offset below is cut by the content's end
    v.UpdateLayout(false);
    const float right = 800;
    // The last position whose cursor stays left of R - 32, and the first beyond.
    int32_t inside = 0;
    while (v.TicksToPixels(inside + 16) + v.header_width + 6 - v.cursor_half_width <= right - 32)
        inside += 16;
    v.SetTimelinePosition(inside, true, false);
    EXPECT_FLOAT_EQ(v.DataPosition()->scroll.x, 0);
    const int32_t beyond = inside + 64;
    v.SetTimelinePosition(beyond, true, false);
    EXPECT_FLOAT_EQ(v.DataPosition()->scroll.x, static_cast<float>(v.TicksToPixels(beyond)))
        << "the cursor jumps to the timeline's left edge";

    v.SetContentScroll(PPoint{0, 0}, false);
    v.keep_cursor_at_right = 1;
    v.SetTimelinePosition(beyond + 64, true, false);
    EXPECT_FLOAT_EQ(v.DataPosition()->scroll.x,
                    static_cast<float>(v.TicksToPixels(beyond + 64)) - (right - v.header_width - 38));

    // Back before the left edge of the lanes: the view scrolls to show it.
    v.SetTimelinePosition(0, true, false);
    EXPECT_FLOAT_EQ(v.DataPosition()->scroll.x, 0);
}

TEST_F(SongViewInWindow, AnUnchangedPositionStillBroadcastsUnlessQuiet)
{
    SongView& v = View();
    v.SetTimelinePosition(512, false, false);
    const int32_t after = v.position_broadcasts;
    v.SetTimelinePosition(512, false, false);
    EXPECT_EQ(v.position_broadcasts, after + 1);
    v.SetTimelinePosition(512, true, false);
    EXPECT_EQ(v.position_broadcasts, after + 1);
}
} // namespace

namespace
{
// A host that holds the cursor thread inside its wait until the test lets it go, closing or not: the thread
// is then in the middle of a poll when its editor ends.
class HeldSongViewHost : public SongViewHost
{
public:
    int64_t NowMicros() override { return 0; }
    void WaitMicros(int64_t) override
    {
        std::unique_lock lock(fMutex);
        fWaiting = true;
        fChanged.notify_all();
        fChanged.wait(lock, [this] { return fReleased; });
    }
    TimeSignature HostTimeSignature() override { return TimeSignature::FourFour(); }

    bool WaitUntilHeld()
    {
        std::unique_lock lock(fMutex);
        return fChanged.wait_for(lock, std::chrono::seconds(5), [this] { return fWaiting; });
    }
    void Release()
    {
        std::lock_guard lock(fMutex);
        fReleased = true;
        fChanged.notify_all();
    }

private:
    std::mutex fMutex;
    std::condition_variable fChanged;
    bool fWaiting = false;
    bool fReleased = false;
};
} // namespace

// The editor's end waits for the song view's cursor thread before the renderers, the window's elements and
// the song go, all of which the thread reads; the view itself goes only with the window's elements.
TEST(SongViewThreadAtShutdown, TheEditorEndsTheCursorThreadBeforeItsRenderersGo)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    UIColorManager::Get();
    HeadlessPlatform platform;
    Song song;
    RTSongRendererHandler hub; // handed in: it outlives the editor, its renderers do not
    hub.AddRenderer(new RTSongRenderer(&song, false, false), nullptr);
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 800, 400), "song view", "Test");
    auto* editor = new TESKEditor(nullptr, &hub, nullptr, window);
    HeldSongViewHost host;
    window->SetRootElement(new SongView(editor, &host), nullptr, true, false);
    ASSERT_TRUE(host.WaitUntilHeld());

    std::atomic<bool> ended{false};
    std::thread ending(
        [&]
        {
            delete editor;
            ended = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(ended.load()) << "the editor ended while the view's thread was still in its poll";
    EXPECT_EQ(hub.CountRenderers(), 1) << "the renderers went while the view's thread ran";
    host.Release();
    ending.join();
    EXPECT_EQ(hub.CountRenderers(), 0);
    window->Quit();
}

namespace
{
// The view in the editor's own headless window, whose looper runs the editor's commands: the word of a stop
// ('Sto0') and the transport's cursor moves arrive there, and the window's own thread (the test's) draws,
// runs its queued jobs and takes clicks, as in the program.
class SongViewInEditorWindow : public SongViewTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        window = new UIKitWindow(&platform, PRect(0, 0, 800, 400), "song view", "Test");
        window->Run();
        // The main renderer is in place before the view, which hears it start and stop.
        hub.AddRenderer(new RTSongRenderer(&song, false, false), nullptr);
        owner = new TESKEditor(nullptr, &hub, nullptr, window);
        owner->Options().snapCursor = 1;
        shown = new SongView(owner, &host);
        shown->SetSong(&song);
        window->SetRootElement(shown, nullptr, true, false);
        shown->SetFrame(PRect{0, 0, 800, 400});
        window->RunFrame();
        ASSERT_TRUE(host.WaitForThread());
        // Playing (no block is run), so a stop rests the cursor where the view shows it.
        hub.GetRenderer(0)->Play(0, 0, -1, false, false);
    }
    void TearDown() override
    {
        Drain();
        delete owner;   // ends the view's cursor thread
        window->Quit(); // deletes the view
        SongViewTest::TearDown();
    }

    // Waits until the window's looper has run what was posted to it, then runs the window thread's jobs.
    void Drain()
    {
        auto heard = std::make_shared<PEvent>();
        window->PostLambda(
            [heard](PMessage*, void*)
            {
                heard->Signal();
                return true;
            });
        ASSERT_TRUE(heard->WaitFor(10'000'000));
        platform.RunMainThreadJobs();
    }
    // Moves the editor's transport cursor on the window's looper, as the transport's commands do.
    void MoveTransport(int32_t tick, std::shared_ptr<PEvent> moved = nullptr)
    {
        window->PostLambda(
            [this, tick, moved](PMessage*, void*)
            {
                owner->GetSongViewPort().SetTimelinePosition(tick);
                if (moved) moved->Signal();
                return true;
            });
    }
    // A timeline click, under the window's lock as the window's input runs it.
    void Click(int32_t tick)
    {
        ASSERT_TRUE(window->LockWindow());
        shown->SetTimelinePosition(tick, false, false);
        window->UnlockWindow();
    }

    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    RTSongRendererHandler hub;
    TESKEditor* owner = nullptr;
    SongView* shown = nullptr;
};

// A thread that does not end in time has met a lock it waits for forever: nothing could join it.
void MustEnd(std::future<void>& work, const char* what)
{
    if (work.wait_for(std::chrono::seconds(60)) == std::future_status::ready) return;
    std::fprintf(stderr, "%s did not end: the cursor's moves are deadlocked\n", what);
    std::abort();
}

// The renderer stops on the audio thread, or on one that holds the renderer lock: the stop must not wait for
// the window's lock, which the window's thread may hold while it waits for that lock. The stop leaves the
// cursor to the transport, whose move on the window's looper waits for the lock and then shows where
// playback rests.
TEST_F(SongViewInEditorWindow, AStopLeavesTheCursorToTheTransportWhoseMoveWaitsForTheWindowsLock)
{
    SongView& v = *shown;
    MoveTransport(1330);
    Drain();
    ASSERT_EQ(v.timeline_position.load(), 1330) << "the view follows the transport's cursor";

    ASSERT_TRUE(window->LockWindow()); // the window's thread draws
    SongView::OnPlaybackStarted(0, 120.0f, &v);
    std::future<void> stopped = std::async(std::launch::async, [&] { SongView::OnPlaybackStopped(&v); });
    EXPECT_EQ(stopped.wait_for(std::chrono::seconds(5)), std::future_status::ready)
        << "the stop waited for the window's lock";
    const auto moved = std::make_shared<PEvent>();
    MoveTransport(2048, moved); // after the stop's word, which the looper is waiting to show
    EXPECT_FALSE(moved->WaitFor(100'000));
    EXPECT_EQ(v.timeline_position.load(), 1330) << "the cursor moved while the window's thread held its lock";
    window->UnlockWindow();
    MustEnd(stopped, "the stop");
    ASSERT_TRUE(moved->WaitFor(5'000'000));
    Drain();
    EXPECT_EQ(v.timeline_position.load(), 2048);
    EXPECT_EQ(owner->GetSongViewPort().Cursor(), 2048);

    // Alone, the stop's word rests both on the beat.
    v.timeline_position = 1330;
    SongView::OnPlaybackStarted(0, 120.0f, &v);
    std::future<void> again = std::async(std::launch::async, [&] { SongView::OnPlaybackStopped(&v); });
    MustEnd(again, "the stop");
    Drain();
    EXPECT_EQ(v.timeline_position.load(), 1280);
    EXPECT_EQ(owner->GetSongViewPort().Cursor(), 1280);
    EXPECT_EQ(v.playback_running.load(), 0);
}

// Stops on an audio thread, the transport's moves on the window's looper, the cursor thread's polls and the
// window thread's clicks and frames, all at once: each takes the window's lock in the same order, so none
// waits forever, and once playback has stopped the view shows the transport's cursor.
TEST_F(SongViewInEditorWindow, StopsTransportMovesPollsAndClicksMoveTheCursorAtOnce)
{
    SongView& v = *shown;
    constexpr int kStops = 150;
    std::atomic<bool> stopping{true};
    std::future<void> audio = std::async(std::launch::async,
                                         [&]
                                         {
                                             for (int i = 0; i < kStops; ++i)
                                             {
                                                 SongView::OnPlaybackStarted(i * 96 % 4096, 120.0f, &v);
                                                 std::this_thread::sleep_for(std::chrono::microseconds(300));
                                                 SongView::OnPlaybackStopped(&v);
                                             }
                                             stopping = false;
                                         });
    std::future<void> transport =
        std::async(std::launch::async,
                   [&]
                   {
                       for (int i = 0; stopping.load(); ++i)
                       {
                           MoveTransport(i * 320 % 6144);
                           std::this_thread::sleep_for(std::chrono::microseconds(400));
                       }
                   });
    std::future<void> clock = std::async(std::launch::async,
                                         [&]
                                         {
                                             while (stopping.load())
                                                 if (!host.Advance(16000)) return;
                                         });
    for (int i = 0; stopping.load(); ++i)
    {
        Click(i * 128 % 5120);
        window->RunFrame();
        platform.RunMainThreadJobs();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    MustEnd(audio, "the audio thread's stops");
    MustEnd(transport, "the transport's moves");
    MustEnd(clock, "the cursor thread's polls");
    Drain();

    // The last stop, with nothing else moving: the view and the transport rest on one beat.
    v.timeline_position = 3000;
    SongView::OnPlaybackStarted(0, 120.0f, &v);
    std::future<void> last = std::async(std::launch::async, [&] { SongView::OnPlaybackStopped(&v); });
    MustEnd(last, "the last stop");
    Drain();
    EXPECT_EQ(v.timeline_position.load(), 3072);
    EXPECT_EQ(owner->GetSongViewPort().Cursor(), 3072);
    ASSERT_TRUE(host.Advance(500000));
    EXPECT_EQ(v.timeline_position.load(), 3072) << "a poll after the stop moved the cursor";
}
} // namespace
