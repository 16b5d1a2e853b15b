#include "fileio/AudioFileInfo.h"
#include "fileio/WAVFile.h"

#include "../support/ScratchFolder.h"
#include "AudioTestFiles.h"

#include <gtest/gtest.h>

TEST(AudioFileInfo, TheExtensionChoosesTheReaderAndTheTextDescribesTheFormat)
{
    ScratchFolder folder;
    const std::vector<short> frames = RampFrames(20, 2);
    struct Case
    {
        const char* name;
        int format;
        int channels;
        int rate;
        const char* text; // empty when no text is shown
    };
    const std::vector<Case> cases = {
        {"take.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, "WAV stereo 16-bit PCM @ 44100 Hz"},
        {"TAKE.WAV", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, "WAV mono 32-bit float @ 48000 Hz"},
        {"take.bwf", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 4, 96000, "WAV 4-channel 24-bit PCM @ 96000 Hz"},
        {"take.wave", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 6, 22050, "WAV >4-channel 16-bit PCM @ 22050 Hz"},
        {"take.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 3, 44100, "AIFF 3-channel 16-bit PCM @ 44100 Hz"},
        {"take.AIFF", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 1, 8000, "AIFF mono 24-bit PCM @ 8000 Hz"},
        {"float.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 1, 8000, ""},
        {"mulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 8000, ""},
        {"aiff-inside.wav", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 8000, ""},
        {"wav-inside.aiff", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, ""},
        {"take.Wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, ""}, // the case must match
        {"take.txt", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder / c.name;
        std::vector<short> values(static_cast<size_t>(20 * c.channels), 100);
        ASSERT_TRUE(WriteAudioFile(path, c.format, c.rate, c.channels, values));
        PString text;
        EXPECT_EQ(AudioFileInfoText(path.c_str(), text), *c.text != '\0');
        EXPECT_STREQ(text.String(), c.text);
    }
    PString text;
    EXPECT_FALSE(AudioFileInfoText(nullptr, text));
    EXPECT_FALSE(WavInfoText(nullptr, text));
    EXPECT_STREQ(text.String(), "WAV [prg error]");
    EXPECT_FALSE(AiffInfoText((folder / "take.wav").c_str(), text));
    EXPECT_STREQ(text.String(), "AIFF [open error]");
}

TEST(AudioFileInfo, TheSampleLoopReaderFindsTheLoopLibsndfileWrote)
{
    ScratchFolder folder;
    const std::string path = folder / "loop.wav";
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* peer = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(peer, nullptr);
    SF_INSTRUMENT instrument{};
    instrument.basenote = 60;
    instrument.velocity_hi = instrument.key_hi = 127;
    instrument.loop_count = 1;
    instrument.loops[0].mode = SF_LOOP_FORWARD;
    instrument.loops[0].start = 100;
    instrument.loops[0].end = 900;
    ASSERT_EQ(sf_command(peer, SFC_SET_INSTRUMENT, &instrument, sizeof instrument), SF_TRUE);
    const std::vector<short> values(1000, 5);
    sf_write_short(peer, values.data(), 1000);
    sf_close(peer);

    uint32_t start = 0, end = 0;
    ASSERT_TRUE(ReadWAVSampleLoop(path.c_str(), start, end));
    EXPECT_EQ(start, 100u);
    // libsndfile stores its end as the loop's last frame, which the smpl chunk holds as it is.
    EXPECT_TRUE(end == 900u || end == 899u) << end;
}
