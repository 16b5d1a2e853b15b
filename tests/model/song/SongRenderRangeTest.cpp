#include "SongRenderTestSupport.h"

#include "framework/PLock.h"
#include "library/Instrument.h"
#include "model/song/SongRenderWorker.h"
#include "platform/os/OsThread.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

namespace song_render_range_test
{

namespace
{

class SongRenderRangeTest : public SongRenderTest
{
protected:
    void SetUp() override
    {
        SongRenderTest::SetUp();
        song.refillHook = [this](int32_t, int32_t, int32_t) { ++refills; };
    }

    static std::vector<int32_t> ClockTicks(const Track* track, int index)
    {
        std::vector<int32_t> ticks;
        for (const TimedEvent& e : track->eventBuffers[index].events)
            if (e.status == 0xF8) ticks.push_back(e.tick);
        return ticks;
    }

    static void Empty(TimedEventList& list) { list.MakeEmpty(); }

    int refills = 0;
};

TEST_F(SongRenderRangeTest, CollectsEveryTrackAndCountsTheEvents)
{
    Track* a = AddDirtyTrack();
    Track* b = AddDirtyTrack();
    AddPhrase(a, 0, 1024, {{0, 256, 60}, {256, 256, 62}});
    AddPhrase(b, 1024, 1024, {{0, 512, 48}});

    EXPECT_EQ(song.RenderRange(0, 2048, 0), 6);
    EXPECT_EQ(a->dirty, 0) << "rendered before collecting";
    const int index = song.eventBufferIndex;
    EXPECT_EQ(song.eventBufferStart[index], 0);
    EXPECT_EQ(song.eventBufferEnd[index], 2048);
    EXPECT_EQ(a->eventBuffers[index].CountEvents(), 4);
    EXPECT_EQ(b->eventBuffers[index].CountEvents(), 2);
}

TEST_F(SongRenderRangeTest, RepeatedWindowsAreServedFromTheBuffers)
{
    Track* a = AddDirtyTrack();
    AddPhrase(a, 0, 1024, {{0, 256, 60}, {512, 256, 62}});

    ASSERT_GT(song.RenderRange(0, 512, 0), 1);
    const int first = song.eventBufferIndex;
    EXPECT_EQ(song.RenderRange(0, 512, 0), 1);
    EXPECT_EQ(song.eventBufferIndex, first) << "the same window does not switch";
    EXPECT_EQ(refills, 1);

    ASSERT_GT(song.RenderRange(512, 1024, 0), 1);
    EXPECT_NE(song.eventBufferIndex, first);
    EXPECT_EQ(refills, 2);
    for (int round = 0; round < 3; ++round)
    {
        EXPECT_EQ(song.RenderRange(0, 512, 0), 1);
        EXPECT_EQ(song.eventBufferIndex, first);
        EXPECT_EQ(song.RenderRange(512, 1024, 0), 1);
        EXPECT_NE(song.eventBufferIndex, first);
    }
    EXPECT_EQ(refills, 2) << "alternating windows only switch buffers";

    // An edit makes both windows stale.
    a->GetPhrase(0)->definition.notes.EventAt(0).note_fixed = 64;
    a->GetPhrase(0)->definition.notes.EventAt(0).note_rendered = 64;
    a->GetPhrase(0)->definition.notes.EventAt(0).note_index = 64;
    a->MarkAllDirty(false);
    EXPECT_EQ(song.RenderRange(0, 512, 0), 2);
    EXPECT_EQ(refills, 3);
    EXPECT_EQ(a->eventBuffers[song.eventBufferIndex].events.ItemAt(0)->data1, 64);
}

TEST_F(SongRenderRangeTest, WindowIsClampedToTheSong)
{
    AddDirtyTrack();
    std::vector<std::pair<int32_t, int32_t>> seen;
    song.beforeRenderHook = [&seen](int32_t start, int32_t end, int32_t) { seen.emplace_back(start, end); };
    const int32_t length = song.rootFragment->length;
    ASSERT_EQ(length, 8 * 1024);
    song.RenderRange(100, 200, 0);
    song.RenderRange(length - 10, length + 500, 0);
    song.RenderRange(length + 100, length + 500, 0);
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {100, 200}, {length - 10, length + 1}, {length, length + 1}};
    EXPECT_EQ(seen, expected);
}

TEST_F(SongRenderRangeTest, NoTracksOrARefusedLockCollectNothing)
{
    int hooks = 0;
    song.beforeRenderHook = [&hooks](int32_t, int32_t, int32_t) { ++hooks; };
    EXPECT_EQ(song.RenderRange(0, 1024, 0), 0);

    Track* a = AddDirtyTrack();
    AddPhrase(a, 0, 1024, {{0, 256, 60}});
    song.trackLock.SetBlockingThread(vq::os::OsThread::CurrentThreadId() + 1);
    EXPECT_EQ(song.RenderRange(0, 1024, 0), 0);
    song.trackLock.SetBlockingThread(0);
    EXPECT_EQ(hooks, 2) << "the hook runs before the lock is asked for";
    EXPECT_EQ(a->dirty, 1);
    EXPECT_EQ(refills, 0);
}

// The filter selects tracks by their instrument kind; filtered tracks keep their buffers as they were.
TEST_F(SongRenderRangeTest, FilterSelectsTracksByInstrumentKind)
{
    const int32_t kinds[] = {InstrumentKind::kMIDI, InstrumentKind::kVSTInstrument,
                             InstrumentKind::kSoundFont, InstrumentKind::kAudio,
                             InstrumentKind::kVST3Instrument};
    struct Case
    {
        uint32_t filter;
        std::vector<bool> collected; // per kind above
    };
    const std::vector<Case> cases = {
        {0x0, {true, true, true, true, true}},      {0x1, {true, false, false, false, false}},
        {0x2, {false, true, false, false, false}},  {0x4, {false, false, true, false, false}},
        {0x8, {false, false, false, true, false}},  {0x5, {true, false, true, false, false}},
        {0x10, {false, false, false, false, true}}, {0x20, {false, false, false, false, false}},
    };
    std::vector<Track*> tracks;
    for (int32_t kind : kinds)
    {
        Track* t = AddDirtyTrack();
        t->instrument.kind = kind;
        AddPhrase(t, 0, 1024, {{0, 256, 60}});
        tracks.push_back(t);
    }
    int32_t window = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "filter 0x" << std::hex << c.filter);
        for (Track* t : tracks)
            for (TimedEventList& buffer : t->eventBuffers)
                Empty(buffer);
        window += 1; // a new window every time, so nothing is served from the buffers
        const int32_t count = song.RenderRange(0, 1024 + window, c.filter);
        int32_t expectedCount = 0;
        for (size_t i = 0; i < tracks.size(); ++i)
        {
            const int events = tracks[i]->eventBuffers[song.eventBufferIndex].CountEvents();
            EXPECT_EQ(events > 0, c.collected[i]) << "kind " << kinds[i];
            expectedCount += events;
        }
        EXPECT_EQ(count, expectedCount);
    }
}

TEST_F(SongRenderRangeTest, MIDIClockGoesToTheFirstMIDITrack)
{
    Track* plugin = AddDirtyTrack();
    plugin->instrument.kind = InstrumentKind::kVSTInstrument;
    Track* first = AddDirtyTrack();
    Track* second = AddDirtyTrack();
    struct Case
    {
        int32_t start;
        int32_t end;
        std::vector<int32_t> clocks;
    };
    std::vector<int32_t> quarter = {0,   11,  21,  32,  43,  53,  64,  75,  85,  96,  107, 117,
                                    128, 139, 149, 160, 171, 181, 192, 203, 213, 224, 235, 245};
    const std::vector<Case> cases = {
        {0, 256, quarter},
        {16, 40, {11, 21, 32}}, // the first clock lies before the window
        {22, 33, {21, 32}},
        {0, 1, {0}},
        {250, 270, {245, 256, 267}}, // into the next quarter note
        {512 + 245, 512 + 246, {512 + 245}},
        {1024 + 11, 1024 + 11, {}}, // an empty window holds no clock
    };
    Song::SetSendMIDIClock(true);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "[" << c.start << ", " << c.end << ")");
        song.RenderRange(c.start, c.end, 0);
        const int index = song.eventBufferIndex;
        EXPECT_EQ(ClockTicks(first, index), c.clocks);
        EXPECT_TRUE(ClockTicks(second, index).empty());
        EXPECT_TRUE(ClockTicks(plugin, index).empty());
    }
    // Filtered out, the first MIDI track gets no clock and no other track takes its place.
    song.RenderRange(0, 300, 0x2);
    EXPECT_TRUE(ClockTicks(plugin, song.eventBufferIndex).empty());

    Song::SetSendMIDIClock(false);
    song.RenderRange(0, 256, 0);
    EXPECT_TRUE(ClockTicks(first, song.eventBufferIndex).empty());
}

// With a worker attached the real-time path only asks: it never regenerates and never waits for the lock.
TEST_F(SongRenderRangeTest, WithAWorkerTheRendererNeitherRegeneratesNorWaits)
{
    Track* a = AddDirtyTrack();
    AddPhrase(a, 0, 1024, {{0, 256, 60}});
    int passes = 0;
    {
        SongRenderWorker worker(song,
                                [&passes](Song&)
                                {
                                    ++passes;
                                    return false;
                                });
        EXPECT_EQ(song.RenderRange(0, 1024, 0), 0) << "nothing rendered yet: no notes to collect";
        EXPECT_EQ(a->dirty, 1);
        worker.Flush();
        EXPECT_EQ(passes, 1) << "the stale track was handed to the worker";

        // Another thread holds the lock: refused at once.
        std::promise<void> locked;
        std::promise<void> release;
        std::thread holder(
            [&]
            {
                song.trackLock.Lock();
                locked.set_value();
                release.get_future().wait();
                song.trackLock.Unlock();
            });
        locked.get_future().wait();
        EXPECT_EQ(song.RenderRange(0, 512, 0), 0);
        release.set_value();
        holder.join();
    }
    EXPECT_EQ(song.renderWorker.load(), nullptr);
    EXPECT_EQ(song.RenderRange(0, 1024, 0), 2) << "without a worker the render is inline again";
}

// A window collected before the worker's pass is never served again after it.
TEST_F(SongRenderRangeTest, WindowCollectedBeforeTheWorkersPassIsCollectedAgain)
{
    Track* a = AddDirtyTrack();
    PhraseInstance* p = AddPhrase(a, 0, 1024, {{0, 256, 60}});
    ASSERT_TRUE(song.RenderPhrases());

    SongRenderWorker worker(song);
    ASSERT_EQ(song.RenderRange(0, 1024, 0), 2);
    {
        PAutoLock lock(song.trackLock);
        PhraseNoteEvent& note = p->definition.notes.EventAt(0);
        note.note_fixed = note.note_rendered = 67;
        note.note_index = 67;
        a->MarkAllDirty(false);
    }
    // Asks the worker; this window still holds the old note.
    song.RenderRange(0, 1024, 0);
    worker.Flush();
    EXPECT_EQ(a->dirty, 0);
    EXPECT_EQ(song.RenderRange(0, 1024, 0), 2) << "collected again, not served from the buffer";
    ASSERT_GT(a->eventBuffers[song.eventBufferIndex].CountEvents(), 0);
    EXPECT_EQ(a->eventBuffers[song.eventBufferIndex].events.ItemAt(0)->data1, 67);
    EXPECT_EQ(song.RenderRange(0, 1024, 0), 1);
}

// A window collected ahead (the worker's prefetch) is only swapped in by the renderer's own ask, and only
// while no render pass came between; the buffer the renderer reads is never the one filled ahead.
TEST_F(SongRenderRangeTest, AWindowCollectedAheadIsSwappedInUntilARenderPassComesBetween)
{
    Track* a = AddDirtyTrack();
    PhraseInstance* p = AddPhrase(a, 0, 2048, {{0, 256, 60}, {1024, 256, 62}, {1536, 256, 64}});
    ASSERT_EQ(song.RenderRange(0, 1024, 0), 2);
    const int reading = song.eventBufferIndex;

    EXPECT_TRUE(song.PrefetchRange(1024, 2048));
    EXPECT_EQ(song.eventBufferIndex, reading) << "the renderer's buffer stays where it is";
    EXPECT_EQ(a->eventBuffers[reading].CountEvents(), 2);
    EXPECT_FALSE(song.PrefetchRange(1024, 2048)) << "held already";
    EXPECT_FALSE(song.PrefetchRange(0, 1024)) << "the renderer's own window is held";
    const int refillsBefore = refills;
    EXPECT_EQ(song.RenderRange(1024, 2048, 0), 1) << "swapped in, not collected";
    EXPECT_EQ(song.eventBufferIndex, reading ^ 1);
    EXPECT_EQ(a->eventBuffers[song.eventBufferIndex].CountEvents(), 4);
    EXPECT_EQ(refills, refillsBefore);

    // Past the song's end the window is clamped as the renderer's is.
    EXPECT_TRUE(song.PrefetchRange(song.rootFragment->length + 500, song.rootFragment->length + 900));
    EXPECT_EQ(song.RenderRange(song.rootFragment->length, song.rootFragment->length + 1, 0), 1);

    // An edit rendered after the prefetch makes the window stale: the renderer collects it itself.
    ASSERT_EQ(song.RenderRange(0, 1024, 0), 2) << "both buffers held other windows";
    EXPECT_TRUE(song.PrefetchRange(1024, 2048));
    PhraseNoteEvent& note = p->definition.notes.EventAt(1);
    note.note_fixed = note.note_rendered = 69;
    note.note_index = 69;
    a->MarkAllDirty(false);
    ASSERT_TRUE(song.RenderPhrases());
    EXPECT_EQ(song.RenderRange(1024, 2048, 0), 4);
    EXPECT_EQ(a->eventBuffers[song.eventBufferIndex].events.ItemAt(0)->data1, 69);
}

// A busy song (another thread holds its lock) still serves a window collected ahead at the current pass,
// swapped in as the free song would; one it does not hold is refused. While the render worker may still be
// filling the other buffer nothing is taken from it.
TEST_F(SongRenderRangeTest, ABusySongServesAWindowCollectedAheadButNotOneTheWorkerIsFilling)
{
    song.refillHook = nullptr; // a song with range hooks is never collected ahead
    Track* a = AddDirtyTrack();
    AddPhrase(a, 0, 3072, {{0, 256, 60}, {1024, 256, 62}, {2048, 256, 64}});
    ASSERT_EQ(song.RenderRange(0, 1024, 0), 2);
    const int reading = song.eventBufferIndex;
    ASSERT_TRUE(song.TryPrefetchRange(1024, 2048));
    EXPECT_EQ(song.eventBufferIndex, reading);
    EXPECT_TRUE(song.TryPrefetchRange(1024, 2048)) << "held already";

    song.trackLock.SetBlockingThread(vq::os::OsThread::CurrentThreadId() + 1);
    EXPECT_FALSE(song.TryPrefetchRange(2048, 3072)) << "a busy song is not waited for";
    bool refused = true;
    EXPECT_EQ(song.RenderRange(1024, 2048, 0, &refused), 1);
    EXPECT_FALSE(refused);
    EXPECT_EQ(song.eventBufferIndex, reading ^ 1);
    ASSERT_EQ(a->eventBuffers[song.eventBufferIndex].CountEvents(), 2);
    EXPECT_EQ(a->eventBuffers[song.eventBufferIndex].events.ItemAt(0)->data1, 62);
    EXPECT_EQ(song.RenderRange(2048, 3072, 0, &refused), 0);
    EXPECT_TRUE(refused);
    song.trackLock.SetBlockingThread(0);

    // The worker's pass holds the lock with a collection asked for: the buffers are its until it is done.
    // Reading the first window (swapped back in), the next one held in the other buffer.
    ASSERT_EQ(song.RenderRange(0, 1024, 0), 1);
    ASSERT_FALSE(song.PrefetchRange(1024, 2048));
    std::promise<void> inPass;
    std::promise<void> endPass;
    std::shared_future<void> ended = endPass.get_future().share();
    {
        SongRenderWorker worker(song,
                                [&inPass, ended](Song&)
                                {
                                    inPass.set_value();
                                    ended.wait();
                                    return false;
                                });
        worker.RequestPrefetch(2048, 3072);
        inPass.get_future().wait();
        ASSERT_TRUE(worker.PrefetchPending());
        EXPECT_EQ(song.RenderRange(1024, 2048, 0, &refused), 0);
        EXPECT_TRUE(refused);
        endPass.set_value();
        worker.Flush();
        while (worker.PrefetchPending())
            std::this_thread::yield();
        song.trackLock.SetBlockingThread(vq::os::OsThread::CurrentThreadId() + 1);
        EXPECT_EQ(song.RenderRange(2048, 3072, 0, &refused), 1) << "collected by the worker, served busy";
        EXPECT_FALSE(refused);
        song.trackLock.SetBlockingThread(0);
    }
}

} // namespace
} // namespace song_render_range_test
