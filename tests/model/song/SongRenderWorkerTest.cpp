#include "model/song/SongRenderWorker.h"

#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <semaphore>
#include <thread>
#include <vector>

namespace
{
// A pass the test can watch: what it saw of the song's state, on which thread, how often.
struct WatchedPass
{
    std::atomic<int> runs{0};
    std::atomic<int> lastSeen{0};
    std::atomic<int> data{0};
    std::thread::id thread;

    SongRenderWorker::Pass Make()
    {
        return [this](Song&)
        {
            thread = std::this_thread::get_id();
            lastSeen.store(data.load());
            runs.fetch_add(1);
            return true;
        };
    }
};
} // namespace

TEST(SongRenderWorker, AttachesToTheSongAndDetachesWhenIdle)
{
    Song song;
    for (int i = 0; i < 3; ++i)
    {
        WatchedPass pass;
        {
            SongRenderWorker worker(song, pass.Make());
            EXPECT_EQ(song.renderWorker.load(), &worker);
            EXPECT_EQ(worker.PassCount(), 0u);
            worker.Flush(); // nothing asked: returns at once
        }
        EXPECT_EQ(song.renderWorker.load(), nullptr);
        EXPECT_EQ(pass.runs.load(), 0);
    }
}

TEST(SongRenderWorker, ServesRequestsFromOtherThreadsOnItsOwnThread)
{
    Song song;
    WatchedPass pass;
    SongRenderWorker worker(song, pass.Make());
    std::vector<std::thread> requesters;
    for (int t = 0; t < 4; ++t)
        requesters.emplace_back(
            [&]
            {
                for (int i = 0; i < 200; ++i)
                    worker.Request();
            });
    for (std::thread& t : requesters)
        t.join();
    worker.Flush();
    // Requests that pile up while a pass runs are served together.
    EXPECT_GE(pass.runs.load(), 1);
    EXPECT_LE(pass.runs.load(), 800);
    EXPECT_EQ(worker.PassCount(), static_cast<uint64_t>(pass.runs.load()));
    EXPECT_NE(pass.thread, std::this_thread::get_id());
}

// Flush returns only after a pass that began after the last request: that pass saw everything written
// before the request.
TEST(SongRenderWorker, FlushWaitsForAPassThatSawTheRequestedState)
{
    Song song;
    WatchedPass pass;
    SongRenderWorker worker(song, pass.Make());
    for (int i = 1; i <= 300; ++i)
    {
        pass.data.store(i);
        worker.Request();
        if (i % 3 == 0) worker.Request(); // a second request before the flush changes nothing
        worker.Flush();
        ASSERT_EQ(pass.lastSeen.load(), i);
    }
}

// A request made while a pass runs is not served by that pass, which may have read the song before the
// change: the pass is held until the second request is in, so the case happens on every run.
TEST(SongRenderWorker, ARequestDuringAPassGetsAPassOfItsOwn)
{
    Song song;
    std::atomic<int> data{1};
    std::atomic<int> lastSeen{0};
    std::binary_semaphore started{0};
    std::binary_semaphore go{0};
    std::atomic<bool> first{true};
    SongRenderWorker worker(song,
                            [&](Song&)
                            {
                                const int seen = data.load();
                                if (first.exchange(false))
                                {
                                    started.release();
                                    go.acquire();
                                }
                                lastSeen.store(seen);
                                return true;
                            });
    worker.Request();
    started.acquire(); // the first pass has read data == 1
    data.store(2);
    worker.Request();
    go.release();
    worker.Flush();
    EXPECT_EQ(lastSeen.load(), 2);
    EXPECT_EQ(worker.PassCount(), 2u);
}

TEST(SongRenderWorker, PassesRunUnderTheTrackLockAndOnlyChangesCount)
{
    Song song;
    std::atomic<bool> lockHeldByOther{false};
    std::atomic<int> calls{0};
    SongRenderWorker worker(song,
                            [&](Song& s)
                            {
                                // Another thread cannot take the lock while the pass holds it.
                                std::thread probe([&] { lockHeldByOther = s.trackLock.TryLock(); });
                                probe.join();
                                return calls.fetch_add(1) % 2 == 0;
                            });
    for (int i = 0; i < 4; ++i)
    {
        worker.Request();
        worker.Flush();
    }
    EXPECT_FALSE(lockHeldByOther.load());
    EXPECT_EQ(calls.load(), 4);
    EXPECT_EQ(worker.PassCount(), 2u);
}

TEST(SongRenderWorker, DestructionWaitsForThePassUnderWay)
{
    Song song;
    std::binary_semaphore started{0};
    std::binary_semaphore go{0};
    std::atomic<int> finished{0};
    auto worker = std::make_unique<SongRenderWorker>(song,
                                                     [&](Song&)
                                                     {
                                                         started.release();
                                                         go.acquire();
                                                         finished.fetch_add(1);
                                                         return true;
                                                     });
    worker->Request();
    started.acquire();

    std::thread destroyer([&] { worker.reset(); });
    // The worker detaches before it waits, so the renderer stops asking it at once.
    while (song.renderWorker.load() != nullptr)
        std::this_thread::yield();
    EXPECT_EQ(finished.load(), 0);
    go.release();
    destroyer.join();
    EXPECT_EQ(finished.load(), 1);
    EXPECT_EQ(song.renderWorker.load(), nullptr);
}

// With a worker attached the real-time path asks for regeneration instead of running it, and gives up at
// once instead of waiting for a lock the editor holds.
class SongRenderWorkerRange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SongFragment* root = song.rootFragment;
        auto* part = new SongFragment;
        root->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        for (int i = 0; i < 4; ++i)
        {
            auto* slot = new SongFragment;
            slot->length = 1024;
            line->AddChild(slot);
        }
        song.SetStructureChanged(false);
        song.UpdateStructure();
        track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
        song.AddTrack(track);
    }

    Song song;
    Track* track = nullptr;
};

TEST_F(SongRenderWorkerRange, TheCallerNeverRegeneratesTheWorkerDoes)
{
    // Without a worker the range render brings the track up to date itself.
    track->MarkAllDirty(false);
    song.RenderRange(0, 1024, 0);
    ASSERT_EQ(track->dirty, 0);

    // With a worker that does not render, the track stays dirty: the caller only asked.
    WatchedPass watched;
    {
        track->MarkAllDirty(false);
        SongRenderWorker idle(song, watched.Make());
        song.RenderRange(1024, 2048, 0);
        idle.Flush();
        EXPECT_GE(watched.runs.load(), 1);
        EXPECT_NE(watched.thread, std::this_thread::get_id());
        EXPECT_NE(track->dirty, 0);
    }

    // The real worker renders it, and the next window is collected from the rendered track.
    SongRenderWorker worker(song);
    song.RenderRange(0, 1024, 0);
    worker.Flush();
    EXPECT_EQ(track->dirty, 0);
    EXPECT_GE(worker.PassCount(), 1u);
}

TEST_F(SongRenderWorkerRange, ALockHeldElsewhereIsNotWaitedFor)
{
    SongRenderWorker worker(song);
    track->MarkAllDirty(false);
    std::binary_semaphore locked{0};
    std::binary_semaphore release{0};
    std::thread editor(
        [&]
        {
            song.trackLock.Lock();
            locked.release();
            release.acquire();
            song.trackLock.Unlock();
        });
    locked.acquire();
    // Would hang here if the render waited for the editor.
    EXPECT_EQ(song.RenderRange(0, 1024, 0), 0);
    EXPECT_EQ(song.RenderRange(0, 1024, 0), 0);
    release.release();
    editor.join();

    song.RenderRange(0, 1024, 0);
    worker.Flush();
    EXPECT_EQ(track->dirty, 0);
}
