// The host's transport: its audio thread starts and stops it while the editor window's thread plays, stops
// and redraws. The audio thread only leaves atomics and posts 'XPRt'; the window thread does the rest. While
// the host rolls the song plays for it, and Play shows that.
#include "editor/EditorCommandTable.h"
#include "editor/EditorPlaybackCommands.h"
#include "editor/HostPlaybackSync.h"

#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "framework/RealTimeScope.h"
#include "platform/kit/HeadlessPlatform.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"

#include "tests/editor/PlaybackTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace playback_host_transport_test
{

namespace
{
using namespace editor_playback;

// The editor window's message handler, as the editor registers it: every code through the command table.
struct WindowCommands
{
    TESKEditor* editor = nullptr;
    EditorCommandTable table;
    std::atomic<int> hostTransportMessages{0};

    static bool Handle(void* data, PMessage* message)
    {
        auto* self = static_cast<WindowCommands*>(data);
        self->table.Dispatch(*self->editor, *message);
        if (message->what == FourCC("XPRt")) self->hostTransportMessages.fetch_add(1);
        return true;
    }
};

// Runs fn on the window's thread and waits for it.
void OnWindowThread(UIWindowBase& window, const std::function<void()>& fn)
{
    std::atomic<bool> done{false};
    window.PostLambda(
        [&](PMessage*, void*)
        {
            fn();
            done.store(true);
            return true;
        });
    while (!done.load())
        std::this_thread::yield();
}

// Asks the window thread until the answer is true, running the editor's poll as the window's timer would.
bool WaitOnWindowThread(UIWindowBase& window, TESKEditor& editor, const std::function<bool()>& ready)
{
    for (int i = 0; i < 2000; ++i)
    {
        bool answer = false;
        OnWindowThread(window,
                       [&]
                       {
                           editor.ServicePlayback();
                           answer = ready();
                       });
        if (answer) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(HostTransport, TheHostTakesOverTheEditorsPlaybackAndGivesItBack)
{
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 200, 100), "editorwindow", "Editor", 0,
                                   window_behaviour::kHideOnClose);
    window->SetRootElement(new UIElement(VERTICAL, "root", 0, 0), nullptr, true, false);
    {
        EditorOnEngine engine(window);
        WindowCommands commands;
        commands.editor = &engine.editor;
        AddPlaybackCommands(commands.table);
        window->AddHandler(looper_code::kAnyCode, &WindowCommands::Handle, &commands);
        window->RunAndOpen();
        EditorTransportModel& model = engine.editor.GetTransportModel();

        // The editor plays on its own clock from beat 4.
        int stops = 0;
        OnWindowThread(*window,
                       [&]
                       {
                           model.SetCursor(4 * kBeat);
                           engine.editor.PlaySong([&] { ++stops; });
                       });

        std::atomic<int> phase{0};
        size_t hostStartEvent = 0;
        size_t stopEvent = 0;
        std::thread audio(
            [&]
            {
                engine.RunBeats(1);
                {
                    const RealTimeScope realTime;
                    engine.editor.HostPlayStateChanged(true);
                }
                hostStartEvent = engine.events.size();
                // The host's first note sounds while the window thread takes in the start.
                engine.Run(2, true);
                phase.store(1);
                while (phase.load() < 2)
                    std::this_thread::yield();
                engine.Run(60, true);
                stopEvent = engine.events.size();
                {
                    const RealTimeScope realTime;
                    engine.editor.HostPlayStateChanged(false);
                }
                engine.Run(4);
                phase.store(3);
            });

        while (phase.load() < 1)
            std::this_thread::yield();
        // The song plays for the host: Play shows it and the song counts as playing (the cursor follows it),
        // and the editor's own stop leaves it to the host.
        EXPECT_TRUE(WaitOnWindowThread(*window, engine.editor,
                                       [&] { return !model.TransportEnabled() && model.PlayState() == 1; }));
        bool ownClock = true;
        bool playing = false;
        OnWindowThread(*window,
                       [&]
                       {
                           ownClock = model.OwnClock();
                           engine.editor.StopPlayback(false, false);
                           playing = engine.editor.IsSongPlaying();
                           EXPECT_EQ(stops, 1) << "the editor's own playback ended when the host took over";
                       });
        EXPECT_FALSE(ownClock);
        EXPECT_TRUE(playing);
        EXPECT_FALSE(engine.hub.IsInternalClock());
        phase.store(2);
        while (phase.load() < 3)
            std::this_thread::yield();
        audio.join();

        EXPECT_TRUE(WaitOnWindowThread(*window, engine.editor,
                                       [&] { return model.TransportEnabled() && model.OwnClock(); }));
        EXPECT_TRUE(engine.hub.IsInternalClock());
        OnWindowThread(*window,
                       [&]
                       {
                           EXPECT_EQ(stops, 1) << "the editor's playback ended once";
                           EXPECT_EQ(model.PlayState(), 0);
                           EXPECT_FALSE(engine.editor.IsSongPlaying());
                       });

        // Before the host started: the editor's own beats from 4. From the host's first block on, the host's
        // position (0) and nothing of the editor's clock.
        const std::vector<int> ownBeats = engine.NoteOnPitches();
        ASSERT_GT(engine.events.size(), hostStartEvent);
        EXPECT_EQ(ownBeats.front(), PitchAt(4 * kBeat));
        const std::vector<int> hostBeats = engine.NoteOnPitches(hostStartEvent);
        ASSERT_FALSE(hostBeats.empty());
        EXPECT_EQ(hostBeats.front(), PitchAt(0));
        for (size_t i = 1; i < hostBeats.size(); ++i)
            EXPECT_EQ(hostBeats[i], hostBeats[i - 1] + 1) << i;
        // Whenever the window thread took in the start, no host note was cut short by it: each ends after
        // its full sixteenth, or with the host's stop.
        const int64_t sixteenth = engine.song->TicksToTime(64);
        for (size_t i = hostStartEvent; i < engine.events.size(); ++i)
        {
            const hub_test::SentEvent& on = engine.events[i];
            if (on.status != 0x90 || on.data2 == 0) continue;
            for (size_t j = i + 1; j < engine.events.size(); ++j)
            {
                const hub_test::SentEvent& off = engine.events[j];
                if (off.status != 0x80 || off.data1 != on.data1) continue;
                EXPECT_TRUE(off.frame == on.frame + sixteenth || j >= stopEvent)
                    << "note " << int(on.data1) << " ended after " << off.frame - on.frame << " frames";
                break;
            }
        }

        window->Quit();
    }
}

// The window thread can get to the message of a host's stop only after the host rolls again (a busy window,
// a stop and a roll a block apart). Taken in as a stop, it put the song on the editor's own clock under the
// roll until the roll's own message came, and the song then jumped back to the host's position, releasing
// every note it held. The state in force is taken in instead, whichever message comes late.
TEST(HostTransport, AMessageTheHostsNextChangeOvertookTakesInTheStateInForce)
{
    EditorOnEngine engine;
    EditorCommandTable table;
    AddPlaybackCommands(table);
    EditorTransportModel& model = engine.editor.GetTransportModel();
    const auto post = [&](bool running)
    {
        PMessage message(FourCC("XPRt"));
        message.AddBool("running", running);
        table.Dispatch(engine.editor, message);
    };

    engine.editor.HostPlayStateChanged(true);
    post(true);
    engine.Run(100, true);
    engine.editor.HostPlayStateChanged(false);
    engine.Run(2);
    // The host rolls again from its start; the stop's message comes after the roll's first blocks.
    engine.hostPosition = 0;
    engine.editor.HostPlayStateChanged(true);
    const size_t rollStart = engine.events.size();
    engine.Run(10, true);
    post(false);
    EXPECT_FALSE(model.OwnClock());
    EXPECT_FALSE(engine.hub.IsInternalClock());
    EXPECT_EQ(model.PlayState(), 1);
    EXPECT_FALSE(model.TransportEnabled());
    // The roll's own message comes while beat 1's note sounds.
    engine.Run(42, true);
    post(true);
    engine.Run(160, true);

    // The roll's beats from the host's start, each once and a whole sixteenth long.
    const std::vector<int> beats = engine.NoteOnPitches(rollStart);
    const int64_t rolled = (10 + 42 + 160) * kBlock;
    const int64_t beat = engine.song->TicksToTime(kBeat);
    ASSERT_EQ(static_cast<int64_t>(beats.size()), (rolled - 1) / beat + 1) << ::testing::PrintToString(beats);
    for (size_t i = 0; i < beats.size(); ++i)
        EXPECT_EQ(beats[i], PitchAt(static_cast<int32_t>(i) * kBeat)) << i;
    const int64_t sixteenth = engine.song->TicksToTime(64);
    int offs = 0;
    for (size_t i = rollStart; i < engine.events.size(); ++i)
    {
        const hub_test::SentEvent& on = engine.events[i];
        if (on.status == 0x80) ++offs;
        if (on.status != 0x90 || on.data2 == 0) continue;
        const auto off = std::find_if(
            engine.events.begin() + static_cast<std::ptrdiff_t>(i) + 1, engine.events.end(),
            [&](const hub_test::SentEvent& e) { return e.status == 0x80 && e.data1 == on.data1; });
        ASSERT_NE(off, engine.events.end()) << int(on.data1);
        EXPECT_EQ(off->frame, on.frame + sixteenth) << int(on.data1);
    }
    EXPECT_EQ(offs, static_cast<int>(beats.size()));

    // And the other way: a roll's message that comes after the host has stopped again shows the stop.
    engine.editor.HostPlayStateChanged(false);
    post(true);
    EXPECT_TRUE(model.OwnClock());
    EXPECT_TRUE(engine.hub.IsInternalClock());
    EXPECT_EQ(model.PlayState(), 0);
    EXPECT_TRUE(model.TransportEnabled());

    // A whole roll before the window thread got to either message: its stop block released the notes, and
    // taking the stop in sends nothing more (no panic on top).
    engine.hostPosition = 0;
    engine.editor.HostPlayStateChanged(true);
    engine.Run(60, true);
    engine.editor.HostPlayStateChanged(false);
    engine.Run(2);
    const size_t stopped = engine.events.size();
    post(true);
    post(false);
    engine.Run(4);
    EXPECT_EQ(engine.events.size(), stopped);
    EXPECT_TRUE(model.OwnClock());
    EXPECT_EQ(model.PlayState(), 0);
}

TEST(HostTransport, AChangeWhosePostWasLostIsTakenUpByThePoll)
{
    EditorOnEngine engine; // no window: nothing is posted
    EditorTransportModel& model = engine.editor.GetTransportModel();
    engine.editor.HostPlayStateChanged(true);
    EXPECT_FALSE(engine.hub.IsInternalClock()) << "the audio thread's half is done at once";
    EXPECT_TRUE(model.TransportEnabled()) << "the window's half waits";
    engine.editor.ServicePlayback();
    EXPECT_FALSE(model.TransportEnabled());
    EXPECT_FALSE(model.OwnClock());

    engine.editor.HostPlayStateChanged(false);
    engine.editor.HostPlayStateChanged(true);
    engine.editor.HostPlayStateChanged(false);
    engine.editor.ServicePlayback();
    EXPECT_TRUE(model.TransportEnabled()) << "the latest state wins";
    EXPECT_TRUE(model.OwnClock());
    EXPECT_TRUE(engine.hub.IsInternalClock());
}

TEST(HostTransport, WithoutSyncTheHostsStartLeavesTheEditorPlaying)
{
    EditorOnEngine engine;
    EditorTransportModel& model = engine.editor.GetTransportModel();
    engine.editor.PlaySong(nullptr);
    SetSyncPlaybackToHost(0);
    engine.editor.HostPlayStateChanged(true);
    engine.editor.ServicePlayback();
    SetSyncPlaybackToHost(1);
    EXPECT_TRUE(engine.editor.IsSongPlaying());
    EXPECT_TRUE(model.OwnClock());
    EXPECT_TRUE(model.TransportEnabled());
    EXPECT_EQ(model.PlayState(), 1);
}

TEST(HostTransport, LiveModeKeepsTheTransportButtonsAsTheyAre)
{
    EditorOnEngine engine;
    EditorTransportModel& model = engine.editor.GetTransportModel();
    model.SetEditingMode(EditorTransportModel::kLiveMode);
    engine.editor.HostTransportChanged(true);
    EXPECT_TRUE(model.TransportEnabled());
    EXPECT_FALSE(model.OwnClock());
    engine.editor.HostTransportChanged(false);
    EXPECT_TRUE(model.OwnClock());
}

} // namespace
} // namespace playback_host_transport_test
