// A block packed piece by piece while its bytes are still being produced, in chunks on several threads, must
// be one zlib stream that unpacks to those bytes: read back by our reader and by zlib's own, the same bytes
// however they were fed, and for bytes filling one chunk at most the very block PBuffer::Compress makes.
#include "framework/StreamingBlockCompressor.h"
#include "framework/FourCC.h"
#include "framework/PBuffer.h"

#include "tests/support/WrittenBytes.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{

constexpr uint32_t kStreamTestMarker = FourCC("Sng5");

std::vector<uint8_t> StreamTestPayload(size_t size, bool compressible)
{
    std::vector<uint8_t> bytes(size);
    std::mt19937 random(static_cast<uint32_t>(size));
    for (size_t i = 0; i < size; ++i)
        bytes[i] = compressible ? static_cast<uint8_t>("a phrase of eight notes "[i % 24] + (i / 4096) % 3)
                                : static_cast<uint8_t>(random());
    return bytes;
}

std::vector<uint8_t> CompressedAtOnce(const std::vector<uint8_t>& payload)
{
    PBuffer flat;
    flat.AddBytes(payload.data(), static_cast<int32_t>(payload.size()));
    PBuffer out;
    EXPECT_EQ(flat.Compress(&out, kStreamTestMarker), 0);
    return WrittenBytes(out);
}

// Feeds the payload in pieces of the given sizes, cycling through them.
std::vector<uint8_t> CompressedInPieces(const std::vector<uint8_t>& payload,
                                        const std::vector<size_t>& pieces)
{
    StreamingBlockCompressor compressor(kStreamTestMarker);
    size_t at = 0;
    for (size_t i = 0; at < payload.size(); ++i)
    {
        const size_t count = std::min(pieces[i % pieces.size()], payload.size() - at);
        EXPECT_TRUE(compressor.Feed(payload.data() + at, static_cast<int32_t>(count)));
        at += count;
    }
    PBuffer out;
    EXPECT_EQ(compressor.Finish(&out), 0);
    return WrittenBytes(out);
}

} // namespace

TEST(StreamingBlockCompressor, PiecesPackToOneStreamOfTheirBytes)
{
    constexpr size_t kChunk = StreamingBlockCompressor::kChunkSize;
    struct Case
    {
        size_t size;
        bool compressible;
        // Two ways of feeding the same bytes, which must give the same block.
        std::vector<size_t> pieces;
        std::vector<size_t> otherPieces;
    };
    // Pieces smaller than, equal to and larger than deflate's window, its look-ahead and a chunk; one piece;
    // a first piece of zero bytes; exactly one chunk and one byte more; bytes that do not pack.
    const Case cases[] = {
        {0, true, {1}, {0}},
        {1, true, {1}, {7}},
        {5000, true, {1}, {5000}},
        {kChunk, true, {kChunk}, {0, 7, 32768, 258, 65536, 1}},
        {kChunk + 1, true, {kChunk + 1}, {kChunk, 1}},
        {300000, true, {300000}, {0, 7, 32768, 258, 65536, 1}},
        {2600000, true, {150000, 12, 170000}, {2600000}},
        {200000, false, {4093, 70001}, {kChunk - 1, 2}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(testing::Message() << test.size << " bytes, compressible " << test.compressible);
        const std::vector<uint8_t> payload = StreamTestPayload(test.size, test.compressible);
        const std::vector<uint8_t> streamed = CompressedInPieces(payload, test.pieces);
        EXPECT_TRUE(streamed == CompressedInPieces(payload, test.otherPieces));
        const std::vector<uint8_t> atOnce = CompressedAtOnce(payload);
        if (test.size <= kChunk)
        {
            EXPECT_TRUE(streamed == atOnce);
        }
        else if (test.compressible)
        {
            // Primed with the window before it, each chunk packs nearly as tightly as in one go.
            EXPECT_LE(streamed.size(), atOnce.size() + 256 * (test.size / kChunk));
        }

        PBuffer block = PBuffer::Borrow(streamed.data(), static_cast<int32_t>(streamed.size()));
        PBuffer unpacked;
        ASSERT_EQ(unpacked.Decompress(block), 0);
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), unpacked.Data(),
                               unpacked.Data() + unpacked.Capacity()));

        // zlib's own inflater, which also checks the stream's Adler-32 against the bytes.
        ASSERT_GE(streamed.size(), 12u);
        std::vector<uint8_t> inflated(payload.size() + 1);
        uLongf inflatedSize = static_cast<uLongf>(inflated.size());
        ASSERT_EQ(uncompress(inflated.data(), &inflatedSize, streamed.data() + 12,
                             static_cast<uLong>(streamed.size() - 12)),
                  Z_OK);
        inflated.resize(inflatedSize);
        EXPECT_TRUE(inflated == payload);
    }
}

TEST(StreamingBlockCompressor, FinishAppendsOnceAndTakesNothingAfter)
{
    const std::vector<uint8_t> payload = StreamTestPayload(10000, true);
    StreamingBlockCompressor compressor(kStreamTestMarker);
    ASSERT_TRUE(compressor.Feed(payload.data(), static_cast<int32_t>(payload.size())));
    PBuffer out;
    out.AddBytes("head", 4);
    ASSERT_EQ(compressor.Finish(&out), 0);
    const std::vector<uint8_t> written = WrittenBytes(out);
    const std::vector<uint8_t> atOnce = CompressedAtOnce(payload);
    ASSERT_EQ(written.size(), atOnce.size() + 4);
    EXPECT_TRUE(std::equal(atOnce.begin(), atOnce.end(), written.begin() + 4));

    // The stream has ended: more bytes or a second end would make a block that lies about its contents.
    EXPECT_FALSE(compressor.Feed(payload.data(), 10));
    EXPECT_EQ(compressor.Finish(&out), -1);
    EXPECT_EQ(out.Length(), static_cast<int32_t>(written.size()));
    EXPECT_EQ(compressor.Finish(nullptr), -1);
}

TEST(StreamingBlockCompressor, AbandonedCompressorStopsItsThread)
{
    // A save that fails half-way drops its compressor with bytes still queued: it must end without a block.
    const std::vector<uint8_t> payload = StreamTestPayload(1 << 20, false);
    for (int round = 0; round < 3; ++round)
    {
        StreamingBlockCompressor compressor(kStreamTestMarker);
        for (int piece = 0; piece < 8; ++piece)
            compressor.Feed(payload.data(), static_cast<int32_t>(payload.size()));
    }
}
