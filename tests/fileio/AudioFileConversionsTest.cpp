#include "fileio/AudioFile.h"
#include "fileio/AudioSamplePool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::unique_ptr<AudioFile> BufferOf(const std::vector<float>& samples, int32_t channels, int32_t rate = 48000)
{
    auto buffer = std::make_unique<AudioFile>(samples.size() / static_cast<size_t>(channels), channels, rate);
    std::copy(samples.begin(), samples.end(), buffer->Samples().begin());
    return buffer;
}

std::string Address(const void* pointer)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%p", pointer);
    return text;
}
} // namespace

TEST(AudioFileConversions, ScaleTruncateAndClampAtEachWidth)
{
    struct Case
    {
        float sample;
        int16_t bits16;
        int32_t bits24;
        int32_t bits32;
    };
    const Case cases[] = {
        {1.0f, 32767, 8388607, 2147483647},
        {-1.0f, -32767, -8388607, -2147483647},
        {1.5f, 32767, 8388607, 2147483647}, // beyond full scale: held there at every width
        {-1.5f, -32767, -8388607, -2147483647},
        {0.99999f, 32766, 8388523, 2147462143}, // truncated, not rounded
        {0.5f, 16383, 4194303, 1073741823},
        {-0.5f, -16383, -4194303, -1073741823},
        {0.0f, 0, 0, 0},
        {1e-6f, 0, 8, 2147},
        {-1e-6f, 0, -8, -2147},
        {NAN, 0, 0, 0},
        {INFINITY, 32767, 8388607, 2147483647},
    };
    std::vector<float> samples;
    for (const Case& c : cases)
        samples.push_back(c.sample);
    std::vector<int16_t> out16(samples.size());
    std::vector<uint8_t> out24(samples.size() * 3);
    std::vector<int32_t> out32(samples.size());
    ConvertFloatTo16Bit(samples, out16.data());
    ConvertFloatTo24Bit(samples, out24.data());
    ConvertFloatTo32Bit(samples, out32.data());
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const Case& c = cases[i];
        EXPECT_EQ(out16[i], c.bits16) << c.sample;
        // Three bytes, least significant first, read back with the sign of the top byte.
        const uint32_t bytes = static_cast<uint32_t>(out24[3 * i]) |
                               (static_cast<uint32_t>(out24[3 * i + 1]) << 8) |
                               (static_cast<uint32_t>(out24[3 * i + 2]) << 16);
        const int32_t bits24 = static_cast<int32_t>(bytes << 8) >> 8;
        EXPECT_EQ(bits24, c.bits24) << c.sample;
        EXPECT_EQ(out32[i], c.bits32) << c.sample;
    }
    // The 24-bit form of -1.0.
    EXPECT_EQ(out24[3], 0x01);
    EXPECT_EQ(out24[4], 0x00);
    EXPECT_EQ(out24[5], 0x80);
}

TEST(AudioFileConversions, DumpsShowEveryFrame)
{
    const auto buffer = BufferOf({0.5f, -0.25f, 1.0f, 0.0f}, 2, 44100);
    EXPECT_EQ(std::string(buffer->Dump().String()), "AudioBufferFloat(" + Address(buffer.get()) +
                                                        "): frames=2  channels=2  samplerate=44100\n"
                                                        "[0]: 0.50000  -0.25000  \n"
                                                        "[1]: 1.00000  0.00000  \n");

    const float values[] = {0.1f, 0.2f, 0.3f};
    EXPECT_STREQ(DumpFloatFrames(values, 1, 3, 10).String(),
                 "[10]: 0.10000  \n[11]: 0.20000  \n[12]: 0.30000  \n");
    EXPECT_STREQ(DumpFloatFrames(values, 3, 1, -1).String(), "0.10000  0.20000  0.30000  \n");
    EXPECT_STREQ(DumpFloatFrames(values, 0, 1, 0).String(), "");
}

TEST(AudioFileConversions, TheCacheDumpNamesEveryEntry)
{
    AudioSamplePool pool;
    const int32_t empty = pool.AddSample("#nothing yet");
    const int32_t loaded = pool.AddSample("#clip");
    const std::shared_ptr<const AudioFile> clip = BufferOf({0.5f}, 1, 8000);
    const std::shared_ptr<const AudioFile> envelope = BufferOf({0.25f}, 1, 62);
    pool.SetAudioFile(loaded, clip);
    pool.SetPeakEnvelope(loaded, envelope);
    const std::string text = pool.Dump().String();
    const std::string expected = "AudioCache Dump:\n"
                                 "id=" +
                                 std::to_string(empty) +
                                 "  file=#nothing yet  ref=0\n"
                                 "   audio: null\n"
                                 "   audio_envelope: null\n"
                                 "id=" +
                                 std::to_string(loaded) +
                                 "  file=#clip  ref=" + std::to_string(clip.use_count()) + "\n" +
                                 clip->Dump().String() + "\n" + envelope->Dump().String() + "\n";
    EXPECT_EQ(text, expected);
}
