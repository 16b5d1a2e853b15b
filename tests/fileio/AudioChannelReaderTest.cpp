#include "fileio/AudioChannelReader.h"
#include "fileio/AudioFile.h"
#include "fileio/AudioResampling.h"

#include "../support/ScratchFolder.h"
#include "AudioTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

// Channel c of a clip loaded whole at the file's rate, converted whole when rate differs.
std::vector<float> WholeChannel(const std::string& path, int32_t c, int32_t rate)
{
    const AudioFile clip(path.c_str(), 0);
    std::vector<float> channel(clip.FrameCount());
    for (size_t i = 0; i < channel.size(); ++i)
        channel[i] = clip.Samples()[i * static_cast<size_t>(clip.Channels()) + static_cast<size_t>(c)];
    if (rate == 0 || rate == clip.SampleRate()) return channel;
    return ResampleMono(channel, static_cast<double>(rate) / clip.SampleRate());
}

// Everything the reader gives, in reads of varying length.
std::vector<float> ReadAll(AudioChannelReader& reader)
{
    std::vector<float> out;
    std::vector<float> piece(5000);
    for (size_t size = 1;; size = size * 7 % 4999 + 1)
    {
        const size_t got = reader.Read(piece.data(), size);
        if (got == 0) break;
        out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
    }
    return out;
}

} // namespace

// A channel read in pieces is the channel of the whole clip, value for value, converted or not, over many of
// the decoder's blocks and the converter's; a rewind gives it again.
TEST(AudioChannelReader, GivesTheValuesOfTheWholeClipsChannel)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    struct reader_case
    {
        const char* name;
        int format;
        int channels;
        int32_t channel;
        int32_t rate; // asked for; 0 keeps the file's
    };
    const reader_case cases[] = {
        {"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 1, 22050},
        {"stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 0, 0},
        {"mono.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 0, 22050},
        {"four.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 4, 1, 48000},
    };
    constexpr int kRate = 44100;
    constexpr int kFrames = 3 * kRate + 77;
    for (const reader_case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder / c.name;
        ASSERT_TRUE(WriteAudioFile(path, c.format, kRate, c.channels,
                                   SineFrames(kFrames, c.channels, kRate, 331.0, 0.4)));
        AudioChannelReader reader(path.c_str());
        ASSERT_TRUE(reader.IsOpen()) << reader.ErrorText().String();
        EXPECT_EQ(reader.Channels(), std::min(c.channels, 2));
        EXPECT_EQ(reader.FileSampleRate(), kRate);
        EXPECT_EQ(reader.FileFrameCount(), AudioFile(path.c_str(), 0).FrameCount());
        ASSERT_TRUE(reader.Start(c.channel, c.rate));
        const std::vector<float> whole = WholeChannel(path, c.channel, c.rate);
        ASSERT_GT(whole.size(), 60000u);
        EXPECT_EQ(ReadAll(reader), whole);
        reader.Rewind();
        EXPECT_EQ(ReadAll(reader), whole);
    }
}

// A file replaced while it is read keeps the length it was measured with: one cut short reads as silence to
// that length, one that holds a NaN now gives it on for the caller to refuse.
TEST(AudioChannelReader, AFileChangedUnderTheReaderKeepsItsMeasuredLength)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    constexpr int kRate = 22050;
    const std::string path = folder / "take.wav";
    const std::vector<float> tone = SineFrames(kRate, 1, kRate, 440.0, 0.5);
    for (const bool withNaN : {false, true})
    {
        SCOPED_TRACE(withNaN ? "a NaN" : "cut short");
        ASSERT_TRUE(WriteAudioFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, tone));
        AudioChannelReader reader(path.c_str());
        ASSERT_TRUE(reader.Start(0, 0));
        std::vector<float> half(tone.begin(), tone.begin() + kRate / 2);
        if (withNaN) half[100] = std::numeric_limits<float>::quiet_NaN();
        // Written over the same file, which the reader opens again on a rewind.
        ASSERT_TRUE(WriteAudioFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, kRate, 1, half));
        reader.Rewind();
        const std::vector<float> values = ReadAll(reader);
        ASSERT_EQ(values.size(), tone.size());
        if (withNaN)
            EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](float v) { return std::isnan(v); }));
        else
        {
            EXPECT_NEAR(values[1000], tone[1000], 1.0 / 32768);
            EXPECT_TRUE(
                std::all_of(values.begin() + kRate / 2, values.end(), [](float v) { return v == 0.0f; }));
        }
    }
}

// What cannot be read says why in AudioFile's words, before anything is converted.
TEST(AudioChannelReader, RefusesWhatAudioFileRefuses)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    std::vector<float> values = SineFrames(2000, 1, 22050, 440.0, 0.5);
    values[1500] = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(WriteAudioFile(folder / "infinite.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 22050, 1, values));
    WriteTextFile(folder / "text.wav", "not audio at all");
    for (const char* name : {"missing.wav", "infinite.wav", "text.wav"})
    {
        SCOPED_TRACE(name);
        const std::string path = folder / name;
        const AudioFile whole(path.c_str(), 0);
        AudioChannelReader reader(path.c_str());
        EXPECT_FALSE(reader.IsOpen());
        EXPECT_EQ(reader.Status(), whole.Status());
        EXPECT_STREQ(reader.ErrorText().String(), whole.ErrorText().String());
        EXPECT_FALSE(reader.Start(0, 0));
        float sample = 0;
        EXPECT_EQ(reader.Read(&sample, 1), 0u);
    }
    // A channel the file lacks.
    ASSERT_TRUE(WriteAudioFile(folder / "mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050, 1,
                               SineFrames(100, 1, 22050, 440.0, 0.5)));
    AudioChannelReader mono((folder / "mono.wav").c_str());
    EXPECT_FALSE(mono.Start(1, 0));
}
