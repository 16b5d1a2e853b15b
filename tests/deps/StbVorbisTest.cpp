/*
 * Feeds stb_vorbis first bytes that are no Ogg stream, then a real Ogg Vorbis file encoded by
 * libsndfile. The decoded tone must match the source in rate, channels, length and, within a
 * tolerance, waveform.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stb_vorbis.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "TempDir.h"

TEST(StbVorbisDependency, RejectsGarbage)
{
    std::array<unsigned char, 64> garbage{};
    // The cast keeps the low byte: i = 7 gives 259, stored as 3. The data starts 0, 37, 74, 111,
    // not with the "OggS" mark of an Ogg page.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<unsigned char>(i * 37);
    int error = 0;
    stb_vorbis* vorbis =
        stb_vorbis_open_memory(garbage.data(), static_cast<int>(garbage.size()), &error, nullptr);
    EXPECT_EQ(vorbis, nullptr);
    EXPECT_NE(error, VORBIS__no_error);
    if (vorbis) stb_vorbis_close(vorbis);
}

// libsndfile writes an Ogg Vorbis file, stb_vorbis reads it back: both ends agree.
TEST(StbVorbisDependency, DecodesAnOggVorbisFile)
{
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    const auto path = (dir.path() / "tone.ogg").string();
    constexpr int kRate = 44100;
    constexpr int kFrames = 11025;
    std::vector<float> tone(kFrames);
    for (int i = 0; i < kFrames; ++i)
        tone[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * i / kRate));
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(out, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(sf_writef_float(out, tone.data(), kFrames), kFrames);
    // The last Ogg pages are written on closing, so the decoder must not open the file earlier.
    ASSERT_EQ(sf_close(out), 0);

    int error = 0;
    stb_vorbis* vorbis = stb_vorbis_open_filename(path.c_str(), &error, nullptr);
    ASSERT_NE(vorbis, nullptr) << "stb_vorbis error " << error;
    const stb_vorbis_info vorbisInfo = stb_vorbis_get_info(vorbis);
    EXPECT_EQ(vorbisInfo.sample_rate, static_cast<unsigned>(kRate));
    EXPECT_EQ(vorbisInfo.channels, 1);
    // The codec is lossy in its values but not in length: the stream records where it ends.
    EXPECT_EQ(stb_vorbis_stream_length_in_samples(vorbis), static_cast<unsigned>(kFrames));
    std::vector<float> back(kFrames);
    // The last argument counts floats and the result counts samples per channel; with one channel
    // they are equal.
    EXPECT_EQ(stb_vorbis_get_samples_float_interleaved(vorbis, 1, back.data(), kFrames), kFrames);
    stb_vorbis_close(vorbis);
    // Lossy, but the same tone: compare away from the codec's start-up.
    float worst = 0.0f;
    for (int i = 1000; i < kFrames - 1000; ++i)
        worst = std::max(worst, std::fabs(back[i] - tone[i]));
    // A tenth of the tone's 0.5 amplitude; a shift of a few samples would already exceed it.
    EXPECT_LT(worst, 0.05f);
}
