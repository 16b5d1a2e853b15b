/*
 * Checks how a float is printed through a printf-like format with extra conversions, and how a
 * number is read back from text under such a format. There is a single value to print: the first
 * conversion that suits it takes it, and later ones come out as text.
 */
#include "framework/ValueText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct FormatCase
{
    const char* format;
    float value;
    const char* text;
};

TEST(FormatValueString, AutomaticDecimalsFollowTheMagnitude)
{
    // The absolute value picks the decimals: two below 100, one from 100, none from 1000, so -100
    // gives "-100.0". In the format with two conversions the A gives way to the digit in both,
    // though only the first prints, hence the "%.2f" left in the result.
    const FormatCase cases[] = {
        {"%.Af", 99.5f, "99.50"},
        {"%.Af", -99.5f, "-99.50"},
        {"%.Af", 100.0f, "100.0"},
        {"%.Af", -100.0f, "-100.0"},
        {"%.Af", 999.0f, "999.0"},
        {"%.Af", 1000.0f, "1000"},
        {"%.Af", -1000.0f, "-1000"},
        {"%.Af", 12345.0f, "12345"},
        // L, M and N only tag the control kind.
        {"%.ALf", 5.0f, "5.00"},
        {"%.AMf", 500.0f, "500.0"},
        {"%.ANf", 5000.0f, "5000"},
        {"%.Af ms / %.Af ms", 2.0f, "2.00 ms / %.2f ms"},
        {"%.3Lf", 1.5f, "1.500"},
        {"%.3Mf", 1.5f, "1.500"},
        {"%.3Nf", -0.25f, "-0.250"},
    };
    for (const FormatCase& c : cases)
        EXPECT_STREQ(FormatValueString(c.format, c.value).String(), c.text) << c.format << " " << c.value;
}

TEST(FormatValueString, PercentagesMultiplyByHundred)
{
    const FormatCase cases[] = {
        {"%.1p", 0.25f, "25.0"},
        {"%.0p%%", 0.5f, "50%"},
        {"%.2p", 0.125f, "12.50"},
        {"%.3p", 1.0f, "100.000"},
        {"Mix %.0p %%", 0.29f, "Mix 29 %"},
    };
    for (const FormatCase& c : cases)
        EXPECT_STREQ(FormatValueString(c.format, c.value).String(), c.text) << c.format << " " << c.value;
}

TEST(FormatValueString, IntegerConversionsTruncateTowardZero)
{
    // Converting NaN or an out-of-range float to an integer is undefined in C++, so those inputs
    // need an answer of their own. For "%lu", -1 wraps to 2^32 - 1 = 4294967295.
    const FormatCase cases[] = {
        {"%d", -2.7f, "-2"},           {"%d", 2.7f, "2"}, {"%lld", -5.0f, "-5"}, {"%ld", -5.0f, "-5"},
        {"%+d", 3.0f, "+3"},           {"%u", 7.9f, "7"}, {"%llu", 12.0f, "12"}, {"Ch %d", 10.0f, "Ch 10"},
        {"%.0p: %d", 0.5f, "50: %d"}, // one value: only the first conversion prints it
        {"%lu", -1.0f, "4294967295"}, // l is 32 bits in the stored formats
        {"%d", 3e10f, "2147483647"},  // out of range saturates
        {"%d", -3e10f, "-2147483648"}, {"%d", NAN, "0"},
    };
    for (const FormatCase& c : cases)
        EXPECT_STREQ(FormatValueString(c.format, c.value).String(), c.text) << c.format << " " << c.value;
}

TEST(FormatValueString, FormatsFromDataNeverReadAMissingArgument)
{
    // A conversion that cannot print the float is copied as it stands and does not use the value
    // up: "%n%d" keeps "%n" and still prints 4. A star would need a second argument for its width.
    const FormatCase cases[] = {
        {"%s", 1.0f, "%s"},
        {"%n%d", 4.0f, "%n4"},
        {"%d %d", 4.0f, "4 %d"},
        {"%*d", 4.0f, "%*d"},
        {"%.1f %s", 4.0f, "4.0 %s"},
        {"%", 4.0f, "%"},
        {"100%% %.1f", 4.0f, "100% 4.0"},
        {"%99999d", 4.0f, "%99999d"},
        {"", 4.0f, ""},
        {"plain", 4.0f, "plain"},
    };
    for (const FormatCase& c : cases)
        EXPECT_STREQ(FormatValueString(c.format, c.value).String(), c.text) << c.format;
}

TEST(ParseValueString, ReadsTheLeadingNumber)
{
    // The p conversion divides by 100 on reading, so "25" gives 0.25. Leading blanks and trailing
    // text are ignored, and text without a number, empty or null reads as 0.
    struct Case
    {
        const char* format;
        const char* text;
        float value;
    } const cases[] = {
        {"%.1p", "25", 0.25f},   {"%.0p %%", "50 %", 0.5f},
        {"%.1f", "25", 25.0f},   {"%.Af", " 12.5 dB", 12.5f},
        {"%d", "-3e2", -300.0f}, {"%d", "abc", 0.0f},
        {"%d", "", 0.0f},        {"%d", nullptr, 0.0f},
    };
    // A null char pointer must not be streamed, so the message puts a word in its place.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ParseValueString(c.format, c.text), c.value)
            << c.format << " " << (c.text ? c.text : "null");
}
} // namespace
