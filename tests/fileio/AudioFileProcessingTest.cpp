#include "fileio/AudioFile.h"
#include "fileio/SampleHistory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

AudioFile Filled(size_t frames, int32_t channels, int32_t rate, float value)
{
    AudioFile clip(frames, channels, rate);
    std::fill(clip.Samples().begin(), clip.Samples().end(), value);
    return clip;
}

} // namespace

TEST(AudioFileBuffers, EmptyBuffersAreSilentAndCopiesAreDeep)
{
    AudioFile clip(10, 3, 8000);
    EXPECT_EQ(clip.Status(), audio_status::kOk);
    EXPECT_EQ(clip.Channels(), 3);
    EXPECT_EQ(clip.FrameCount(), 10u);
    ASSERT_EQ(clip.Samples().size(), 30u);
    EXPECT_TRUE(std::all_of(clip.Samples().begin(), clip.Samples().end(), [](float v) { return v == 0.0f; }));

    AudioFile copy(clip);
    clip.Samples()[0] = 1.0f;
    EXPECT_EQ(copy.Samples()[0], 0.0f);
    clip.Reset(4, 2, 44100);
    EXPECT_EQ(clip.Samples().size(), 8u);
    EXPECT_EQ(clip.Samples()[0], 0.0f);
    EXPECT_EQ(clip.SampleRate(), 44100);
}

TEST(AudioFileBuffers, MakeSineFillsEveryChannelAtHalfScale)
{
    AudioFile clip(48000, 2, 48000);
    clip.MakeSine(1000.0f);
    const auto s = clip.Samples();
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_NEAR(s[2], 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 / 48000.0), 1e-6);
    EXPECT_EQ(s[2], s[3]);
    float peak = 0.0f;
    for (float v : s)
        peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.5f, 1e-4f);
    // The phase wraps (in single precision), so the tone stays in tune to the end.
    EXPECT_NEAR(s[2 * 47999], 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * 47999 / 48000.0), 5e-3);
}

// Fades cover 40 ms (1,920 frames at 48 kHz), or the whole of a shorter clip.
TEST(AudioFileBuffers, FadesRampTheFirstOrLastFortyMilliseconds)
{
    struct Case
    {
        size_t frames;
        size_t ramp;
    };
    for (const Case c : {Case{48000, 1920}, Case{1000, 1000}})
    {
        SCOPED_TRACE(c.frames);
        AudioFile in = Filled(c.frames, 2, 48000, 1.0f);
        in.FadeIn();
        AudioFile out = Filled(c.frames, 2, 48000, 1.0f);
        out.FadeOut();
        for (size_t i : {size_t{0}, size_t{1}, c.ramp / 2, c.ramp - 1})
        {
            EXPECT_FLOAT_EQ(in.Samples()[2 * i + 1], static_cast<float>(i) / c.ramp) << i;
            const size_t j = c.frames - c.ramp + i;
            EXPECT_FLOAT_EQ(out.Samples()[2 * j], static_cast<float>(c.ramp - i) / c.ramp) << j;
        }
        if (c.ramp < c.frames)
        {
            EXPECT_EQ(in.Samples()[2 * c.ramp], 1.0f);
            EXPECT_EQ(out.Samples()[2 * (c.frames - c.ramp - 1)], 1.0f);
        }
    }
    AudioFile tiny(0, 1, 10); // 40 ms of 10 Hz is no frame at all
    tiny.FadeIn();
    tiny.FadeOut();
}

// The first call fixes the filter's coefficient; later calls keep it and go on from the running value.
TEST(AudioFileBuffers, LowPassKeepsItsFirstCoefficientAndRunningValue)
{
    constexpr float kRate = 1000.0f;
    const float a = 1.0f / ((1.0f / (2.0f * std::numbers::pi_v<float> * 50.0f) + 1.0f / kRate) * kRate);
    AudioFile clip = Filled(3, 1, 1000, 1.0f);
    clip.LowPass(50.0f);
    float y = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        y = (1.0f - a) * y + a * 1.0f;
        EXPECT_FLOAT_EQ(clip.Samples()[i], y);
    }
    std::fill(clip.Samples().begin(), clip.Samples().end(), 0.0f);
    clip.LowPass(400.0f);
    EXPECT_FLOAT_EQ(clip.Samples()[0], (1.0f - a) * y);

    // Two channels: channel 0 over every frame, then channel 1, through one running value.
    AudioFile stereo(2, 2, 1000);
    stereo.Samples()[0] = 1.0f; // frame 0, left
    stereo.LowPass(50.0f);
    EXPECT_FLOAT_EQ(stereo.Samples()[0], a);
    EXPECT_FLOAT_EQ(stereo.Samples()[2], (1.0f - a) * a);
    EXPECT_FLOAT_EQ(stereo.Samples()[1], (1.0f - a) * (1.0f - a) * a);
}

// Decimation: an impulse shows the filter taps; clips shorter than the filter give silence of the new length.
TEST(AudioFileBuffers, HalvingAndQuarteringFilterAndStayInsideTheClip)
{
    AudioFile halved(12, 1, 48000);
    halved.Samples()[4] = 1.0f;
    halved.HalveRate();
    EXPECT_EQ(halved.SampleRate(), 24000);
    ASSERT_EQ(halved.FrameCount(), 6u);
    // Output k reads frames 2k … 2k + 4: the impulse at 4 meets tap 4, 2 and 0; outputs past frame 7 are 0.
    const std::vector<float> halfTaps = {0.1f, 0.3f, 0.1f, 0.0f, 0.0f, 0.0f};
    for (size_t k = 0; k < 6; ++k)
        EXPECT_FLOAT_EQ(halved.Samples()[k], halfTaps[k]) << k;

    AudioFile quartered(16, 2, 48000);
    quartered.Samples()[2 * 6 + 1] = 1.0f; // frame 6, right
    quartered.QuarterRate();
    EXPECT_EQ(quartered.SampleRate(), 12000);
    ASSERT_EQ(quartered.FrameCount(), 4u);
    const std::vector<float> quarterRight = {0.05f, 0.2f, 0.0f, 0.0f};
    for (size_t k = 0; k < 4; ++k)
    {
        EXPECT_FLOAT_EQ(quartered.Samples()[2 * k], 0.0f);
        EXPECT_FLOAT_EQ(quartered.Samples()[2 * k + 1], quarterRight[k]) << k;
    }

    // Clips shorter than the filter come out empty; from the filter's length on, the outputs it cannot reach
    // stay silent.
    struct Case
    {
        size_t frames;
        size_t halved;
        size_t quartered;
    };
    for (const Case c : {Case{0, 0, 0}, Case{4, 0, 0}, Case{5, 2, 0}, Case{6, 3, 0}, Case{7, 3, 1}})
    {
        SCOPED_TRACE(c.frames);
        AudioFile a = Filled(c.frames, 2, 8000, 1.0f);
        a.HalveRate();
        EXPECT_EQ(a.FrameCount(), c.halved);
        EXPECT_EQ(a.Samples().size(), 2 * c.halved);
        EXPECT_EQ(a.SampleRate(), 4000);
        AudioFile b = Filled(c.frames, 2, 8000, 1.0f);
        b.QuarterRate();
        EXPECT_EQ(b.FrameCount(), c.quartered);
        EXPECT_EQ(b.Samples().size(), 2 * c.quartered);
        if (c.quartered > 0)
        {
            EXPECT_FLOAT_EQ(b.Samples()[0], 1.0f);
        }
    }
}

TEST(AudioFileBuffers, PeakEnvelopeHoldsBlockPeaks)
{
    AudioFile clip(48000, 2, 48000); // blocks of 375 frames
    clip.Samples()[2 * 10] = -0.75f;
    clip.Samples()[2 * 400 + 1] = 0.5f;
    const std::unique_ptr<AudioFile> envelope = clip.MakePeakEnvelope();
    ASSERT_NE(envelope, nullptr);
    EXPECT_EQ(envelope->FrameCount(), 48000u / 375 + 4);
    EXPECT_EQ(envelope->Channels(), 2);
    EXPECT_EQ(envelope->Samples()[0], 0.75f);
    EXPECT_EQ(envelope->Samples()[1], 0.0f);
    EXPECT_EQ(envelope->Samples()[3], 0.5f);
    // One frame after the last block repeats it; the rest stays 0.
    const size_t blocks = 128;
    EXPECT_EQ(envelope->Samples()[2 * blocks], envelope->Samples()[2 * (blocks - 1)]);
    EXPECT_EQ(envelope->Samples()[2 * (blocks + 1)], 0.0f);

    AudioFile failed("/no/such/file.wav", 0);
    EXPECT_EQ(failed.MakePeakEnvelope(), nullptr);
}

TEST(SampleHistoryRing, ReadsTheLatestValuesOldestFirst)
{
    struct Case
    {
        const char* label;
        std::vector<float> pushed;
        std::vector<float> latest;
    };
    const Case cases[] = {
        {"wrapped", {1, 2, 3, 4, 5}, {2, 3, 4, 5}},
        {"partly filled", {1, 2}, {0, 0, 1, 2}},
        {"nothing pushed", {}, {0, 0, 0, 0}},
        {"wrapped twice", {1, 2, 3, 4, 5, 6, 7, 8, 9}, {6, 7, 8, 9}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        SampleHistory history;
        history.Resize(4);
        for (float v : c.pushed)
            history.Push(v);
        std::vector<float> out(4, -1.0f);
        history.ReadLatest(out);
        EXPECT_EQ(out, c.latest);
        EXPECT_EQ(history.PushedCount(), static_cast<int64_t>(c.pushed.size()));
        std::vector<float> two(2);
        history.ReadLatest(two);
        EXPECT_EQ(two, std::vector<float>(c.latest.end() - 2, c.latest.end()));
    }
    SampleHistory unsized;
    unsized.Push(3.0f); // a history never sized holds one value
    std::vector<float> one(1);
    unsized.ReadLatest(one);
    EXPECT_EQ(one[0], 3.0f);
    unsized.Resize(0);
    EXPECT_EQ(unsized.Capacity(), 1);
}

// Live input keeps its samples by absolute position: a reader asks for a stretch from a position and gets it
// only while every sample of it is still held.
TEST(SampleHistoryRing, ReadsByAbsolutePositionWhileTheSamplesAreHeld)
{
    SampleHistory history;
    history.Resize(4);
    const std::vector<float> first = {10, 11, 12};
    const std::vector<float> second = {13, 14, 15};
    history.Push(first, 3);
    history.Push(second, 6);
    EXPECT_EQ(history.EndPosition(), 6u);
    EXPECT_EQ(history.Held(), 4);

    std::vector<float> four(4, -1.0f);
    ASSERT_TRUE(history.ReadAt(2, four));
    EXPECT_EQ(four, (std::vector<float>{12, 13, 14, 15}));
    std::vector<float> untouched(4, -1.0f);
    EXPECT_FALSE(history.ReadAt(1, untouched)) << "position 1 has left the ring";
    EXPECT_FALSE(history.ReadAt(3, untouched)) << "position 6 is not pushed yet";
    EXPECT_EQ(untouched, std::vector<float>(4, -1.0f));

    const std::vector<float> third = {101, 202};
    history.Push(third, 8);
    ASSERT_TRUE(history.ReadAt(4, four));
    EXPECT_EQ(four, (std::vector<float>{14, 15, 101, 202}));

    // A block larger than the ring grows it rather than losing its beginning.
    const std::vector<float> six = {1, 2, 3, 4, 5, 6};
    history.Push(six, 14);
    EXPECT_EQ(history.Capacity(), 6);
    std::vector<float> all(6);
    ASSERT_TRUE(history.ReadAt(8, all));
    EXPECT_EQ(all, six);
}
