#include "playback/RTSongRendererHandler.h"

#include "model/song/TrackSoundOutput.h"
#include "playback/HostedInstrumentSink.h"
#include "playback/NoteMonitor.h"
#include "playback/RTSongRenderer.h"
#include "playback/SF2Roster.h"

#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace rt_song_renderer_handler_test
{

namespace
{
using namespace hub_test;

// 48 kHz at 120: a quarter note (256 ticks) is 24,000 frames.
constexpr int32_t kRate = 48000;
constexpr int64_t kQuarter = 24000;
constexpr uint8_t kChannel = 0x13; // bus 1, channel 3

// A renderer whose deletion the test can see.
class CountedRenderer : public RTSongRenderer
{
public:
    CountedRenderer(Song* song, bool removeWhenFinished, std::atomic<int>* deleted)
        : RTSongRenderer(song, true, removeWhenFinished), fDeleted(deleted)
    {
    }
    ~CountedRenderer() override
    {
        if (fDeleted != nullptr) ++*fDeleted;
    }

private:
    std::atomic<int>* fDeleted;
};

std::atomic<int64_t> gNow{0};
int64_t TestClock()
{
    return gNow.load();
}

class RTSongRendererHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gNow = 1000000000;
        hub.SetRetireClock(&TestClock);
    }

    // A song of bars with a click on every quarter on the MIDI channel byte kChannel.
    static std::unique_ptr<Song> ClickSong(int bars, int pitch = 60, int32_t length = 32)
    {
        auto song = MakeSong(bars);
        AddNoteTrack(*song, InstrumentKind::kMIDI, kChannel, Clicks(*song, pitch, length));
        return song;
    }

    RTSongRenderer* AddPlaying(std::unique_ptr<Song> song, void* key, bool removeWhenFinished = false,
                               int32_t endTick = -1, bool loop = false)
    {
        auto* renderer = new CountedRenderer(song.release(), removeWhenFinished, &deleted);
        hub.AddRenderer(renderer, key);
        renderer->Prepare(0, 0, endTick, loop);
        return renderer;
    }

    static std::vector<int64_t> Frames(const HostRun& run, uint8_t status, int data1 = -1)
    {
        std::vector<int64_t> frames;
        for (const SentEvent& e : run.events)
            if (e.status == status && (data1 < 0 || e.data1 == data1)) frames.push_back(e.frame);
        return frames;
    }

    static std::vector<int> NoteOnPitches(const HostRun& run)
    {
        std::vector<int> pitches;
        for (const SentEvent& e : run.events)
            if ((e.status & 0xF0) == 0x90 && e.data2 > 0) pitches.push_back(e.data1);
        return pitches;
    }

    RTSongRendererHandler hub{nullptr, kRate};
    std::atomic<int> deleted{0};
    int keyA = 0;
    int keyB = 0;
};

// The host's transport drives the composition's renderer: what it plays follows the host's song position
// through contiguous blocks, small gaps, jumps, its own loop and positions before the song.
struct HostCase
{
    const char* name;
    int32_t loopEnd; // -1: no loop
    bool loop;
    int64_t firstPosition;
    int64_t jumpAt; // run frame where the host position jumps; -1 none
    int64_t jumpTo;
    int64_t total;
    std::vector<int64_t> noteOns; // run frames
    int releases;                 // sustain-off controllers sent
    int32_t loopLimit = RTSongRenderer::kNoLoopLimit;
    int32_t passesDone = 0;
};

TEST_F(RTSongRendererHandlerTest, HostTransportJumpsAndLoops)
{
    const HostCase cases[] = {
        {"straight", -1, false, 0, -1, 0, 100000, {0, kQuarter, 2 * kQuarter, 3 * kQuarter, 4 * kQuarter}, 0},
        // 59 blocks in, the host jumps back to bar 2: one release, then bar 2 from the jump's frame.
        {"jump",
         -1,
         false,
         0,
         30208,
         96000,
         80000,
         {0, kQuarter, 30208, 30208 + kQuarter, 30208 + 2 * kQuarter},
         1},
        // A 16-frame gap is no jump: the song follows the host, early by the gap.
        {"gap", -1, false, 0, 10240, 10256, 50000, {0, kQuarter - 16, 2 * kQuarter - 16}, 0},
        // Looping over the first bar: the block across the loop end is split, the rest comes from the start.
        {"loop",
         1024,
         true,
         0,
         -1,
         0,
         150000,
         {0, kQuarter, 2 * kQuarter, 3 * kQuarter, 96000, 120000, 144000},
         1},
        // The loop has made the passes the renderer allows: no split, and its end is the end of what plays.
        {"loop limit reached",
         1024,
         true,
         0,
         -1,
         0,
         150000,
         {0, kQuarter, 2 * kQuarter, 3 * kQuarter},
         0,
         1,
         1},
        // A host already past the loop end is wrapped into the loop: 100,000 plays as 4,000.
        {"past loop end", 1024, true, 100000, -1, 0, 30000, {kQuarter - 4000}, 0},
        // With the end at the song's end the hub never wraps, loop or not.
        {"end -1", -1, true, 100000, -1, 0, 50000, {5 * kQuarter - 100000, 6 * kQuarter - 100000}, 0},
        // A block that starts before the song plays its part from 0 on, at its place in the block.
        {"before 0", -1, false, -100, -1, 0, 30000, {100, kQuarter + 100}, 0},
    };
    for (const HostCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        RTSongRendererHandler host(nullptr, kRate);
        auto* renderer = new RTSongRenderer(ClickSong(8).release(), true, false);
        host.AddRenderer(renderer, &keyA);
        renderer->Prepare(0, 0, c.loopEnd, c.loop);
        renderer->SetLoopLimit(c.loopLimit);
        renderer->SetLoopCount(c.passesDone);

        HostRun run(host);
        run.withAudio = false;
        int64_t position = c.firstPosition;
        while (run.frame < c.total)
        {
            if (c.jumpAt >= 0 && run.frame == c.jumpAt) position = c.jumpTo;
            run.Block(512, true, position);
            position += 512;
        }
        EXPECT_EQ(Frames(run, 0x93), c.noteOns);
        EXPECT_EQ(static_cast<int>(Frames(run, 0xB3, 64).size()), c.releases);
        for (const SentEvent& e : run.events)
            EXPECT_EQ(e.port, 1) << "every event on the track's bus";
    }
}

// When the host stops, one block releases everything: sustain off and a note-off for each held note on MIDI
// tracks at the block's offset, controller 123 in the synthesiser's queue for SF2 tracks, nothing for hosted
// instruments.
TEST_F(RTSongRendererHandlerTest, HostStopReleasesEveryHeldNote)
{
    SF2Roster roster(0.5f, false, false, nullptr, kRate);
    RTSongRendererHandler host(&roster, kRate);
    auto song = MakeSong(4);
    AddNoteTrack(*song, InstrumentKind::kMIDI, kChannel, {{0, 2000, 60}, {0, 2000, 64}, {256, 32, 67}});
    AddNoteTrack(*song, InstrumentKind::kSoundFont, 5, {{0, 2000, 48}});
    AddNoteTrack(*song, InstrumentKind::kVSTInstrument, 2, {{0, 2000, 50}});
    auto* renderer = new RTSongRenderer(song.release(), true, false);
    host.AddRenderer(renderer, &keyA);
    renderer->Prepare(0, 0, -1, false);

    std::vector<MIDIOutputEvent> events(RTSongRendererHandler::kMaxEvents);
    int32_t count = 0;
    std::vector<float> left(512), right(512);
    for (int64_t position = 0; position < 60 * 512; position += 512)
    {
        count = 0;
        host.RenderMIDI(true, position, 0, 512, &count, events.data(), 500);
        host.RenderAudio(true, 512, left.data(), right.data());
    }
    ASSERT_EQ(roster.Queue().WaitingCount(), 0);

    count = 0;
    host.RenderMIDI(false, 60 * 512, 7, 512, &count, events.data(), 500);
    std::vector<std::tuple<int, int, int, int>> sent;
    for (int32_t i = 0; i < count; ++i)
        sent.emplace_back(events[static_cast<size_t>(i)].deltaFrames, events[static_cast<size_t>(i)].status,
                          events[static_cast<size_t>(i)].data1, events[static_cast<size_t>(i)].data2);
    const std::vector<std::tuple<int, int, int, int>> expected = {
        {7, 0xB3, 64, 0}, {7, 0x83, 60, 64}, {7, 0x83, 64, 64}};
    EXPECT_EQ(sent, expected) << "the short note ended already; the hosted instrument gets nothing";
    EXPECT_EQ(roster.Queue().WaitingCount(), 1) << "controller 123 for the SF2 track";
}

// A finished renderer leaves the active list at the next block and is freed no sooner than 3 s later, on a
// window thread; a renderer stopped from outside sends its releases first.
TEST_F(RTSongRendererHandlerTest, FinishedRenderersRetireAndAreFreedLater)
{
    hub.SetInternalClock(true);
    AddPlaying(ClickSong(1), &keyA, true);
    HostRun run(hub);
    run.withAudio = false;
    run.Run(96000 + 1024, 512); // the song's end falls on frame 96,000
    EXPECT_EQ(hub.GetRenderer(0), nullptr) << "retired by the block after the end";
    EXPECT_EQ(hub.FindRenderer(&keyA), nullptr);
    hub.Reclaim();
    EXPECT_EQ(hub.CountRetired(), 1);
    gNow += RTSongRendererHandler::kRetireDelayMicros;
    hub.Reclaim();
    EXPECT_EQ(deleted.load(), 0) << "3 s are not more than 3 s";
    gNow += 1;
    hub.Reclaim();
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_EQ(hub.CountRetired(), 0);

    // Stopped from outside while a long note sounds: its note-off and the sustain release come in the next
    // block; the renderer is gone in the block after.
    RTSongRenderer* stopped = AddPlaying(ClickSong(2, 62, 900), &keyB, true);
    run.Run(run.frame + 5120, 512);
    ASSERT_TRUE(hub.StopRenderer(&keyB));
    EXPECT_TRUE(hub.HasRenderer(stopped));
    const size_t before = run.events.size();
    run.Block(512);
    std::vector<std::pair<int, int>> released;
    for (size_t i = before; i < run.events.size(); ++i)
        released.emplace_back(run.events[i].status, run.events[i].data1);
    EXPECT_EQ(released, (std::vector<std::pair<int, int>>{{0xB3, 64}, {0x83, 62}}));
    EXPECT_TRUE(hub.HasRenderer(stopped)) << "finished in this block, retired in the next";
    run.Block(512);
    EXPECT_FALSE(hub.HasRenderer(stopped));
}

TEST_F(RTSongRendererHandlerTest, OwnerKeysReplacePlayingRenderersOnly)
{
    hub.SetInternalClock(true);
    RTSongRenderer* first = AddPlaying(ClickSong(1), &keyA);
    RTSongRenderer* second = AddPlaying(ClickSong(1), &keyA);
    EXPECT_FALSE(hub.HasRenderer(first)) << "a playing renderer of the same key leaves play";
    EXPECT_EQ(hub.FindRenderer(&keyA), second);
    hub.Reclaim();
    EXPECT_EQ(hub.CountRetired(), 1) << "and is retired, not leaked";

    second->Stop();
    auto* third = new CountedRenderer(ClickSong(1).release(), false, &deleted);
    hub.AddRenderer(third, &keyA);
    EXPECT_TRUE(hub.HasRenderer(second)) << "a stopped one stays beside the new one";
    EXPECT_EQ(hub.GetRenderer(0), second);
    EXPECT_EQ(hub.GetRenderer(1), third);
    EXPECT_EQ(hub.FindRenderer(&keyA), second);

    hub.RemoveAllRenderers();
    EXPECT_EQ(hub.GetRenderer(0), nullptr);
    EXPECT_EQ(deleted.load(), 2) << "removed renderers are deleted at once";
    gNow += RTSongRendererHandler::kRetireDelayMicros + 1;
    hub.Reclaim();
    EXPECT_EQ(deleted.load(), 3);
}

// An offline render's hold: renderers of the holders' keys come in, every other is refused (the latest hold
// that asks to hear of it hears of each refusal), and the holds, which nest, go by their keys.
TEST_F(RTSongRendererHandlerTest, AHeldHubTakesOnlyTheHoldersRenderers)
{
    int refusals = 0;
    hub.HoldForOfflineRender(&keyA, [&] { ++refusals; });
    hub.HoldForOfflineRender(&keyB);
    EXPECT_TRUE(hub.IsHeldForOfflineRender());
    auto* other = new CountedRenderer(ClickSong(1).release(), false, &deleted);
    EXPECT_FALSE(hub.TryAddRenderer(other, nullptr));
    EXPECT_EQ(refusals, 1);
    auto* own = new CountedRenderer(ClickSong(1).release(), false, &deleted);
    EXPECT_TRUE(hub.TryAddRenderer(own, &keyA));
    auto* nested = new CountedRenderer(ClickSong(1).release(), false, &deleted);
    EXPECT_TRUE(hub.TryAddRenderer(nested, &keyB));
    EXPECT_EQ(refusals, 1);

    hub.ReleaseOfflineRender(&keyA);
    EXPECT_TRUE(hub.IsHeldForOfflineRender()) << "the other hold stays";
    EXPECT_FALSE(hub.TryAddRenderer(other, nullptr));
    EXPECT_EQ(refusals, 1) << "its holder let go";
    hub.ReleaseOfflineRender(&keyB);
    EXPECT_FALSE(hub.IsHeldForOfflineRender());
    EXPECT_TRUE(hub.TryAddRenderer(other, nullptr));
    EXPECT_EQ(hub.CountRenderers(), 3);
}

// A ruler that follows a preview asks the hub for its renderer's tick from a thread of its own while the
// window replaces every renderer (a composition opened): the renderer and the song it owns are never read
// after they went (the thread checker and AddressSanitizer watch this), and a key without a renderer gives
// the fallback.
TEST_F(RTSongRendererHandlerTest, APlayingTickIsReadWhileTheRenderersAreReplaced)
{
    EXPECT_EQ(hub.PlayingTickOf(&keyA, 77), 77);
    AddPlaying(ClickSong(1), &keyA);
    EXPECT_EQ(hub.PlayingTickOf(&keyA, 77), 0) << "a renderer that has not played yet is at its start";
    std::atomic<bool> stop{false};
    std::thread ruler(
        [&]
        {
            while (!stop.load())
                EXPECT_GE(hub.PlayingTickOf(&keyA, 0), 0);
        });
    for (int i = 0; i < 200; ++i)
    {
        hub.RemoveAllRenderers();
        AddPlaying(ClickSong(1), &keyA);
    }
    stop = true;
    ruler.join();
    hub.RemoveAllRenderers();
    EXPECT_EQ(hub.PlayingTickOf(&keyA, 5), 5);
}

// The first block starts the hub's clock at 0, and the sequencer's events come out against it.
TEST_F(RTSongRendererHandlerTest, OutputPositionAndSequencerEvents)
{
    EXPECT_EQ(hub.OutputPosition(), -1);
    HostRun run(hub);
    run.withAudio = false;
    run.Block(480);
    EXPECT_EQ(hub.OutputPosition(), 480);
    ASSERT_TRUE(hub.Sequencer().Schedule(500, true, nullptr, 0x90, 0x21, 60, 100, 0));
    ASSERT_TRUE(hub.Sequencer().Schedule(100, true, nullptr, 0x80, 0x21, 61, 0, 0)); // already due: at once
    run.Block(480);
    ASSERT_EQ(run.events.size(), 2u);
    EXPECT_EQ(run.events[0].frame, 480);
    EXPECT_EQ(run.events[0].status, 0x81);
    EXPECT_EQ(run.events[1].frame, 500);
    EXPECT_EQ(run.events[1].status, 0x91);
    EXPECT_EQ(run.events[1].port, 2);
}

// The caller's array is never written past: what does not fit is dropped and counted.
TEST_F(RTSongRendererHandlerTest, EventsBeyondTheArrayAreDroppedAndCounted)
{
    hub.SetInternalClock(true);
    auto song = MakeSong(1);
    std::vector<NoteSpec> chord;
    for (int pitch = 40; pitch < 80; ++pitch)
        chord.push_back({0, 100, pitch});
    AddNoteTrack(*song, InstrumentKind::kMIDI, 0, chord);
    AddPlaying(std::move(song), &keyA);

    std::vector<MIDIOutputEvent> events(16);
    for (MIDIOutputEvent& e : events)
        e.status = 0xEE;
    int32_t count = 0;
    hub.RenderMIDI(false, 0, 0, 512, &count, events.data(), 10);
    EXPECT_EQ(count, 10);
    for (size_t i = 10; i < events.size(); ++i)
        EXPECT_EQ(events[i].status, 0xEE) << "untouched beyond the capacity";
    EXPECT_EQ(hub.DroppedEvents(), 30u);
}

// A queued song takes over at the song's end, on the frame the first one ends; a song queued after it
// replaces it unplayed, and the one replaced is let go then (freed by the hub like the song that ended).
TEST_F(RTSongRendererHandlerTest, AQueuedSongFollowsAtTheEndAndALaterOneReplacesIt)
{
    hub.SetInternalClock(true);
    RTSongRenderer* renderer = AddPlaying(ClickSong(1, 60), &keyA);
    renderer->QueueSong(ClickSong(1, 62).release());
    hub.Reclaim();
    EXPECT_EQ(hub.CountRetired(), 0);
    renderer->QueueSong(ClickSong(1, 64).release());
    hub.Reclaim();
    EXPECT_EQ(hub.CountRetired(), 1) << "the replaced song, never played";
    HostRun run(hub);
    run.withAudio = false;
    run.Run(4 * 96000, 480);
    EXPECT_EQ(NoteOnPitches(run), (std::vector<int>{60, 60, 60, 60, 64, 64, 64, 64}));
    EXPECT_EQ(Frames(run, 0x93)[4], 96000) << "the next song starts on the first one's end";
    EXPECT_FALSE(renderer->IsPlaying()) << "nothing queued after it";
    hub.Reclaim();
    EXPECT_EQ(hub.CountRetired(), 2) << "and the song that ended";
    gNow += RTSongRendererHandler::kRetireDelayMicros + 1;
    hub.Reclaim();
    EXPECT_EQ(hub.CountRetired(), 0);

    // Queued and then taken back: the song ends as it would have.
    RTSongRenderer* second = AddPlaying(ClickSong(1, 60), &keyB);
    second->QueueSong(ClickSong(1, 62).release());
    second->QueueSong(nullptr);
    HostRun alone(hub);
    alone.withAudio = false;
    alone.Run(2 * 96000, 480);
    EXPECT_EQ(NoteOnPitches(alone), (std::vector<int>{60, 60, 60, 60}));
    EXPECT_FALSE(second->IsPlaying());

    // A renderer on no hub frees a replaced song at once, and the one still queued when it goes (the
    // address checker's build finds either left over).
    {
        RTSongRenderer offHub(ClickSong(1, 60).release(), true, false);
        offHub.QueueSong(ClickSong(1, 62).release());
        offHub.QueueSong(ClickSong(1, 64).release());
    }
}

// The next pass's song takes over where the pass playing ends, with or without a loop; a later one replaces
// one not yet taken, and a stop from outside drops it unplayed.
TEST_F(RTSongRendererHandlerTest, TheNextPassSongFollowsThePassPlaying)
{
    hub.SetInternalClock(true);
    for (const bool loop : {false, true})
    {
        SCOPED_TRACE(loop ? "looped" : "once");
        RTSongRenderer* renderer = AddPlaying(ClickSong(1, 60), loop ? &keyB : &keyA, false, -1, loop);
        renderer->SetNextPassSong(ClickSong(1, 62).release());
        renderer->SetNextPassSong(ClickSong(1, 64).release());
        HostRun run(hub);
        run.withAudio = false;
        run.Run(3 * 96000, 480);
        const std::vector<int> once{60, 60, 60, 60, 64, 64, 64, 64};
        const std::vector<int> looped{60, 60, 60, 60, 64, 64, 64, 64, 64, 64, 64, 64};
        EXPECT_EQ(NoteOnPitches(run), loop ? looped : once);
        EXPECT_EQ(Frames(run, 0x93)[4], 96000) << "the next pass starts on the frame the last one ends";
        EXPECT_EQ(renderer->IsPlaying(), loop);
        if (!loop) continue;
        renderer->SetNextPassSong(ClickSong(1, 67).release());
        renderer->Finish(false);
        HostRun after(hub);
        after.withAudio = false;
        after.Run(2 * 96000, 480);
        for (int pitch : NoteOnPitches(after))
            EXPECT_NE(pitch, 67) << "a stopped renderer played the next pass's song";
    }
}

// On the hub's own clock the loop turns inside the block: notes held at the loop end get velocity-0 note-offs
// there, and the loop start plays from the same frame.
TEST_F(RTSongRendererHandlerTest, InternalLoopReleasesHeldNotesAtTheTurn)
{
    hub.SetInternalClock(true);
    auto song = MakeSong(2);
    AddNoteTrack(*song, InstrumentKind::kMIDI, kChannel, {{0, 100, 60}, {900, 400, 72}});
    AddPlaying(std::move(song), &keyA, false, 1024, true);
    HostRun run(hub);
    run.withAudio = false;
    run.Run(110000, 2048);
    std::vector<std::tuple<int64_t, int, int, int>> sent;
    for (const SentEvent& e : run.events)
        if (e.frame >= 90000) sent.emplace_back(e.frame, e.status, e.data1, e.data2);
    const std::vector<std::tuple<int64_t, int, int, int>> expected = {
        {96000, 0x83, 72, 0}, {96000, 0x93, 60, 100}, {96000 + 9375, 0x83, 60, 0}};
    ASSERT_EQ(sent.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(std::get<0>(sent[i]), std::get<0>(expected[i]));
        EXPECT_EQ(std::get<1>(sent[i]), std::get<1>(expected[i]));
        EXPECT_EQ(std::get<2>(sent[i]), std::get<2>(expected[i]));
    }
}

// On the hub's own clock a loop allowed two passes back plays its bar three times and then ends as a song
// without a loop does: the window after the last pass is not the loop start again.
TEST_F(RTSongRendererHandlerTest, InternalLoopEndsAfterThePassesItIsAllowed)
{
    hub.SetInternalClock(true);
    auto song = MakeSong(2);
    AddNoteTrack(*song, InstrumentKind::kMIDI, kChannel, {{0, 100, 60}, {512, 100, 64}});
    RTSongRenderer* renderer = AddPlaying(std::move(song), &keyA, false, 1024, true);
    renderer->SetLoopLimit(2);
    HostRun run(hub);
    run.withAudio = false;
    run.Run(6 * 96000, 2048);
    EXPECT_EQ(NoteOnPitches(run), (std::vector<int>{60, 64, 60, 64, 60, 64}));
    EXPECT_EQ(Frames(run, 0x93, 60), (std::vector<int64_t>{0, 96000, 2 * 96000}));
    EXPECT_EQ(renderer->LoopCount(), 2);
    EXPECT_FALSE(renderer->IsPlaying());
}

// A loop's turn on the hub's clock reports the tempo its start plays at now: where the tempo follows the host
// (a fragment set to the host's, or a composition that names none), the host's tempo of the moment rather
// than the one the tempo map was last rebuilt with; a tempo of the composition's own stays its own.
TEST_F(RTSongRendererHandlerTest, ALoopsTurnReportsTheHostsTempoOfNow)
{
    struct Case
    {
        const char* name;
        float rootTempo;
        float barTempo; // the loop's bar
        float hostNow;
        float reported;
    };
    const Case cases[] = {
        {"the root follows the host", -2.0f, 0.0f, 150.0f, 150.0f},
        {"the bar follows the host under a tempo of the root's", 120.0f, -2.0f, 90.0f, 90.0f},
        {"no tempo anywhere", 0.0f, 0.0f, 90.0f, 90.0f},
        {"no tempo anywhere, and none from the host", 0.0f, 0.0f, 0.0f, 120.0f},
        {"a tempo of the composition's own", 130.0f, 0.0f, 150.0f, 130.0f},
    };
    hub.SetInternalClock(true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto song = MakeSong(2);
        song->rootFragment->tempo = c.rootTempo;
        song->rootFragment->ChildAt(0)->ChildAt(0)->ChildAt(0)->tempo = c.barTempo;
        external_time::SetTempo(100.0f);
        song->SetStructureChanged(false);
        song->UpdateStructure();
        external_time::SetTempo(c.hostNow);
        AddNoteTrack(*song, InstrumentKind::kMIDI, kChannel, {{0, 100, 60}});
        std::vector<float> reported;
        RTSongRenderer* renderer = AddPlaying(std::move(song), &keyA, false, 1024, true);
        renderer->SetCallbacks([](int32_t, float tempo, void* user)
                               { static_cast<std::vector<float>*>(user)->push_back(tempo); },
                               nullptr, &reported);
        HostRun run(hub);
        run.withAudio = false;
        run.Run(5 * kRate, 2048);
        renderer->SetCallbacks(nullptr, nullptr, nullptr);
        ASSERT_FALSE(reported.empty());
        for (const float tempo : reported)
            EXPECT_FLOAT_EQ(tempo, c.reported);
        hub.RemoveAllRenderers();
    }
    external_time::SetTempo(120.0f);
}

// A song with sound-font tracks on more channels than the synthesiser has outputs: each track's channel
// plays at its own volume and shows on its own meter. Tracks go in pairs of one program and note, the second
// at half the first's volume, and every fifth channel is silenced by its volume, among them channels an
// output count below or above a sounding one.
TEST_F(RTSongRendererHandlerTest, TracksOnMoreChannelsThanOutputsKeepTheirOwnVolumesAndMeters)
{
    SF2Roster roster(0.5f, false, false, nullptr, kRate);
    ASSERT_LT(SF2Roster::kOutputGroups, 38);
    RTSongRendererHandler synthHub(&roster, kRate);
    struct SoundOutputBack
    {
        TrackSoundOutput* before = GetTrackSoundOutput();
        ~SoundOutputBack() { SetTrackSoundOutput(before); }
    } back;
    SetTrackSoundOutput(&roster);
    const int32_t font = roster.Load(kGeneralMidiFont.c_str());
    ASSERT_GT(font, 0);

    auto silenced = [](int32_t c) { return c % 5 == 2; };
    auto song = MakeSong(1);
    std::vector<int32_t> channels;
    for (int32_t c = 0; c < 40; ++c)
    {
        if (c == 8 || c == 9) continue; // the drums' pair
        channels.push_back(c);
        const int32_t pair = c / 2;
        Track* track = AddNoteTrack(*song, InstrumentKind::kSoundFont, c, {{0, 900, 40 + pair}});
        track->program = pair % 8 + 1;
        roster.SetChannelProgram(font, pair % 8, 0, c);
        track->SetVolume(silenced(c) ? 0.0f : c % 2 == 0 ? 1.0f : 0.5f);
    }
    auto* renderer = new RTSongRenderer(song.release(), true, false);
    synthHub.AddRenderer(renderer, &keyA);
    synthHub.SetInternalClock(true);
    renderer->Prepare(0, 0, -1, false);
    HostRun run(synthHub);
    run.Run(kRate, 512);
    ASSERT_GT(PeakOf(run.left), 0.001f);

    for (const int32_t c : channels)
    {
        const float peak = roster.ChannelPeak(c, 0);
        if (silenced(c))
            EXPECT_EQ(peak, 0.0f) << "channel " << c;
        else
            EXPECT_GT(peak, 0.001f) << "channel " << c;
        if (c % 2 == 1 && !silenced(c) && !silenced(c - 1))
        {
            EXPECT_FLOAT_EQ(roster.ChannelPeak(c - 1, 0), 2.0f * peak) << "channel " << c;
        }
    }
}

// A timing clock stays 0xF8 on a track whose channel is not 0; channel messages carry the channel.
TEST_F(RTSongRendererHandlerTest, SystemMessagesKeepTheirStatus)
{
    Song::SetSendMIDIClock(true);
    hub.SetInternalClock(true);
    auto song = ClickSong(1);
    song->GetTrack(0)->program = 5;
    AddPlaying(std::move(song), &keyA);
    HostRun run(hub);
    run.withAudio = false;
    run.Run(24000, 512);
    Song::SetSendMIDIClock(false);
    EXPECT_EQ(Frames(run, 0xF8).size(), 24u) << "24 clocks a quarter";
    EXPECT_EQ(Frames(run, 0xC3), std::vector<int64_t>{0}) << "the program change carries the channel";
}

} // namespace

namespace
{
struct MonitorCall
{
    int status;
    int data1;
    int32_t track;
    int32_t value;
    bool operator==(const MonitorCall&) const = default;
};
std::vector<MonitorCall> gMonitorCalls;

void RecordMonitor(uint8_t status, uint8_t data1, uint8_t, int32_t track, int32_t value)
{
    gMonitorCalls.push_back({status, data1, track, value});
}

// The keyboard's note monitor sees every note sent, and controller 123 at every reset: each track's at the
// start, every track's (0) at a restart.
TEST_F(RTSongRendererHandlerTest, NoteMonitorSeesNotesAndResets)
{
    gMonitorCalls.clear();
    SetNoteMonitor(&RecordMonitor);
    hub.SetInternalClock(true);
    RTSongRenderer* renderer = AddPlaying(ClickSong(1, 60, 32), &keyA);
    const int32_t track = renderer->GetSong()->GetTrack(0)->id;
    HostRun run(hub);
    run.withAudio = false;
    run.Run(kQuarter, 512);
    SetNoteMonitor(nullptr);
    run.Run(2 * kQuarter, 512);
    ASSERT_EQ(gMonitorCalls.size(), 4u);
    EXPECT_EQ(gMonitorCalls[0], (MonitorCall{0xB0, 123, track, 100})) << "Prepare resets the track";
    EXPECT_EQ(gMonitorCalls[1], (MonitorCall{0xB0, 123, 0, 100})) << "the first block restarts";
    EXPECT_EQ(gMonitorCalls[2].status, 0x90);
    EXPECT_EQ(gMonitorCalls[2].data1, 60);
    EXPECT_EQ(gMonitorCalls[2].track, track);
    EXPECT_EQ(gMonitorCalls[3].status, 0x80);
}
} // namespace

// A song that replaces another while it plays (the phrase editor's DAW sync switched off or on) goes on from
// where the replaced one was, and leaves none of its notes on: a note the replaced song started gets its
// note-off at the first frame the new song plays, on the hub's own clock and on the host's, whether the song
// was set between two blocks or between a block's MIDI and its audio. An edited copy of the song instead
// goes on with the held notes it has sounding there, which end where the copy ends them; a held note the
// edit took away, shortened to end before the swap, or struck anew just after it ends at the swap, and the
// sustain pedal is left alone.
TEST_F(RTSongRendererHandlerTest, ASongThatReplacesAnotherLeavesNoneOfItsNotesOn)
{
    constexpr int32_t kBlock = 512;
    constexpr int64_t kSwapFrame = 10 * kBlock; // tick 54.6 of the held note's 200
    constexpr int64_t kNextNote = 12000;        // tick 128: the new song's note in the window playing
    struct SwapCase
    {
        const char* name;
        bool internalClock;
        bool betweenMIDIAndAudio;
        bool editedCopy;
        std::vector<NoteSpec> copyNotes;   // the copy's notes of pitch 60
        std::vector<int32_t> noteOffTicks; // -1: the swap's frame
        std::vector<int32_t> noteOnTicks;
    };
    std::vector<NoteSpec> longPhrase{{0, 20, 60}};
    for (int32_t tick = 0; tick < 3000; tick += 2)
        longPhrase.push_back({tick, 1, 62});
    const SwapCase cases[] = {
        {"own clock", true, false, false, {}, {-1}, {0}},
        {"own clock, set inside a block", true, true, false, {}, {-1}, {0}},
        {"host's clock", false, false, false, {}, {-1}, {0}},
        {"host's clock, set inside a block", false, true, false, {}, {-1}, {0}},
        {"edited copy, own clock", true, false, true, {{0, 200, 60}}, {200}, {0}},
        {"edited copy, host's clock, set inside a block", false, true, true, {{0, 200, 60}}, {200}, {0}},
        {"copy without the note, own clock", true, false, true, {}, {-1}, {0}},
        {"copy without the note, host's clock, set inside a block", false, true, true, {}, {-1}, {0}},
        {"copy that ends the note before the swap", false, false, true, {{0, 40, 60}}, {-1}, {0}},
        {"copy that ends the note on the swap's first tick", true, false, true, {{0, 55, 60}}, {55}, {0}},
        {"copy that lengthens the note", false, false, true, {{0, 300, 60}}, {300}, {0}},
        {"copy that cuts the note and strikes it again later",
         true,
         true,
         true,
         {{0, 100, 60}, {100, 100, 60}},
         {100, 200},
         {0, 100}},
        {"copy that strikes it again just after the swap",
         false,
         true,
         true,
         {{0, 54, 60}, {55, 145, 60}},
         {-1, 200},
         {0, 55}},
        {"long phrase of other notes without it", true, false, true, longPhrase, {-1}, {0}},
    };
    for (const SwapCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        RTSongRendererHandler host(nullptr, kRate);
        host.SetInternalClock(c.internalClock);
        auto song = MakeSong(4);
        AddNoteTrack(*song, InstrumentKind::kMIDI, kChannel, {{0, 200, 60}});
        auto* renderer = new RTSongRenderer(song.release(), true, false);
        host.AddRenderer(renderer, nullptr);
        renderer->Prepare(0, 0, -1, false);

        auto next = MakeSong(4);
        std::vector<NoteSpec> notes = c.copyNotes;
        notes.push_back({128, 32, 64});
        AddNoteTrack(*next, InstrumentKind::kMIDI, kChannel, notes)->id =
            renderer->GetSong()->GetTrack(0)->id;
        Song* replacement = next.get();
        auto framesOf = [&](const std::vector<int32_t>& ticks)
        {
            std::vector<int64_t> frames;
            for (int32_t tick : ticks)
                frames.push_back(tick < 0 ? kSwapFrame : replacement->TicksToTime(tick));
            return frames;
        };

        HostRun run(host);
        run.withAudio = false;
        const bool hostPlays = !c.internalClock;
        while (run.frame < kSwapFrame - kBlock)
            run.Block(kBlock, hostPlays, run.frame);
        ASSERT_EQ(Frames(run, 0x93, 60), (std::vector<int64_t>{0}));
        if (c.betweenMIDIAndAudio)
        {
            run.Block(kBlock, hostPlays, run.frame);
            if (c.editedCopy) RTSongRenderer::PrepareHeldNoteLookup(*renderer->GetSong());
            renderer->SetPendingSong(next.release(), !c.editedCopy);
            std::vector<float> left(kBlock), right(kBlock);
            host.RenderAudio(hostPlays, kBlock, left.data(), right.data());
        }
        else
        {
            run.Block(kBlock, hostPlays, run.frame);
            if (c.editedCopy) RTSongRenderer::PrepareHeldNoteLookup(*renderer->GetSong());
            renderer->SetPendingSong(next.release(), !c.editedCopy);
        }
        while (run.frame < 2 * kQuarter)
            run.Block(kBlock, hostPlays, run.frame);
        EXPECT_EQ(renderer->GetSong(), replacement);
        EXPECT_EQ(Frames(run, 0x83, 60), framesOf(c.noteOffTicks));
        EXPECT_EQ(Frames(run, 0x93, 60), framesOf(c.noteOnTicks)) << "a held note is not struck again";
        EXPECT_EQ(Frames(run, 0x93, 64), (std::vector<int64_t>{kNextNote}))
            << "the new song from the swap on";
        if (c.editedCopy)
        {
            EXPECT_TRUE(Frames(run, 0xB3, 64).empty()) << "the copy's pedal is its own";
        }
        EXPECT_EQ(renderer->DroppedEvents(), 0u);
    }

    // The copy holds the counts of the notes it goes on with, so that a stop before their end releases them.
    hub.SetInternalClock(true);
    auto song = MakeSong(4);
    AddNoteTrack(*song, InstrumentKind::kMIDI, kChannel, {{0, 200, 60}});
    RTSongRenderer* renderer = AddPlaying(std::move(song), &keyA);
    HostRun run(hub);
    run.withAudio = false;
    run.Run(kSwapFrame, kBlock);
    auto copy = MakeSong(4);
    AddNoteTrack(*copy, InstrumentKind::kMIDI, kChannel, {{0, 200, 60}, {128, 32, 64}});
    copy->GetTrack(0)->id = renderer->GetSong()->GetTrack(0)->id;
    // As the Phrase Editor readies the phrase its edited copy replaces.
    RTSongRenderer::PrepareHeldNoteLookup(*renderer->GetSong());
    renderer->SetPendingSong(copy.release(), false);
    run.Run(3 * kSwapFrame, kBlock);
    EXPECT_TRUE(Frames(run, 0x83, 60).empty());
    renderer->Stop();
    run.Run(3 * kSwapFrame + kBlock, kBlock);
    EXPECT_EQ(Frames(run, 0x83, 60), (std::vector<int64_t>{3 * kSwapFrame}));
}

// The same heard through FluidSynth: a piano note of the replaced song dies away with its release, where
// left on it would still sound a second later; so does one that an edited copy took away, and one the copy
// keeps sounds on.
TEST_F(RTSongRendererHandlerTest, AReplacedSongsSoundFontNoteDiesAwayWithItsRelease)
{
    if (access(kGeneralMidiFont.c_str(), R_OK) != 0) GTEST_SKIP() << "the General MIDI font is missing";
    struct SoundCase
    {
        const char* name;
        bool editedCopy;
        std::vector<NoteSpec> copyNotes;
        bool soundsOn;
    };
    const SoundCase cases[] = {
        {"another song", false, {}, false},
        {"a copy without the note", true, {{0, 100, 60}}, false},
        {"a copy with the note", true, {{0, 2000, 60}}, true},
    };
    for (const SoundCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SF2Roster roster(0.5f, false, false, nullptr, kRate);
        const int32_t font = roster.Load(kGeneralMidiFont.c_str());
        ASSERT_GT(font, 0);
        roster.SetChannelProgram(font, 0, 0, 0);
        RTSongRendererHandler synthHub(&roster, kRate);
        synthHub.SetInternalClock(true);
        auto song = MakeSong(4);
        AddNoteTrack(*song, InstrumentKind::kSoundFont, 0, {{0, 2000, 60}})->program = 1;
        auto* renderer = new RTSongRenderer(song.release(), true, false);
        synthHub.AddRenderer(renderer, nullptr);
        renderer->Prepare(0, 0, -1, false);
        HostRun run(synthHub);
        run.Run(kQuarter / 2, 480);
        const int64_t swap = run.frame;
        ASSERT_GT(PeakOf(run.left, 0, static_cast<size_t>(swap)), 0.01f) << "the note sounds";
        auto next = MakeSong(4);
        if (c.editedCopy)
        {
            Track* track = AddNoteTrack(*next, InstrumentKind::kSoundFont, 0, c.copyNotes);
            track->program = 1;
            track->id = renderer->GetSong()->GetTrack(0)->id;
        }
        if (c.editedCopy) RTSongRenderer::PrepareHeldNoteLookup(*renderer->GetSong());
        renderer->SetPendingSong(next.release(), !c.editedCopy);
        run.Run(swap + 2 * kQuarter, 480);
        const auto from = static_cast<size_t>(swap + 3 * kQuarter / 2);
        const float peak = std::max(PeakOf(run.left, from), PeakOf(run.right, from));
        if (c.soundsOn)
            EXPECT_GT(peak, 0.005f) << "the note the copy goes on with stopped";
        else
            EXPECT_LT(peak, 0.002f) << "the replaced song's note still sounds";
    }
}

namespace
{
// The standalone's hosted instruments as the renderer reaches them: what each block hands over.
class RecordingHostedSink : public HostedInstrumentSink
{
public:
    struct Event
    {
        uint32_t instrument;
        int32_t offset;
        uint8_t kind, channel, data1, data2;
        bool operator==(const Event&) const = default;
    };
    std::vector<Event> events;
    bool AppendBlockEvent(uint32_t instrument, int32_t offset, uint8_t kind, uint8_t channel, uint8_t data1,
                          uint8_t data2) override
    {
        events.push_back({instrument, offset, kind, channel, data1, data2});
        return true;
    }
    void BeginBlock(int64_t) override {}
    void RenderBlock(int64_t, int32_t, float*, float*) override {}
    bool AppendTimedEvent(uint32_t, int64_t, uint8_t, uint8_t, uint8_t, uint8_t) override { return true; }
    void DropTimedEventsAfter(uint32_t, int64_t) override {}
};
} // namespace

// A hosted instrument's notes are not counted: a replaced song's hosted track has the instance let go of
// every note on its channel. A renderer that is not playing takes a song set meanwhile at the next block all
// the same, so that the one replaced is let go rather than kept on after its owner freed it.
TEST_F(RTSongRendererHandlerTest, AReplacedSongsHostedNotesAreReleasedAndAStoppedRendererSwapsToo)
{
    RecordingHostedSink sink;
    hub.AttachHostedInstruments(&sink);
    hub.SetInternalClock(true);
    auto song = MakeSong(4);
    AddNoteTrack(*song, InstrumentKind::kVSTInstrument, 2, {{0, 2000, 50}})->instrument.pluginInstance = 7;
    RTSongRenderer* renderer = AddPlaying(std::move(song), &keyA);
    HostRun run(hub);
    run.withAudio = false;
    run.Run(4 * 512, 512);
    ASSERT_EQ(sink.events, (std::vector<RecordingHostedSink::Event>{{7, 0, 0, 2, 50, 100}}));
    renderer->SetPendingSong(MakeSong(4).release());
    run.Run(run.frame + 2 * 512, 512);
    EXPECT_EQ(sink.events.back(), (RecordingHostedSink::Event{7, 0, 0xB0, 2, 123, 0}));
    EXPECT_EQ(sink.events.size(), 2u);

    renderer->Stop();
    run.Run(run.frame + 512, 512);
    ASSERT_FALSE(renderer->IsPlaying());
    auto next = MakeSong(1);
    Song* replacement = next.get();
    renderer->SetPendingSong(next.release());
    run.Run(run.frame + 512, 512);
    EXPECT_EQ(renderer->GetSong(), replacement);
    hub.AttachHostedInstruments(nullptr);
}

// An edited copy's hosted track: the instance gets the note-off of the note the edit took away, and keeps
// the one the copy goes on with.
TEST_F(RTSongRendererHandlerTest, AnEditedCopyEndsTheHostedNoteItTookAwayWithItsNoteOff)
{
    RecordingHostedSink sink;
    hub.AttachHostedInstruments(&sink);
    hub.SetInternalClock(true);
    auto song = MakeSong(4);
    AddNoteTrack(*song, InstrumentKind::kVSTInstrument, 2, {{0, 2000, 50}, {0, 2000, 52}})
        ->instrument.pluginInstance = 7;
    RTSongRenderer* renderer = AddPlaying(std::move(song), &keyA);
    HostRun run(hub);
    run.withAudio = false;
    run.Run(4 * 512, 512);
    ASSERT_EQ(sink.events.size(), 2u);
    auto copy = MakeSong(4);
    Track* track = AddNoteTrack(*copy, InstrumentKind::kVSTInstrument, 2, {{0, 2000, 52}});
    track->instrument.pluginInstance = 7;
    track->id = renderer->GetSong()->GetTrack(0)->id;
    // As the Phrase Editor readies the phrase its edited copy replaces.
    RTSongRenderer::PrepareHeldNoteLookup(*renderer->GetSong());
    renderer->SetPendingSong(copy.release(), false);
    run.Run(run.frame + 2 * 512, 512);
    EXPECT_EQ(sink.events, (std::vector<RecordingHostedSink::Event>{
                               {7, 0, 0, 2, 50, 100}, {7, 0, 0, 2, 52, 100}, {7, 0, 1, 2, 50, 0}}));
    hub.AttachHostedInstruments(nullptr);
}

// The song's own renderer stays in the hub when it stops. The block after the stop sends its releases and
// nothing else: a note starting in that block would sound with nothing left to end it.
TEST_F(RTSongRendererHandlerTest, AStoppedRendererThatStaysSendsNoNoteAfterItsReleases)
{
    hub.SetInternalClock(true);
    RTSongRenderer* song = AddPlaying(ClickSong(2), &keyA);
    HostRun run(hub);
    run.withAudio = false;
    // Stop exactly where the next beat's click starts.
    run.Run(24000, 480);
    song->Finish(false);
    const size_t before = run.events.size();
    run.Run(run.frame + 4 * 480, 480);
    for (size_t i = before; i < run.events.size(); ++i)
        EXPECT_FALSE((run.events[i].status & 0xF0) == 0x90 && run.events[i].data2 > 0)
            << "note " << int(run.events[i].data1) << " at frame " << run.events[i].frame;
    EXPECT_TRUE(hub.HasRenderer(song));
}
} // namespace rt_song_renderer_handler_test
