#include "playback/MIDIDeviceSink.h"
#include "playback/RTSequencer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"

#include "tests/playback/HubTestSupport.h"
#include "tests/playback/MIDIDeviceRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace rt_song_renderer_wall_clock_test
{

namespace
{
using namespace hub_test;
using namespace device_test;

// 120 beats a minute: a quarter note (256 ticks) lasts 500 ms, the 32-tick clicks 62.5 ms.
constexpr int64_t kQuarterMicros = 500000;
constexpr int64_t kClickMicros = 62500;

class WallClockTest : public testing::Test
{
protected:
    // A MIDI-device track of clicks on port and channel.
    Track* AddDeviceTrack(int pitch, int32_t channel, int32_t port)
    {
        Track* track = AddNoteTrack(*song, InstrumentKind::kMIDI, channel, Clicks(*song, pitch));
        track->midiOutputDevice = port;
        return track;
    }

    RTSongRenderer* Start(int32_t endTick = -1, bool loop = false, bool removeWhenFinished = false)
    {
        renderer = new RTSongRenderer(song.get(), false, removeWhenFinished);
        hub.AddRenderer(renderer, this);
        renderer->Play(0, 0, endTick, loop, true);
        return renderer;
    }

    std::vector<int64_t> NoteOnTimes(int pitch) const
    {
        std::vector<int64_t> times;
        for (const DeviceMessage& m : rig.sink->NoteOns())
            if (m.data1 == pitch) times.push_back(m.time);
        return times;
    }

    std::unique_ptr<Song> song = MakeSong(2);
    RTSongRendererHandler hub{nullptr, 48000};
    DeviceRig rig{hub};
    RTSongRenderer* renderer = nullptr;
};

TEST_F(WallClockTest, AMIDIOnlySongPlaysOnTheSequencersClockAndTheAudioThreadLeavesItAlone)
{
    AddDeviceTrack(60, 3, 1);
    Start();
    ASSERT_TRUE(renderer->IsOnWallClock());

    HostRun blocks{hub};
    blocks.withAudio = false;
    for (int i = 0; i < 10; ++i)
    {
        blocks.Block(480);
        rig.Advance(10000);
    }
    EXPECT_TRUE(blocks.events.empty()) << "no block carries the song's MIDI";

    rig.Advance(4200000);
    const std::vector<DeviceMessage> ons = rig.sink->NoteOns();
    ASSERT_EQ(ons.size(), 8u);
    for (size_t i = 0; i < ons.size(); ++i)
    {
        EXPECT_TRUE(ons[i].DueAt(static_cast<int64_t>(i) * kQuarterMicros)) << i << ": " << ons[i].time;
        EXPECT_EQ(ons[i].port, 1);
        EXPECT_EQ(ons[i].channel, 3);
        EXPECT_EQ(ons[i].data1, 60);
    }
    // The note-offs follow each click's length.
    int offs = 0;
    for (const DeviceMessage& m : rig.sink->messages)
        if (m.status == 0x80 && m.data1 == 60)
        {
            EXPECT_TRUE(m.DueAt(offs++ * kQuarterMicros + kClickMicros)) << m.time;
        }
    EXPECT_EQ(offs, 8);

    // The song's end stops it and releases the track at once.
    EXPECT_FALSE(renderer->IsPlaying());
    EXPECT_EQ(rig.sink->calls, (std::vector<DeviceCall>{{"notes off", 1, 3}}));
}

TEST_F(WallClockTest, TheFirstWindowCallbackComesAfter400msAndRendersTheWindowFrom500To1000ms)
{
    AddDeviceTrack(60, 0, 0);
    Start();
    const int64_t start = renderer->StartClock();
    EXPECT_EQ(renderer->NextWindow(), start + 500000);
    // Only the first window's events wait: the click at 0 with its note-off, and the window callback.
    EXPECT_EQ(rig.sequencer->PendingCount(), 3);

    rig.Advance(399000);
    EXPECT_EQ(renderer->NextWindow(), start + 500000);
    rig.Advance(1500);
    EXPECT_EQ(renderer->NextWindow(), start + 1000000);
    EXPECT_EQ(NoteOnTimes(60).size(), 1u);
    rig.Advance(101000);
    ASSERT_EQ(NoteOnTimes(60).size(), 2u);
    EXPECT_TRUE(rig.sink->NoteOns()[1].DueAt(start + kQuarterMicros));
    // From then on each callback comes just after a window begins and renders the one after it.
    EXPECT_EQ(renderer->NextWindow(), start + 1500000);
}

TEST_F(WallClockTest, TheCurrentPositionCountsFromTheStartClockAndFromTheOldOneUntilALoopComesRound)
{
    song = MakeSong(1); // 2 s
    AddDeviceTrack(60, 0, 0);
    Start(-1, true);
    rig.Advance(750000);
    EXPECT_EQ(renderer->GetCurrentPosition(), 750000);
    // By 1.7 s the window from 2 s on has been rendered: the loop's new start clock lies ahead.
    rig.Advance(950000);
    EXPECT_EQ(renderer->StartClock(), 2000000);
    EXPECT_EQ(renderer->GetCurrentPosition(), 1700000);
    rig.Advance(550000);
    EXPECT_EQ(renderer->GetCurrentPosition(), 250000);
}

TEST_F(WallClockTest, ALoopPlaysTheSongAgainAfterAControlChange123AndReportsTheLoopStart)
{
    song = MakeSong(1);
    AddDeviceTrack(60, 2, 4);
    std::vector<int32_t> reported;
    renderer = new RTSongRenderer(song.get(), false, false);
    hub.AddRenderer(renderer, this);
    renderer->SetCallbacks([](int32_t tick, float, void* user)
                           { static_cast<std::vector<int32_t>*>(user)->push_back(tick); },
                           nullptr, &reported);
    renderer->Play(0, 0, -1, true, true);
    rig.Advance(4300000);

    const std::vector<int64_t> ons = NoteOnTimes(60);
    ASSERT_EQ(ons.size(), 9u);
    for (size_t i = 0; i < ons.size(); ++i)
        EXPECT_TRUE(rig.sink->NoteOns()[i].DueAt(static_cast<int64_t>(i) * kQuarterMicros)) << i;
    std::vector<int64_t> silenced;
    for (const DeviceMessage& m : rig.sink->messages)
        if (m.status == 0xB0 && m.data1 == 123)
        {
            EXPECT_EQ(m.port, 4);
            EXPECT_EQ(m.channel, 2);
            silenced.push_back(m.time);
        }
    ASSERT_EQ(silenced.size(), 2u);
    EXPECT_LE(silenced[0], 2000000);
    EXPECT_GE(silenced[0], 2000000 - 300);
    // The start, then each pass round the loop, one microsecond before it.
    EXPECT_EQ(reported, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_TRUE(renderer->IsPlaying());
}

// Each pass round the loop reports the loop's start with the tempo in force there, not the tempo the song
// started at (the editor's tempo display follows the report): a bar at 120, then the looped bar at 90.
TEST_F(WallClockTest, EachLoopReportsTheTempoInForceAtTheLoopStart)
{
    song = MakeSong(2, 1, 90.0f);
    AddDeviceTrack(60, 0, 4);
    struct Report
    {
        int32_t tick;
        float tempo;
    };
    std::vector<Report> reported;
    renderer = new RTSongRenderer(song.get(), false, false);
    hub.AddRenderer(renderer, this);
    renderer->SetCallbacks(
        [](int32_t tick, float tempo, void* user) {
            static_cast<std::vector<Report>*>(user)->push_back({tick, tempo});
        },
        nullptr, &reported);
    renderer->Play(0, 1024, -1, true, true);
    // 2 s for the first bar, 8/3 s for each pass of the second: loops at 4.67 s and 7.33 s.
    rig.Advance(8000000);

    ASSERT_EQ(reported.size(), 3u);
    EXPECT_EQ(reported[0].tick, 0);
    EXPECT_FLOAT_EQ(reported[0].tempo, 120.0f);
    for (size_t i = 1; i < reported.size(); ++i)
    {
        EXPECT_EQ(reported[i].tick, 1024) << i;
        EXPECT_FLOAT_EQ(reported[i].tempo, 90.0f) << i;
    }
    EXPECT_TRUE(renderer->IsPlaying());
}

TEST_F(WallClockTest, StoppingSendsMIDIStopAndMMCStopToEveryPortTheSongsMIDITracksUse)
{
    struct Case
    {
        const char* label;
        bool midiStart;
        bool mmc;
    };
    for (const Case& c : {Case{"both", true, true}, Case{"MIDI Start only", true, false},
                          Case{"MMC only", false, true}, Case{"neither", false, false}})
    {
        SCOPED_TRACE(c.label);
        song = MakeSong(2);
        AddDeviceTrack(60, 0, 0);
        AddDeviceTrack(62, 1, 2);
        AddDeviceTrack(64, 5, 2);
        Track* synth = AddNoteTrack(*song, InstrumentKind::kSoundFont, 6, Clicks(*song, 66));
        synth->midiOutputDevice = 5;
        rig.sink->messages.clear();
        rig.sink->calls.clear();
        rig.sink->SetStopMessages(c.midiStart, c.mmc);
        Start();
        rig.Advance(700000);
        const int64_t stoppedAt = rig.Now();
        EXPECT_FALSE(renderer->Finish(false));
        rig.Advance(600000);

        std::vector<DeviceCall> expected{{"notes off", 0, 0}, {"notes off", 2, 1}, {"notes off", 2, 5}};
        if (c.midiStart)
        {
            expected.push_back({"stop", 0, 0});
            expected.push_back({"stop", 2, 0});
        }
        EXPECT_EQ(rig.sink->calls, expected);
        std::set<int32_t> mmcPorts;
        for (const DeviceMessage& m : rig.sink->messages)
        {
            if (m.status == 0xF0 && m.data1 == 1) mmcPorts.insert(m.port);
            if (m.status == 0x90)
            {
                EXPECT_LT(m.time, stoppedAt) << "nothing plays after the stop";
            }
        }
        EXPECT_EQ(mmcPorts, c.mmc ? (std::set<int32_t>{0, 2}) : std::set<int32_t>{});
        hub.RemoveAllRenderers();
    }
}

TEST_F(WallClockTest, ARendererThatRemovesItselfGoesToTheHubWhenItsSongEnds)
{
    AddDeviceTrack(60, 0, 0);
    Start(512, false, true); // two quarter notes
    EXPECT_EQ(hub.CountRenderers(), 1);
    rig.Advance(1100000);
    EXPECT_TRUE(renderer->IsFinished());
    EXPECT_EQ(hub.CountRenderers(), 0);
    EXPECT_EQ(NoteOnTimes(60).size(), 2u);
    hub.Reclaim();
    EXPECT_EQ(hub.CountRetired(), 1);
}

TEST_F(WallClockTest, SeekingWhilePlayingSilencesTheTracksAndStartsAgainFromTheTick)
{
    AddDeviceTrack(60, 0, 7);
    Start();
    rig.Advance(300000);
    renderer->Seek(1024); // the second bar
    EXPECT_EQ(rig.sink->calls, (std::vector<DeviceCall>{{"notes off", 7, 0}}));
    const int64_t seekedAt = rig.Now();
    rig.Advance(1100000);
    const std::vector<DeviceMessage> ons = rig.sink->NoteOns();
    ASSERT_EQ(ons.size(), 4u); // 0, then 1024, 1280 and 1536
    EXPECT_TRUE(ons[1].DueAt(seekedAt));
    EXPECT_TRUE(ons[2].DueAt(seekedAt + kQuarterMicros));
    EXPECT_EQ(renderer->GetCurrentPosition(), 4 * kQuarterMicros + 1100000);
}

// A song that replaces the one playing on the MIDI devices takes over where the next window rendered begins
// (the one due at 1 s was rendered at 0.5 s): the replaced song's held note is silenced there, after every
// event its windows sent, and the new song's notes play at their own times from there on.
TEST_F(WallClockTest, ASongThatReplacesAnotherSilencesItsHeldNoteAtTheNextWindow)
{
    AddNoteTrack(*song, InstrumentKind::kMIDI, 3, {{0, 2000, 60}})->midiOutputDevice = 1;
    Start();
    rig.Advance(600000);
    auto next = MakeSong(2);
    AddNoteTrack(*next, InstrumentKind::kMIDI, 3, {{896, 32, 64}})->midiOutputDevice = 1;
    renderer->SetPendingSong(next.get());
    // The renderer does not own its songs: the fixture keeps the new one, this case the one replaced.
    const std::unique_ptr<Song> replaced = std::move(song);
    song = std::move(next);
    rig.Advance(1900000);
    std::vector<DeviceMessage> silenced;
    for (const DeviceMessage& m : rig.sink->messages)
        if (m.status == 0xB0 && m.data1 == 123) silenced.push_back(m);
    ASSERT_EQ(silenced.size(), 1u);
    EXPECT_TRUE(silenced[0].DueAt(1500000)) << silenced[0].time;
    EXPECT_EQ(silenced[0].port, 1);
    EXPECT_EQ(silenced[0].channel, 3);
    const std::vector<int64_t> ons = NoteOnTimes(64);
    ASSERT_EQ(ons.size(), 1u);
    EXPECT_TRUE(rig.sink->NoteOns().back().DueAt(1750000)) << ons[0];
    EXPECT_EQ(renderer->GetSong(), song.get());
}

// An edited copy that takes over there goes on with the held note it still has; the one the edit took away
// gets its note-off where the copy's first window begins, and the channel is not silenced.
TEST_F(WallClockTest, AnEditedCopyEndsTheHeldNoteItTookAwayAtTheNextWindow)
{
    Track* track = AddNoteTrack(*song, InstrumentKind::kMIDI, 3, {{0, 2000, 60}, {0, 2000, 62}});
    track->midiOutputDevice = 1;
    Start();
    rig.Advance(600000);
    auto next = MakeSong(2);
    Track* kept = AddNoteTrack(*next, InstrumentKind::kMIDI, 3, {{0, 2000, 62}});
    kept->midiOutputDevice = 1;
    kept->id = track->id;
    RTSongRenderer::PrepareHeldNoteLookup(*song);
    renderer->SetPendingSong(next.get(), false);
    const std::unique_ptr<Song> replaced = std::move(song);
    song = std::move(next);
    rig.Advance(1900000);
    std::vector<DeviceMessage> offs;
    for (const DeviceMessage& m : rig.sink->messages)
    {
        EXPECT_FALSE(m.status == 0xB0 && m.data1 == 123) << "the channel was silenced at " << m.time;
        if (m.status == 0x80) offs.push_back(m);
    }
    ASSERT_EQ(offs.size(), 1u);
    EXPECT_EQ(offs[0].data1, 60);
    EXPECT_TRUE(offs[0].DueAt(1500000)) << offs[0].time;
    EXPECT_EQ(offs[0].port, 1);
    EXPECT_EQ(offs[0].channel, 3);
    EXPECT_EQ(NoteOnTimes(62).size(), 1u) << "the note the copy goes on with is not struck again";
}

// Live mode's queued section on a song that plays only on MIDI devices: the renderer turns into the next
// range at the end's microsecond, whether the range was set before the window holding the end was rendered
// or after (the finish callback turns then), and tells the stop callback at the turn, still playing.
TEST_F(WallClockTest, ANextRangeTurnsAtTheEndsMicrosecondWhenEverItWasSet)
{
    struct Case
    {
        const char* label;
        int64_t setAt; // µs after the start
    };
    // A start drops a next range: live mode sets it once its section plays.
    for (const Case& c : {Case{"set as the play starts", 0}, Case{"set 200 ms before the end", 1800000},
                          Case{"set 20 ms before the end", 1980000}})
    {
        SCOPED_TRACE(c.label);
        song = MakeSong(2);
        AddDeviceTrack(60, 0, 0);
        rig.sink->messages.clear();
        struct Told
        {
            RTSongRenderer* renderer = nullptr;
            std::vector<std::pair<int64_t, bool>> stops; // when, still playing
            DeviceRig* rig = nullptr;
        } told;
        told.rig = &rig;
        renderer = new RTSongRenderer(song.get(), false, false);
        told.renderer = renderer;
        hub.AddRenderer(renderer, this);
        renderer->SetCallbacks(
            nullptr,
            [](void* user)
            {
                auto* t = static_cast<Told*>(user);
                t->stops.emplace_back(t->rig->Now(), t->renderer->IsPlaying());
            },
            &told);
        // The first bar (2 s), then one beat of the second bar (tick 1280, 2.5 s into the song).
        renderer->Play(0, 0, 1024, false, true);
        const int64_t start = renderer->StartClock();
        rig.Advance(c.setAt);
        renderer->SetNextRange(1280, 1536);
        rig.Advance(start + 3000000 - rig.Now());

        const std::vector<int64_t> ons = NoteOnTimes(60);
        ASSERT_EQ(ons.size(), 5u);
        for (size_t i = 0; i < ons.size(); ++i)
            EXPECT_TRUE(rig.sink->NoteOns()[i].DueAt(start + static_cast<int64_t>(i) * kQuarterMicros))
                << i << ": " << ons[i] - start;
        ASSERT_EQ(told.stops.size(), 2u);
        EXPECT_GE(told.stops[0].first, start + 2000000 - 300);
        EXPECT_LE(told.stops[0].first, start + 2000000 + 1000);
        EXPECT_TRUE(told.stops[0].second) << "the turn is told with the renderer playing on";
        EXPECT_FALSE(told.stops[1].second) << "the next range's own end stops it";
        EXPECT_FALSE(renderer->IsPlaying());
        EXPECT_FALSE(renderer->HasNextRange());
        hub.RemoveAllRenderers();
    }
}

TEST_F(WallClockTest, PreparingForBlocksTakesTheSongOffTheWallClock)
{
    AddDeviceTrack(60, 0, 0);
    Start();
    rig.Advance(600000);
    renderer->Prepare(0, 0, -1, false);
    EXPECT_FALSE(renderer->IsOnWallClock());
    EXPECT_TRUE(renderer->IsPlaying());
    const size_t sent = rig.sink->messages.size();
    rig.Advance(1000000);
    EXPECT_EQ(rig.sink->messages.size(), sent) << "no window callback is left on the sequencer";
}

TEST(SampleClockDevices, ASongWithSynthAndMIDITracksSendsTheMIDIThroughTheDeviceSequencerRelativeToTheBlock)
{
    constexpr int32_t kRate = 48000;
    auto roster = std::make_unique<SF2Roster>(0.5f, false, false, nullptr, kRate);
    RTSongRendererHandler hub{roster.get(), kRate};
    hub.SetInternalClock(true);
    DeviceRig rig{hub};
    auto song = MakeSong(1);
    AddNoteTrack(*song, InstrumentKind::kSoundFont, 5, {{0, 64, 70}});
    // Tick 100 at 120: 100 × 15 × 48000 / (64 × 120) = 9375 frames, 255 into the block from 9120.
    Track* midi = AddNoteTrack(*song, InstrumentKind::kMIDI, 3, {{100, 64, 60}});
    midi->midiOutputDevice = 1;
    auto* renderer = new RTSongRenderer(song.get(), false, false);
    hub.AddRenderer(renderer, &hub);
    renderer->Prepare(0, 0, -1, false);
    EXPECT_FALSE(renderer->IsOnWallClock());

    HostRun blocks{hub};
    blocks.withAudio = false;
    while (blocks.frame < 9120)
        blocks.Block(480);
    EXPECT_TRUE(rig.sink->messages.empty());
    const int64_t rendered = rig.Now();
    blocks.Block(480);
    rig.Advance(20000);
    ASSERT_EQ(rig.sink->NoteOns().size(), 1u);
    const DeviceMessage on = rig.sink->NoteOns()[0];
    EXPECT_TRUE(on.DueAt(rendered + 255 * 1000000 / kRate)) << on.time - rendered;
    EXPECT_EQ(on.port, 1);
    EXPECT_EQ(on.channel, 3);
    for (const SentEvent& e : blocks.events)
        EXPECT_NE(e.status & 0x0F, 3) << "the MIDI track's events stay out of the blocks";
}

// A window thread that holds the song's track lock when a window comes due (here another thread, for as long
// as the clock moves on) does not hold that window's notes back: they play on time from the notes collected
// ahead while the song was free. Only a hold longer than that collection keeps the windows past it back, and
// never loses them: they go out once the lock is free, at once, late, each note-on before its note-off; and
// the windows after it play on time again.
TEST(WallClockBusySong, AWindowTheTrackLockRefusedPlaysFromTheNotesCollectedAheadElseLateRatherThanNever)
{
    struct Case
    {
        const char* what;
        int64_t holdFrom; // clock microseconds, around the window callback at 1.5 s for 2.0 to 2.5 s
        int64_t holdUntil;
        int64_t lateFrom; // the first click past what was collected ahead when the hold began
    };
    // The window rendered at 1.0 s (1.5 to 2.0 s) collects the song up to 4.0 s ahead.
    constexpr int64_t kCollectedUntil = 2000000 + RTSongRenderer::kWallAheadMicros;
    const Case cases[] = {
        {"freed before the window's click", 1400000, 1600000, INT64_MAX},
        {"freed after the window's click", 1400000, 2100000, INT64_MAX},
        {"held through two windows", 1400000, 2600000, INT64_MAX},
        {"held past what was collected ahead", 1400000, 5200000, kCollectedUntil},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Song> song = MakeSong(4); // 8 s, a click every 500 ms
        RTSongRendererHandler hub{nullptr, 48000};
        DeviceRig rig{hub};
        Track* track = AddNoteTrack(*song, InstrumentKind::kMIDI, 0, Clicks(*song, 60));
        track->midiOutputDevice = 0;
        auto* renderer = new RTSongRenderer(song.get(), false, false);
        hub.AddRenderer(renderer, &rig);
        renderer->Play(0, 0, -1, false, true);
        const int64_t start = renderer->StartClock();

        rig.Advance(start + c.holdFrom - rig.Now());
        std::atomic<bool> holding{false};
        std::atomic<bool> release{false};
        std::thread holder(
            [&]
            {
                if (!song->trackLock.Lock()) return;
                holding.store(true);
                while (!release.load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                song->trackLock.Unlock();
            });
        while (!holding.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        rig.Advance(start + c.holdUntil - rig.Now());
        release.store(true);
        holder.join();
        rig.Advance(start + 8200000 - rig.Now());

        const std::vector<DeviceMessage> ons = rig.sink->NoteOns();
        ASSERT_EQ(ons.size(), 16u) << "every click of the song";
        for (size_t i = 0; i < ons.size(); ++i)
        {
            const int64_t due = start + static_cast<int64_t>(i) * kQuarterMicros;
            SCOPED_TRACE(i);
            EXPECT_GE(ons[i].time, due - 300) << "never early";
            if (due >= start + c.holdUntil || due < start + c.lateFrom)
            {
                EXPECT_TRUE(ons[i].DueAt(due)) << ons[i].time;
            }
            else
            {
                EXPECT_GE(ons[i].time, start + c.holdUntil - 300) << "held back while the lock was busy";
                EXPECT_LE(ons[i].time, start + c.holdUntil + RTSongRenderer::kWallRetryMicros + 200)
                    << "sent as soon as the lock was free";
            }
        }
        // Each click's note-off follows its note-on.
        int32_t sounding = 0;
        for (const DeviceMessage& m : rig.sink->messages)
        {
            if (m.data1 != 60) continue;
            if (m.status == 0x90 && m.data2 > 0) ++sounding;
            if (m.status == 0x80 || (m.status == 0x90 && m.data2 == 0))
            {
                --sounding;
                EXPECT_GE(sounding, 0) << "a note-off before its note-on at " << m.time;
            }
        }
        EXPECT_EQ(sounding, 0);
        EXPECT_FALSE(renderer->IsPlaying());
        hub.RemoveAllRenderers();
    }
}

} // namespace
} // namespace rt_song_renderer_wall_clock_test
