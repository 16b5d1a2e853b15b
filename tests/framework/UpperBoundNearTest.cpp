#include "framework/UpperBoundNear.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace UpperBoundNearTest
{
// Every guess, in the range and past it, over lists with runs of equal values, finds what upper_bound finds.
TEST(UpperBoundNear, AnyGuessFindsWhatUpperBoundFinds)
{
    const auto less = [](int value, int item) { return value < item; };
    const std::vector<std::vector<int>> lists = {
        {},
        {5},
        {1, 1, 1, 1},
        {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40},
        {0, 0, 3, 3, 3, 7, 9, 9, 9, 9, 9, 9, 9, 12, 20, 20, 21, 30, 31, 32, 33, 33, 60, 61, 62, 63, 64, 100},
    };
    for (const std::vector<int>& list : lists)
    {
        const int top = list.empty() ? 1 : list.back() + 1;
        for (size_t guess = 0; guess <= list.size() + 2; ++guess)
            for (int value = -1; value <= top; ++value)
            {
                const auto expected = std::upper_bound(list.begin(), list.end(), value, less);
                const auto found = UpperBoundNear(list.begin(), list.end(), guess, value, less);
                EXPECT_EQ(found - list.begin(), expected - list.begin())
                    << "size " << list.size() << ", guess " << guess << ", value " << value;
            }
    }
}

// Looked up in order from the last answer, deep into a long list, each search reads two or three items next
// to its answer, where halving the whole list would read seventeen all over it.
TEST(UpperBoundNear, FromTheLastAnswerReadsOnlyNearbyItems)
{
    std::vector<int> list(100000);
    for (size_t i = 0; i < list.size(); ++i)
        list[i] = static_cast<int>(i) * 4;
    size_t guess = static_cast<size_t>(
        std::upper_bound(list.begin(), list.end(), 200000, [](int v, int item) { return v < item; }) -
        list.begin());
    for (int value = 200001; value < 200400; value += 3)
    {
        const int answer = value / 4 + 1;
        int reads = 0;
        int farthest = 0;
        const auto at = UpperBoundNear(list.begin(), list.end(), guess, value,
                                       [&](int v, const int& item)
                                       {
                                           ++reads;
                                           const int index = static_cast<int>(&item - list.data());
                                           farthest = std::max(farthest, std::abs(index - answer));
                                           return v < item;
                                       });
        ASSERT_EQ(at - list.begin(), answer) << value;
        EXPECT_LE(reads, 3) << value;
        EXPECT_LE(farthest, 2) << value;
        guess = static_cast<size_t>(at - list.begin());
    }
}
} // namespace UpperBoundNearTest
