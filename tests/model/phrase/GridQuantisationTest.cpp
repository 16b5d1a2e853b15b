#include "model/phrase/GridQuantisation.h"

#include <gtest/gtest.h>

#include <climits>

namespace
{
struct Row
{
    int position;
    int grid;
    int nearest;
    int down;
    int up;
};

void ExpectRows(std::initializer_list<Row> rows)
{
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "position " << row.position << " grid " << row.grid);
        EXPECT_EQ(QuantizeTicksNearest(row.position, row.grid), row.nearest);
        EXPECT_EQ(QuantizeTicksDown(row.position, row.grid), row.down);
        EXPECT_EQ(QuantizeTicksUp(row.position, row.grid), row.up);
    }
}
} // namespace

TEST(GridQuantisation, SixteenthTripletPointsAndThresholds)
{
    // Cell 256 (points 0 43 85 128 171 213); rows in the second cell (base 256) and below zero.
    ExpectRows({
        {256, 42, 256, 256, 256},     // r 0
        {276, 42, 256, 256, 299},     // r 20
        {277, 42, 299, 256, 299},     // r 21: not the midpoint
        {298, 42, 299, 256, 299},     // r 42
        {299, 42, 299, 299, 299},     // r 43, on a point
        {300, 42, 299, 299, 341},     // r 44
        {318, 42, 299, 299, 341},     // r 62
        {319, 42, 341, 299, 341},     // r 63 goes past the midpoint to 85
        {360, 42, 341, 341, 384},     // r 104
        {361, 42, 384, 341, 384},     // r 105
        {402, 42, 384, 384, 427},     // r 146
        {403, 42, 427, 384, 427},     // r 147
        {444, 42, 427, 427, 469},     // r 188
        {445, 42, 469, 427, 469},     // r 189
        {490, 42, 469, 469, 512},     // r 234
        {491, 42, 512, 469, 512},     // r 235
        {511, 42, 512, 469, 512},     // r 255
        {-1, 42, 0, -43, 0},          // r 255 of the cell below zero
        {-43, 42, -43, -43, -43},     // r 213
        {-250, 42, -256, -256, -213}, // r 6
    });
}

TEST(GridQuantisation, EighthTripletPointsAndThresholds)
{
    ExpectRows({
        {0, 85, 0, 0, 0},
        {41, 85, 0, 0, 85},
        {42, 85, 85, 0, 85},
        {85, 85, 85, 85, 85},
        {127, 85, 85, 85, 170},
        {128, 85, 170, 85, 170},
        {170, 85, 170, 170, 170},
        {213, 85, 170, 170, 256},
        {214, 85, 256, 170, 256},
        {1024 + 100, 85, 1024 + 85, 1024 + 85, 1024 + 170},
        {-100, 85, -86, -171, -86}, // r 156 in the cell from -256
    });
}

TEST(GridQuantisation, QuarterTripletUsesHalfNoteCells)
{
    ExpectRows({
        {84, 170, 0, 0, 170},
        {85, 170, 170, 0, 170},
        {255, 170, 170, 170, 340},
        {256, 170, 340, 170, 340},
        {426, 170, 340, 340, 512},
        {427, 170, 512, 340, 512},
        {512, 170, 512, 512, 512},
        {513, 170, 512, 512, 682},
        {-1, 170, 0, -172, 0}, // r 511 in the cell from -512
    });
}

TEST(GridQuantisation, DottedGridsSendTiesUpOnBothSidesOfZero)
{
    ExpectRows({
        {47, 96, 0, 0, 96},
        {48, 96, 96, 0, 96},
        {96, 96, 96, 96, 96},
        {-1, 96, 0, -96, 0},
        {-48, 96, 0, -96, 0}, // a tie goes up, toward zero here
        {-49, 96, -96, -96, 0},
        {95, 192, 0, 0, 192},
        {96, 192, 192, 0, 192},
        {191, 384, 0, 0, 384},
        {192, 384, 384, 0, 384},
        {384, 768, 768, 0, 768},
        {-384, 768, 0, -768, 0},
    });
}

TEST(GridQuantisation, StraightGridsSendTiesAwayFromZero)
{
    ExpectRows({
        {31, 64, 0, 0, 64},
        {32, 64, 64, 0, 64},
        {64, 64, 64, 64, 64},
        {-31, 64, 0, -64, 0},
        {-32, 64, -64, -64, 0},
        {-63, 64, -64, -64, 0},
        {-64, 64, -64, -64, -64},
        {200, 256, 256, 0, 256},
        {127, 256, 0, 0, 256},
        {5, 8, 8, 0, 8},
        {3, 8, 0, 0, 8},
        // Odd spacing: half of 5 is 2, so 2 stays down and 3 goes up.
        {2, 5, 0, 0, 5},
        {3, 5, 5, 0, 5},
        {-3, 5, -5, -5, 0},
        {7, 1, 7, 7, 7},
    });
}

TEST(GridQuantisation, GridOfZeroOrBelowLeavesThePosition)
{
    for (int grid : {0, -1, -64, INT_MIN})
    {
        EXPECT_EQ(QuantizeTicksNearest(300, grid), 300);
        EXPECT_EQ(QuantizeTicksDown(-7, grid), -7);
        EXPECT_EQ(QuantizeTicksUp(INT_MAX, grid), INT_MAX);
    }
}

TEST(GridQuantisation, ResultsAtTheEdgesOfTheRangeDoNotWrap)
{
    EXPECT_EQ(QuantizeTicksUp(INT_MAX, 64), INT_MAX);
    EXPECT_EQ(QuantizeTicksNearest(INT_MAX, 256), INT_MAX);
    EXPECT_EQ(QuantizeTicksUp(INT_MAX - 10, 42), INT_MAX);
    EXPECT_EQ(QuantizeTicksDown(INT_MIN, 96), INT_MIN);
    EXPECT_EQ(QuantizeTicksNearest(INT_MIN, 64), INT_MIN);
    EXPECT_EQ(QuantizeTicksDown(INT_MIN + 1, 170), INT_MIN);
}
