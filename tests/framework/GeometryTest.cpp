#include "framework/FloorToInt.h"
#include "framework/PRect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Exact comparison: these results are whole or exactly representable numbers.
void ExpectSame(const PRect& actual, const PRect& expected)
{
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.right, expected.right);
    EXPECT_EQ(actual.bottom, expected.bottom);
}

const PRect kEmpty{0, 0, -1, -1};

TEST(FloorToInt, FloorsThroughAnIntegerAndPassesLargeValuesAndNaN)
{
    struct Case
    {
        float in, out;
    } const cases[] = {
        {-0.5f, -1.0f}, {3.0f, 3.0f},     {2.7f, 2.0f},
        {-2.0f, -2.0f}, {-2.1f, -3.0f},   {0.0f, 0.0f},
        {3e10f, 3e10f}, {-3e10f, -3e10f}, {2147483648.0f, 2147483648.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloorToInt(c.in), c.out) << c.in;
    EXPECT_TRUE(std::isnan(FloorToInt(NAN)));
}

TEST(PRect, IntersectionNeedsPositiveOverlap)
{
    struct Case
    {
        const char* label;
        PRect a, b, result;
    } const cases[] = {
        {"touching edges", {0, 0, 10, 10}, {10, 0, 20, 10}, kEmpty},
        {"touching bottom", {0, 0, 10, 10}, {0, 10, 10, 20}, kEmpty},
        {"overlap", {0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}},
        {"inside", {0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},
        {"apart", {0, 0, 10, 10}, {30, 30, 40, 40}, kEmpty},
        {"invalid operand", {0, 0, 10, 10}, {5, 5, 4, 20}, kEmpty},
        {"zero-width operand inside", {0, 0, 10, 10}, {5, 5, 5, 20}, {5, 5, 5, 10}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ExpectSame(c.a & c.b, c.result);
        ExpectSame(c.b & c.a, c.result);
    }
}

TEST(PRect, AllInvalidRectanglesCompareEqual)
{
    struct Case
    {
        const char* label;
        PRect a, b;
        bool different;
    } const cases[] = {
        {"both invalid, other values", {0, 0, -1, -1}, {5, 5, 1, 9}, false},
        {"valid and invalid", {0, 0, 1, 1}, {0, 0, -1, -1}, true},
        {"invalid and valid", {0, 0, -1, -1}, {0, 0, 1, 1}, true},
        {"equal", {1, 2, 3, 4}, {1, 2, 3, 4}, false},
        {"one value differs", {1, 2, 3, 4}, {1, 2, 3, 5}, true},
        {"zero size is valid", {1, 1, 1, 1}, {1, 1, 1, 1}, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.a != c.b, c.different) << c.label;
        EXPECT_EQ(c.a == c.b, !c.different) << c.label;
    }
}

TEST(PRect, ContainsLeftTopButNotRightBottom)
{
    const PRect r{0, 0, 10, 10};
    EXPECT_TRUE(r.Contains({0, 0}));
    EXPECT_TRUE(r.Contains({9.99f, 9.99f}));
    EXPECT_FALSE(r.Contains({10, 5}));
    EXPECT_FALSE(r.Contains({5, 10}));
    EXPECT_FALSE(r.Contains({-0.01f, 5}));
}

TEST(PRect, RoundOutFloorsLeftTopAndCeilsRightBottom)
{
    struct Case
    {
        PRect in, out;
    } const cases[] = {
        {{0.5f, 0.5f, 9.2f, 9.8f}, {0, 0, 10, 10}},
        {{-0.5f, -0.5f, -0.2f, 0.2f}, {-1, -1, 0, 1}},
        {{1, 2, 3, 4}, {1, 2, 3, 4}},
        {{5.5f, 0.5f, 1.5f, 2.5f}, {5.5f, 0.5f, 1.5f, 2.5f}}, // invalid: left alone
    };
    for (const Case& c : cases)
    {
        PRect r = c.in;
        const PRect copy = r.RoundOut();
        ExpectSame(r, c.out);
        ExpectSame(copy, c.out);
    }
}

TEST(PRect, CenterInKeepsSizeAndFloorsTheOffset)
{
    PRect r{0, 0, 5, 5};
    const PRect copy = r.CenterIn({0, 0, 10, 10});
    ExpectSame(r, {2, 2, 7, 7});
    ExpectSame(copy, {2, 2, 7, 7});

    PRect wide{100, 100, 130, 104};
    ExpectSame(wide.CenterIn({10, 20, 20, 30}), {0, 23, 30, 27}); // floor(-10) and floor(3)
}

TEST(PRect, ConstructionAndPoints)
{
    ExpectSame(PRect(PPoint(3, 4)), {3, 4, 3, 4});
    ExpectSame(PRect(PPoint(10, 2), PPoint(4, 8)), {4, 2, 10, 8});
    ExpectSame(PRect(5, 5, 1, 1), {5, 5, 1, 1}); // not normalised

    const PRect r{1, 2, 4, 7};
    EXPECT_EQ(r.LeftTop(), PPoint(1, 2));
    EXPECT_EQ(r.BottomCenter(), PPoint(2, 7)); // floor(2.5)
    EXPECT_EQ(r.RightCenter(), PPoint(4, 4));  // floor(4.5)
    EXPECT_EQ(PRect(-3, 0, 0, 1).BottomCenter(), PPoint(-2, 1));
    EXPECT_EQ(r.Width(), 3.0f);
    EXPECT_EQ(PPoint(1, 2) + PPoint(0.5f, -4), PPoint(1.5f, -2));
}

TEST(PRect, InsetByMovesEveryEdgeInPlace)
{
    PRect r{0, 0, 10, 20};
    ExpectSame(r.InsetBy({2, 3}), {2, 3, 8, 17});
    ExpectSame(r, {2, 3, 8, 17});
    ExpectSame(r.InsetBy({-2, -3}), {0, 0, 10, 20});
}
} // namespace
