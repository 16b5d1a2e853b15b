#include "SongViewFixture.h"

#include "editor/timeline/UITimecodeView2.h"
#include "platform/kit/HeadlessPlatform.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/window/UIKitWindow.h"

#include <atomic>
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
