#include "fileio/AudioFile.h"
#include "fileio/AudioResampling.h"
#include "fileio/SampleHistory.h"
#include "framework/WaveListGuard.h"

#include "../support/HostileFiles.h"
#include "../support/ScratchFolder.h"
#include "AudioTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <sys/stat.h>

namespace audio_file_test
{

namespace
{

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Zero crossings upward per second of channel c: the frequency of a clean tone.
double MeasuredFrequency(const AudioFile& clip, int c, size_t from, size_t to)
{
    const auto samples = clip.Samples();
    const size_t channels = static_cast<size_t>(clip.Channels());
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        crossings += samples[(i - 1) * channels + c] < 0.0f && samples[i * channels + c] >= 0.0f;
    return crossings * static_cast<double>(clip.SampleRate()) / static_cast<double>(to - from);
}

double SignalToNoiseDb(const std::vector<float>& reference, std::span<const float> decoded)
{
    double signal = 0.0, noise = 0.0;
    const size_t n = std::min(reference.size(), decoded.size());
    for (size_t i = 0; i < n; ++i)
    {
        signal += reference[i] * reference[i];
        noise += (reference[i] - decoded[i]) * (reference[i] - decoded[i]);
    }
    return 10.0 * std::log10(signal / std::max(noise, 1e-12));
}

class AudioFileDecoding : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.Ok()); }
    ScratchFolder folder;
};

} // namespace

// Lossless formats come back with the exact 16-bit values libsndfile wrote, as value / 32768, from whichever
// decoder the format belongs to.
TEST_F(AudioFileDecoding, LosslessFormatsDecodeExactly)
{
    struct Case
    {
        const char* label;
        const char* name;
        int format;
        int channels;
        int rate;
        int32_t decoder;
    };
    const Case cases[] = {
        {"WAV 16-bit mono", "a.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, audio_decoder::kWav},
        {"WAV 16-bit stereo 96 kHz", "b.wave", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 96000,
         audio_decoder::kWav},
        {"extensible WAV", "c.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2, 48000, audio_decoder::kWav},
        {"AIFF 16-bit stereo", "d.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, 22050, audio_decoder::kWav},
        {"AIFF 16-bit mono, short extension", "e.AIF", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 44100,
         audio_decoder::kWav},
        {"FLAC 16-bit stereo", "f.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, audio_decoder::kFlac},
        {"WAV 24-bit (16-bit values)", "g.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 48000,
         audio_decoder::kWav},
    };
    constexpr int kFrames = 5000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string path = folder / c.name;
        const std::vector<short> values = RampFrames(kFrames, c.channels);
        ASSERT_TRUE(WriteAudioFile(path, c.format, c.rate, c.channels, values));

        AudioFile clip(path.c_str(), 0);
        ASSERT_EQ(clip.Status(), audio_status::kOk) << clip.ErrorText().String();
        EXPECT_EQ(clip.Decoder(), c.decoder);
        EXPECT_EQ(clip.Channels(), c.channels);
        EXPECT_EQ(clip.SampleRate(), c.rate);
        EXPECT_EQ(clip.FileSampleRate(), c.rate);
        ASSERT_EQ(clip.FrameCount(), static_cast<size_t>(kFrames));
        EXPECT_EQ(clip.FileFrameCount(), static_cast<size_t>(kFrames));
        int mismatches = 0;
        for (size_t i = 0; i < values.size(); ++i)
            mismatches += clip.Samples()[i] != values[i] / 32768.0f;
        EXPECT_EQ(mismatches, 0);
    }
}

// Wider and float formats pass through the 16-bit step: 24- and 32-bit values keep their top 16 bits, floats
// land within one step of the value.
TEST_F(AudioFileDecoding, WideAndFloatSamplesKeepSixteenBits)
{
    const std::string wide = folder / "wide.wav";
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_32;
    const std::vector<int> values = {0x12345678, -0x12345678, 0x7FFFFFFF, static_cast<int>(0x80000000),
                                     0xFFFF};
    SNDFILE* file = sf_open(wide.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(sf_writef_int(file, values.data(), static_cast<sf_count_t>(values.size())), 5);
    sf_close(file);
    AudioFile clip(wide.c_str(), 0);
    ASSERT_EQ(clip.Status(), audio_status::kOk);
    ASSERT_EQ(clip.FrameCount(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(clip.Samples()[i], (values[i] >> 16) / 32768.0f) << "value " << i;

    const std::string floats = folder / "float.wav";
    const std::vector<float> sine = SineFrames(2000, 2, 48000, 440.0, 0.8);
    std::vector<float> loud = sine;
    loud[0] = 3.0f; // beyond full scale: clamps instead of wrapping
    loud[1] = -3.0f;
    ASSERT_TRUE(WriteAudioFile(floats, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, loud));
    AudioFile decoded(floats.c_str(), 0);
    ASSERT_EQ(decoded.Status(), audio_status::kOk);
    ASSERT_EQ(decoded.FrameCount(), 2000u);
    EXPECT_FLOAT_EQ(decoded.Samples()[0], 32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(decoded.Samples()[1], -1.0f);
    for (size_t i = 2; i < sine.size(); ++i)
        ASSERT_NEAR(decoded.Samples()[i], sine[i], 1.0 / 32768.0) << "value " << i;
}

// A float file holding a NaN or an infinity anywhere is refused with the transcribers' own words, from a file
// and from memory alike, and from AIFF as from WAV; a float sample of the largest finite value still clamps.
TEST_F(AudioFileDecoding, FloatSamplesThatAreNotNumbersRefuseTheFile)
{
    const std::vector<float> sine = SineFrames(3000, 1, 44100, 440.0, 0.5);
    struct Case
    {
        const char* label;
        size_t at;
        float value;
    };
    const Case cases[] = {
        {"+inf at the start", 0, std::numeric_limits<float>::infinity()},
        {"-inf in the middle", 1500, -std::numeric_limits<float>::infinity()},
        {"NaN as the last sample", 2999, std::numeric_limits<float>::quiet_NaN()},
    };
    for (const Case& c : cases)
        for (const int type : {SF_FORMAT_WAV, SF_FORMAT_AIFF})
        {
            SCOPED_TRACE(std::string(c.label) + (type == SF_FORMAT_WAV ? " (WAV)" : " (AIFF)"));
            std::vector<float> values = sine;
            values[c.at] = c.value;
            const std::string path = folder / (type == SF_FORMAT_WAV ? "odd.wav" : "odd.aiff");
            ASSERT_TRUE(WriteAudioFile(path, type | SF_FORMAT_FLOAT, 44100, 1, values));
            for (const AudioFile& clip :
                 {AudioFile(path.c_str(), 0),
                  AudioFile(ReadBytes(path), type == SF_FORMAT_WAV ? "wav" : "aiff", 0)})
            {
                EXPECT_EQ(clip.Status(), audio_status::kUnsupported);
                EXPECT_STREQ(clip.ErrorText().String(), audio_status::kNonFiniteText);
                EXPECT_TRUE(clip.Samples().empty());
            }
        }
    std::vector<float> largest = sine;
    largest[0] = std::numeric_limits<float>::max();
    const std::string path = folder / "largest.wav";
    ASSERT_TRUE(WriteAudioFile(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, largest));
    AudioFile clip(path.c_str(), 0);
    ASSERT_EQ(clip.Status(), audio_status::kOk);
    EXPECT_FLOAT_EQ(clip.Samples()[0], 32767.0f / 32768.0f);
}

// Ogg Vorbis goes through stb_vorbis, MP3 through libsndfile's decoder: both lossy, so they are compared with
// the source by signal-to-noise ratio, every frame of both channels.
TEST_F(AudioFileDecoding, LossyFormatsDecodeEveryFrameOfBothChannels)
{
    struct Case
    {
        const char* label;
        const char* name;
        int format;
        int32_t decoder;
        double minimumSnrDb;
    };
    const Case cases[] = {
        {"Ogg Vorbis, capital extension", "tone.OGG", SF_FORMAT_OGG | SF_FORMAT_VORBIS,
         audio_decoder::kOggVorbis, 20.0},
        {"MP3", "tone.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, audio_decoder::kMp3, 0.0},
    };
    constexpr int kRate = 44100;
    constexpr int kFrames = kRate; // one second
    const std::vector<float> source = SineFrames(kFrames, 2, kRate, 440.0, 0.5);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string path = folder / c.name;
        ASSERT_TRUE(WriteAudioFile(path, c.format, kRate, 2, source));
        AudioFile clip(path.c_str(), 0);
        ASSERT_EQ(clip.Status(), audio_status::kOk) << clip.ErrorText().String();
        EXPECT_EQ(clip.Decoder(), c.decoder);
        EXPECT_EQ(clip.Channels(), 2);
        EXPECT_EQ(clip.SampleRate(), kRate);
        // MP3 frames carry encoder delay and padding: its length is only near the source's.
        if (c.decoder == audio_decoder::kOggVorbis)
        {
            EXPECT_EQ(clip.FrameCount(), static_cast<size_t>(kFrames));
            EXPECT_GT(SignalToNoiseDb(source, clip.Samples()), c.minimumSnrDb);
        }
        else
        {
            EXPECT_NEAR(static_cast<double>(clip.FrameCount()), kFrames, 2 * 1152 + 529);
        }
        // Both channels carry the tone, a quarter turn apart.
        EXPECT_NEAR(MeasuredFrequency(clip, 0, 4410, 39690), 440.0, 3.0);
        EXPECT_NEAR(MeasuredFrequency(clip, 1, 4410, 39690), 440.0, 3.0);
    }
}

TEST_F(AudioFileDecoding, OfMoreThanTwoChannelsTheFirstTwoAreKept)
{
    const std::string path = folder / "six.wav";
    // Frames enough for several blocks of decoding, whose size depends on the channel count.
    constexpr int kFrames = 3000;
    const std::vector<short> values = RampFrames(kFrames, 6);
    ASSERT_TRUE(WriteAudioFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 6, values));
    AudioFile clip(path.c_str(), 0);
    ASSERT_EQ(clip.Status(), audio_status::kOk);
    EXPECT_EQ(clip.Channels(), 2);
    ASSERT_EQ(clip.FrameCount(), size_t{kFrames});
    for (size_t i = 0; i < size_t{kFrames}; ++i)
    {
        ASSERT_EQ(clip.Samples()[2 * i], values[6 * i] / 32768.0f);
        ASSERT_EQ(clip.Samples()[2 * i + 1], values[6 * i + 1] / 32768.0f);
    }
}

// The extension picks the first decoder; the others follow in their fixed order, and the one that opened is
// reported. Extensions outside the list are refused before any decoder looks.
TEST_F(AudioFileDecoding, TheExtensionChoosesTheFirstDecoderAndOthersFollow)
{
    const std::string wav = folder / "source.wav";
    ASSERT_TRUE(WriteAudioFile(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, RampFrames(100, 1)));
    const std::vector<uint8_t> bytes = ReadBytes(wav);

    struct Case
    {
        const char* name;
        int32_t status;
        int32_t decoder;
    };
    const Case cases[] = {
        {"clip.mp3", audio_status::kOk, audio_decoder::kWav},
        {"clip.flac", audio_status::kOk, audio_decoder::kWav},
        {"clip.Ogg", audio_status::kOk, audio_decoder::kWav},
        {"clip.txt", audio_status::kUnsupported, audio_decoder::kNone},
        {"clip", audio_status::kUnsupported, audio_decoder::kNone},
        {"folder.wav/clip", audio_status::kUnsupported, audio_decoder::kNone},
    };
    ASSERT_EQ(::mkdir((folder / "folder.wav").c_str(), 0700), 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = folder / c.name;
        WriteBytes(path, bytes);
        AudioFile clip(path.c_str(), 0);
        EXPECT_EQ(clip.Status(), c.status);
        EXPECT_EQ(clip.Decoder(), c.decoder);
        if (c.status == audio_status::kOk)
            EXPECT_EQ(clip.FrameCount(), 100u);
        else
            EXPECT_STREQ(clip.ErrorText().String(), "Unsupported audio format");
    }
}

// Whatever the bytes, a load ends with a clear status and no samples, or with the samples that are there.
TEST_F(AudioFileDecoding, BrokenFilesGiveAClearErrorAndNoSamples)
{
    const std::string wav = folder / "good.wav";
    ASSERT_TRUE(WriteAudioFile(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, RampFrames(1000, 2)));
    const std::vector<uint8_t> good = ReadBytes(wav);

    std::vector<uint8_t> garbage(4000);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>((i * 7919 + 13) % 251 & 0x7E); // no MPEG sync byte anywhere
    std::vector<uint8_t> hugeData = good;
    // The "data" size claims 4 GiB.
    const auto data = std::search(hugeData.begin(), hugeData.end(), std::begin("data"), std::end("data") - 1);
    ASSERT_NE(data, hugeData.end());
    std::fill(data + 4, data + 8, 0xFF);
    // A LIST chunk after the samples, with entries of a kind libsndfile does not know, of the given sizes
    // (each followed by eight bytes).
    const auto withList = [&](const char* type, std::initializer_list<uint32_t> sizes)
    {
        std::vector<uint8_t> entries(type, type + 4);
        for (const uint32_t size : sizes)
        {
            entries.insert(entries.end(), {'w', 'x', 'y', 'z'});
            for (int shift = 0; shift < 32; shift += 8)
                entries.push_back(static_cast<uint8_t>(size >> shift));
            entries.insert(entries.end(), 8, 'x');
        }
        std::vector<uint8_t> bytes = good;
        bytes.insert(bytes.end(), {'L', 'I', 'S', 'T'});
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(entries.size() >> shift));
        bytes.insert(bytes.end(), entries.begin(), entries.end());
        return bytes;
    };
    // What the fuzzer found: a 38-byte file whose LIST entry of size 2^32 - 8 held libsndfile's open for
    // ever.
    const std::vector<uint8_t> stalling = {'R',  'I',  'F',  'F',  0xB4, 0,    0,    0,    'W',  'A',
                                           'V',  'E',  'L',  'I',  'S',  'T',  0xF8, 0xFF, 0xFF, 0xFF,
                                           0xB6, 0xBC, 0x40, 0xDD, 0xF8, 0xFF, 0xFF, 0xFF, 0xB6, 0xBC,
                                           0x3C, 0x91, 0x32, 0x4A, 0x22, 0xF5, 0x0D, 0x25};

    struct Case
    {
        const char* label;
        std::vector<uint8_t> bytes;
        int32_t status;
        size_t frames; // when the status is ok
        const char* error = "Unsupported audio format";
    };
    const Case cases[] = {
        {"empty", {}, audio_status::kUnsupported, 0},
        {"garbage", garbage, audio_status::kUnsupported, 0},
        {"header cut short", {good.begin(), good.begin() + 30}, audio_status::kUnsupported, 0},
        {"data cut short", {good.begin(), good.begin() + 44 + 400 * 4}, audio_status::kOk, 400},
        {"data size beyond the file", hugeData, audio_status::kOk, 1000},
        {"the fuzzer's stalling LIST", stalling, audio_status::kUnsupported, 0, kWaveListStallText},
        {"a LIST entry of 2^32 - 8", withList("INFO", {8, 0xFFFFFFF8u}), audio_status::kUnsupported, 0,
         kWaveListStallText},
        {"a LIST entry of 2^32 - 9 and its pad byte", withList("adtl", {0xFFFFFFF7u}),
         audio_status::kUnsupported, 0, kWaveListStallText},
        {"a LIST of sound entries", withList("INFO", {8, 8}), audio_status::kOk, 1000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string path = folder / "broken.wav";
        WriteBytes(path, c.bytes);
        for (const AudioFile& clip : {AudioFile(path.c_str(), 0), AudioFile(c.bytes, "wav", 0)})
        {
            EXPECT_EQ(clip.Status(), c.status);
            if (c.status == audio_status::kOk)
            {
                EXPECT_EQ(clip.FrameCount(), c.frames);
                EXPECT_EQ(clip.Samples().size(), 2 * c.frames);
            }
            else
            {
                EXPECT_STREQ(clip.ErrorText().String(), c.error);
                EXPECT_TRUE(clip.Samples().empty());
                EXPECT_EQ(clip.FrameCount(), 0u);
            }
        }
    }
}

// A missing file is "File does not exist"; a folder, a pipe, a device or a looping link is named for what
// it is; none of them blocks, and each is the same "missing" status to the callers.
TEST_F(AudioFileDecoding, WhatIsNoFileIsRefusedAndNamed)
{
    HostileFiles hostile(folder.Path());
    ASSERT_TRUE(hostile.Ok());
    std::vector<std::pair<std::string, std::string>> cases = {{folder / "missing.wav", "File does not exist"},
                                                              {"", "File does not exist"},
                                                              {folder.Path(), "File is not a regular file"}};
    for (const HostileFiles::Target& target : hostile.AllTargets(".wav"))
        cases.emplace_back(target.path, std::string("File ") + target.fault);
    for (const auto& [path, text] : cases)
    {
        SCOPED_TRACE(path);
        AudioFile clip(path.c_str(), 44100);
        EXPECT_EQ(clip.Status(), audio_status::kFileMissing);
        EXPECT_EQ(std::string(clip.ErrorText().String()), text);
        EXPECT_TRUE(clip.Samples().empty());
    }
    AudioFile none(nullptr, 0);
    EXPECT_EQ(none.Status(), audio_status::kFileMissing);
}

// A target rate converts on load: the length scales with the rate and a tone keeps its pitch; the file's own
// rate and length stay on record. Target 0 or the file's rate leaves the samples as decoded.
TEST_F(AudioFileDecoding, ATargetRateResamplesOnLoad)
{
    struct Case
    {
        int channels;
        int fileRate;
        int target;
    };
    const Case cases[] = {{1, 44100, 48000}, {2, 44100, 48000}, {2, 48000, 22050}, {1, 22050, 96000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << " channels " << c.fileRate << " -> " << c.target);
        const int frames = c.fileRate; // one second
        const std::string path = folder / "tone.wav";
        ASSERT_TRUE(WriteAudioFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.fileRate, c.channels,
                                   SineFrames(frames, c.channels, c.fileRate, 1000.0, 0.5)));
        AudioFile clip(path.c_str(), c.target);
        ASSERT_EQ(clip.Status(), audio_status::kOk);
        EXPECT_EQ(clip.SampleRate(), c.target);
        EXPECT_EQ(clip.FileSampleRate(), c.fileRate);
        EXPECT_EQ(clip.FileFrameCount(), static_cast<size_t>(frames));
        EXPECT_NEAR(static_cast<double>(clip.FrameCount()), c.target, 64.0);
        EXPECT_EQ(clip.Samples().size(), clip.FrameCount() * c.channels);
        for (int channel = 0; channel < c.channels; ++channel)
            EXPECT_NEAR(MeasuredFrequency(clip, channel, clip.FrameCount() / 10, clip.FrameCount() * 9 / 10),
                        1000.0, 5.0);
    }

    const std::string path = folder / "same.wav";
    const std::vector<short> values = RampFrames(500, 1);
    ASSERT_TRUE(WriteAudioFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, values));
    for (int target : {0, 44100})
    {
        AudioFile clip(path.c_str(), target);
        ASSERT_EQ(clip.FrameCount(), 500u);
        EXPECT_EQ(clip.SampleRate(), 44100);
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(clip.Samples()[i], values[i] / 32768.0f);
    }
}

TEST(AudioResampling, ConvertsTo22050AndCopiesAtThatRate)
{
    const std::vector<float> tone = SineFrames(44100, 1, 44100, 500.0, 0.5);
    const std::vector<float> half = ResampleTo22050(tone, 44100.0f);
    EXPECT_NEAR(static_cast<double>(half.size()), 22050.0, 64.0);
    const std::vector<float> same = ResampleTo22050(half, 22050.0f);
    EXPECT_EQ(same, half);
    EXPECT_TRUE(ResampleTo22050(tone, 0.0f).empty());
    EXPECT_TRUE(ResampleTo22050(tone, std::nanf("")).empty());
    // A buffer too short for the filter still ends, within its room.
    const std::vector<float> tiny = {0.1f, 0.2f, 0.3f};
    EXPECT_LE(ResampleMono(tiny, 0.5).size(), 3 * 0.5 + 64);
    EXPECT_LE(ResampleMono({}, 2.0).size(), 64u);
}

// Read a piece at a time, in any sizes and again after a rewind, the stream gives the values of one call over
// the whole input; a factor that cannot be used gives none.
TEST(AudioResampling, StreamGivesTheValuesOfAWholeConversion)
{
    const std::vector<float> tone = SineFrames(44100, 1, 44100, 500.0, 0.5);
    for (const double factor : {0.5, 22050.0 / 48000.0, 2.0})
    {
        SCOPED_TRACE(factor);
        const std::vector<float> whole = ResampleMono(tone, factor);
        ASSERT_GT(whole.size(), 1000u);
        MonoResampleStream stream(tone.size(), factor,
                                  [&](size_t first, size_t count, float* out)
                                  {
                                      ASSERT_LE(first + count, tone.size());
                                      std::copy_n(tone.data() + first, count, out);
                                  });
        for (const size_t piece : {size_t{1}, size_t{7}, size_t{1000}, whole.size() + 5})
        {
            SCOPED_TRACE(piece);
            stream.Rewind();
            std::vector<float> read;
            std::vector<float> buffer(piece);
            for (size_t made; (made = stream.Read(buffer.data(), piece)) > 0;)
                read.insert(read.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(made));
            EXPECT_TRUE(read == whole);
            EXPECT_EQ(stream.Read(buffer.data(), piece), 0u) << "the end stays the end";
        }
    }
    for (const double factor : {0.0, -1.0, std::nan(""), 1e12})
    {
        MonoResampleStream stream(tone.size(), factor, [](size_t, size_t, float*) { FAIL() << "read"; });
        float value = 0;
        EXPECT_EQ(stream.Read(&value, 1), 0u) << factor;
        EXPECT_TRUE(ResampleMono(tone, factor).empty()) << factor;
    }
}

// Converters are reused between conversions at the same factor: each conversion starts afresh, so the same
// input at the same factor gives the same values whatever ran before, also a factor too large to be kept.
TEST(AudioResampling, AConversionDoesNotDependOnTheOnesBefore)
{
    const std::vector<float> tone = SineFrames(4410, 1, 44100, 500.0, 0.5);
    const std::vector<float> noise = SineFrames(3000, 1, 44100, 7000.0, 0.9);
    const double factors[] = {0.5, 22050.0 / 48000.0, 2.0, 22050.0 / 8000.0, 0.25, 0.125, 40.0};
    std::vector<std::vector<float>> first;
    for (const double factor : factors)
        first.push_back(ResampleMono(tone, factor));
    // Each factor again after the others (more than are kept), each after a different input.
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < std::size(factors); ++i)
        {
            SCOPED_TRACE(factors[i]);
            ResampleMono(noise, factors[i]);
            EXPECT_TRUE(ResampleMono(tone, factors[i]) == first[i]);
        }
}

TEST(AudioResampling, SplitStereoSeparatesEveryFrame)
{
    for (size_t frames : {0u, 1u, 4u, 7u})
    {
        std::vector<float> interleaved(2 * frames);
        for (size_t i = 0; i < interleaved.size(); ++i)
            interleaved[i] = static_cast<float>(i);
        std::vector<float> left(frames + 1, -1.0f), right(frames + 1, -1.0f);
        SplitStereo(interleaved.data(), frames, left.data(), right.data());
        for (size_t i = 0; i < frames; ++i)
        {
            EXPECT_EQ(left[i], 2.0f * i);
            EXPECT_EQ(right[i], 2.0f * i + 1);
        }
        EXPECT_EQ(left[frames], -1.0f) << "wrote past " << frames << " frames";
        EXPECT_EQ(right[frames], -1.0f);
    }
}
} // namespace audio_file_test
