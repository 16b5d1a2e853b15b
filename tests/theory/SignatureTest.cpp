#include "theory/Signature.h"

#include "framework/PBuffer.h"
#include "tests/support/WrittenBytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

std::vector<uint8_t> FlatBytes(Signature signature)
{
    // As the chunk writers append it: a little-endian 32-bit integer.
    PBuffer buffer;
    buffer.AddInt32(signature.ToFlat());
    return WrittenBytes(buffer);
}

TEST(SignatureTest, FlatFormBytes)
{
    struct Case
    {
        int8_t numerator;
        int8_t denominator;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {4, 4, {0x04, 0x04, 0x00, 0x01}},  {3, 4, {0x03, 0x04, 0x00, 0x01}},
        {6, 8, {0x06, 0x08, 0x00, 0x01}},  {5, 0, {0x05, 0x00, 0x00, 0x01}},
        {7, -3, {0x07, 0xFF, 0x00, 0x01}}, {-1, 4, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FlatBytes({c.numerator, c.denominator}), c.bytes)
            << int(c.numerator) << "/" << int(c.denominator);
}

TEST(SignatureTest, ReadersTakeOnlyMarkedValues)
{
    const auto back = Signature::FromFlat(Signature{6, 8}.ToFlat());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->numerator, 6);
    EXPECT_EQ(back->denominator, 8);
    EXPECT_FALSE(Signature::FromFlat(Signature{-2, 4}.ToFlat()).has_value());
    EXPECT_FALSE(Signature::FromFlat(0x00000404).has_value());
    EXPECT_FALSE(Signature::FromFlat(0x02000404).has_value());
}

TEST(SignatureTest, BarTicks)
{
    struct Case
    {
        int8_t numerator;
        int8_t denominator;
        int32_t ticks;
    };
    const Case cases[] = {
        {4, 4, 1024},
        {3, 4, 768},
        {6, 8, 768},
        {1, 1, 1024},
        {2, 2, 1024},
        {16, 16, 1024},
        {1, 4, 256},
        // invalid: one quarter note
        {5, 0, 256},
        {0, 4, 256},
        {17, 4, 256},
        {4, 3, 256},
        {4, -128, 256},
        {-4, 4, 256},
    };
    for (const Case& c : cases)
        EXPECT_EQ((Signature{c.numerator, c.denominator}.BarTicks()), c.ticks)
            << int(c.numerator) << "/" << int(c.denominator);
}

} // namespace
