#include "platform/midi/MidiByteRing.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{

TEST(MidiByteRing, RecordsWrapAroundTheEndAndAreWrittenWholeOrNotAtAll)
{
    vq::midi::MidiByteRing ring(16);
    const uint8_t head[2] = {3, 0};
    const uint8_t body[3] = {0x90, 60, 100};
    for (int round = 0; round < 10; ++round) // every start offset, across the end of the storage
    {
        ASSERT_TRUE(ring.Write(head, 2, body, 3)) << round;
        uint8_t peeked[2] = {};
        ASSERT_TRUE(ring.Peek(peeked, 2));
        EXPECT_EQ(peeked[0], 3);
        uint8_t read[5] = {};
        ASSERT_TRUE(ring.Read(read, 5));
        EXPECT_EQ(read[2], 0x90);
        EXPECT_EQ(read[4], 100);
        EXPECT_EQ(ring.ReadSpace(), 0u);
    }
    const std::vector<uint8_t> big(14, 7);
    EXPECT_TRUE(ring.Write(head, 2, big.data(), 14));
    EXPECT_FALSE(ring.Write(head, 1));
    EXPECT_EQ(ring.ReadSpace(), 16u);
    uint8_t out[17];
    EXPECT_FALSE(ring.Read(out, 17));
    EXPECT_TRUE(ring.Skip(16));
    EXPECT_EQ(ring.WriteSpace(), 16u);
}

TEST(MidiByteRing, AWriterAndAReaderThreadHandOverEveryRecordInOrder)
{
    vq::midi::MidiByteRing ring(64);
    constexpr uint32_t kCount = 20000;
    std::thread writer(
        [&]
        {
            for (uint32_t i = 0; i < kCount;)
                if (ring.Write(&i, sizeof(i))) ++i;
        });
    uint32_t expected = 0;
    while (expected < kCount)
    {
        uint32_t value = 0;
        if (!ring.Read(&value, sizeof(value))) continue;
        ASSERT_EQ(value, expected);
        ++expected;
    }
    writer.join();
}

} // namespace
