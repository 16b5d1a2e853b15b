#include "standalone/audio/AudioRingBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
// Frames of two floats whose values name their position: left = n / 1000, right = -n / 1000.
std::vector<float> Frames(int32_t first, int32_t count)
{
    std::vector<float> data;
    for (int32_t i = 0; i < count; ++i)
    {
        data.push_back(static_cast<float>(first + i) / 1000.0f);
        data.push_back(-static_cast<float>(first + i) / 1000.0f);
    }
    return data;
}

void ExpectFrames(const std::vector<float>& left, const std::vector<float>& right, int32_t first,
                  int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        ASSERT_FLOAT_EQ(left[static_cast<size_t>(i)], static_cast<float>(first + i) / 1000.0f)
            << "frame " << i;
        ASSERT_FLOAT_EQ(right[static_cast<size_t>(i)], -static_cast<float>(first + i) / 1000.0f)
            << "frame " << i;
    }
}
} // namespace

TEST(AudioRingBuffer, KeepsFrameOrderAcrossTheWrap)
{
    AudioRingBuffer ring(10, 0, 8);
    std::vector<float> left(10);
    std::vector<float> right(10);
    int32_t read = 0;
    // Walk the offsets round the ring several times with reads and writes of different sizes.
    int32_t next = 0;
    int32_t expected = 0;
    for (int32_t round = 0; round < 12; ++round)
    {
        const int32_t write = 3 + round % 5;
        ASSERT_EQ(ring.Write(Frames(next, write).data(), write), 0);
        next += write;
        ASSERT_EQ(ring.ReadFloatStereo(left.data(), right.data(), write, &read), 0);
        ASSERT_EQ(read, write);
        ExpectFrames(left, right, expected, read);
        expected += read;
    }
    EXPECT_EQ(ring.CapacityFrames(), 10);
    EXPECT_EQ(ring.ResizeCount(), 0);
    EXPECT_EQ(ring.GetFill(), 0);
}

TEST(AudioRingBuffer, ALargeRingKeepsTheOrderWhileItsFramesMoveBackToItsStart)
{
    // A device's ring, taking several times its size: a device that takes a little less than each block
    // (so the ring never empties), a render that falls 20,000 frames ahead, so that the frames go round
    // the whole storage for a while, and a device that catches up again.
    AudioRingBuffer ring(128000, 256000, 8);
    std::vector<float> raw(2 * 24000);
    int32_t next = 0;
    int32_t expected = 0;
    auto write = [&](int32_t count)
    {
        ASSERT_EQ(ring.Write(Frames(next, count).data(), count), 0);
        next += count;
    };
    auto take = [&](int32_t count)
    {
        int32_t read = 0;
        ASSERT_EQ(ring.Read(raw.data(), count, &read), 0);
        ASSERT_EQ(read, std::min(count, next - expected));
        // Read unchanged (not clamped), so frames beyond 1,000 still name their position.
        ASSERT_EQ(std::vector<float>(raw.begin(), raw.begin() + 2 * read), Frames(expected, read));
        expected += read;
    };
    for (int32_t round = 0; round < 200; ++round)
    {
        write(1000);
        take(round % 4 == 3 ? 2000 : 700);
    }
    write(20000);
    for (int32_t round = 0; round < 200; ++round)
    {
        write(1000);
        take(round % 2 == 0 ? 1500 : 700);
    }
    take(24000);
    EXPECT_EQ(expected, next);
    EXPECT_EQ(ring.CapacityFrames(), 128000);
    EXPECT_EQ(ring.ResizeCount(), 0);
}

TEST(AudioRingBuffer, GrowsByWhatTheWriteNeedsUpToItsMaximum)
{
    AudioRingBuffer ring(128000, 256000, 8);
    ASSERT_EQ(ring.Write(Frames(0, 127500).data(), 127500), 0);
    EXPECT_EQ(ring.CapacityFrames(), 128000);
    ASSERT_EQ(ring.Write(Frames(127500, 1000).data(), 1000), 0);
    EXPECT_EQ(ring.CapacityFrames(), 128500);
    EXPECT_EQ(ring.GetFill(), 128500);
    EXPECT_EQ(ring.ResizeCount(), 1);

    // Up to the maximum exactly, then a write that would pass it is refused whole.
    ASSERT_EQ(ring.Write(Frames(128500, 127500).data(), 127500), 0);
    EXPECT_EQ(ring.CapacityFrames(), 256000);
    EXPECT_EQ(ring.Write(Frames(256000, 1).data(), 1), -1);
    EXPECT_EQ(ring.GetFill(), 256000);

    std::vector<float> raw(2 * 256001, 0.0f);
    int32_t read = 0;
    ring.Read(raw.data(), 256001, &read);
    ASSERT_EQ(read, 256000);
    // The order held through both resizes, and the refused frame is nowhere.
    EXPECT_EQ(raw,
              []
              {
                  std::vector<float> expected = Frames(0, 256000);
                  expected.resize(2 * 256001, 0.0f);
                  return expected;
              }());
}

TEST(AudioRingBuffer, GrowingAWrappedRingKeepsTheOrder)
{
    AudioRingBuffer ring(8, 0, 8);
    std::vector<float> left(16);
    std::vector<float> right(16);
    int32_t read = 0;
    ASSERT_EQ(ring.Write(Frames(0, 6).data(), 6), 0);
    ring.ReadFloatStereo(left.data(), right.data(), 5, &read); // read offset at frame 5
    ASSERT_EQ(ring.Write(Frames(6, 6).data(), 6), 0);          // wraps: 7 stored in a ring of 8
    ASSERT_EQ(ring.Write(Frames(12, 4).data(), 4), 0);         // grows to 11 while wrapped
    EXPECT_EQ(ring.CapacityFrames(), 11);
    ring.ReadFloatStereo(left.data(), right.data(), 16, &read);
    ASSERT_EQ(read, 11);
    ExpectFrames(left, right, 5, 11);
}

TEST(AudioRingBuffer, ReadsGiveWhatIsThereInEachForm)
{
    AudioRingBuffer ring(16, 0, 8);
    const std::vector<float> data = {0.5f, -0.5f, 1.5f, -1.5f, 0.99999f, -0.99999f, 1.0f, -1.0f};
    ASSERT_EQ(ring.Write(data.data(), 4), 0);
    ASSERT_EQ(ring.Write(data.data(), 4), 0);
    ASSERT_EQ(ring.Write(data.data(), 4), 0);

    // Floats: deinterleaved, each sample clamped.
    std::vector<float> left(8, 9.0f);
    std::vector<float> right(8, 9.0f);
    int32_t read = 0;
    ring.ReadFloatStereo(left.data(), right.data(), 4, &read);
    ASSERT_EQ(read, 4);
    EXPECT_EQ(left, (std::vector<float>{0.5f, 1.0f, 0.99999f, 1.0f, 9, 9, 9, 9}));
    EXPECT_EQ(right, (std::vector<float>{-0.5f, -1.0f, -0.99999f, -1.0f, 9, 9, 9, 9}));

    // 16 bits: × 32767 truncated toward zero; beyond full scale held at full scale.
    std::vector<int16_t> pcm(8, 7);
    ring.ReadInt16Stereo(pcm.data(), 4, &read);
    ASSERT_EQ(read, 4);
    EXPECT_EQ(pcm, (std::vector<int16_t>{16383, -16383, 32767, -32767, 32766, -32766, 32767, -32767}));

    // Raw: whole frames unchanged, no more than are stored.
    std::vector<float> raw(16, 9.0f);
    ring.Read(raw.data(), 8, &read);
    EXPECT_EQ(read, 4);
    EXPECT_EQ(std::vector<float>(raw.begin(), raw.begin() + 8), data);
    EXPECT_EQ(raw[8], 9.0f);
    EXPECT_EQ(ring.GetFill(), 0);
    // Three writes, three reads; 12 frames each way.
    EXPECT_EQ(ring.OperationCount(), 6);
    EXPECT_EQ(ring.ByteCount(), 2 * 12 * 8);
}

TEST(AudioRingBuffer, APeriodReadTo16BitsAcrossTheWrapConvertsEverySampleAlike)
{
    // A device period read in one go, split by the ring's end at an odd frame and with a tail of less than
    // the converter's step, holding every kind of sample: in range, at and beyond full scale, infinite, NaN.
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    const std::vector<float> kinds = {0.5f,
                                      -0.5f,
                                      0.25f,
                                      -0.99999f,
                                      1.0f,
                                      -1.0f,
                                      1.5f,
                                      -1.5f,
                                      3e38f,
                                      -3e38f,
                                      1e-8f,
                                      -1e-8f,
                                      0.0f,
                                      -0.0f,
                                      kInfinity,
                                      -kInfinity,
                                      std::numeric_limits<float>::quiet_NaN()};
    const auto expected = [](float sample) -> int16_t
    {
        if (sample != sample || sample <= -1.0f) return -32767;
        if (sample >= 1.0f) return 32767;
        return static_cast<int16_t>(std::trunc(sample * 32767.0f));
    };
    for (const int32_t frames : {256, 37, 5})
    {
        AudioRingBuffer ring(300, 0, 8);
        std::vector<float> filler(2 * 261, 0.0f);
        ASSERT_EQ(ring.Write(filler.data(), 261), 0);
        std::vector<int16_t> skip(2 * 261);
        int32_t read = 0;
        ring.ReadInt16Stereo(skip.data(), 261, &read); // the next read starts 39 frames before the end
        std::vector<float> samples;
        for (int32_t i = 0; i < 2 * frames; ++i)
            samples.push_back(kinds[static_cast<size_t>(i * 7) % kinds.size()]);
        ASSERT_EQ(ring.Write(samples.data(), frames), 0);
        std::vector<int16_t> pcm(2 * static_cast<size_t>(frames) + 1, 7);
        ring.ReadInt16Stereo(pcm.data(), frames, &read);
        ASSERT_EQ(read, frames);
        for (size_t i = 0; i < samples.size(); ++i)
            ASSERT_EQ(pcm[i], expected(samples[i])) << frames << " frames, sample " << i;
        EXPECT_EQ(pcm.back(), 7) << "nothing written past the frames read";
    }
}

TEST(AudioRingBuffer, TheStereoReadsRefuseFramesOfAnotherSize)
{
    AudioRingBuffer ring(4, 0, 4);
    const int32_t frame = 1;
    ASSERT_EQ(ring.Write(&frame, 1), 0);
    float left = 0;
    float right = 0;
    int16_t pcm[2];
    int32_t read = -1;
    EXPECT_EQ(ring.ReadFloatStereo(&left, &right, 1, &read), -1);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(ring.ReadInt16Stereo(pcm, 1, &read), -1);
    EXPECT_EQ(ring.GetFill(), 1);
}
