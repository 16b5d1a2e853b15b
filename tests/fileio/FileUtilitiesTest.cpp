#include "fileio/FileUtilities.h"
#include "fileio/RawSoundFile.h"
#include "fileio/SampleBuffers16.h"

#include "../support/HostileFiles.h"
#include "../support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>

TEST(FileUtilities, MakePathSafeReplacesOnlyTheSpecialCharacters)
{
    char path[] = R"(C:\a|b?.wav)";
    MakePathSafe(path);
    EXPECT_STREQ(path, R"(C:\a_b_.wav)");
    char all[] = R"(/x/"*<>?|:\y)";
    MakePathSafe(all);
    EXPECT_STREQ(all, R"(/x/______:\y)");
}

TEST(FileUtilities, ReadWholeFileStopsAtFourMebibytes)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::vector<uint8_t> bytes(static_cast<size_t>(kMaxWholeFileBytes) + 1, 0x5A);
    ASSERT_EQ(WriteWholeFile((folder / "limit").c_str(), bytes.data(), kMaxWholeFileBytes),
              kMaxWholeFileBytes);
    ASSERT_EQ(WriteWholeFile((folder / "over").c_str(), bytes.data(), kMaxWholeFileBytes + 1),
              kMaxWholeFileBytes + 1);

    std::vector<uint8_t> read;
    EXPECT_EQ(ReadWholeFile((folder / "limit").c_str(), read), kMaxWholeFileBytes);
    EXPECT_EQ(read.size(), static_cast<size_t>(kMaxWholeFileBytes));
    EXPECT_EQ(ReadWholeFile((folder / "over").c_str(), read), -1);
    EXPECT_EQ(ReadWholeFile((folder / "missing").c_str(), read), -1);

    char head[4] = {};
    EXPECT_EQ(ReadFileHead((folder / "limit").c_str(), head, 4), 4);
    EXPECT_EQ(head[0], 0x5A);
}

TEST(FileUtilities, PipesAndDevicesDoNotOpen)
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
                std::vector<uint8_t> bytes;
                EXPECT_EQ(ReadWholeFile(target.path.c_str(), bytes), -1);
            }));
    }
}

TEST(FileUtilities, MixSaturate16KeepsTheRangeSymmetric)
{
    struct Case
    {
        const char* label;
        int16_t a, b, sum;
    };
    constexpr std::array<Case, 4> kCases = {{{"positive overflow", 30000, 30000, 32767},
                                             {"negative overflow stops at -32767", -30000, -30000, -32767},
                                             {"plain sum", 1000, -250, 750},
                                             {"most negative input", -32768, 0, -32767}}};
    // 19 values: the vector part and the rest one by one both run.
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.label);
        std::vector<int16_t> destination(19, c.a);
        const std::vector<int16_t> source(19, c.b);
        MixSaturate16(destination.data(), source.data(), 19);
        for (int16_t value : destination)
            EXPECT_EQ(value, c.sum);
    }
    int16_t untouched = 5;
    MixSaturate16(&untouched, nullptr, 1);
    MixSaturate16(&untouched, &untouched, 0);
    EXPECT_EQ(untouched, 5);
}

TEST(FileUtilities, InterleavingRoundTripsAndByteOrderRoutinesSwap)
{
    const std::array<int16_t, 8> stereo = {1, -1, 2, -2, 3, -3, 4, -4};
    std::array<int16_t, 4> left{}, right{};
    DeinterleaveStereo16(stereo.data(), 16, left.data(), right.data());
    EXPECT_EQ(left, (std::array<int16_t, 4>{1, 2, 3, 4}));
    std::array<int16_t, 8> back{};
    EXPECT_EQ(InterleaveStereo16(back.data(), 16, left.data(), right.data()), 4);
    EXPECT_EQ(back, stereo);

    std::array<int16_t, 2> a{}, b{}, c{}, d{};
    int16_t* const four[4] = {a.data(), b.data(), c.data(), d.data()};
    Deinterleave4x16(stereo.data(), 16, four);
    EXPECT_EQ(c, (std::array<int16_t, 2>{2, 4}));
    const int16_t* const fourIn[4] = {a.data(), b.data(), c.data(), d.data()};
    EXPECT_EQ(Interleave4x16(back.data(), 16, fourIn), 2);
    EXPECT_EQ(back, stereo);

    EXPECT_EQ(SwapUInt32(0x11223344u), 0x44332211u);
    EXPECT_EQ(SwapUInt16(0x1122), 0x2211);
    std::array<uint8_t, 6> bytes = {1, 2, 3, 4, 5, 6};
    ReverseSamples24(bytes.data(), 2);
    EXPECT_EQ(bytes, (std::array<uint8_t, 6>{3, 2, 1, 6, 5, 4}));
    SwapSamples16(bytes.data(), 3);
    EXPECT_EQ(bytes, (std::array<uint8_t, 6>{2, 3, 6, 1, 4, 5}));
    std::array<uint8_t, 4> word = {1, 2, 3, 4};
    SwapSamples32(word.data(), 1);
    EXPECT_EQ(word, (std::array<uint8_t, 4>{4, 3, 2, 1}));
    EXPECT_EQ(ClampValue(2.0, -1.0, 1.0), 1.0);
    EXPECT_EQ(ClampValue(-2.0f, -1.0f, 1.0f), -1.0f);
}

TEST(RawSoundFile, CountsWholeFramesAndReadsWithinThem)
{
    ScratchFolder folder;
    const std::string path = folder / "frames.raw";
    const std::array<uint8_t, 10> bytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_EQ(WriteWholeFile(path.c_str(), bytes.data(), 10), 10);

    RawSoundFile file(path.c_str(), 0);
    ASSERT_EQ(file.GetError(), 0);
    file.SetFrameSize(4);
    EXPECT_EQ(file.SizeInFrames(), 2);
    EXPECT_EQ(file.SetReadPosition(3), -1);
    EXPECT_EQ(file.SetReadPosition(-1), -1);
    ASSERT_EQ(file.SetReadPosition(1), 0);
    std::array<uint8_t, 12> buffer{};
    int32_t count = 3;
    ASSERT_EQ(file.ReadFrames(buffer.data(), &count), 0);
    EXPECT_EQ(count, 1); // bytes 4..7, and the two left over are no frame
    EXPECT_EQ(buffer[0], 4);
    count = 1;
    EXPECT_EQ(file.ReadFrames(buffer.data(), &count), -1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(file.WriteFrames(buffer.data(), 1), -1); // read-only
    int32_t frameSize = 0;
    EXPECT_EQ(file.ByteOffsetOfFrame(2, &frameSize), 8);
    EXPECT_EQ(frameSize, 4);
    EXPECT_EQ(file.ByteOffsetOfFrame(-1), -1);

    RawSoundFile missing((folder / "none").c_str(), 0);
    EXPECT_EQ(missing.GetError(), -1);
}

TEST(RawSoundFile, WritesFramesAndDiscardsTheFile)
{
    ScratchFolder folder;
    const std::string path = folder / "made.raw";
    RawSoundFile file(path.c_str(), 1);
    ASSERT_EQ(file.GetError(), 0);
    file.SetFrameSize(2);
    const std::array<int16_t, 3> frames = {7, 8, 9};
    ASSERT_EQ(file.WriteFrames(frames.data(), 3), 0);
    EXPECT_EQ(file.SizeInBytes(), 6);
    int32_t count = 1;
    EXPECT_EQ(file.ReadFrames(const_cast<int16_t*>(frames.data()), &count), -1); // create mode never reads
    EXPECT_EQ(file.Discard(), 0);
    EXPECT_EQ(file.GetError(), -1);
    EXPECT_FALSE(std::ifstream(path).good());
}
