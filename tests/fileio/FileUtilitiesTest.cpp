#include "fileio/FileUtilities.h"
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
