#include "fileio/WAVFile.h"
#include "fileio/SoundFile.h"
#include "framework/FourCC.h"

#include "../support/ScratchFolder.h"
#include "AudioTestFiles.h"
#include "ChunkBytes.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

std::vector<int16_t> StereoRamp(int frames)
{
    std::vector<int16_t> values(static_cast<size_t>(frames) * 2);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<int16_t>(i * 97 - 20000);
    return values;
}

// A WAV of the given chunks after RIFF/WAVE, with the RIFF size filled in.
ChunkBytes WaveOf(const std::function<void(ChunkBytes&)>& body)
{
    ChunkBytes bytes(false);
    bytes.Id("RIFF").U32(0).Id("WAVE");
    body(bytes);
    bytes.PatchU32(4, static_cast<uint32_t>(bytes.Size() - 8));
    return bytes;
}

std::vector<uint8_t> SmplData(uint32_t loops, uint32_t start, uint32_t end, size_t size)
{
    ChunkBytes smpl(false);
    smpl.Zeros(28).U32(loops).U32(0).U32(0).U32(0).U32(start).U32(end).Zeros(8);
    std::vector<uint8_t> data = smpl.Data();
    data.resize(size);
    return data;
}

} // namespace

TEST(WAVFile, WritesTheHeaderLayoutByteForByte)
{
    ScratchFolder folder;
    const std::string path = folder / "golden.wav";
    const std::vector<int16_t> frames = StereoRamp(1000);
    {
        SoundFile file(path.c_str(), sound_file_kind::kWAV, sound_file_mode::kCreate);
        ASSERT_EQ(file.GetError(), 0);
        ASSERT_EQ(file.SetFormat({sound_encoding::kPCM, 2, 16, 48000}), 0);
        ASSERT_EQ(file.WriteFrames(frames.data(), 600), 0);
        ASSERT_EQ(file.WriteFrames(frames.data() + 1200, 400), 0);
        // Nothing reaches the path before the handle closes.
        EXPECT_FALSE(std::ifstream(path).good());
    }
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 4044u);
    EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(LittleU32At(bytes, 4), 4036u);
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(LittleU32At(bytes, 16), 16u);
    EXPECT_EQ(LittleU16At(bytes, 20), 1);
    EXPECT_EQ(LittleU16At(bytes, 22), 2);
    EXPECT_EQ(LittleU32At(bytes, 24), 48000u);
    EXPECT_EQ(LittleU32At(bytes, 28), 192000u);
    EXPECT_EQ(LittleU16At(bytes, 32), 4);
    EXPECT_EQ(LittleU16At(bytes, 34), 16);
    EXPECT_EQ(std::memcmp(bytes.data() + 36, "data", 4), 0);
    EXPECT_EQ(LittleU32At(bytes, 40), 4000u);
    EXPECT_EQ(std::memcmp(bytes.data() + 44, frames.data(), 4000), 0);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

TEST(WAVFile, AFileWithoutFramesIsAnEmptyValidWav)
{
    ScratchFolder folder;
    const std::string path = folder / "empty.wav";
    {
        SoundFile file(path.c_str(), sound_file_kind::kWAV, sound_file_mode::kCreate);
        ASSERT_EQ(file.SetFormat({sound_encoding::kFloat, 1, 32, 44100}), 0);
    }
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), 44u);
    EXPECT_EQ(LittleU32At(bytes, 4), 36u);
    EXPECT_EQ(LittleU16At(bytes, 20), 3);
    EXPECT_EQ(LittleU32At(bytes, 40), 0u);
    SF_INFO info{};
    SNDFILE* peer = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(peer, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, 0);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    sf_close(peer);

    // A file that never got a format is not made at all.
    {
        SoundFile file((folder / "never.wav").c_str(), sound_file_kind::kWAV, sound_file_mode::kCreate);
    }
    EXPECT_FALSE(std::ifstream(folder / "never.wav").good());
}

TEST(WAVFile, TextChunksArePaddedAndReadBack)
{
    ScratchFolder folder;
    const std::string path = folder / "text.wav";
    const std::vector<int16_t> frames = StereoRamp(3);
    {
        SoundFile file(path.c_str(), sound_file_kind::kWAV, sound_file_mode::kCreate);
        ASSERT_EQ(file.SetFormat({sound_encoding::kPCM, 2, 16, 44100}), 0);
        EXPECT_EQ(file.SetText(FourCC("INAM"), nullptr), -1);
        ASSERT_EQ(file.SetText(FourCC("INAM"), "Song"), 0);
        ASSERT_EQ(file.SetText(FourCC("IART"), "Ann"), 0);
        ASSERT_EQ(file.WriteFrames(frames.data(), 3), 0);
    }
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    // After 12 sample bytes: LIST, size, INFO, INAM 6 "Song\0\0", IART 4 "Ann\0".
    ASSERT_EQ(bytes.size(), 44u + 12 + 12 + 14 + 12);
    EXPECT_EQ(std::memcmp(bytes.data() + 56, "LIST", 4), 0);
    EXPECT_EQ(LittleU32At(bytes, 60), 4u + 14 + 12);
    EXPECT_EQ(std::memcmp(bytes.data() + 64, "INFOINAM", 8), 0);
    EXPECT_EQ(LittleU32At(bytes, 72), 6u);
    EXPECT_EQ(LittleU32At(bytes, 86), 4u);

    SoundFile read(path.c_str(), sound_file_kind::kWAV, sound_file_mode::kRead);
    ASSERT_EQ(read.GetError(), 0);
    EXPECT_STREQ(read.GetText(FourCC("IART")), "Ann");
    uint32_t id = 0;
    EXPECT_STREQ(read.GetTextAt(0, &id), "Song");
    EXPECT_EQ(id, FourCC("INAM"));
    EXPECT_EQ(read.GetTextAt(2, &id), nullptr);

    SF_INFO info{};
    SNDFILE* peer = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(peer, nullptr);
    EXPECT_EQ(info.frames, 3);
    EXPECT_STREQ(sf_get_string(peer, SF_STR_TITLE), "Song");
    EXPECT_STREQ(sf_get_string(peer, SF_STR_ARTIST), "Ann");
    sf_close(peer);
}

// Files libsndfile wrote, read by us exactly as it stored them; and files we wrote, read by libsndfile.
struct PeerFormat
{
    const char* label;
    int container; // SF_FORMAT_WAV or SF_FORMAT_AIFF
    int subtype;
    int16_t bits;
    uint32_t encoding;
    int channels;
    int rate;
};

class SoundFilePeer : public ::testing::TestWithParam<PeerFormat>
{
};

namespace
{

// The sample value of interleaved index i, as a 32-bit left-justified integer.
int32_t PeerValue(size_t i)
{
    return static_cast<int32_t>((i * 2654435761u) ^ 0x5A5A5A5Au);
}

// Our raw sample i decoded to a 32-bit left-justified integer.
int32_t RawValue(const std::vector<uint8_t>& raw, size_t i, int width, bool bigEndian, bool unsigned8)
{
    uint32_t value = 0;
    for (int b = 0; b < width; ++b)
    {
        const uint8_t byte = raw[i * width + (bigEndian ? b : width - 1 - b)];
        value = (value << 8) | byte;
    }
    value <<= 32 - 8 * width;
    if (unsigned8) value ^= 0x80000000u;
    return static_cast<int32_t>(value);
}

int32_t Truncated(int32_t value, int bits)
{
    return bits >= 32 ? value
                      : static_cast<int32_t>(static_cast<uint32_t>(value) & ~((1u << (32 - bits)) - 1));
}

} // namespace

TEST_P(SoundFilePeer, WeReadWhatLibsndfileWrites)
{
    const PeerFormat& f = GetParam();
    ScratchFolder folder;
    const std::string path = folder / "peer";
    const int frames = 257;
    const size_t count = static_cast<size_t>(frames) * f.channels;
    const bool isFloat = f.encoding == sound_encoding::kFloat;
    std::vector<int32_t> ints(count);
    std::vector<float> floats(count);
    for (size_t i = 0; i < count; ++i)
    {
        ints[i] = PeerValue(i);
        floats[i] = static_cast<float>(PeerValue(i)) / 2147483648.0f;
    }
    {
        SF_INFO info{};
        info.samplerate = f.rate;
        info.channels = f.channels;
        info.format = f.container | f.subtype;
        SNDFILE* peer = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(peer, nullptr) << sf_strerror(nullptr);
        if (isFloat)
            sf_writef_float(peer, floats.data(), frames);
        else
            sf_writef_int(peer, ints.data(), frames);
        sf_close(peer);
    }
    const bool aiff = f.container == SF_FORMAT_AIFF;
    SoundFile file(path.c_str(), aiff ? sound_file_kind::kAIFF : sound_file_kind::kWAV,
                   sound_file_mode::kRead);
    if (aiff && isFloat)
    {
        EXPECT_EQ(file.GetError(), sound_file_error::kUnsupported); // AIFF reads integer PCM only
        return;
    }
    ASSERT_EQ(file.GetError(), 0);
    const SoundFormat* format = file.GetFormat();
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->encoding, f.encoding);
    EXPECT_EQ(format->channels, f.channels);
    EXPECT_EQ(format->bitsPerSample, f.bits);
    EXPECT_EQ(format->sampleRate, f.rate);
    const int width = (f.bits + 7) / 8;
    std::vector<uint8_t> raw(count * width + 64);
    int32_t got = frames + 10;
    ASSERT_EQ(file.ReadFrames(raw.data(), &got), 0);
    ASSERT_EQ(got, frames);
    for (size_t i = 0; i < count; ++i)
    {
        if (isFloat)
        {
            float value = 0;
            std::memcpy(&value, raw.data() + i * 4, 4);
            ASSERT_EQ(value, floats[i]) << i;
        }
        else
        {
            ASSERT_EQ(RawValue(raw, i, width, aiff, !aiff && width == 1), Truncated(ints[i], f.bits)) << i;
        }
    }
    got = 1;
    EXPECT_EQ(file.ReadFrames(raw.data(), &got), -1);
    EXPECT_EQ(got, 0);
}

TEST_P(SoundFilePeer, LibsndfileReadsWhatWeWrite)
{
    const PeerFormat& f = GetParam();
    const bool aiff = f.container == SF_FORMAT_AIFF;
    const bool isFloat = f.encoding == sound_encoding::kFloat;
    // We write 8-bit WAV as given (unsigned) and 8-bit AIFF as given (signed); the values below suit both.
    ScratchFolder folder;
    const std::string path = folder / "ours";
    const int frames = 301; // odd, so 8- and 24-bit mono data needs its pad byte
    const size_t count = static_cast<size_t>(frames) * f.channels;
    const int width = (f.bits + 7) / 8;
    std::vector<uint8_t> raw(count * width);
    std::vector<int32_t> expected(count);
    for (size_t i = 0; i < count; ++i)
    {
        int32_t value = Truncated(PeerValue(i), f.bits);
        if (isFloat)
        {
            const float sample = static_cast<float>(PeerValue(i)) / 2147483648.0f;
            std::memcpy(raw.data() + i * 4, &sample, 4);
            continue;
        }
        expected[i] = value;
        uint32_t stored = static_cast<uint32_t>(value) >> (32 - 8 * width);
        if (!aiff && width == 1) stored ^= 0x80;
        for (int b = 0; b < width; ++b)
            raw[i * width + b] = static_cast<uint8_t>(stored >> (8 * b)); // host (little-endian) order
    }
    {
        SoundFile file(path.c_str(), aiff ? sound_file_kind::kAIFF : sound_file_kind::kWAV,
                       sound_file_mode::kCreate);
        ASSERT_EQ(file.SetFormat({f.encoding, static_cast<int16_t>(f.channels), f.bits, f.rate}), 0);
        ASSERT_EQ(file.SetText(FourCC("INAM"), "Peer"), 0);
        ASSERT_EQ(file.WriteFrames(raw.data(), frames), 0);
    }
    SF_INFO info{};
    SNDFILE* peer = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(peer, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, frames);
    EXPECT_EQ(info.channels, f.channels);
    EXPECT_EQ(info.samplerate, f.rate);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, f.subtype);
    EXPECT_STREQ(sf_get_string(peer, SF_STR_TITLE), "Peer");
    if (isFloat)
    {
        std::vector<float> back(count);
        ASSERT_EQ(sf_readf_float(peer, back.data(), frames), frames);
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(back[i], static_cast<float>(PeerValue(i)) / 2147483648.0f) << i;
    }
    else
    {
        std::vector<int32_t> back(count);
        ASSERT_EQ(sf_readf_int(peer, back.data(), frames), frames);
        for (size_t i = 0; i < count; ++i)
            ASSERT_EQ(back[i], expected[i]) << i;
    }
    sf_close(peer);
}

INSTANTIATE_TEST_SUITE_P(Formats, SoundFilePeer,
                         ::testing::Values(PeerFormat{"wav_u8_mono_22050", SF_FORMAT_WAV, SF_FORMAT_PCM_U8, 8,
                                                      sound_encoding::kPCM, 1, 22050},
                                           PeerFormat{"wav_16_stereo_44100", SF_FORMAT_WAV, SF_FORMAT_PCM_16,
                                                      16, sound_encoding::kPCM, 2, 44100},
                                           PeerFormat{"wav_24_mono_48000", SF_FORMAT_WAV, SF_FORMAT_PCM_24,
                                                      24, sound_encoding::kPCM, 1, 48000},
                                           PeerFormat{"wav_32_stereo_96000", SF_FORMAT_WAV, SF_FORMAT_PCM_32,
                                                      32, sound_encoding::kPCM, 2, 96000},
                                           PeerFormat{"wav_float_stereo_48000", SF_FORMAT_WAV,
                                                      SF_FORMAT_FLOAT, 32, sound_encoding::kFloat, 2, 48000},
                                           PeerFormat{"aiff_s8_stereo_44100", SF_FORMAT_AIFF,
                                                      SF_FORMAT_PCM_S8, 8, sound_encoding::kPCM, 2, 44100},
                                           PeerFormat{"aiff_16_mono_22050", SF_FORMAT_AIFF, SF_FORMAT_PCM_16,
                                                      16, sound_encoding::kPCM, 1, 22050},
                                           PeerFormat{"aiff_24_mono_96000", SF_FORMAT_AIFF, SF_FORMAT_PCM_24,
                                                      24, sound_encoding::kPCM, 1, 96000},
                                           PeerFormat{"aiff_32_stereo_48000", SF_FORMAT_AIFF,
                                                      SF_FORMAT_PCM_32, 32, sound_encoding::kPCM, 2, 48000},
                                           PeerFormat{"aifc_float_mono_44100", SF_FORMAT_AIFF,
                                                      SF_FORMAT_FLOAT, 32, sound_encoding::kFloat, 1, 44100}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(WAVFile, OddLayoutsReadAsTheFormatDescribes)
{
    ScratchFolder folder;
    const std::vector<uint8_t> samples = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
    struct Case
    {
        const char* label;
        ChunkBytes bytes;
        int32_t frames;
    };
    const std::vector<Case> cases = {
        {"LIST before fmt, odd chunk with its pad, data not last",
         WaveOf(
             [&](ChunkBytes& b)
             {
                 b.Id("LIST").U32(4 + 8 + 6).Id("INFO").Chunk("INAM", {'a', 'b', 'c', 0, 0, 0});
                 b.Chunk("odd ", {9, 9, 9});
                 b.Chunk("fmt ", WaveFormatData(1, 2, 44100, 16));
                 b.Chunk("data", samples);
                 b.Chunk("JUNK", std::vector<uint8_t>(7, 0xEE));
             }),
         3},
        {"extensible format with a float sub-format",
         WaveOf(
             [&](ChunkBytes& b)
             {
                 std::vector<uint8_t> fmt = WaveFormatData(0xFFFE, 2, 44100, 16);
                 fmt.resize(40, 0x33);
                 b.Chunk("fmt ", fmt);
                 b.Chunk("data", samples);
             }),
         3},
        {"a recording cut short: data claims more than the file holds",
         WaveOf(
             [&](ChunkBytes& b)
             {
                 b.Chunk("fmt ", WaveFormatData(1, 2, 44100, 16));
                 b.Id("data").U32(0xFFFFFFFF).Bytes({1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0});
             }),
         3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string path = folder / "odd.wav";
        c.bytes.Save(path);
        SoundFile file(path.c_str(), sound_file_kind::kWAV, sound_file_mode::kRead);
        ASSERT_EQ(file.GetError(), 0);
        ASSERT_EQ(file.GetFormat()->encoding, sound_encoding::kPCM);
        std::vector<uint8_t> read(64);
        int32_t count = 16;
        ASSERT_EQ(file.ReadFrames(read.data(), &count), 0);
        EXPECT_EQ(count, c.frames);
        EXPECT_EQ(std::memcmp(read.data(), samples.data(), samples.size()), 0);
        count = 16;
        EXPECT_EQ(file.ReadFrames(read.data(), &count), -1);
        EXPECT_EQ(count, 0);
    }
    WAVFile listFirst;
    cases[0].bytes.Save(folder / "list.wav");
    ASSERT_EQ(listFirst.Open((folder / "list.wav").c_str(), sound_file_mode::kRead), 0);
    EXPECT_STREQ(listFirst.GetText(FourCC("INAM")), "abc");
    EXPECT_EQ(listFirst.FrameCount(), 3);
    EXPECT_EQ(listFirst.ByteOffsetOfFrame(1), 86); // 12 + LIST 26 + "odd " 12 + "fmt " 24 + 8 + 4
}

TEST(WAVFile, ReadPositionAndRefusals)
{
    ScratchFolder folder;
    const std::string path = folder / "ten.wav";
    std::vector<int16_t> ten(10);
    for (int i = 0; i < 10; ++i)
        ten[static_cast<size_t>(i)] = static_cast<int16_t>(i * 100);
    WriteAudioFile(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1,
                   std::vector<short>(ten.begin(), ten.end()));
    SoundFile file(path.c_str(), sound_file_kind::kWAV, sound_file_mode::kRead);
    ASSERT_EQ(file.GetError(), 0);
    std::vector<int16_t> read(16);
    int32_t count = 16;
    ASSERT_EQ(file.ReadFrames(read.data(), &count), 0);
    EXPECT_EQ(count, 10);
    ASSERT_EQ(file.SetReadPosition(7), 0);
    count = 16;
    ASSERT_EQ(file.ReadFrames(read.data(), &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(read[0], 700);
    file.SetReadPosition(-1);
    count = 1;
    EXPECT_EQ(file.ReadFrames(read.data(), &count), -1);
    EXPECT_EQ(count, 0);
    file.SetReadPosition(0);
    count = -1;
    EXPECT_EQ(file.ReadFrames(read.data(), &count), -1);
    count = 1;
    EXPECT_EQ(file.ReadFrames(nullptr, &count), -1);
    EXPECT_EQ(file.WriteFrames(read.data(), 1), -1);

    SoundFile unknown(path.c_str(), 7, sound_file_mode::kRead);
    EXPECT_EQ(unknown.GetError(), sound_file_error::kUnknownKind);
    EXPECT_EQ(unknown.GetFormat(), nullptr);
    EXPECT_EQ(unknown.WriteFrames(read.data(), 1), sound_file_error::kUnknownKind);
}

TEST(WAVFile, OpenErrorsAndDescriptions)
{
    ScratchFolder folder;
    WriteAudioFile(folder / "stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, RampFrames(10, 2));
    WriteAudioFile(folder / "float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 96000, 1, RampFrames(10, 1));
    WriteAudioFile(folder / "alaw.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW, 8000, 1, RampFrames(10, 1));
    WriteAudioFile(folder / "aiff.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 44100, 1, RampFrames(10, 1));
    ChunkBytes notWave(false);
    notWave.Id("RIFF").U32(4).Id("AVI ");
    notWave.Save(folder / "avi.wav");

    struct Case
    {
        const char* file;
        int32_t error;
        const char* text;
    };
    const std::vector<Case> cases = {{"stereo.wav", 0, "WAV stereo 24-bit PCM @ 44100 Hz"},
                                     {"float.wav", 0, "WAV mono 32-bit float @ 96000 Hz"},
                                     {"alaw.wav", sound_file_error::kUnsupported, "WAV [open error]"},
                                     {"aiff.aiff", sound_file_error::kNoContainer, "WAV [open error]"},
                                     {"avi.wav", sound_file_error::kNoContainer, "WAV [open error]"},
                                     {"missing.wav", sound_file_error::kCannotOpen, "WAV [open error]"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string path = folder / c.file;
        SoundFile file(path.c_str(), sound_file_kind::kWAV, sound_file_mode::kRead);
        EXPECT_EQ(file.GetError(), c.error);
        PString text;
        EXPECT_EQ(DescribeWAVFile(path.c_str(), text), c.error == 0);
        EXPECT_STREQ(text.String(), c.text);
    }
    PString text;
    EXPECT_FALSE(DescribeWAVFile(nullptr, text));
    EXPECT_STREQ(text.String(), "WAV [prg error]");
}

TEST(WAVFile, SampleLoopFromTheSmplChunk)
{
    ScratchFolder folder;
    struct Case
    {
        const char* label;
        uint32_t loops, start, end;
        size_t size;
        bool found;
    };
    const std::vector<Case> cases = {{"a loop", 1, 100, 900, 60, true},
                                     {"start not below end", 1, 900, 900, 60, false},
                                     {"no loops counted", 0, 100, 900, 60, false},
                                     {"36 bytes: the loop is not there", 1, 100, 900, 36, false},
                                     {"51 bytes: the end is cut", 1, 100, 900, 51, false},
                                     {"exactly the first loop's end", 1, 100, 900, 52, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string path = folder / "loop.wav";
        WaveOf(
            [&](ChunkBytes& b)
            {
                b.Chunk("fmt ", WaveFormatData(1, 1, 44100, 16));
                b.Chunk("data", {0, 0, 0, 0});
                b.Chunk("smpl", SmplData(c.loops, c.start, c.end, c.size));
            })
            .Save(path);
        uint32_t start = 0, end = 0;
        EXPECT_EQ(ReadWAVSampleLoop(path.c_str(), start, end), c.found);
        if (c.found)
        {
            EXPECT_EQ(start, 100u);
        }
    }
    uint32_t start = 0, end = 0;
    WriteAudioFile(folder / "plain.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, RampFrames(4, 1));
    EXPECT_FALSE(ReadWAVSampleLoop((folder / "plain.wav").c_str(), start, end));
    EXPECT_FALSE(ReadWAVSampleLoop(nullptr, start, end));
}

// Closing by hand says whether the file was put in place; a discarded file never replaces the older one.
TEST(WAVFile, CloseReportsWhetherTheFileIsInPlaceAndDiscardKeepsTheOldOne)
{
    ScratchFolder folder;
    const std::string path = folder / "take.wav";
    const std::vector<int16_t> ramp = StereoRamp(64);
    {
        SoundFile file(path.c_str(), sound_file_kind::kWAV, sound_file_mode::kCreate);
        ASSERT_EQ(file.SetFormat({sound_encoding::kPCM, 2, 16, 48000}), 0);
        ASSERT_EQ(file.WriteFrames(ramp.data(), 64), 0);
        EXPECT_EQ(file.Close(), 0);
        EXPECT_EQ(file.Close(), 0); // asked again: the same answer, nothing done twice
    }
    const std::vector<uint8_t> first = ReadFileBytes(path);
    ASSERT_EQ(first.size(), 44u + 64 * 4);
    {
        SoundFile file(path.c_str(), sound_file_kind::kWAV, sound_file_mode::kCreate);
        ASSERT_EQ(file.SetFormat({sound_encoding::kPCM, 2, 16, 48000}), 0);
        ASSERT_EQ(file.WriteFrames(ramp.data(), 32), 0);
        file.Discard();
    }
    EXPECT_EQ(ReadFileBytes(path), first);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
    // Without a format there is nothing to put in place.
    SoundFile never((folder / "never.wav").c_str(), sound_file_kind::kWAV, sound_file_mode::kCreate);
    EXPECT_EQ(never.Close(), -1);
    EXPECT_FALSE(std::ifstream(folder / "never.wav").good());
}
