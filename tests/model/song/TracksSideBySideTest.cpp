#include "TrackTestSupport.h"

#include "framework/PLock.h"
#include "model/song/TracksSideBySide.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <stdexcept>
#include <thread>
#include <vector>

namespace TracksSideBySideTest
{
// Six tracks' work as an import does it: each places a different number of new phrases, lets one of them go
// again (so a later phrase may be made where it was) and takes the song's track lock as a track's edits do.
class TracksSideBySide_ : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        BuildSong(64);
        for (int t = 0; t < 6; ++t)
            AddTrack();
    }

    void Work(Track& track)
    {
        const PAutoLock lock(song.trackLock);
        ASSERT_TRUE(lock.IsLocked());
        const int index = song.tracks.IndexOf(&track);
        const int count = 3 + index * 5 % 7;
        std::vector<PhraseInstance*> placed;
        for (int k = 0; k < count; ++k)
        {
            PhraseInstance* p = track.AddNewPhrase(MakePhrase("Part", 1024), k * 2048);
            ASSERT_NE(p, nullptr);
            placed.push_back(p);
            if (k == 1)
            {
                ASSERT_TRUE(track.DeleteUnlinkedPhrase(placed[0]));
            }
        }
    }

    // Each phrase's start with its id, track by track.
    std::vector<std::map<int32_t, int32_t>> Ids() const
    {
        std::vector<std::map<int32_t, int32_t>> out;
        for (Track* track : song.tracks)
        {
            std::map<int32_t, int32_t> ids;
            for (const PhraseInstance* p : track->phrases)
                ids[p->start] = p->id;
            out.push_back(ids);
        }
        return out;
    }
};

// The phrases the tracks make on several threads get the ids one track after the other gives them, the
// helpers pass the track lock the caller holds for them, and the next phrase id follows on from the last.
TEST_F(TracksSideBySide_, NewPhrasesTakeTheIdsOfOneTrackAfterTheOther)
{
    const int32_t first = song.nextPhraseId;
    for (Track* track : song.tracks)
        Work(*track);
    const auto oneAfterTheOther = Ids();
    const int32_t next = song.nextPhraseId;
    ASSERT_GT(next - first, 6 * 3);

    for (const unsigned threads : {1U, 3U, 6U})
    {
        for (Track* track : song.tracks)
            while (track->phrases.CountItems() > 0)
                ASSERT_TRUE(track->DeleteUnlinkedPhrase(track->phrases.ItemAt(0)));
        song.nextPhraseId = first;
        std::atomic<int> helpersUsed{0};
        TracksSideBySide side(song, threads);
        EXPECT_EQ(side.Threads(), threads);
        side.Run(
            [&](Track& track, unsigned thread)
            {
                if (thread != 0) helpersUsed.fetch_add(1);
                Work(track);
            });
        EXPECT_EQ(Ids(), oneAfterTheOther) << threads << " threads";
        EXPECT_EQ(song.nextPhraseId, next) << threads << " threads";
        if (threads == 1)
        {
            EXPECT_EQ(helpersUsed.load(), 0);
        }
    }
}

// A failing track's exception reaches the caller once every thread is done; the tracks not begun are left
// out, and the song's track lock is free again afterwards for another thread.
TEST_F(TracksSideBySide_, AFailureReachesTheCallerAndFreesTheLock)
{
    std::atomic<int> worked{0};
    {
        TracksSideBySide side(song, 3);
        EXPECT_THROW(side.Run(
                         [&](Track& track, unsigned)
                         {
                             if (song.tracks.IndexOf(&track) == 0) throw std::runtime_error("no room");
                             worked.fetch_add(1);
                         }),
                     std::runtime_error);
    }
    EXPECT_LT(worked.load(), 6);
    bool free = false;
    std::thread([&] { free = song.trackLock.TryLock() && (song.trackLock.Unlock(), true); }).join();
    EXPECT_TRUE(free);
}
} // namespace TracksSideBySideTest
