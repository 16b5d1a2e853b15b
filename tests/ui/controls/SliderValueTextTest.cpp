/*
 * Checks the conversion between slider values and their text in both directions: values are
 * printed under printf-like formats with extra directives, and typed text is read back under the
 * same format. The two helpers print into a local buffer and return a string, so the expectations
 * compare whole texts, and the round-trip table feeds the shown text to the parser wherever no
 * other typing is given. The remaining tests cover text without a value, conversions that fit no
 * value, short buffers and numbers beyond the integer directives.
 */
#include "ui/controls/SliderValueText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

namespace
{

// The buffer is larger than the 255 characters expected of the long format below, so that cut
// comes from the formatter and not from this size.
std::string Value(const char* format, float value)
{
    char out[300];
    FormatSliderValue(out, sizeof out, format, value);
    return out;
}

std::string Range(const char* format, float first, float second)
{
    char out[300];
    FormatSliderRange(out, sizeof out, format, first, second);
    return out;
}

// A value shown under a format and the text a user types for it, read back. typed null: the shown text
// itself is typed.
struct RoundTrip
{
    const char* format;
    float value;
    const char* shown;
    const char* typed;
    float readBack;
};

TEST(SliderValueText, ValuesShowAndReadBack)
{
    // "%8s" counts eighths of a beat: 12 / 8 shows 1 1/2, and typing "3 1/2 beats" reads the 3
    // alone, 3 * 8 = 24. "%16S" shows 96 as 96 / 64 = 1 whole step, but reading gives the step
    // number 1, not 64. "%0R" shows the complement, so 0.25 is 75 %.
    const RoundTrip cases[] = {
        {"%s", 60, "C4", "c4", 60},
        {"%s", 61, "C#4", "c#4", 61},
        {"%s", 61, "C#4", "DB4", 61},
        {"%s", 127, "G9", nullptr, 127},
        {"%s", 0, "C-1", nullptr, 0},
        {"%s", 200, "C5", nullptr, 72}, // the low seven bits of the note
        {"%8s", 12, "1 1/2 beats", "3 1/2 beats", 24},
        {"%8s", 4, " 1/2 beat", nullptr, 8}, // only whole beats are read: "1/2" reads as 1
        {"%8s", 0, "0 beats", nullptr, 0},
        {"%8s", 8, "1 beat", nullptr, 8},
        {"%8s", 9, "1 1/8 beats", nullptr, 8},
        {"+%8s", 16, "+2 beats", "2", 16},
        {"%8S", 12, "1 1/2", nullptr, 8},
        {"%0F %%", 0.5f, "50 %", "50", 0.5f},
        {"%0R %%", 0.25f, "75 %", "75", 0.25f},
        {"Creativity: %1F %%", 0.5f, "Creativity: 50.0 %", "50.0", 0.5f},
        {"%4B", 6, "1.50", "1.5", 6},
        {"%16S", 96, "1/16", nullptr, 1},
        {"%32S", 64, "2/32", nullptr, 2},
        {"%+16S", 64, "+1/16", nullptr, 1},
        {"%+32S", 64, "+2/32", nullptr, 2},
        {"%+16S notes", 128, "+2/16 notes", nullptr, 2},
        {"%0dB dB", -59.5f, "-59.5 dB", nullptr, -59.5f},
        {"%0dB dB", -60, "-\u221E dB", "-inf", -100},
        {"%.0f", 2.5f, "3", nullptr, 3},
        {"%.0f", -0.5f, "0", "0", 0},
        {"%.0f", -0.4f, "0", nullptr, 0},
        {"%.0f", -0.6f, "-1", nullptr, -1},
        {"Amount: %.2f", 0.125f, "Amount: 0.12", "0.12", 0.12f},
    };
    for (const RoundTrip& c : cases)
    {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.value));
        EXPECT_EQ(Value(c.format, c.value), c.shown);
        const std::string typed = c.typed ? c.typed : c.shown;
        EXPECT_NEAR(ParseSliderValue(typed.c_str(), c.format), c.readBack, 1e-6);
    }
}

TEST(SliderValueText, TypedTextThatNamesNothing)
{
    EXPECT_EQ(ParseSliderValue("H4", "%s"), 0);
    EXPECT_EQ(ParseSliderValue("", "%s"), 0);
    EXPECT_EQ(ParseSliderValue("abc", "%.0f"), 0);
    EXPECT_EQ(ParseSliderValue("12.5 dB", nullptr), 12.5f);
    EXPECT_EQ(ParseSliderValue("-inf", "%.1f dB"), -INFINITY); // only "%0dB" reads "inf" as silence
    EXPECT_EQ(ParseSliderValue(nullptr, "%0F"), 0);
    // The digits saturate at LONG_MAX. The expectation converts to float before multiplying by 8,
    // because the product would overflow a long.
    EXPECT_EQ(ParseSliderValue("99999999999999999999", "%8s"), static_cast<float>(LONG_MAX) * 8);
}

TEST(SliderValueText, RangesShowBothValues)
{
    // Twelve notes make an octave and note 0 is C-1, so 36 is 36 / 12 - 1 = 2, shown as C2.
    EXPECT_EQ(Range("%s-%s", 36, 84), "C2-C6");
    EXPECT_EQ(Range("%0F-%0F %%", 0.25f, 0.75f), "25-75 %");
    EXPECT_EQ(Range("%8s-%8s", 4, 20), " 1/2 beat-2 1/2 beats");
    EXPECT_EQ(Range("%8S to %8S", 8, 16), "1 to 2");
    EXPECT_EQ(Range("%4B-%4B", 2, 6), "0.50-1.50");
    EXPECT_EQ(Range("Velocity: %.0f-%.0f", 10, 100), "Velocity: 10-100");
}

// The directives a range format does not rewrite, and conversions that fit no value, are shown as text:
// the printing never reads a value of the wrong type or one that was not given.
TEST(SliderValueText, ConversionsThatFitNoValueAreShownAsText)
{
    EXPECT_EQ(Range("%16S-%16S", 64, 128), "%16S-%16S");
    EXPECT_EQ(Range("%0dB", -10, 0), "%0dB");
    EXPECT_EQ(Range("%.0f", 1, 2), "1");
    EXPECT_EQ(Value("%d %n %p %*d", 5), "%d %n %p %*d");
    EXPECT_EQ(Value("%.1f and %.1f", 5), "5.0 and %.1f");
    EXPECT_EQ(Value("%s %s", 60), "C4 %s");
    EXPECT_EQ(Value("%0dB %d", -80), "-\u221E %d");
    EXPECT_EQ(Value("100%", 1), "100%");
    EXPECT_EQ(Value("%999999f", 1), "%999999f");
    EXPECT_EQ(Value(nullptr, 1), "");
}

TEST(SliderValueText, LongTextsAreCutToTheBuffer)
{
    // Six bytes hold five characters and the terminator.
    char small[6];
    FormatSliderValue(small, sizeof small, "Amount: %0F %%", 0.5f);
    EXPECT_STREQ(small, "Amoun");
    const std::string longFormat(400, 'x');
    EXPECT_EQ(Value((longFormat + "%.0f").c_str(), 1), std::string(255, 'x'));
}

TEST(SliderValueText, ValuesOutOfRangeOfTheIntegerDirectives)
{
    EXPECT_EQ(Value("%s", NAN), "C-1");
    // The value saturates at the largest 32-bit integer before the division: 2147483647 / 64 =
    // 33554431.
    EXPECT_EQ(Value("%16S", 1e20f), "33554431/16");
    EXPECT_EQ(Value("%4B", 65536 + 8), "2.00"); // narrowed to 16 bits first
    // The whole beats round down: -12 eighths are -2 beats plus 4 eighths, shown as 1/2.
    EXPECT_EQ(Value("%8s", -12), "-2 1/2 beat");
}

TEST(SliderValueText, BeatTextsOfARangeDoNotShareStorage)
{
    // Both texts are held before either is read; a buffer shared between the calls would make the
    // first one show " 1/2 beat".
    const PString first = FormatBeats(12, true);
    const PString second = FormatBeats(4, true);
    EXPECT_EQ(first.View(), "1 1/2 beats");
    EXPECT_EQ(second.View(), " 1/2 beat");
    EXPECT_EQ(FormatBeats(0, false).View(), "0");
    EXPECT_EQ(FormatBeats(16, false).View(), "2");
}

} // namespace
