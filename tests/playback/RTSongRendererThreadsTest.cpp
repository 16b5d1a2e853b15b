// The hub between the audio thread and window threads: what a window thread takes out of play is never freed
// under a block the audio thread is still rendering, and the two can work side by side.
#include "playback/RTSongRendererHandler.h"

#include "model/song/SongRenderWorker.h"
#include "platform/os/OsThread.h"
#include "playback/RTSongRenderer.h"

#include "tests/playback/HubTestSupport.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>
#include <vector>

namespace rt_song_renderer_threads_test
{

namespace
{
using namespace hub_test;

struct RenderGate
{
    std::atomic<bool> inside{false};
    std::atomic<bool> removing{false};
    std::atomic<bool> returned{false};
    std::atomic<bool> deleted{false};
    std::atomic<bool> deletedWhileRendering{false};
    std::atomic<uint32_t> windowThread{0};
};

// Holds the audio thread inside Render until the window thread is asleep in its removal.
class GatedRenderer : public RTSongRenderer
{
public:
    GatedRenderer(Song* song, RenderGate& gate) : RTSongRenderer(song, true, false), fGate(gate) {}
    ~GatedRenderer() override
    {
        fGate.deletedWhileRendering = fGate.inside && !fGate.returned;
        fGate.deleted = true;
    }

    void Render(bool restart, bool seek, bool hostSynced, int64_t position, int32_t frames,
                const MIDIOutputBlock& out, int32_t frameOffset) override
    {
        fGate.inside = true;
        while (!fGate.removing)
            std::this_thread::yield();
        WaitUntilAsleep(fGate.windowThread, [this] { return fGate.deleted.load(); });
        RTSongRenderer::Render(restart, seek, hostSynced, position, frames, out, frameOffset);
        fGate.returned = true;
    }

private:
    RenderGate& fGate;
};

TEST(RTSongRendererThreads, RemovalWaitsForTheBlockUnderWay)
{
    RTSongRendererHandler hub(nullptr, 48000);
    hub.SetInternalClock(true);
    RenderGate gate;
    auto song = MakeSong(2);
    AddNoteTrack(*song, InstrumentKind::kMIDI, 0, Clicks(*song, 60));
    auto* renderer = new GatedRenderer(song.release(), gate);
    int key = 0;
    hub.AddRenderer(renderer, &key);
    renderer->Prepare(0, 0, -1, false);

    std::thread audio(
        [&]
        {
            std::vector<MIDIOutputEvent> events(RTSongRendererHandler::kMaxEvents);
            int32_t count = 0;
            hub.RenderMIDI(false, 0, 0, 512, &count, events.data(), 500);
        });
    while (!gate.inside)
        std::this_thread::yield();
    gate.windowThread = vq::os::OsThread::CurrentThreadId();
    gate.removing = true;
    hub.RemoveAllRenderers();
    audio.join();
    EXPECT_TRUE(gate.deleted);
    EXPECT_FALSE(gate.deletedWhileRendering) << "freed while the audio thread was inside it";
}

// Window threads add, stop, queue, find and reclaim while the audio thread renders block after block.
TEST(RTSongRendererThreads, WindowThreadsWorkBesideTheAudioThread)
{
    RTSongRendererHandler hub(nullptr, 48000);
    hub.SetInternalClock(true);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0};
    std::thread audio(
        [&]
        {
            std::vector<MIDIOutputEvent> events(RTSongRendererHandler::kMaxEvents);
            std::vector<float> left(256), right(256);
            while (!stop)
            {
                int32_t count = 0;
                hub.RenderMIDI(false, 0, 0, 256, &count, events.data(), 500);
                hub.RenderAudio(false, 256, left.data(), right.data());
                ++blocks;
            }
        });

    int keys[4] = {};
    for (int round = 0; round < 200; ++round)
    {
        auto song = MakeSong(1);
        AddNoteTrack(*song, InstrumentKind::kMIDI, round % 16, Clicks(*song, 60 + round % 12, 8));
        auto* renderer = new RTSongRenderer(song.release(), true, round % 2 == 0);
        void* key = &keys[round % 4];
        hub.AddRenderer(renderer, key);
        renderer->Prepare(0, 0, 512, round % 3 == 0);
        if (round % 5 == 0)
        {
            auto next = MakeSong(1);
            AddNoteTrack(*next, InstrumentKind::kMIDI, 1, Clicks(*next, 70, 8));
            renderer->QueueSong(next.release());
        }
        const int64_t seen = blocks;
        while (blocks < seen + 2)
            std::this_thread::yield();
        if (round % 4 == 1) hub.StopRenderer(&keys[(round + 1) % 4]);
        if (round % 7 == 0) renderer->MoveTo(128);
        hub.IsAnyPlaying();
        hub.FindRenderer(&keys[round % 4]);
        hub.Reclaim();
        if (round % 50 == 49) hub.RemoveAllRenderers();
    }
    stop = true;
    audio.join();
    EXPECT_GT(blocks.load(), 400);
}

// With a render worker the next window is collected ahead on the worker's thread; what the host receives
// must be the same, event for event, as when every window is collected by the block itself: through a tempo
// change, the loop's turn and a window a block skips past.
TEST(RTSongRendererThreads, WindowsCollectedAheadSendWhatTheBlockWouldHaveCollected)
{
    auto play = [](bool withWorker)
    {
        RTSongRendererHandler hub(nullptr, 48000);
        hub.SetInternalClock(true);
        auto owned = MakeSong(6, 3, 171.0f);
        Song* song = owned.get();
        std::vector<NoteSpec> notes;
        for (int32_t tick = 0; tick < song->rootFragment->length; tick += 96)
            notes.push_back({tick, 90, 48 + tick % 24});
        AddNoteTrack(*song, InstrumentKind::kMIDI, 0x10, notes);
        AddNoteTrack(*song, InstrumentKind::kMIDI, 0x11, Clicks(*song, 76, 200));
        std::unique_ptr<SongRenderWorker> worker;
        if (withWorker)
        {
            worker = std::make_unique<SongRenderWorker>(*song);
            // A block whose window the worker is still collecting is refused the song and plays that window a
            // block late, as it should; the comparison is about what was collected, so each window load
            // waits until the worker has let go of the song.
            SongRenderWorker* served = worker.get();
            song->beforeRenderHook = [served](int32_t, int32_t, int32_t)
            {
                while (served->PrefetchPending())
                    std::this_thread::yield();
            };
        }
        song->RenderPhrases();
        auto* renderer = new RTSongRenderer(owned.release(), true, false);
        hub.AddRenderer(renderer, song);
        renderer->Prepare(0, 512, 5 * 1024 + 300, true);

        HostRun run(hub);
        run.withAudio = false;
        bool sawAhead = false;
        for (int block = 0; block < 1500; ++block)
        {
            run.Block(block % 7 == 3 ? 2048 : 480);
            if (!withWorker || block % 10 != 0) continue;
            // Time for the worker to serve the window asked for, as the real-time budget would give it.
            std::this_thread::sleep_for(std::chrono::milliseconds(12));
            PAutoLock lock(song->trackLock);
            const int other = song->eventBufferIndex ^ 1;
            sawAhead =
                sawAhead || song->eventBufferStart[other] > song->eventBufferStart[song->eventBufferIndex];
        }
        if (withWorker)
        {
            EXPECT_TRUE(sawAhead) << "no window was collected ahead";
        }
        song->beforeRenderHook = nullptr;
        return run.events;
    };
    const std::vector<SentEvent> alone = play(false);
    const std::vector<SentEvent> ahead = play(true);
    ASSERT_GT(alone.size(), 300u);
    ASSERT_EQ(alone.size(), ahead.size());
    for (size_t i = 0; i < alone.size(); ++i)
        ASSERT_EQ(
            std::tie(alone[i].frame, alone[i].status, alone[i].data1, alone[i].data2, alone[i].noteLength),
            std::tie(ahead[i].frame, ahead[i].status, ahead[i].data1, ahead[i].data2, ahead[i].noteLength))
            << "event " << i;
}

// A window thread that holds the song's lock for as long as the test says: the audio thread's try of the
// lock is refused in exactly the blocks rendered meanwhile.
class SongLockHolder
{
public:
    explicit SongLockHolder(Song& song) : fSong(song) {}
    ~SongLockHolder() { Release(); }

    void Hold()
    {
        fRelease = false;
        fHeld = false;
        fThread = std::thread(
            [this]
            {
                PAutoLock lock(fSong.trackLock);
                fHeld = true;
                while (!fRelease)
                    std::this_thread::yield();
            });
        while (!fHeld)
            std::this_thread::yield();
    }
    void Release()
    {
        fRelease = true;
        if (fThread.joinable()) fThread.join();
    }

private:
    Song& fSong;
    std::atomic<bool> fHeld{false};
    std::atomic<bool> fRelease{false};
    std::thread fThread;
};

// A window thread holds the song's lock while the beats' windows are due. The audio thread collects each
// window ahead, while it plays the one before, so a song busy at a beat still plays that beat on time. A
// window it could not collect ahead either (the song busy from before the previous window until after the
// beat) is loaded at a later block, and its notes that fell in the refused blocks go out at that block's
// first frame instead of never. 512-frame blocks at 120 put the beats (every 24,000 frames, each a new
// window) inside blocks.
TEST(RTSongRendererThreads, ABusySongPlaysTheWindowsCollectedAheadOnTimeAndTheOthersLateNotLost)
{
    constexpr int32_t kBlock = 512;
    constexpr int64_t kBeat = 24000;
    struct refusal_case
    {
        const char* name;
        int32_t firstBlock;    // the first block rendered while the lock is held
        int32_t blocks;        // how many
        std::vector<int> late; // the beats played late, at the first block that had the lock again
    };
    const refusal_case cases[] = {
        // Refused inside the block that reaches the beat's window, and at the start of the blocks after it.
        {"the block over the beat", 46, 1, {}},
        {"three blocks from the beat", 46, 3, {}},
        // Refused at the start of the first blocks: the first window is the one the start collected.
        {"the first window", 0, 2, {}},
        // Busy from the first block to past the first beat: nothing could be collected ahead of it.
        {"from the start past a beat", 0, 50, {1}},
        // Busy from before one beat to after the next: the first was collected ahead, the second could not
        // be.
        {"over two beats", 45, 50, {2}},
    };
    for (const refusal_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RTSongRendererHandler hub(nullptr, 48000);
        hub.SetInternalClock(true);
        auto owned = MakeSong(2);
        Song* song = owned.get();
        AddNoteTrack(*song, InstrumentKind::kMIDI, 0, Clicks(*song, 60));
        song->RenderPhrases();
        auto* renderer = new RTSongRenderer(owned.release(), true, false);
        hub.AddRenderer(renderer, song);
        renderer->Prepare(0, 0, -1, false);

        HostRun run(hub);
        run.withAudio = false;
        SongLockHolder holder(*song);
        for (int32_t block = 0; block < 400; ++block)
        {
            if (block == c.firstBlock) holder.Hold();
            if (block == c.firstBlock + c.blocks) holder.Release();
            run.Block(kBlock);
        }
        holder.Release();
        const int64_t released = int64_t{c.firstBlock + c.blocks} * kBlock;

        const std::vector<int64_t> onsets = run.NoteOnFrames();
        ASSERT_EQ(onsets.size(), 8u) << "a click was lost";
        for (size_t beat = 0; beat < onsets.size(); ++beat)
        {
            const bool late = std::find(c.late.begin(), c.late.end(), static_cast<int>(beat)) != c.late.end();
            EXPECT_EQ(onsets[beat], late ? released : static_cast<int64_t>(beat) * kBeat) << "beat " << beat;
        }
    }
}

// The host loops over the first bar while the song is busy around the loop's end. Past the end the host plays
// the song on from its start, so the window collected ahead there is the loop start's: busy from two blocks
// before the end, the loop's first beat goes out on time in the block that crosses the end, split there as
// the plug-in's transport follower splits it. Busy from before the loop's last beat, nothing could be
// collected ahead of the loop start: its first beat goes out late, at the first block that has the song
// again, never lost (the host's return to the start is a jump, and its release is no stop).
TEST(RTSongRendererThreads, ABusySongPlaysTheHostLoopsFirstBeatOnTimeAtTheLoopsEndOrLateNotLost)
{
    constexpr int32_t kBlock = 512;
    struct busy_case
    {
        const char* name;
        int32_t blocksBefore; // the lock is taken this many blocks before the block crossing the loop's end
        int32_t blocksAfter;  // and given back this many blocks after it
        bool late;            // the next pass's first beat waits for the lock
    };
    const busy_case cases[] = {
        {"around the end", 2, 2, false},
        {"from before the last beat to just after the end", 60, 2, true},
        {"from before the last beat to well after the end", 60, 10, true},
    };
    for (const busy_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RTSongRendererHandler hub(nullptr, 48000);
        auto owned = MakeSong(2);
        Song* song = owned.get();
        AddNoteTrack(*song, InstrumentKind::kMIDI, 0, Clicks(*song, 60));
        song->RenderPhrases();
        const int64_t beat = song->TicksToTime(256);
        const int64_t loopEnd = 4 * beat;
        auto* renderer = new RTSongRenderer(owned.release(), true, false);
        hub.AddRenderer(renderer, song);
        renderer->PlayForHost();

        SongLockHolder holder(*song);
        std::vector<int64_t> onsets; // host frames
        std::vector<MIDIOutputEvent> events(RTSongRendererHandler::kMaxEvents);
        // The block that crosses the loop's end, half a block before it.
        const int64_t wrapBlock = (loopEnd / kBlock) * kBlock + (loopEnd % kBlock == 0 ? -kBlock / 2 : 0);
        const int32_t head = static_cast<int32_t>(loopEnd - wrapBlock);
        const int64_t released = wrapBlock + int64_t{c.blocksAfter} * kBlock;
        for (int64_t host = 0; host < loopEnd + 8 * kBlock + int64_t{c.blocksAfter} * kBlock; host += kBlock)
        {
            if (host == wrapBlock - int64_t{c.blocksBefore} * kBlock) holder.Hold();
            if (host == released) holder.Release();
            hub.ForHostSyncedRenderer([](RTSongRenderer& main) { main.SetHostLoop(0, 4 * 256); });
            int32_t count = 0;
            const auto render = [&](int64_t position, int32_t offset, int32_t frames)
            {
                hub.RenderMIDI(true, position, offset, frames, &count, events.data(),
                               static_cast<int32_t>(events.size()));
            };
            if (host < wrapBlock)
                render(host, 0, kBlock);
            else if (host == wrapBlock)
            {
                render(host, 0, head);
                render(0, head, kBlock - head);
            }
            else
                render(host - loopEnd, 0, kBlock);
            for (int32_t i = 0; i < count; ++i)
                if ((events[static_cast<size_t>(i)].status & 0xF0) == 0x90)
                    onsets.push_back(host + events[static_cast<size_t>(i)].deltaFrames);
        }
        holder.Release();
        ASSERT_GE(onsets.size(), 5u) << "the next pass's first beat was lost";
        onsets.resize(5);
        EXPECT_EQ(onsets, (std::vector<int64_t>{0, beat, 2 * beat, 3 * beat, c.late ? released : loopEnd}));
    }
}

// The hub's own loop over a two-bar song while a window thread holds the song's lock around the loop's end.
// The window collected ahead while the last one plays is the loop start's, and it stays in place until the
// turn: the next pass's first beat goes out on time at the turn, whether a block ends exactly at the loop's
// end or the block over it is split there. Had the block ending at the end (or the split's first part) also
// collected the window that starts at the end, which is never played, that window would have taken the loop
// start's place and the beat would wait for the lock.
TEST(RTSongRendererThreads, ABusySongPlaysTheHubLoopsFirstBeatOnTimeAtItsTurn)
{
    struct turn_case
    {
        const char* name;
        int32_t block;
    };
    const turn_case cases[] = {
        {"a block ends at the loop's end", 512},
        {"a block is split at the loop's end", 448},
    };
    for (const turn_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RTSongRendererHandler hub(nullptr, 48000);
        hub.SetInternalClock(true);
        auto owned = MakeSong(2);
        Song* song = owned.get();
        AddNoteTrack(*song, InstrumentKind::kMIDI, 0, Clicks(*song, 60));
        song->RenderPhrases();
        auto* renderer = new RTSongRenderer(owned.release(), true, false);
        hub.AddRenderer(renderer, song);
        renderer->Prepare(0, 0, 2 * 1024, true);
        // At the hub's rate.
        const int64_t loopEnd = song->TicksToTime(2 * 1024);
        ASSERT_EQ(loopEnd % 512, 0) << "the first case's blocks end at the loop's end";
        ASSERT_NE(loopEnd % 448, 0) << "the second case's block over the end is split";

        HostRun run(hub);
        run.withAudio = false;
        SongLockHolder holder(*song);
        bool held = false;
        while (run.frame < loopEnd + 4 * c.block)
        {
            // From two blocks before the end to two blocks past it.
            if (!held && run.frame >= loopEnd - 2 * c.block)
            {
                holder.Hold();
                held = true;
            }
            if (held && run.frame >= loopEnd + 2 * c.block) holder.Release();
            run.Block(c.block);
        }
        holder.Release();

        const std::vector<int64_t> onsets = run.NoteOnFrames();
        ASSERT_EQ(onsets.size(), 9u) << "the next pass's first beat was lost";
        EXPECT_EQ(onsets.back(), loopEnd);
    }
}

} // namespace
} // namespace rt_song_renderer_threads_test
