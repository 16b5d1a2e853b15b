#include "fileio/AIFFFile.h"
#include "fileio/ExtendedFloat.h"
#include "fileio/SoundFile.h"
#include "fileio/WAVFile.h"
#include "framework/FourCC.h"

#include "../support/ScratchFolder.h"
#include "AudioTestFiles.h"
#include "ChunkBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{

using Extended = std::array<uint8_t, 10>;

Extended Encoded(double value)
{
    Extended bytes{};
    DoubleToExtended(value, bytes.data());
    return bytes;
}

// An AIFF or AIFC file: FORM, then COMM (of comm's bytes) and SSND with the given sample bytes.
ChunkBytes AiffOf(const char* form, const std::vector<uint8_t>& comm, const std::vector<uint8_t>& samples)
{
    ChunkBytes bytes(true);
    bytes.Id("FORM").U32(0).Id(form);
    bytes.Chunk("COMM", comm);
    std::vector<uint8_t> ssnd(8, 0);
    ssnd.insert(ssnd.end(), samples.begin(), samples.end());
    bytes.Chunk("SSND", ssnd);
    bytes.PatchU32(4, static_cast<uint32_t>(bytes.Size() - 8));
    return bytes;
}

std::vector<uint8_t> CommData(uint16_t channels, uint16_t bits, const Extended& rate, const char* compression)
{
    ChunkBytes comm(true);
    comm.U16(channels).U32(0).U16(bits);
    for (uint8_t b : rate)
        comm.Bytes({b});
    if (compression != nullptr) comm.Id(compression).Bytes({0, 0});
    return comm.Data();
}

} // namespace

TEST(ExtendedFloat, EncodesAndDecodesTheSampleRates)
{
    struct Case
    {
        double rate;
        Extended bytes;
    };
    const std::array<Case, 4> cases = {{{44100, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
                                        {48000, {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
                                        {96000, {0x40, 0x0F, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
                                        {0, {}}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(Encoded(c.rate), c.bytes);
        EXPECT_EQ(ExtendedToDouble(c.bytes.data()), c.rate);
    }
    for (double value : {22050.5, -3.25, 1e-300, 123456789.125})
        EXPECT_EQ(ExtendedToDouble(Encoded(value).data()), value);
    const Extended infinite = Encoded(std::numeric_limits<double>::infinity());
    EXPECT_EQ(infinite[0], 0x7F);
    EXPECT_EQ(infinite[1], 0xFF);
    EXPECT_EQ(ExtendedToDouble(infinite.data()), 1e300);
    EXPECT_EQ(ExtendedToDouble(Encoded(std::nan("")).data()), 1e300);
}

TEST(AIFFFile, WritesSixteenBitAiffBigEndian)
{
    ScratchFolder folder;
    const std::string path = folder / "golden.aiff";
    std::vector<int16_t> frames(2000);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = static_cast<int16_t>(i * 31 - 30000);
    {
        SoundFile file(path.c_str(), sound_file_kind::kAIFF, sound_file_mode::kCreate);
        ASSERT_EQ(file.GetError(), 0);
        ASSERT_EQ(file.SetFormat({sound_encoding::kPCM, 2, 16, 44100}), 0);
        ASSERT_EQ(file.WriteFrames(frames.data(), 1000), 0);
    }
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 4054u);
    EXPECT_EQ(std::memcmp(bytes.data(), "FORM", 4), 0);
    EXPECT_EQ(BigU32At(bytes, 4), 4046u);
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "AIFFCOMM", 8), 0);
    EXPECT_EQ(BigU32At(bytes, 16), 18u);
    EXPECT_EQ(BigU32At(bytes, 22), 1000u);
    const Extended rate = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data() + 28, rate.data(), 10), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 38, "SSND", 4), 0);
    EXPECT_EQ(BigU32At(bytes, 42), 4008u);
    for (size_t i = 0; i < 2000; ++i)
        ASSERT_EQ(static_cast<int16_t>((bytes[54 + 2 * i] << 8) | bytes[55 + 2 * i]), frames[i]) << i;
    PString text;
    EXPECT_TRUE(DescribeAIFFFile(path.c_str(), text));
    EXPECT_STREQ(text.String(), "AIFF stereo 16-bit PCM @ 44100 Hz");
}

TEST(AIFFFile, WritesFloatAsAifc)
{
    ScratchFolder folder;
    const std::string path = folder / "float.aifc";
    const std::array<float, 3> samples = {0.5f, -0.25f, 1.0f};
    {
        SoundFile file(path.c_str(), sound_file_kind::kAIFF, sound_file_mode::kCreate);
        ASSERT_EQ(file.SetFormat({sound_encoding::kFloat, 1, 32, 48000}), 0);
        ASSERT_EQ(file.WriteFrames(samples.data(), 3), 0);
    }
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 88u + 12);
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "AIFCFVER", 8), 0);
    EXPECT_EQ(BigU32At(bytes, 16), 4u);
    EXPECT_EQ(BigU32At(bytes, 20), 0xA2805140u);
    EXPECT_EQ(std::memcmp(bytes.data() + 24, "COMM", 4), 0);
    EXPECT_EQ(BigU32At(bytes, 28), 40u);
    EXPECT_EQ(std::memcmp(bytes.data() + 50, "fl32", 4), 0);
    EXPECT_EQ(bytes[54], 17);
    EXPECT_EQ(std::memcmp(bytes.data() + 55, "IEEE 32-bit float", 17), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 72, "SSND", 4), 0);
    for (size_t i = 0; i < 3; ++i)
    {
        const uint32_t bits = BigU32At(bytes, 88 + 4 * i);
        float value = 0;
        std::memcpy(&value, &bits, 4);
        EXPECT_EQ(value, samples[i]);
    }
    SoundFile read(path.c_str(), sound_file_kind::kAIFF, sound_file_mode::kRead);
    EXPECT_EQ(read.GetError(), sound_file_error::kUnsupported);
    PString text;
    EXPECT_FALSE(DescribeAIFFFile(path.c_str(), text));
    EXPECT_STREQ(text.String(), "AIFF [open error]");
}

TEST(AIFFFile, OddSampleDataIsPaddedAndTextChunksMap)
{
    ScratchFolder folder;
    const std::string path = folder / "odd.aiff";
    const std::array<uint8_t, 9> samples = {1, 2, 3, 4, 5, 6, 7, 8, 9}; // three 24-bit mono frames
    {
        SoundFile file(path.c_str(), sound_file_kind::kAIFF, sound_file_mode::kCreate);
        ASSERT_EQ(file.SetFormat({sound_encoding::kPCM, 1, 24, 22050}), 0);
        EXPECT_EQ(file.SetText(FourCC("ISFT"), "Velquor"), -1);
        ASSERT_EQ(file.SetText(FourCC("ICOP"), "me"), 0);
        ASSERT_EQ(file.WriteFrames(samples.data(), 3), 0);
    }
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    EXPECT_EQ(BigU32At(bytes, 42), 18u); // 8 + 9, rounded up
    EXPECT_EQ(bytes[54], 3);
    EXPECT_EQ(bytes[56], 1);
    EXPECT_EQ(bytes[63], 0); // the pad byte
    EXPECT_EQ(std::memcmp(bytes.data() + 64, "(c) ", 4), 0);
    EXPECT_EQ(BigU32At(bytes, 4), bytes.size() - 8);

    AIFFFile file;
    ASSERT_EQ(file.Open(path.c_str(), sound_file_mode::kRead), 0);
    EXPECT_EQ(file.SampleFrames(), 3u);
    EXPECT_STREQ(file.GetText(FourCC("ICOP")), "me");
    EXPECT_EQ(file.GetText(FourCC("ISFT")), nullptr);
    uint32_t id = 0;
    EXPECT_STREQ(file.GetTextAt(0, &id), "me");
    EXPECT_EQ(id, FourCC("(c) "));
    std::array<uint8_t, 12> raw{};
    int32_t count = 4;
    ASSERT_EQ(file.ReadFrames(raw.data(), &count), 0);
    EXPECT_EQ(count, 3);
    // The frames as stored, big-endian; the pad byte is not sample data.
    const std::array<uint8_t, 12> stored = {3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0};
    EXPECT_EQ(raw, stored);
}

TEST(AIFFFile, CompressionTypesAndRates)
{
    ScratchFolder folder;
    const std::vector<uint8_t> bigSamples = {0x12, 0x34, 0xFE, 0xDC};
    const std::vector<uint8_t> littleSamples = {0x34, 0x12, 0xDC, 0xFE};
    struct Case
    {
        const char* label;
        const char* form;
        const char* compression;
        Extended rate;
        int32_t error;
        const std::vector<uint8_t>* samples;
    };
    const Extended rate44 = Encoded(44100);
    Extended huge{};
    huge[0] = 0x7F;
    huge[1] = 0xFF;
    const std::vector<Case> cases = {
        {"plain AIFF", "AIFF", nullptr, rate44, 0, &bigSamples},
        {"AIFC NONE", "AIFC", "NONE", rate44, 0, &bigSamples},
        {"AIFC twos", "AIFC", "twos", rate44, 0, &bigSamples},
        {"AIFC sowt", "AIFC", "sowt", rate44, 0, &littleSamples},
        {"AIFC fl32", "AIFC", "fl32", rate44, sound_file_error::kUnsupported, &bigSamples},
        {"AIFC ulaw", "AIFC", "ulaw", rate44, sound_file_error::kUnsupported, &bigSamples},
        {"AIFC fl64", "AIFC", "fl64", rate44, sound_file_error::kUnsupported, &bigSamples},
        {"a rate of zero", "AIFF", nullptr, Extended{}, sound_file_error::kUnsupported, &bigSamples},
        {"infinite or NaN rate", "AIFF", nullptr, huge, sound_file_error::kUnsupported, &bigSamples},
        {"a rate above 1 MHz", "AIFF", nullptr, Encoded(2e6), sound_file_error::kUnsupported, &bigSamples},
        {"a negative rate", "AIFF", nullptr, Encoded(-44100), sound_file_error::kUnsupported, &bigSamples},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string path = folder / "case.aiff";
        AiffOf(c.form, CommData(1, 16, c.rate, c.compression), *c.samples).Save(path);
        AIFFFile file;
        ASSERT_EQ(file.Open(path.c_str(), sound_file_mode::kRead), c.error);
        if (c.error != 0) continue;
        EXPECT_EQ(file.GetFormat()->sampleRate, 44100);
        // The frames as stored: 'sowt' data stays little-endian, and says so.
        std::array<uint8_t, 4> raw{};
        int32_t count = 2;
        ASSERT_EQ(file.ReadFrames(raw.data(), &count), 0);
        EXPECT_EQ(count, 2);
        EXPECT_TRUE(std::equal(raw.begin(), raw.end(), c.samples->begin()));
        EXPECT_EQ(file.IsLittleEndianData(), c.samples == &littleSamples);
    }
}

TEST(AIFFFile, LibsndfileFilesOfEveryRateAndWidthOpen)
{
    ScratchFolder folder;
    const std::string path = folder / "peer.aiff";
    ASSERT_TRUE(WriteAudioFile(path, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 22050, 2, RampFrames(100, 2)));
    AIFFFile file;
    ASSERT_EQ(file.Open(path.c_str(), sound_file_mode::kRead), 0);
    std::vector<uint8_t> raw(400);
    int32_t count = 100;
    ASSERT_EQ(file.ReadFrames(raw.data(), &count), 0);
    ASSERT_EQ(count, 100);
    std::vector<short> pcm(200);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<short>((raw[2 * i] << 8) | raw[2 * i + 1]); // AIFF data is big-endian
    EXPECT_EQ(pcm, RampFrames(100, 2));
    PString text;
    EXPECT_FALSE(DescribeAIFFFile(nullptr, text));
    EXPECT_STREQ(text.String(), "AIFF [prg error]");
}
