#include "editor/timeline/TransportState.h"

#include "editor/EditorTransportModel.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "platform/os/OsThread.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "tests/playback/HubTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace transport_state_test
{

namespace
{
using namespace hub_test;

// The editor's side (transport model, song) and a renderer playing that song on the hub's clock.
class TransportStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hub.SetInternalClock(true);
        auto made = MakeSong(8);
        song = made.get();
        AddNoteTrack(*song, InstrumentKind::kMIDI, 0, Clicks(*song, 60));
        renderer = new RTSongRenderer(made.release(), true, false);
        hub.AddRenderer(renderer, &key);
    }

    TransportState MakeState()
    {
        return TransportState(
            model, [this] { return outputExists ? renderer : nullptr; }, [this] { return song; });
    }

    RTSongRendererHandler hub{nullptr, 48000};
    int key = 0;
    EditorTransportModel model;
    Song* song = nullptr;
    RTSongRenderer* renderer = nullptr;
    bool outputExists = true;
};

TEST_F(TransportStateTest, RangeIsEnabledOnlyWithLength)
{
    TransportState state = MakeState();
    int broadcasts = 0;
    state.SetRangeBroadcast([&] { ++broadcasts; });
    int32_t start = -1;
    int32_t end = -1;

    state.SetRange(1024, 1024, true);
    EXPECT_FALSE(state.GetRange(&start, &end));
    EXPECT_EQ(start, 1024);
    EXPECT_EQ(end, 1024);
    state.SetRange(1024, 3072, false);
    EXPECT_TRUE(state.GetRange(&start, &end));
    EXPECT_EQ(end, 3072);
    EXPECT_EQ(broadcasts, 1);
}

// A playing renderer keeps its end, takes the transport's loop flag, and plays the range only with the region
// flag on.
TEST_F(TransportStateTest, RangeReachesAPlayingRenderer)
{
    TransportState state = MakeState();
    state.SetRange(1024, 3072, false); // stopped: the renderer is not touched
    EXPECT_EQ(renderer->EndTick(), -1);

    renderer->Prepare(0, 0, -1, false);
    state.SetPlayState(false, true);
    ASSERT_TRUE(model.Region());
    state.SetRange(2048, 4096, false);
    EXPECT_EQ(renderer->StartTick(), 2048);
    EXPECT_EQ(renderer->EndTick(), 4096);

    state.SetPlayState(false, false);
    state.SetRange(1024, 2048, false);
    EXPECT_EQ(renderer->StartTick(), 0);
    EXPECT_EQ(renderer->EndTick(), -1);
    EXPECT_FALSE(renderer->IsLooping());
}

TEST_F(TransportStateTest, PlayStateLoopsTheStoredRange)
{
    TransportState state = MakeState();
    state.SetRange(1024, 3072, false);
    model.ClearSelection(); // stored, but disabled

    state.SetPlayState(true, true);
    EXPECT_TRUE(model.Loop());
    EXPECT_FALSE(model.Region());
    EXPECT_EQ(renderer->StartTick(), 1024);
    EXPECT_EQ(renderer->LoopStartTick(), 1024);
    EXPECT_EQ(renderer->EndTick(), 3072);
    EXPECT_TRUE(renderer->IsLooping());
    EXPECT_EQ(renderer->EndPosition(), song->TicksToTime(3072));
    EXPECT_EQ(renderer->LoopStartPosition(), song->TicksToTime(1024));

    state.SetPlayState(false, false);
    EXPECT_EQ(renderer->StartTick(), 0);
    EXPECT_EQ(renderer->EndTick(), TransportState::kOpenEnd);
    EXPECT_FALSE(renderer->IsLooping());

    // A range without length would loop on the spot: the song plays to its end from there instead.
    state.SetRange(2048, 2048, false);
    state.SetPlayState(true, false);
    EXPECT_EQ(renderer->StartTick(), 2048);
    EXPECT_EQ(renderer->EndTick(), -1);

    // Without an audio output only the transport's state changes.
    outputExists = false;
    state.SetPlayState(false, false);
    EXPECT_FALSE(model.Loop());
    EXPECT_TRUE(renderer->IsLooping());
}

TEST_F(TransportStateTest, SpeedMessagesAndTheSongsTempoMap)
{
    struct SpeedCase
    {
        int32_t asked;
        int32_t applied;
    };
    for (const SpeedCase& c :
         {SpeedCase{7, 1}, SpeedCase{-5, 1}, SpeedCase{-4, -4}, SpeedCase{4, 4}, SpeedCase{0, 0}})
    {
        PMessage message(FourCC("Sspd"));
        message.AddInt32("speed", c.asked);
        EXPECT_EQ(TransportState::SpeedOfMessage(message), c.applied) << c.asked;
    }
    EXPECT_EQ(TransportState::SpeedOfMessage(PMessage(FourCC("Sspd"))), 0);

    TransportState state = MakeState();
    const int64_t bar = song->TicksToTime(1024);
    state.ApplyPlaybackSpeed(-4);
    EXPECT_EQ(model.Speed(), -4);
    EXPECT_EQ(song->TicksToTime(1024), 4 * bar);
    state.ApplyPlaybackSpeed(2);
    EXPECT_EQ(song->TicksToTime(1024), bar / 2);
    // A speed of 0 would stop time altogether: it plays at 1x.
    state.ApplyPlaybackSpeed(0);
    EXPECT_EQ(model.Speed(), 1);
    EXPECT_EQ(song->TicksToTime(1024), bar);
}

// A song that refuses its lock (it is being taken down) keeps its speed, and so does the transport: the two
// never disagree.
TEST_F(TransportStateTest, RefusedSpeedChangeLeavesBothSides)
{
    TransportState state = MakeState();
    state.ApplyPlaybackSpeed(2);
    ASSERT_EQ(song->tempoMapOption, 2);
    song->trackLock.SetBlockingThread(vq::os::OsThread::CurrentThreadId() + 1);
    state.ApplyPlaybackSpeed(-3);
    song->trackLock.SetBlockingThread(0);
    EXPECT_EQ(song->tempoMapOption, 2);
    EXPECT_EQ(model.Speed(), 2);
}

// The renderer goes on from the musical position it had reached, not from the same sample position.
TEST_F(TransportStateTest, SpeedChangeKeepsTheMusicalPosition)
{
    TransportState state = MakeState();
    renderer->Prepare(0, 0, -1, false);
    std::vector<MIDIOutputEvent> events(RTSongRendererHandler::kMaxEvents);
    int32_t count = 0;
    // A bar at 120 BPM: 96000 frames.
    for (int block = 0; block < 96000 / 512 + 1; ++block)
        hub.RenderMIDI(false, 0, 0, 512, &count, events.data(), RTSongRendererHandler::kMaxEvents);
    const int32_t reached = song->TimeToTicks(renderer->CurrentPosition());
    ASSERT_GT(reached, 900);

    state.ApplyPlaybackSpeed(2);
    EXPECT_NEAR(renderer->MarkTick(), reached, 16);
    EXPECT_TRUE(renderer->IsRestartPending());
    hub.RenderMIDI(false, 0, 0, 512, &count, events.data(), RTSongRendererHandler::kMaxEvents);
    EXPECT_NEAR(song->TimeToTicks(renderer->CurrentPosition()), reached, 64);
}

// The window thread changes loop, region, range and speed while the audio thread renders blocks of the same
// renderer: every value crosses through the renderer's atomics (the thread checker sees no race), and the
// last setting is what the renderer holds.
TEST_F(TransportStateTest, SettersRaceTheAudioThreadSafely)
{
    TransportState state = MakeState();
    renderer->Prepare(0, 0, -1, false);
    std::atomic<bool> started{false};
    std::atomic<bool> done{false};
    std::thread audio(
        [&]
        {
            std::vector<MIDIOutputEvent> events(RTSongRendererHandler::kMaxEvents);
            int32_t count = 0;
            while (!done.load())
            {
                hub.RenderMIDI(false, 0, 0, 256, &count, events.data(), RTSongRendererHandler::kMaxEvents);
                started.store(true);
            }
        });
    while (!started.load())
        std::this_thread::yield();
    for (int i = 0; i < 200; ++i)
    {
        const int32_t start = (i % 4) * 1024;
        state.SetRange(start, start + 2048, false);
        state.SetPlayState(i % 2 == 0, i % 3 == 0);
        if (i % 50 == 0) state.ApplyPlaybackSpeed(i % 100 == 0 ? 2 : 1);
    }
    state.SetRange(1024, 3072, false);
    state.SetPlayState(true, true);
    done.store(true);
    audio.join();
    EXPECT_EQ(renderer->LoopStartTick(), 1024);
    EXPECT_EQ(renderer->EndTick(), 3072);
    EXPECT_TRUE(renderer->IsLooping());
}
} // namespace
} // namespace transport_state_test
