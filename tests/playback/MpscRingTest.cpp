#include "playback/MpscRing.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
struct Item
{
    int64_t value = 0;
    int32_t tag = 0;
};
} // namespace

// Every cell's turn is kept less its index: lap after lap, a full ring refuses the next item, gives its items
// back in order, and takes as many again as it gave.
TEST(MpscRing, EveryLapTakesItsCapacityInOrderAndRefusesOneMore)
{
    MpscRing<Item, 8> ring;
    Item item;
    EXPECT_FALSE(ring.Pop(item)); // a new ring holds nothing
    int64_t next = 0;
    int64_t expected = 0;
    for (int lap = 0; lap < 5; ++lap)
    {
        for (int i = 0; i < 8; ++i, ++next)
            ASSERT_TRUE(ring.Push({next, lap})) << "lap " << lap << ", item " << i;
        EXPECT_FALSE(ring.Push({-1, lap})) << "lap " << lap;
        for (int i = 0; i < 8; ++i, ++expected)
        {
            ASSERT_TRUE(ring.Pop(item)) << "lap " << lap << ", item " << i;
            EXPECT_EQ(item.value, expected);
            EXPECT_EQ(item.tag, lap);
        }
        EXPECT_FALSE(ring.Pop(item)) << "lap " << lap;
    }
}

// Pushes and pops of different counts, so that the ring's start moves through every cell and the items
// waiting straddle the end of the cells.
TEST(MpscRing, ItemsWaitingAcrossTheEndOfTheCellsComeBackInOrder)
{
    MpscRing<Item, 8> ring;
    Item item;
    int64_t next = 0;
    int64_t expected = 0;
    for (int round = 0; round < 40; ++round)
    {
        const int pushes = 1 + round % 7;
        for (int i = 0; i < pushes && next - expected < 8; ++i, ++next)
            ASSERT_TRUE(ring.Push({next, round}));
        const int pops = 1 + (round * 3) % 5;
        for (int i = 0; i < pops && expected < next; ++i, ++expected)
        {
            ASSERT_TRUE(ring.Pop(item));
            ASSERT_EQ(item.value, expected) << "round " << round;
        }
    }
    while (expected < next)
    {
        ASSERT_TRUE(ring.Pop(item));
        ASSERT_EQ(item.value, expected++);
    }
    EXPECT_FALSE(ring.Pop(item));
}
