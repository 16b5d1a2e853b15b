#include "fileio/FileUtilities.h"
#include "fileio/RawSoundFile.h"
#include "fileio/SampleBuffers16.h"

#include "../support/HostileFiles.h"
#include "../support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>

namespace
{
bool WriteBytes(const std::string& path, const void* bytes, size_t n)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(n));
    return static_cast<bool>(out);
}
} // namespace

TEST(FileUtilities, ReadWholeFileStopsAtFourMebibytes)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::vector<uint8_t> bytes(static_cast<size_t>(kMaxWholeFileBytes) + 1, 0x5A);
    ASSERT_TRUE(WriteBytes(folder / "limit", bytes.data(), static_cast<size_t>(kMaxWholeFileBytes)));
    ASSERT_TRUE(WriteBytes(folder / "over", bytes.data(), bytes.size()));

    std::vector<uint8_t> read;
    EXPECT_EQ(ReadWholeFile((folder / "limit").c_str(), read), kMaxWholeFileBytes);
    EXPECT_EQ(read.size(), static_cast<size_t>(kMaxWholeFileBytes));
    EXPECT_EQ(ReadWholeFile((folder / "over").c_str(), read), -1);
    EXPECT_EQ(ReadWholeFile((folder / "missing").c_str(), read), -1);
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

TEST(FileUtilities, ByteOrderRoutinesSwap)
{
    std::array<uint8_t, 6> bytes = {1, 2, 3, 4, 5, 6};
    ReverseSamples24(bytes.data(), 2);
    EXPECT_EQ(bytes, (std::array<uint8_t, 6>{3, 2, 1, 6, 5, 4}));
    SwapSamples16(bytes.data(), 3);
    EXPECT_EQ(bytes, (std::array<uint8_t, 6>{2, 3, 6, 1, 4, 5}));
    std::array<uint8_t, 4> word = {1, 2, 3, 4};
    SwapSamples32(word.data(), 1);
    EXPECT_EQ(word, (std::array<uint8_t, 4>{4, 3, 2, 1}));
}

TEST(RawSoundFile, CountsWholeFramesAndReadsWithinThem)
{
    ScratchFolder folder;
    const std::string path = folder / "frames.raw";
    const std::array<uint8_t, 10> bytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ASSERT_TRUE(WriteBytes(path, bytes.data(), 10));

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
