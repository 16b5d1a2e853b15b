// The audio input's history: blocks land at their positions, gaps read as silence, overlaps keep only what
// is new, and a reader on another thread never sees a sample at the wrong position while the audio thread
// pushes.
#include "standalone/audio/LiveAudioInput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace live_audio_input_test
{

namespace
{
// A block whose every sample holds its own position.
std::vector<float> PositionsFrom(int64_t first, int32_t frames)
{
    std::vector<float> block(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i)
        block[static_cast<size_t>(i)] = static_cast<float>(first + i);
    return block;
}
} // namespace

TEST(LiveAudioInput, BlocksLandAtTheirPositionsWithSilenceForAGapAndOverlapsCut)
{
    LiveAudioInput input;
    std::vector<float> ignored = PositionsFrom(0, 16);
    input.Push(ignored.data(), 16, 0); // not prepared: dropped
    EXPECT_EQ(input.EndPosition(), 0u);

    input.Prepare(1000);
    const std::vector<float> first = PositionsFrom(100, 10);
    input.Push(first.data(), 10, 100);
    EXPECT_EQ(input.EndPosition(), 110u);
    // Five frames missed, then a block that starts three frames before the end of the one after.
    const std::vector<float> second = PositionsFrom(115, 10);
    input.Push(second.data(), 10, 115);
    const std::vector<float> third = PositionsFrom(122, 10);
    input.Push(third.data(), 10, 122);
    EXPECT_EQ(input.EndPosition(), 132u);

    std::vector<float> read(32);
    ASSERT_TRUE(input.ReadAt(100, read));
    for (size_t i = 0; i < read.size(); ++i)
    {
        const auto position = static_cast<float>(100 + i);
        const bool missed = position >= 110 && position < 115;
        EXPECT_EQ(read[i], missed ? 0.0f : position) << "at " << position;
    }
    // Before the first block and after the end nothing is held.
    std::vector<float> one(1);
    EXPECT_FALSE(input.ReadAt(99, one));
    EXPECT_FALSE(input.ReadAt(132, one));
    // A stopped input takes no more, and keeps what it has.
    input.Stop();
    const std::vector<float> late = PositionsFrom(132, 4);
    input.Push(late.data(), 4, 132);
    EXPECT_EQ(input.EndPosition(), 132u);
    EXPECT_TRUE(input.ReadAt(131, one));
    // Prepare empties it.
    input.Prepare(1000);
    EXPECT_EQ(input.EndPosition(), 0u);
    EXPECT_FALSE(input.ReadAt(131, one));
}

TEST(LiveAudioInput, AReaderOnAnotherThreadSeesEverySampleAtItsPosition)
{
    constexpr int32_t kBlock = 64;
    constexpr int32_t kBlocks = 4000;
    LiveAudioInput input;
    input.Prepare(48000);
    std::atomic<bool> done{false};
    std::atomic<int64_t> reads{0};
    std::atomic<int64_t> wrong{0};
    std::thread reader(
        [&]
        {
            std::vector<float> stretch(256);
            while (!done.load())
            {
                const uint64_t end = input.EndPosition();
                if (end < stretch.size()) continue;
                if (!input.ReadAt(end - stretch.size(), stretch)) continue;
                reads.fetch_add(1);
                for (size_t i = 0; i < stretch.size(); ++i)
                    if (stretch[i] != static_cast<float>(end - stretch.size() + i)) wrong.fetch_add(1);
            }
        });
    // Paced as a device would push, a little faster: a reader held up for tens of milliseconds in the
    // history (its thread descheduled) finds the blocks pushed meanwhile staged, not lost.
    int64_t pushed = 0;
    for (; (pushed < kBlocks || reads.load() < 100) && pushed < 50 * kBlocks; ++pushed)
    {
        const std::vector<float> block = PositionsFrom(pushed * kBlock, kBlock);
        input.Push(block.data(), kBlock, pushed * kBlock);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    done.store(true);
    reader.join();
    EXPECT_GE(reads.load(), 100);
    // One block more brings in whatever the last pushes staged.
    const std::vector<float> last = PositionsFrom(pushed * kBlock, kBlock);
    input.Push(last.data(), kBlock, pushed * kBlock);
    EXPECT_EQ(input.EndPosition(), static_cast<uint64_t>(pushed + 1) * kBlock);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(input.LostFrames(), 0);
    // The newest four seconds are all there, staged blocks included.
    std::vector<float> all(static_cast<size_t>(48000 * LiveAudioInput::kHistorySeconds));
    const uint64_t from = input.EndPosition() - all.size();
    ASSERT_TRUE(input.ReadAt(from, all));
    for (size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(all[i], static_cast<float>(from + i));
}

} // namespace live_audio_input_test
