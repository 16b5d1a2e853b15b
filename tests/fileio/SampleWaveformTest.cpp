// Recordings loaded for analysis: the sample formats as float values, the file names that choose WAV or
// AIFF, broken files refused with the old content kept, and the amplitude envelopes.
#include "fileio/SampleWaveform.h"
#include "framework/PValue.h"

#include "../support/ScratchFolder.h"
#include "ChunkBytes.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

// Builds a little-endian WAV file in memory; the cases below use tag 1 for integer samples and tag
// 3 for floats. The RIFF size at offset 4 can only be known at the end, so it starts as 0 and is
// patched to the total minus the 8 bytes of id and size.
ChunkBytes Wave(uint16_t tag, uint16_t channels, uint16_t bits, const std::vector<uint8_t>& data)
{
    ChunkBytes b(false);
    b.Id("RIFF").U32(0).Id("WAVE");
    b.Chunk("fmt ", WaveFormatData(tag, channels, 44100, bits)).Chunk("data", data);
    return b.PatchU32(4, static_cast<uint32_t>(b.Size() - 8));
}

// An AIFF file at 44100 Hz with big-endian sample data.
ChunkBytes Aiff(uint16_t channels, uint16_t bits, const std::vector<uint8_t>& data)
{
    ChunkBytes b(true);
    // A sample takes whole bytes, so the bits are rounded up: 16 bits give 2 bytes, and 4 data
    // bytes in one channel make 2 frames. Channels and bits must not be 0, or this divides by
    // zero.
    const uint32_t frames = static_cast<uint32_t>(data.size() / (channels * ((bits + 7) / 8)));
    b.Id("FORM").U32(0).Id("AIFF");
    // The 18 bytes are 2 for channels, 4 for frames, 2 for bits and 10 for the sample rate.
    b.Id("COMM").U32(18).U16(channels).U32(frames).U16(bits);
    b.Bytes({0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}); // 44100 as an 80-bit extended float
    // The chunk size includes the two 32-bit fields, offset and block size, that stand before the
    // samples.
    b.Id("SSND").U32(static_cast<uint32_t>(8 + data.size())).U32(0).U32(0);
    for (uint8_t byte : data)
        b.Bytes({byte});
    return b.PatchU32(4, static_cast<uint32_t>(b.Size() - 8));
}

// A channel that does not exist gives an empty vector, the same as a channel without samples, so
// tests check ChannelCount() where the difference matters.
std::vector<float> Values(const SampleWaveform& waveform, int channel)
{
    const TArray<float>* samples = waveform.Channel(channel);
    return samples != nullptr ? std::vector<float>(samples->begin(), samples->end()) : std::vector<float>{};
}

} // namespace

TEST(SampleWaveform, SampleFormatsDecodeToFloats)
{
    ScratchFolder folder;
    struct Case
    {
        const char* label;
        const char* name;
        ChunkBytes bytes;
        std::vector<std::vector<float>> channels;
    };
    // The factor is 1 / 32767, which makes 32767 come out as 1.0 and pushes -32768 to about
    // -1.00003. The expected value is computed in float as well, because the comparison below is
    // exact.
    const float minus32768 = -32768 * 3.0518509e-05f;
    // Little-endian bytes read from the right: 00 00 40 in 24 bits is 0x400000 / 0x800000 = 0.5,
    // and 00 00 00 C0 in 32 bits is -2^30 / 2^31 = -0.5. In the stereo case the first four bytes
    // belong to channel 0 and the next four to channel 1. The 8-bit file still yields its two
    // samples, both 0.
    const std::vector<Case> cases = {
        {"16-bit: 32767 is 1.0, -32768 a little below -1",
         "a.wav",
         Wave(1, 1, 16, {0xFF, 0x7F, 0x00, 0x80}),
         {{1.0f, minus32768}}},
        {"24-bit: 00 00 80 is -1.0",
         "b.wav",
         Wave(1, 1, 24, {0x00, 0x00, 0x80, 0x00, 0x00, 0x40}),
         {{-1.0f, 0.5f}}},
        {"32-bit integer", "c.wav", Wave(1, 1, 32, {0, 0, 0, 0xC0}), {{-0.5f}}},
        {"32-bit float, interleaved stereo",
         "d.WAV",
         Wave(3, 2, 32, {0, 0, 0x80, 0x3E, 0, 0, 0x80, 0xBF}),
         {{0.25f}, {-1.0f}}},
        {"64-bit float", "e.wav", Wave(3, 1, 64, {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}), {{0.5f}}},
        {"8-bit PCM loads as silence", "f.wav", Wave(1, 1, 8, {0xFF, 0x00}), {{0, 0}}},
        {"AIFF data is big-endian",
         "g.aif",
         Aiff(1, 16, {0x40, 0x00, 0x80, 0x00}),
         {{16384 * 3.0518509e-05f, minus32768}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string path = folder / c.name;
        c.bytes.Save(path);
        SampleWaveform waveform;
        ASSERT_EQ(waveform.Load(path.c_str()), 0);
        EXPECT_EQ(waveform.path, path.c_str());
        EXPECT_EQ(waveform.sampleRate, 44100.0f);
        ASSERT_EQ(waveform.ChannelCount(), static_cast<int>(c.channels.size()));
        for (size_t k = 0; k < c.channels.size(); ++k)
            EXPECT_EQ(Values(waveform, static_cast<int>(k)), c.channels[k]);
    }
}

TEST(SampleWaveform, TheNameChoosesTheFormatAndBrokenFilesKeepTheOldContent)
{
    ScratchFolder folder;
    const ChunkBytes wave = Wave(1, 1, 16, {0xFF, 0x7F, 0x00, 0x80});
    struct Case
    {
        const char* label;
        const char* name;
        // Creates whatever the case needs at the given path; for the missing file it does nothing.
        std::function<void(const std::string&)> make;
        bool loads;
    };
    const std::vector<Case> cases = {
        {"only .wav and .WAV name WAV files: take.Wav is opened as AIFF", "take.Wav",
         [&](const std::string& p) { wave.Save(p); }, false},
        {"a WAV named .aif is opened as AIFF", "take.aif", [&](const std::string& p) { wave.Save(p); },
         false},
        {"a missing file", "missing.wav", [](const std::string&) {}, false},
        {"an empty file", "empty.wav", [](const std::string& p) { WriteTextFile(p, ""); }, false},
        {"a folder", "folder.wav", [](const std::string& p) { std::filesystem::create_directory(p); }, false},
        {"a header without data", "nodata.wav", [](const std::string& p) { Wave(1, 1, 16, {}).Save(p); },
         false},
        {"a data chunk that claims far more than the file holds", "liar.wav",
         [](const std::string& p)
         {
             ChunkBytes b = Wave(1, 1, 16, {1, 0, 2, 0});
             // Offset 40 is the size field of the data chunk: 12 bytes of RIFF header, 24 of
             // format chunk, 4 of id. Only 4 sample bytes follow it, so two samples are expected.
             b.PatchU32(40, 0x7FFFFFF0);
             b.Save(p);
         },
         true},
        {"a cut-off header", "cut.wav",
         [&](const std::string& p)
         {
             // 30 bytes end inside the format chunk, whose contents run from offset 20 to 36.
             std::vector<uint8_t> bytes(wave.Data().begin(), wave.Data().begin() + 30);
             ChunkBytes b(false);
             for (uint8_t x : bytes)
                 b.Bytes({x});
             b.Save(p);
         },
         false},
        {"text", "text.wav", [](const std::string& p) { WriteTextFile(p, "not a sound at all, just words"); },
         false},
    };
    const std::string good = folder / "good.wav";
    wave.Save(good);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // Each case starts from a freshly loaded good file, so the old content is known when the
        // second load fails.
        SampleWaveform waveform(good.c_str());
        ASSERT_EQ(waveform.ChannelCount(), 1);
        const std::string path = folder / c.name;
        c.make(path);
        EXPECT_EQ(waveform.Load(path.c_str()), c.loads ? 0 : -1);
        if (!c.loads)
        {
            // A refused file must change neither the path nor the samples; updating either before
            // the new file is accepted would fail here.
            EXPECT_EQ(waveform.path, good.c_str());
            EXPECT_EQ(Values(waveform, 0), (std::vector<float>{1.0f, -32768 * 3.0518509e-05f}));
        }
        else
        {
            EXPECT_EQ(Values(waveform, 0).size(), 2u); // only what the file holds
        }
    }
}

TEST(SampleWaveform, EnvelopesScaleToTheLoudestWindowAndDropTheQuietTail)
{
    SampleWaveform waveform;
    waveform.sampleRate = 1000; // 10 ms windows of 10 samples
    TArray<float> samples;
    samples.SetCount(40);
    for (int i = 0; i < 10; ++i)
        samples.begin()[i] = i % 2 == 0 ? 0.5f : -0.3f; // (0.5 + 0.3) / 2 = 0.4
    samples.begin()[12] = 0.2f;                         // a positive half only: 0.1
    waveform.channels.Add(samples);

    TArray<float> envelope;
    // The windows measure 0.4, 0.1, 0 and 0. Divided by the loudest they are 1.0 and 0.25, and the
    // two silent ones at the end are dropped. The true argument puts a 0 in front; the next call
    // passes false and gets none.
    waveform.GetEnvelope(envelope, 0, 10, true, 0);
    EXPECT_EQ(std::vector<float>(envelope.begin(), envelope.end()), (std::vector<float>{0, 1.0f, 0.25f}));
    // Only the first window sounds: the envelope ends after its value.
    samples.begin()[12] = 0;
    waveform.channels.begin()[0] = samples;
    waveform.GetEnvelope(envelope, 0, 10, false, 0);
    EXPECT_EQ(std::vector<float>(envelope.begin(), envelope.end()), (std::vector<float>{1.0f}));
    // From sample 10 on there is nothing; a missing channel gives nothing either.
    waveform.GetEnvelope(envelope, 0, 10, true, 10);
    // The leading 0 was asked for here too, but an envelope without sound stays entirely empty.
    EXPECT_TRUE(envelope.IsEmpty());
    waveform.GetEnvelope(envelope, 3, 10, true, 0);
    EXPECT_TRUE(envelope.IsEmpty());
    // A window under one sample still moves on, one sample at a time: 0.5 gives 0.25, -0.3 gives 0.15.
    waveform.GetEnvelope(envelope, -1, 0.1f, false, 0);
    // 0.1 ms at 1000 Hz is a tenth of a sample. Ten values remain, since the samples from 10 on
    // are silent; the last is 0.15 / 0.25 = 0.6. Channel -1 is accepted and gives the values of
    // the one channel there is.
    ASSERT_EQ(envelope.CountItems(), 10);
    EXPECT_FLOAT_EQ(envelope.begin()[0], 1.0f);
    EXPECT_FLOAT_EQ(envelope.begin()[9], 0.6f);
}

TEST(SampleWaveform, SmoothingAndHalving)
{
    TArray<float> envelope{1, 0, 0.5f, 0.5f};
    SmoothEnvelope(envelope);
    // Inner values from the unsmoothed ones: (1 + 0 + 0.5) × 0.333 and (0 + 0.5 + 0.5) × 0.333; then ÷ 1.
    EXPECT_FLOAT_EQ(envelope.begin()[1], 1.5f * 0.333f);
    // Smoothing in place would fail here: with the new left neighbour 0.4995 the result would be
    // about 0.499.
    EXPECT_FLOAT_EQ(envelope.begin()[2], 0.333f);
    EXPECT_FLOAT_EQ(envelope.begin()[0], 1.0f);

    // With two values there is no inner one to average, so only the scaling shows: 0.25 / 0.5 =
    // 0.5.
    TArray<float> quiet{0.5f, 0.25f};
    SmoothEnvelope(quiet);
    EXPECT_FLOAT_EQ(quiet.begin()[0], 1.0f); // scaled by its first (largest) value
    EXPECT_FLOAT_EQ(quiet.begin()[1], 0.5f);
    // The largest value is 0 here, so scaling has to be left out; dividing by it would give NaN.
    TArray<float> silent{0, 0, 0};
    SmoothEnvelope(silent);
    EXPECT_EQ(std::vector<float>(silent.begin(), silent.end()), (std::vector<float>{0, 0, 0}));

    TArray<float> halved{1, 1, 1, 1, 1};
    PValue step = PValue::Float(0.01f);
    HalveEnvelope(halved, step);
    // An odd count rounds up, 5 to 3, and the step doubles so that the envelope still covers its
    // time.
    EXPECT_EQ(halved.CountItems(), 3);
    EXPECT_FLOAT_EQ(step.GetFloat(), 0.02f);
}
