// Crafted WAV and AIFF files that lie about their sizes and structure: each gives its error (or the part of
// the file that is really there) and reads nothing outside the file or a chunk; the sanitizer build checks
// the second half.
#include "fileio/AIFFFile.h"
#include "fileio/SoundFile.h"
#include "fileio/WAVFile.h"

#include "../support/HostileFiles.h"
#include "../support/ScratchFolder.h"
#include "ChunkBytes.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

struct HostileCase
{
    const char* label;
    std::function<ChunkBytes()> bytes;
    int32_t kind;
    int32_t error;
    int32_t frames; // what reading 100 frames gives when the file opens
    bool loop;
};

ChunkBytes Riff(const std::function<void(ChunkBytes&)>& body)
{
    ChunkBytes bytes(false);
    bytes.Id("RIFF").U32(0).Id("WAVE");
    body(bytes);
    bytes.PatchU32(4, static_cast<uint32_t>(bytes.Size() - 8));
    return bytes;
}

void NestedLists(ChunkBytes& b, int depth)
{
    // Each LIST holds the next one; the innermost holds a small chunk.
    std::vector<size_t> sizeAt;
    for (int i = 0; i < depth; ++i)
    {
        b.Id("LIST");
        sizeAt.push_back(b.Size());
        b.U32(0).Id("deep");
    }
    b.Chunk("INAM", {'x', 0});
    for (int i = depth - 1; i >= 0; --i)
        b.PatchU32(sizeAt[static_cast<size_t>(i)],
                   static_cast<uint32_t>(b.Size() - sizeAt[static_cast<size_t>(i)] - 4));
}

const std::vector<uint8_t> kFourFrames = {1, 0, 2, 0, 3, 0, 4, 0};

std::vector<uint8_t> ShortSmpl()
{
    ChunkBytes smpl(false);
    smpl.Zeros(28).U32(1).Zeros(4);
    return smpl.Data(); // 36 bytes: a loop count but no loop
}

} // namespace

TEST(SoundFileHostile, CraftedFilesGiveTheirErrorAndStayInBounds)
{
    ScratchFolder folder;
    const std::vector<HostileCase> cases = {
        {"a 36-byte smpl",
         []
         {
             return Riff(
                 [](ChunkBytes& b) {
                     b.Chunk("fmt ", WaveFormatData(1, 1, 44100, 16))
                         .Chunk("data", kFourFrames)
                         .Chunk("smpl", ShortSmpl());
                 });
         },
         sound_file_kind::kWAV, 0, 4, false},
        {"a RIFF size of 0xFFFFFFFF",
         []
         {
             ChunkBytes b =
                 Riff([](ChunkBytes& r)
                      { r.Chunk("fmt ", WaveFormatData(1, 1, 44100, 16)).Chunk("data", kFourFrames); });
             return b.PatchU32(4, 0xFFFFFFFF);
         },
         sound_file_kind::kWAV, 0, 4, false},
        {"a fmt size of 0xFFFFFFFF",
         [] {
             return Riff([](ChunkBytes& b) { b.Id("fmt ").U32(0xFFFFFFFF).Bytes({1, 0, 1, 0}); });
         },
         sound_file_kind::kWAV, 0, -1, false},
        {"a smpl size of 0xFFFFFFFF",
         []
         {
             return Riff(
                 [](ChunkBytes& b)
                 {
                     b.Chunk("fmt ", WaveFormatData(1, 1, 44100, 16)).Chunk("data", kFourFrames);
                     b.Id("smpl").U32(0xFFFFFFFF).Zeros(60);
                 });
         },
         sound_file_kind::kWAV, 0, 4, false},
        {"a truncated data chunk",
         []
         {
             return Riff(
                 [](ChunkBytes& b)
                 {
                     b.Chunk("fmt ", WaveFormatData(1, 2, 44100, 16))
                         .Id("data")
                         .U32(4000)
                         .Bytes({1, 0, 2, 0, 3, 0, 4, 0, 5});
                 });
         },
         sound_file_kind::kWAV, 0, 2, false},
        {"LISTs nested far deeper than 8",
         []
         {
             return Riff(
                 [](ChunkBytes& b)
                 {
                     b.Chunk("fmt ", WaveFormatData(1, 1, 44100, 16));
                     NestedLists(b, 40);
                     b.Chunk("data", kFourFrames);
                 });
         },
         sound_file_kind::kWAV, 0, 4, false},
        {"zero channels",
         []
         {
             return Riff([](ChunkBytes& b)
                         { b.Chunk("fmt ", WaveFormatData(1, 0, 44100, 16)).Chunk("data", kFourFrames); });
         },
         sound_file_kind::kWAV, sound_file_error::kUnsupported, -1, false},
        {"a frame of 77 MB (24832 channels of 24929 bits)",
         []
         {
             return Riff(
                 [](ChunkBytes& b)
                 { b.Chunk("fmt ", WaveFormatData(1, 24832, 44100, 24929)).Chunk("data", kFourFrames); });
         },
         sound_file_kind::kWAV, sound_file_error::kUnsupported, -1, false},
        {"zero bits",
         []
         {
             return Riff([](ChunkBytes& b)
                         { b.Chunk("fmt ", WaveFormatData(1, 2, 44100, 0)).Chunk("data", kFourFrames); });
         },
         sound_file_kind::kWAV, sound_file_error::kUnsupported, -1, false},
        {"a 14-byte fmt",
         []
         {
             return Riff(
                 [](ChunkBytes& b)
                 {
                     std::vector<uint8_t> fmt = WaveFormatData(1, 1, 44100, 16);
                     fmt.resize(14);
                     b.Chunk("fmt ", fmt).Chunk("data", kFourFrames);
                 });
         },
         sound_file_kind::kWAV, sound_file_error::kUnsupported, -1, false},
        {"only the RIFF header",
         []
         {
             ChunkBytes b(false);
             b.Id("RIFF").U32(4);
             return b;
         },
         sound_file_kind::kWAV, sound_file_error::kNoContainer, -1, false},
        {"an empty file", [] { return ChunkBytes(false); }, sound_file_kind::kWAV,
         sound_file_error::kNoContainer, -1, false},
        {"a COMM of 10 bytes",
         []
         {
             ChunkBytes b(true);
             b.Id("FORM")
                 .U32(40)
                 .Id("AIFF")
                 .Chunk("COMM", std::vector<uint8_t>(10, 1))
                 .Chunk("SSND", std::vector<uint8_t>(12, 0));
             return b;
         },
         sound_file_kind::kAIFF, sound_file_error::kUnsupported, -1, false},
        {"an SSND shorter than its offset fields",
         []
         {
             ChunkBytes b(true);
             b.Id("FORM").U32(0).Id("AIFF");
             ChunkBytes comm(true);
             comm.U16(1).U32(0).U16(16).Bytes({0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0});
             b.Chunk("COMM", comm.Data()).Chunk("SSND", {0, 0, 0});
             return b.PatchU32(4, static_cast<uint32_t>(b.Size() - 8));
         },
         sound_file_kind::kAIFF, 0, -1, false},
        {"an SSND size of 0xFFFFFFFF",
         []
         {
             ChunkBytes b(true);
             b.Id("FORM").U32(0xFFFFFFFF).Id("AIFF");
             ChunkBytes comm(true);
             comm.U16(1).U32(0).U16(16).Bytes({0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0});
             b.Chunk("COMM", comm.Data()).Id("SSND").U32(0xFFFFFFFF).Zeros(8).Bytes({1, 2, 3, 4, 5, 6});
             return b;
         },
         sound_file_kind::kAIFF, 0, 3, false},
    };
    for (const HostileCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        const std::string path = folder / "hostile";
        c.bytes().Save(path);
        SoundFile file(path.c_str(), c.kind, sound_file_mode::kRead);
        EXPECT_EQ(file.GetError(), c.error);
        std::vector<uint8_t> buffer(100 * 4);
        int32_t count = 100;
        const int32_t result = file.ReadFrames(buffer.data(), &count);
        EXPECT_EQ(result == 0 ? count : -1, c.frames);
        PString text;
        (c.kind == sound_file_kind::kWAV ? DescribeWAVFile : DescribeAIFFFile)(path.c_str(), text);
        uint32_t start = 0, end = 0;
        EXPECT_EQ(ReadWAVSampleLoop(path.c_str(), start, end), c.loop);
    }
}

TEST(SoundFileHostile, PipesAndDevicesAreRefusedWithoutBlocking)
{
    ScratchFolder folder;
    HostileFiles hostile(folder.Path());
    ASSERT_TRUE(hostile.Ok());
    for (const auto& target : hostile.Targets())
    {
        SCOPED_TRACE(target.name);
        EXPECT_TRUE(hostile.FinishesWithin(
            [&]
            {
                SoundFile wav(target.path.c_str(), sound_file_kind::kWAV, sound_file_mode::kRead);
                EXPECT_EQ(wav.GetError(), sound_file_error::kCannotOpen);
                PString text;
                EXPECT_FALSE(DescribeAIFFFile(target.path.c_str(), text));
            }));
    }
}

TEST(SoundFileHostile, AFailedCreateLeavesTheOldFile)
{
    ScratchFolder folder;
    const std::string path = folder / "kept.wav";
    WriteTextFile(path, "old");
    {
        SoundFile file(path.c_str(), sound_file_kind::kAIFF, sound_file_mode::kCreate);
        EXPECT_EQ(file.SetFormat({sound_encoding::kALaw, 1, 8, 8000}), sound_file_error::kUnsupported);
    }
    EXPECT_EQ(ReadFileBytes(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
    SoundFile nowhere((folder / "no/such/folder.wav").c_str(), sound_file_kind::kWAV,
                      sound_file_mode::kCreate);
    EXPECT_EQ(nowhere.GetError(), sound_file_error::kCannotOpen);
    EXPECT_EQ(nowhere.SetFormat({sound_encoding::kPCM, 1, 16, 8000}), -1);
}
