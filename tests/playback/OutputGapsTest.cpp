// How long the song played between two moments of the device's clock: the stretch less the gaps in which the
// output was not called (xruns), however they lie against its ends, and more the blocks the output dropped
// to shed latency; and the log of the gaps, read while the device's thread adds to it.
#include "playback/OutputGaps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace output_gaps_test
{
namespace
{

// A recording from 10 s on the device's clock; a one-second loop pass ends where the song has played 1 s.
constexpr int64_t kStart = 10'000'000;
constexpr int64_t kPassMicros = 1'000'000;

TEST(OutputGaps, TheSongPlaysTheStretchLessWhatOfItLayInGaps)
{
    struct Case
    {
        const char* what;
        std::vector<output_gap> gaps;
        int64_t at; // microseconds after the start
        int64_t played;
    };
    const Case cases[] = {
        {"no gap", {}, 750'000, 750'000},
        {"a gap before the note", {{kStart + 200'000, kStart + 500'000}}, 750'000, 450'000},
        {"a gap after the note counts for nothing yet",
         {{kStart + 800'000, kStart + 900'000}},
         750'000,
         750'000},
        {"a note in a gap: where the song stood still",
         {{kStart + 200'000, kStart + 500'000}},
         300'000,
         200'000},
        {"a gap before the start counts only from it",
         {{kStart - 100'000, kStart + 100'000}},
         750'000,
         650'000},
        {"a gap wholly before the start", {{kStart - 300'000, kStart - 100'000}}, 750'000, 750'000},
        {"two gaps",
         {{kStart + 100'000, kStart + 150'000}, {kStart + 600'000, kStart + 700'000}},
         750'000,
         600'000},
        // Played 1.15 s after the start with 0.4 s missed before it: the song was 0.75 s into its first pass,
        // not 0.15 s into its second.
        {"a gap that carries the loop's end past the note",
         {{kStart + 300'000, kStart + 700'000}},
         1'150'000,
         750'000},
        {"a gap across the loop's end", {{kStart + 900'000, kStart + 1'300'000}}, 1'450'000, 1'050'000},
        // A 256-frame block at 48 kHz dropped: the song heard is that much further on from then.
        {"a block shed before the note", {{kStart + 200'000, kStart + 200'000, 5'333}}, 750'000, 755'333},
        {"a block shed at the note's own buffer",
         {{kStart + 750'000, kStart + 750'000, 5'333}},
         750'000,
         755'333},
        {"a block shed after the note counts for nothing yet",
         {{kStart + 760'000, kStart + 760'000, 5'333}},
         750'000,
         750'000},
        {"a block shed at the start was heard before it", {{kStart, kStart, 5'333}}, 750'000, 750'000},
        {"a gap that ends in a shed block", {{kStart + 200'000, kStart + 500'000, 5'333}}, 750'000, 455'333},
        {"a gap, then blocks shed",
         {{kStart + 100'000, kStart + 150'000},
          {kStart + 300'000, kStart + 300'000, 10'000},
          {kStart + 400'000, kStart + 400'000, 10'000}},
         750'000,
         720'000},
        // Played 0.995 s after the start, with two blocks of 5.3 ms shed before it: the song was in its
        // second pass already.
        {"blocks shed carry a note near the loop's end into the next pass",
         {{kStart + 300'000, kStart + 300'000, 5'333}, {kStart + 700'000, kStart + 700'000, 5'333}},
         995'000,
         1'005'666},
        // A buffer's silence after the frames its ring had: the song stood still through it.
        {"a buffer's silence before the note",
         {{kStart + 200'000, kStart + 200'000, 0, kStart + 202'000, kStart + 205'333}},
         750'000,
         746'667},
        {"a note in a buffer's silence",
         {{kStart + 200'000, kStart + 200'000, 0, kStart + 202'000, kStart + 205'333}},
         204'000,
         202'000},
        {"a note in the frames before a buffer's silence",
         {{kStart + 200'000, kStart + 200'000, 0, kStart + 202'000, kStart + 205'333}},
         201'000,
         201'000},
        // Periods missed, a block shed at the buffer's start and its silence, all in one entry.
        {"a gap, a shed block and a buffer's silence",
         {{kStart + 100'000, kStart + 200'000, 5'333, kStart + 202'000, kStart + 205'333}},
         750'000,
         652'000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PlayedMicrosBetween(kStart, kStart + c.at, c.gaps), c.played);
    }
    // The pass the notes of the two loop cases lie in.
    EXPECT_LT(PlayedMicrosBetween(kStart, kStart + 1'150'000, cases[7].gaps), kPassMicros);
    EXPECT_GT(PlayedMicrosBetween(kStart, kStart + 1'450'000, cases[8].gaps), kPassMicros);
}

TEST(OutputGaps, AShedBlockIsCountedOnceWhereverAStretchOfTheRecordingIsCut)
{
    // A recording reads the song's time of each moment from its start: the pieces of a stretch cut at the
    // shed's own moment add up to the whole.
    const std::vector<output_gap> gaps{{kStart + 200'000, kStart + 300'000, 5'333}};
    const int64_t whole = PlayedMicrosBetween(kStart, kStart + 750'000, gaps);
    for (const int64_t cut : {int64_t{100'000}, int64_t{299'999}, int64_t{300'000}, int64_t{300'001}})
    {
        SCOPED_TRACE(cut);
        EXPECT_EQ(PlayedMicrosBetween(kStart, kStart + cut, gaps) +
                      PlayedMicrosBetween(kStart + cut, kStart + 750'000, gaps),
                  whole);
    }
}

TEST(OutputGaps, TheLogKeepsTheGapsEndingAfterAMomentAndItsLatestWhenFull)
{
    OutputGapLog log;
    for (int64_t i = 0; i < 3; ++i)
        log.Add({i * 1000, i * 1000 + 500, i * 10});
    std::vector<output_gap> gaps;
    log.CopyEndingAfter(1000, gaps);
    ASSERT_EQ(gaps.size(), 2u);
    EXPECT_EQ(gaps[0].fromMicros, 1000);
    EXPECT_EQ(gaps[1].toMicros, 2500);
    EXPECT_EQ(gaps[1].aheadMicros, 20);

    // A buffer's entry ends where its silence ends.
    log.Add({3000, 3000, 0, 3100, 3400});
    gaps.clear();
    log.CopyEndingAfter(3200, gaps);
    ASSERT_EQ(gaps.size(), 1u);
    EXPECT_EQ(gaps[0].quietFromMicros, 3100);
    EXPECT_EQ(gaps[0].EndMicros(), 3400);

    // Past its capacity the oldest go.
    for (int64_t i = 4; i < OutputGapLog::kCapacity + 10; ++i)
        log.Add({i * 1000, i * 1000 + 500});
    gaps.clear();
    log.CopyEndingAfter(-1, gaps);
    ASSERT_FALSE(gaps.empty());
    EXPECT_LE(gaps.size(), static_cast<size_t>(OutputGapLog::kCapacity));
    EXPECT_EQ(gaps.back().fromMicros, (OutputGapLog::kCapacity + 9) * int64_t{1000});
    for (size_t i = 1; i < gaps.size(); ++i)
        EXPECT_EQ(gaps[i].fromMicros, gaps[i - 1].fromMicros + 1000);
}

// A reader beside the device's thread adding gaps never sees one half written: every gap read is one that
// was added (each ends 500 µs after it begins, moves the song 250 µs on and has its silence 100 to 400 µs
// after that), in order.
TEST(OutputGaps, AReaderBesideTheWriterSeesOnlyWholeGaps)
{
    OutputGapLog log;
    std::atomic<bool> done{false};
    std::thread writer(
        [&]
        {
            for (int64_t i = 0; i < 20 * OutputGapLog::kCapacity; ++i)
                log.Add({i * 1000, i * 1000 + 500, 250, i * 1000 + 600, i * 1000 + 900});
            done.store(true);
        });
    std::vector<output_gap> gaps;
    while (!done.load())
    {
        gaps.clear();
        log.CopyEndingAfter(-1, gaps);
        for (size_t i = 0; i < gaps.size(); ++i)
        {
            ASSERT_EQ(gaps[i].toMicros - gaps[i].fromMicros, 500);
            ASSERT_EQ(gaps[i].aheadMicros, 250);
            ASSERT_EQ(gaps[i].quietFromMicros - gaps[i].fromMicros, 600);
            ASSERT_EQ(gaps[i].quietToMicros - gaps[i].fromMicros, 900);
            if (i > 0)
            {
                ASSERT_EQ(gaps[i].fromMicros, gaps[i - 1].fromMicros + 1000);
            }
        }
    }
    writer.join();
}

} // namespace
} // namespace output_gaps_test
