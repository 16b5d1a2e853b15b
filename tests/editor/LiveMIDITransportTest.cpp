// Transport requests from MIDI input (start, stop, continue, song position; machine and Mackie control) and
// the level-meter thread. The input thread only posts; the editor window's thread stops, plays and moves the
// cursor. The meter thread never waits for the window's lock.
#include "editor/EditorTransport.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PThread.h"
#include "model/song/Song.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/os/OsThread.h"
#include "playback/AudioRenderer.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIOutputLevelMeter.h"
#include "ui/window/UIKitWindow.h"

#include "tests/playback/HubTestSupport.h"
#include "tests/support/RecordingContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace live_midi_transport_test
{

namespace
{

constexpr int32_t kRate = 48000;

class LiveTransport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        song->outputSampleRate = kRate;
        hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 0, {{0, 64, 60}, {1024, 64, 62}});
        window = new UIKitWindow(&platform, PRect(0, 0, 300, 200), "editorwindow", "Velquor", 0,
                                 window_behaviour::kHideOnClose);
        window->SetRootElement(new UIElement(VERTICAL, "root", 0, 0), nullptr, true, false);
        editor = std::make_unique<TESKEditor>(nullptr, nullptr, nullptr, window);
        renderer = new RTSongRenderer(song.get(), false, false);
        hub.AddRenderer(renderer, editor.get());
        EditorPlaybackLinks links;
        links.hub = &hub;
        links.output = &output;
        links.window = window;
        links.song = [this] { return song.get(); };
        editor->ConnectPlayback(links);
        editor->SetSong(song.get());
        window->RunAndOpen();
        input.SetTransportCallback(editor_transport_callback);
        windowThread = 0;
        OnWindowThread([this] { windowThread = vq::os::OsThread::CurrentThreadId(); });
    }

    void TearDown() override
    {
        transport_reception::Set(0);
        if (editor != nullptr)
        {
            OnWindowThread([this] { editor->StopPlayback(false, false); });
            editor->SetSong(nullptr);
            editor.reset();
        }
        window->Quit();
    }

    void OnWindowThread(const std::function<void()>& fn)
    {
        std::atomic<bool> done{false};
        window->PostLambda(
            [&](PMessage*, void*)
            {
                fn();
                done.store(true);
                return true;
            });
        while (!done.load())
            std::this_thread::yield();
    }
    // Everything posted so far has been handled once this returns.
    void Flush()
    {
        OnWindowThread([] {});
    }

    bool Playing()
    {
        bool playing = false;
        OnWindowThread([&] { playing = editor->IsSongPlaying(); });
        return playing;
    }
    int32_t Cursor()
    {
        int32_t cursor = 0;
        OnWindowThread([&] { cursor = editor->GetSongViewPort().Cursor(); });
        return cursor;
    }

    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    std::unique_ptr<Song> song = hub_test::MakeSong(8);
    RTSongRendererHandler hub{nullptr, kRate};
    AudioRenderer output;
    RTMidiEventHandler input{nullptr, &output, nullptr};
    std::unique_ptr<TESKEditor> editor;
    RTSongRenderer* renderer = nullptr; // the hub's
    uint32_t windowThread = 0;
};

using namespace transport_reception;

TEST_F(LiveTransport, RequestsActByTheReceptionSwitches)
{
    struct row
    {
        const char* what;
        uint32_t reception;
        int32_t cursorBefore;
        bool playingBefore;
        int32_t code;
        int32_t cursorAfter;
        bool playingAfter;
    };
    const int32_t songPosition144 = 144 * 16 + 5; // data bytes 0x10 0x01
    const row rows[] = {
        {"song position", kSongPosition, 0, false, songPosition144, 9216, false},
        {"song position ignored", kMachineControl | kStartStop, 0, false, songPosition144, 0, false},
        {"beat back at 100", kMachineControl, 100, false, 7, 0, false},
        {"beat back at 300", kMachineControl, 300, false, 7, 44, false},
        {"beat forward", kMackieControl, 300, false, 8, 556, false},
        {"start/stop steps as machine control does", kStartStop, 300, false, 7, 44, false},
        {"play", kMachineControl, 512, false, 2, 512, true},
        {"play from the machine branch only", kMachineControl | kStartStop, 512, false, 2, 512, true},
        // Both kinds act on one request: the second play toggles the first off again.
        {"play twice", kMackieControl | kMachineControl, 512, false, 2, -1, false},
        {"stop", kStartStop, 512, true, 0, -1, false},
        {"stop and return", kStartStop, 512, true, 1, 0, false},
        {"Mackie control has no return", kMackieControl, 512, false, 1, 512, false},
        {"play from the start", kMachineControl, 700, false, 4, 0, true},
        // Cycle is the loop switch: playback goes on as it was.
        {"cycle while stopped", kMackieControl, 256, false, 9, 256, false},
        {"cycle while playing", kMackieControl, 256, true, 9, -1, true},
        {"cycle is Mackie control's only", kMachineControl | kStartStop | kSongPosition, 256, false, 9, 256,
         false},
        {"record button", kMackieControl | kMachineControl | kStartStop | kSongPosition, 300, false, 10, 300,
         false},
        {"nothing received", 0, 300, false, 2, 300, false},
    };
    for (const row& r : rows)
    {
        OnWindowThread(
            [&]
            {
                editor->StopPlayback(false, false);
                editor->GetSongViewPort().SetTimelinePosition(r.cursorBefore);
                if (r.playingBefore) editor->PlaySong(nullptr);
            });
        ASSERT_EQ(Playing(), r.playingBefore) << r.what;
        Set(r.reception);
        editor_transport_callback(r.code);
        Flush();
        EXPECT_EQ(Playing(), r.playingAfter) << r.what;
        // -1: wherever the stop left it.
        if (r.cursorAfter >= 0)
        {
            EXPECT_EQ(Cursor(), r.cursorAfter) << r.what;
        }
    }
}

TEST_F(LiveTransport, CycleTogglesTheTransportsLoop)
{
    const auto loop = [this]
    {
        bool on = false;
        OnWindowThread([&] { on = editor->GetTransportPort().Loop(); });
        return on;
    };
    ASSERT_FALSE(loop());
    Set(kMachineControl | kStartStop);
    editor_transport_callback(9);
    Flush();
    EXPECT_FALSE(loop()) << "only Mackie control has a Cycle button";
    Set(kMackieControl);
    editor_transport_callback(9);
    Flush();
    EXPECT_TRUE(loop());
    editor_transport_callback(9);
    Flush();
    EXPECT_FALSE(loop());
}

TEST_F(LiveTransport, LocateUsesTheTempoAtTheStart)
{
    uint64_t units = 10000; // one second
    editor->SetLocateSource([&] { return units; });
    Set(kMachineControl);
    editor_transport_callback(6);
    Flush();
    EXPECT_EQ(Cursor(), 512); // 120 BPM: two beats
    units = 15000;
    Set(kStartStop); // MIDI start/stop has no Locate
    editor_transport_callback(6);
    Flush();
    EXPECT_EQ(Cursor(), 512);
}

// A MIDI Stop arrives on the input thread while the window's thread is busy: the input thread returns at once
// and the song still plays; the stop happens later, on the window's thread.
TEST_F(LiveTransport, AStopFromTheInputThreadStopsOnTheWindowThread)
{
    std::atomic<uint32_t> stoppedOn{0};
    OnWindowThread([&] { editor->PlaySong([&] { stoppedOn.store(vq::os::OsThread::CurrentThreadId()); }); });
    ASSERT_TRUE(Playing());
    Set(kStartStop);

    Latch busy;
    Latch release;
    window->PostLambda(
        [&](PMessage*, void*)
        {
            busy.Open();
            release.Wait();
            return true;
        });
    ASSERT_TRUE(busy.Wait());
    std::thread inputThread([&] { input.ProcessMIDIInput(0xFC); });
    inputThread.join();
    EXPECT_TRUE(renderer->IsPlaying()) << "the input thread stopped the song itself";
    EXPECT_EQ(stoppedOn.load(), 0u);

    release.Open();
    EXPECT_FALSE(Playing());
    EXPECT_EQ(stoppedOn.load(), windowThread);

    // Start and Continue both play.
    for (uint32_t message : {0xFAu, 0xFCu, 0xFBu})
        input.ProcessMIDIInput(message);
    Flush();
    EXPECT_TRUE(Playing());
}

TEST_F(LiveTransport, WithoutAnEditorRequestsAreDropped)
{
    Set(kStartStop);
    const int queued = window->CountQueued();
    editor->SetSong(nullptr);
    editor.reset();
    editor_transport_callback(2); // no editor any more: nothing is posted, nothing crashes
    EXPECT_LE(window->CountQueued(), queued);
}

// The meter thread keeps running when the window's lock is busy: it never blocks the thread holding the lock,
// and the redraws go on once the lock is free again.
TEST_F(LiveTransport, TheMeterThreadSkipsTicksWhileTheWindowLockIsBusy)
{
    auto* meter = new UIOutputLevelMeter(0, 0);
    std::atomic<int> ticks{0};
    editor->Meters().SetMeterTickHook([&] { ++ticks; });
    OnWindowThread(
        [&]
        {
            ASSERT_TRUE(window->LockWindow());
            window->GetRootElement()->AddChild(meter);
            window->GetRootElement()->UpdateLayout();
            editor->Meters().SetOutputLevelMeter(meter);
            window->UnlockWindow();
            editor->Meters().GetMeterThread()->Resume();
        });
    const auto waitFor = [](const std::function<bool()>& ready)
    {
        for (int i = 0; i < 2000 && !ready(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return ready();
    };
    ASSERT_TRUE(waitFor([&] { return ticks.load() > 0; }));

    // With the lock held here the thread still ticks and takes the output's peaks into the meter.
    ASSERT_TRUE(window->LockWindow());
    AudioRenderer& peaks = *editor->GetAudioRenderer();
    const int before = ticks.load();
    peaks.Values().peaks[0].store(0.5f);
    EXPECT_TRUE(waitFor([&] { return ticks.load() > before + 2; })) << "the meter thread waited for the lock";
    EXPECT_TRUE(waitFor([&] { return peaks.Peak(0) == 0.0f; }));
    EXPECT_GT(meter->Peak(0), 0.0f);
    window->UnlockWindow();
    const int after = ticks.load();
    EXPECT_TRUE(waitFor([&] { return ticks.load() > after; })) << "the meter thread ended";

    OnWindowThread(
        [&]
        {
            ASSERT_TRUE(window->LockWindow());
            editor->Meters().ReleaseOutputLevelMeter(meter);
            window->UnlockWindow();
        });
    editor->Meters().SetMeterTickHook(nullptr);
}

} // namespace
} // namespace live_midi_transport_test
