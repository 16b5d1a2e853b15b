/*
 * Compresses a repetitive buffer with zlib, checks that it shrank and has the expected header
 * byte, and restores it unchanged.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

TEST(ZlibDependency, CompressAndUncompressRoundTrip)
{
    std::vector<Bytef> input(10000);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<Bytef>((i * 7) % 251);

    // Goes in as the buffer's capacity, sized for the worst case, and comes back from compress2 as
    // the actual length.
    uLongf packedSize = compressBound(input.size());
    std::vector<Bytef> packed(packedSize);
    ASSERT_EQ(compress2(packed.data(), &packedSize, input.data(), input.size(), Z_BEST_COMPRESSION), Z_OK);
    EXPECT_LT(packedSize, input.size());
    // A zlib stream (RFC 1950): CMF byte 0x78 = deflate, 32 KiB window.
    EXPECT_EQ(packed[0], 0x78);

    std::vector<Bytef> output(input.size());
    uLongf outputSize = output.size();
    ASSERT_EQ(uncompress(output.data(), &outputSize, packed.data(), packedSize), Z_OK);
    EXPECT_EQ(outputSize, input.size());
    EXPECT_EQ(output, input);
}
