#include "model/song/Song.h"

#include "model/phrase/PhraseInstance.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/os/OsThread.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int32_t kRate = 48000;

// Songs with hand-set ranges: the tempo map reads starts and lengths as they are.
class SongTempoMap : public ::testing::Test
{
protected:
    void SetUp() override { song.outputSampleRate = kRate; }
    void TearDown() override
    {
        external_time::SetTempo(120.0f);
        external_time::SetSignature(4, 4);
    }

    SongFragment* Root() { return song.rootFragment; }

    static SongFragment* Add(SongFragment* parent, int32_t start, int32_t length)
    {
        auto* node = new SongFragment;
        node->start = start;
        node->length = length;
        parent->AddChild(node);
        return node;
    }

    // One part per entry, each of one line of one slot per bar; bar lengths in ticks. The root spans them
    // all.
    std::vector<SongFragment*> BuildParts(const std::vector<std::vector<int32_t>>& barsPerPart)
    {
        std::vector<SongFragment*> parts;
        int32_t tick = Root()->start;
        for (const std::vector<int32_t>& bars : barsPerPart)
        {
            int32_t length = 0;
            for (int32_t bar : bars)
                length += bar;
            SongFragment* part = Add(Root(), tick, length);
            SongFragment* line = Add(part, tick, length);
            for (int32_t bar : bars)
            {
                Add(line, tick, bar);
                tick += bar;
            }
            parts.push_back(part);
        }
        Root()->length = tick - Root()->start;
        return parts;
    }

    struct Expected
    {
        int32_t start;
        int32_t length;
        float tempo;
        TimeSignature signature;
    };
    void ExpectSegments(const std::vector<Expected>& expected)
    {
        const TempoMap map = song.tempoMap.Copy();
        ASSERT_EQ(map.Count(), static_cast<int>(expected.size()));
        int64_t time = map.First().startTime;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE(i);
            const TempoSegment* s = &map.At(static_cast<int>(i));
            EXPECT_EQ(s->start, expected[i].start);
            EXPECT_EQ(s->length, expected[i].length);
            EXPECT_FLOAT_EQ(s->tempo, expected[i].tempo);
            EXPECT_EQ(s->signature, expected[i].signature);
            EXPECT_EQ(s->startTime, time);
            time += s->duration;
        }
    }

    Song song;
};

constexpr TimeSignature k44(4, 4);
constexpr TimeSignature k34(3, 4);
} // namespace

TEST_F(SongTempoMap, WithoutOverridesOneSegmentAtTheExternalValues)
{
    BuildParts({{1024, 1024}, {1024}});
    external_time::SetTempo(100.0f);
    external_time::SetSignature(7, 8);
    song.UpdateTempoMap();
    ExpectSegments({{0, 3072, 100.0f, {7, 8}}});
    EXPECT_EQ(song.tempoMap.Copy().At(0).fragment, Root());

    external_time::SetTempo(1.0f);
    external_time::SetSignature(0, 8);
    song.UpdateTempoMap();
    ExpectSegments({{0, 3072, 120.0f, k44}});
}

TEST_F(SongTempoMap, SegmentsFollowChangesAndTheDeeperFragmentWinsAtOneTick)
{
    std::vector<SongFragment*> parts = BuildParts({{1024, 1024}, {768, 768}, {1024}, {1024}});
    // Part 2 and its line both start at 2048: one segment, the line's.
    parts[1]->tempo = 100.0f;
    parts[1]->ChildAt(0)->tempo = 90.0f;
    parts[1]->signature = k34;
    // Part 3 states the tempo already in force: no segment of its own.
    parts[2]->tempo = 90.0f;
    parts[2]->signature = k34;
    // Part 4 changes only the signature, from its second... only slot.
    parts[3]->ChildAt(0)->ChildAt(0)->signature = k44;
    parts[3]->ChildAt(0)->ChildAt(0)->tempo = 90.0f;

    song.UpdateTempoMap();
    ExpectSegments({{0, 2048, 120.0f, k44}, {2048, 2560, 90.0f, k34}, {4608, 1024, 90.0f, k44}});
    EXPECT_EQ(song.tempoMap.Copy().At(1).fragment, parts[1]->ChildAt(0));
    // 2048 ticks at 120 BPM are 4 seconds.
    EXPECT_EQ(song.tempoMap.Copy().At(1).startTime, 4 * kRate);
    EXPECT_EQ(song.tempoMap.Copy().At(0).rate, kRate);
}

TEST_F(SongTempoMap, ConvertsBothWaysAndExtrapolatesPastTheEnds)
{
    std::vector<SongFragment*> parts = BuildParts({{1024}, {1024}});
    parts[1]->tempo = 90.0f;
    song.UpdateTempoMap();

    // 256 ticks at 90 BPM are 2/3 s.
    EXPECT_EQ(song.TicksToTime(1024), 2 * kRate);
    EXPECT_EQ(song.TicksToTime(1024 + 256), 2 * kRate + 32000);
    const TempoMap map = song.tempoMap.Copy();
    const TempoSegment* last = &map.Last();
    EXPECT_EQ(song.TicksToTime(2048), last->startTime + last->duration);
    EXPECT_EQ(song.TicksToTime(2048 + 768), last->startTime + last->duration + 96000);
    EXPECT_EQ(song.TimeToTicks(2 * kRate + 32000), 1280);
    EXPECT_EQ(song.TimeToTicks(last->startTime + last->duration + 96000), 2048 + 768);
    EXPECT_EQ(song.TimeToTicks(-100), 0); // before the map
    EXPECT_EQ(song.TimeToTicks(1), 0);    // rounds to the nearest tick
    EXPECT_EQ(song.TimeToTicks(46), 0);   // half a tick is 46.875 frames
    EXPECT_EQ(song.TimeToTicks(47), 1);

    // A map that begins after tick 0 runs its times from that tick's own time; earlier ticks count back.
    Root()->start = 512;
    for (int i = 0; i < Root()->CountChildren(); ++i)
        Root()->ChildAt(i)->start += 512;
    song.UpdateTempoMap();
    EXPECT_EQ(song.tempoMap.Copy().At(0).startTime, kRate);
    EXPECT_EQ(song.TicksToTime(0), 0);
    EXPECT_EQ(song.TicksToTime(256), kRate / 2);
}

TEST_F(SongTempoMap, TheCursorNeverChangesAnAnswer)
{
    std::vector<SongFragment*> parts = BuildParts({{1024}, {1024}, {1024}, {1024}});
    parts[1]->tempo = 60.0f;
    parts[2]->tempo = 200.0f;
    parts[3]->tempo = 33.3f;
    song.UpdateTempoMap();
    const int64_t end = song.TicksToTime(4096);

    const std::vector<int64_t> times = {0,       1,       end / 2, end - 1, end,   end + 5000, 3,   end / 3,
                                        end / 4, end / 5, -7,      end / 2, kRate, 96001,      end, 0};
    for (int64_t t : times)
    {
        const int32_t withCursor = song.TimeToTicks(t);
        song.tempoMapCursor = -1;
        EXPECT_EQ(withCursor, song.TimeToTicks(t)) << t;
    }
    for (int32_t tick = 0; tick < 4096 + 300; tick += 37)
        EXPECT_NEAR(song.TimeToTicks(song.TicksToTime(tick)), tick, 1) << tick;
}

TEST_F(SongTempoMap, SpeedFactorScalesEveryTime)
{
    BuildParts({{1024}});
    struct Case
    {
        int32_t option;
        int64_t timeOfOneBar;
    };
    for (const Case& c :
         {Case{1, 2 * kRate}, Case{2, kRate}, Case{3, 2 * (kRate / 3)}, Case{-2, 4 * kRate}, Case{0, 0}})
    {
        SCOPED_TRACE(c.option);
        song.tempoMapOption = c.option;
        song.UpdateTempoMap();
        EXPECT_EQ(song.TicksToTime(1024), c.timeOfOneBar);
        // Even a rate of 0 gives an answer, not a crash.
        EXPECT_EQ(song.TimeToTicks(c.timeOfOneBar), c.timeOfOneBar == 0 ? 0 : 1024);
    }
}

TEST_F(SongTempoMap, TempoAndSignatureAtTicks)
{
    EXPECT_FLOAT_EQ(song.GetTempoAt(0), 0.0f);
    external_time::SetSignature(3, 8);
    EXPECT_EQ(song.GetTimeSignatureAt(0), k44); // empty map: 4/4, not the external default

    Root()->start = 512;
    std::vector<SongFragment*> parts = BuildParts({{1024}, {768}});
    parts[1]->tempo = 90.0f;
    parts[1]->signature = k34;
    song.UpdateTempoMap();
    EXPECT_FLOAT_EQ(song.GetTempoAt(0), 120.0f);
    EXPECT_FLOAT_EQ(song.GetTempoAt(1536), 90.0f);
    EXPECT_FLOAT_EQ(song.GetTempoAt(99999), 90.0f);
    EXPECT_EQ(song.GetTimeSignatureAt(0), TimeSignature(3, 8));
    EXPECT_EQ(song.GetTimeSignatureAt(1535), TimeSignature(3, 8));
    EXPECT_EQ(song.GetTimeSignatureAt(1536), k34);
    EXPECT_EQ(song.GetTimeUnitsPerSecond(), kRate);
}

TEST_F(SongTempoMap, BarsCountWholeAcrossSignatureSections)
{
    struct Probe
    {
        int32_t tick;
        int32_t bar;
        int32_t beat;
        TimeSignature signature;
        int32_t sectionStart;
    };
    auto check = [&](const std::vector<Probe>& probes)
    {
        for (const Probe& p : probes)
        {
            SCOPED_TRACE(p.tick);
            int32_t bar = -9, beat = -9, start = -9;
            TimeSignature signature;
            song.GetBarAndBeatAt(p.tick, &bar, &beat, &signature, &start);
            EXPECT_EQ(bar, p.bar);
            EXPECT_EQ(beat, p.beat);
            EXPECT_EQ(signature, p.signature);
            EXPECT_EQ(start, p.sectionStart);
            EXPECT_EQ(song.GetSignatureSectionStart(p.tick), p.sectionStart);
        }
    };

    // Empty map: the root's signature, 0/255 resolved to the external default.
    Root()->signature = TimeSignature::ExternalMarker();
    external_time::SetSignature(3, 4);
    check({{1792, 2, 1, k34, 0}});

    // Two bars of 3/4, then 4/4.
    std::vector<SongFragment*> parts = BuildParts({{768, 768}, {1024, 1024}});
    Root()->signature = TimeSignature();
    external_time::SetSignature(4, 4);
    parts[0]->signature = k34;
    song.UpdateTempoMap();
    check({{0, 0, 0, k34, 0},
           {1535, 1, 2, k34, 0},
           {1536, 2, 0, k44, 1536},
           {2560 + 512, 3, 2, k44, 1536},
           {9000, 9, 1, k44, 1536}});

    // A 3/4 section of two and a half bars counts three.
    parts[0]->length = 1920;
    parts[0]->ChildAt(0)->ChildAt(1)->length = 1152;
    parts[1]->start = parts[1]->ChildAt(0)->start = 1920;
    Root()->length = 1920 + 2048;
    song.UpdateTempoMap();
    check({{1919, 2, 1, k34, 0}, {1920, 3, 0, k44, 1920}, {1920 + 1280, 4, 1, k44, 1920}});

    // Ticks before the map: beats counted from tick 0 in the first signature, bars shifted by 100 so that
    // the beat stays positive.
    Root()->start = 256;
    parts[0]->start = 256;
    song.UpdateTempoMap();
    check({{0, 0, 0, k34, 0}, {-256, -1, 2, k34, 0}, {-512, -1, 1, k34, 0}});
}

TEST_F(SongTempoMap, BeatsAreScaledByTheFirstDenominatorAndKeepFractions)
{
    EXPECT_EQ(song.BeatsToTime(4.0), 0); // empty map
    std::vector<SongFragment*> parts = BuildParts({{768}, {1024}});
    parts[0]->signature = TimeSignature(6, 8);
    parts[1]->tempo = 60.0f;
    song.UpdateTempoMap();
    // A denominator of 8 doubles the position: 1.5 becomes 3 quarters, the start of the 60 BPM part.
    EXPECT_EQ(song.BeatsToTime(1.5), song.TicksToTime(768));
    EXPECT_EQ(song.BeatsToTime(2.0), song.TicksToTime(1024));
    EXPECT_EQ(song.BeatsToTime(100.0), song.TicksToTime(200 * 256)); // past the end, at the last tempo
    // A fiftieth of a tick still counts.
    EXPECT_EQ(song.BeatsToTime(0.001), 48);
    EXPECT_EQ(song.TicksToTime(0), 0);
    EXPECT_EQ(song.BeatsToTime(-0.5), -24000);

    parts[0]->signature = TimeSignature(2, 2);
    song.UpdateTempoMap();
    EXPECT_EQ(song.BeatsToTime(2.0), kRate / 2); // halved: one quarter
}

TEST_F(SongTempoMap, ARefusedLockKeepsTheOldMap)
{
    std::vector<SongFragment*> parts = BuildParts({{1024}, {1024}});
    song.UpdateTempoMap();
    parts[1]->tempo = 90.0f;
    song.trackLock.SetBlockingThread(vq::os::OsThread::CurrentThreadId() + 1);
    song.UpdateTempoMap();
    song.trackLock.SetBlockingThread(0);
    EXPECT_EQ(song.tempoMap.CountItems(), 1);
    song.UpdateTempoMap();
    EXPECT_EQ(song.tempoMap.CountItems(), 2);
}

// The renderer converts while the editor rebuilds: every conversion answers from one whole map, never from a
// half-built or freed one. (Run under the sanitizer builds, which report a race or a use after free.)
TEST_F(SongTempoMap, ConversionsOnAnotherThreadSeeWholeMapsWhileTheMapIsRebuilt)
{
    std::vector<SongFragment*> parts = BuildParts({{1024}, {1024}, {1024}});
    constexpr float kTempos[] = {60.0f, 90.0f, 120.0f, 200.0f};
    struct Answers
    {
        int64_t timeOf2560;
        float tempoAt1536;
        int32_t tickOfTime;
    };
    // Part 2 takes each tempo in turn; part 3 follows at half of it, so a map mixing two rebuilds gives a
    // time none of them gives.
    auto setTempo = [&](float tempo)
    {
        parts[1]->tempo = tempo;
        parts[2]->tempo = tempo / 2;
    };
    constexpr int64_t kProbeTime = 5 * kRate;
    std::vector<Answers> answers;
    for (float tempo : kTempos)
    {
        setTempo(tempo);
        song.UpdateTempoMap();
        answers.push_back({song.TicksToTime(2560), song.GetTempoAt(1536), song.TimeToTicks(kProbeTime)});
    }
    auto known = [&](auto member, auto value)
    {
        for (const Answers& a : answers)
            if (a.*member == value) return true;
        return false;
    };

    std::atomic<bool> done{false};
    std::atomic<int> conversions{0};
    std::atomic<int> strangeAnswers{0};
    std::thread renderer(
        [&]
        {
            do
            {
                if (!known(&Answers::timeOf2560, song.TicksToTime(2560))) strangeAnswers.fetch_add(1);
                if (!known(&Answers::tempoAt1536, song.GetTempoAt(1536))) strangeAnswers.fetch_add(1);
                if (!known(&Answers::tickOfTime, song.TimeToTicks(kProbeTime))) strangeAnswers.fetch_add(1);
                int32_t bar = 0;
                song.GetBarAndBeatAt(2560, &bar, nullptr, nullptr, nullptr);
                if (bar != 2) strangeAnswers.fetch_add(1);
                conversions.fetch_add(1);
            } while (!done.load());
        });
    for (int i = 0; i < 2000; ++i)
    {
        setTempo(kTempos[i % 4]);
        song.UpdateTempoMap();
        if (i % 7 == 0) song.UpdateTempoMapTimes(nullptr, kRate);
    }
    done.store(true);
    renderer.join();
    EXPECT_GT(conversions.load(), 0);
    EXPECT_EQ(strangeAnswers.load(), 0);
}
