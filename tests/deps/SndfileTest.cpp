/*
 * Writes a stereo 16-bit WAV with libsndfile and reads it back, expecting the same header values
 * and identical samples. A second test asks the library which major formats it supports.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "TempDir.h"

TEST(SndfileDependency, WritesAndReopensAWav)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const auto path = (dir.path() / "tone.wav").string();

    constexpr int kRate = 22050;
    constexpr int kFrames = 2205;
    std::vector<short> tone(kFrames * 2);
    for (int i = 0; i < kFrames; ++i)
    {
        const double s = std::sin(2.0 * std::numbers::pi * 440.0 * i / kRate);
        tone[2 * i] = static_cast<short>(std::lround(16000.0 * s));
        // The right channel is the left one inverted, so swapped or merged channels would show up
        // in the comparison.
        tone[2 * i + 1] = static_cast<short>(-tone[2 * i]);
    }

    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(sf_writef_short(out, tone.data(), kFrames), kFrames);
    // Closing completes the header and flushes the data, so it has to precede the reopening.
    ASSERT_EQ(sf_close(out), 0);

    // Apart from raw files, sf_open wants the format field to be zero when reading, then fills the
    // structure in.
    SF_INFO readInfo{};
    SNDFILE* in = sf_open(path.c_str(), SFM_READ, &readInfo);
    ASSERT_NE(in, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(readInfo.frames, kFrames);
    EXPECT_EQ(readInfo.samplerate, kRate);
    EXPECT_EQ(readInfo.channels, 2);
    EXPECT_EQ(readInfo.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::vector<short> back(kFrames * 2);
    EXPECT_EQ(sf_readf_short(in, back.data(), kFrames), kFrames);
    // 16-bit PCM is stored without loss, so equality is exact.
    EXPECT_EQ(back, tone);
    sf_close(in);
}

TEST(SndfileDependency, ReportsTheDecodersWeRelyOn)
{
    // WAV, FLAC, Ogg Vorbis and MP3 stand in for dr_libs; MP3 needs libsndfile >= 1.1.
    int count = 0;
    // These queries concern the library itself and need no open file.
    ASSERT_EQ(sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof(count)), 0);
    bool wav = false, flac = false, ogg = false, mp3 = false;
    for (int i = 0; i < count; ++i)
    {
        SF_FORMAT_INFO format{};
        // The field carries the index in and the format code out.
        format.format = i;
        sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &format, sizeof(format));
        wav |= format.format == SF_FORMAT_WAV;
        flac |= format.format == SF_FORMAT_FLAC;
        ogg |= format.format == SF_FORMAT_OGG;
        mp3 |= format.format == SF_FORMAT_MPEG;
    }
    EXPECT_TRUE(wav);
    EXPECT_TRUE(flac);
    EXPECT_TRUE(ogg);
    EXPECT_TRUE(mp3);
}
