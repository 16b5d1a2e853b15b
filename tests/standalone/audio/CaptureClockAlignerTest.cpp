#include "standalone/audio/CaptureClockAligner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace capture_clock_aligner_test
{

namespace
{
constexpr int32_t kRate = 48000;
constexpr int32_t kOutputPeriod = 480;
constexpr int32_t kCapturePeriod = 441;

struct AlignedRun
{
    int64_t realignments = 0;
    // How far a block's place lies from where the output's clock heard its first frame, beyond the
    // first block's distance.
    int64_t worstPlacement = 0;
    int64_t lastGap = 0; // place minus the end of the block before, at the last re-alignment
};

// A capture card whose clock runs at captureRate against the output's kRate, over seconds: the output
// position moves a period at a time on its clock, the input arrives a period at a time on its own, starting
// at a phase into the output's period.
AlignedRun Simulate(double captureRate, double seconds, double phaseFrames, int64_t tolerance)
{
    CaptureClockAligner aligner(tolerance);
    AlignedRun run;
    int64_t distance = 0;
    int64_t previousEnd = -1;
    for (int64_t block = 1;; ++block)
    {
        const double arrival = (static_cast<double>(block) * kCapturePeriod + phaseFrames) / captureRate;
        if (arrival > seconds) break;
        const auto outputAt =
            static_cast<int64_t>(std::floor(arrival * kRate / kOutputPeriod)) * kOutputPeriod;
        const int64_t at = aligner.Place(kCapturePeriod, outputAt);
        // The block's first frame on the output's clock.
        const auto heard =
            static_cast<int64_t>(std::llround((arrival - kCapturePeriod / captureRate) * kRate));
        if (block == 1) distance = at - heard;
        run.worstPlacement = std::max(run.worstPlacement, std::abs(at - heard - distance));
        if (aligner.Realignments() > run.realignments) run.lastGap = at - previousEnd;
        run.realignments = aligner.Realignments();
        previousEnd = at + kCapturePeriod;
    }
    EXPECT_EQ(aligner.Realignments(), run.realignments);
    return run;
}
} // namespace

TEST(CaptureClockAligner, OnOneClockTheBlocksFollowOneAnotherWhateverThePhase)
{
    const int64_t tolerance = 2 * (kOutputPeriod + kCapturePeriod);
    for (const double phase : {0.0, 1.0, 200.0, 440.0})
    {
        SCOPED_TRACE(phase);
        const AlignedRun run = Simulate(kRate, 600, phase, tolerance);
        EXPECT_EQ(run.realignments, 0);
        // The distance wavers by less than the two periods.
        EXPECT_LE(run.worstPlacement, kOutputPeriod + kCapturePeriod);
    }
}

TEST(CaptureClockAligner, AnotherCardsClockIsPutBackWithinTheTolerance)
{
    const int64_t tolerance = 2 * (kOutputPeriod + kCapturePeriod);
    struct Case
    {
        double ppm; // how much faster the capture card's clock runs
        bool silenceLeft;
    };
    // Cards differ by tens of parts per million; a thousand shows it within minutes.
    for (const Case c : {Case{100, false}, Case{-100, true}, Case{1000, false}, Case{-1000, true}})
    {
        SCOPED_TRACE(c.ppm);
        const double seconds = 1200;
        const AlignedRun run = Simulate(kRate * (1 + c.ppm * 1e-6), seconds, 37, tolerance);
        // Counted on alone, the input would have moved this far from the output by the end.
        const double drift = std::fabs(c.ppm) * 1e-6 * kRate * seconds;
        EXPECT_GE(run.realignments,
                  static_cast<int64_t>(drift / (tolerance + kOutputPeriod + kCapturePeriod)));
        EXPECT_LE(run.worstPlacement, tolerance + kOutputPeriod + kCapturePeriod);
        // A slower card leaves silence at the re-alignment; a faster one overlaps the block before.
        if (c.silenceLeft)
            EXPECT_GT(run.lastGap, 0);
        else
            EXPECT_LT(run.lastGap, 0);
    }
}

TEST(CaptureClockAligner, AReaderHeldUpOnOneClockIsNotPutBack)
{
    // One clock; the reader takes at most kRoom frames a read and is held up for three times the tolerance
    // once, then catches up read after read, the device telling what it still holds. Counting only the
    // output's position at each arrival, the hold-up would look like the input falling behind.
    const int64_t tolerance = 2 * (kOutputPeriod + kCapturePeriod);
    constexpr int64_t kRoom = 4 * kCapturePeriod;
    const int64_t holdUp = 3 * tolerance;
    for (const bool held : {false, true})
    {
        SCOPED_TRACE(held);
        CaptureClockAligner aligner(tolerance);
        int64_t recorded = 0; // frames the device has recorded so far
        int64_t taken = 0;    // frames read from it
        int64_t expectedPlace = -1;
        for (int64_t now = kCapturePeriod; now < 60 * kRate; now += kCapturePeriod)
        {
            recorded = now;
            if (held && now > 10 * kRate && now < 10 * kRate + holdUp) continue;
            const int64_t outputAt = now / kOutputPeriod * kOutputPeriod;
            while (taken < recorded)
            {
                const int64_t frames = std::min(kRoom, recorded - taken);
                taken += frames;
                const int64_t at = aligner.Place(static_cast<int32_t>(frames), outputAt, recorded - taken);
                if (expectedPlace >= 0)
                {
                    EXPECT_EQ(at, expectedPlace);
                }
                expectedPlace = at + frames;
            }
        }
        EXPECT_EQ(aligner.Realignments(), 0);
        EXPECT_LE(aligner.LargestDeviation(), kOutputPeriod + kCapturePeriod);
    }
}

TEST(CaptureClockAligner, ResetStartsOverAtTheNextBlock)
{
    CaptureClockAligner aligner(100);
    EXPECT_EQ(aligner.Place(64, 1000), 1000);
    EXPECT_EQ(aligner.Place(64, 1000), 1064);
    EXPECT_EQ(aligner.Place(64, 5000), 5000); // 3,872 behind: put back at the first distance
    EXPECT_EQ(aligner.Realignments(), 1);
    EXPECT_EQ(aligner.LargestDeviation(), 3872);
    aligner.Reset(10);
    EXPECT_EQ(aligner.Tolerance(), 10);
    EXPECT_EQ(aligner.Realignments(), 0);
    EXPECT_EQ(aligner.Place(64, 20), 20);
    EXPECT_EQ(aligner.Place(64, 80), 84); // within the tolerance
    EXPECT_EQ(aligner.Realignments(), 0);
}

} // namespace capture_clock_aligner_test
