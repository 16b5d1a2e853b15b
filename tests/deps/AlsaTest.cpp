/*
 * Opens ALSA's null playback device, configures it as 16-bit stereo at 48 kHz and writes one block
 * of silence.
 */
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

TEST(AlsaDependency, NullPcmAcceptsFrames)
{
    EXPECT_FALSE(std::string(snd_asoundlib_version()).empty());

    // The "null" PCM lives in user space: no sound card needed.
    snd_pcm_t* pcm = nullptr;
    ASSERT_EQ(snd_pcm_open(&pcm, "null", SND_PCM_STREAM_PLAYBACK, 0), 0);
    ASSERT_EQ(
        snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, 48000, 1, 100000),
        0);
    // Two interleaved samples per frame: 512 shorts are the 256 frames written below.
    std::array<short, 256 * 2> silence{};
    EXPECT_EQ(snd_pcm_writei(pcm, silence.data(), 256), 256);
    EXPECT_EQ(snd_pcm_close(pcm), 0);
}
