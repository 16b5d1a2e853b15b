/*
 * Checks that number parsing and formatting use a dot while the process locale uses a comma. The
 * fixture switches the locale for each test and restores it afterwards, and each test also shows
 * what the plain C functions do under it.
 */
#include "framework/LocaleFreeNumbers.h"

#include "framework/PString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// The process under a locale with a comma as the decimal mark, as a host or a desktop may set it.
class CommaLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* now = std::setlocale(LC_ALL, nullptr);
        // Copied into a string because a later setlocale call may overwrite the buffer it
        // returned.
        fSaved = now != nullptr ? now : "C";
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
            << "de_DE.UTF-8 is not installed (scripts/bootstrap installs locales-all)";
    }
    void TearDown() override { std::setlocale(LC_ALL, fSaved.c_str()); }

    std::string fSaved;
};
} // namespace

TEST_F(CommaLocale, NumbersReadWithADotWhateverTheLocale)
{
    // What the process's own conversion does here: it stops at the dot.
    ASSERT_EQ(std::strtod("0.5", nullptr), 0.0);

    struct Case
    {
        const char* text;
        double value;
        int read;
    };
    // The last number counts consumed characters. In " -12.25e1x" that is the space plus eight for
    // "-12.25e1", ending at 'x'; "0,5" ends at the comma, and "abc" consumes nothing.
    for (const Case c : {Case{"0.5", 0.5, 3}, Case{" -12.25e1x", -122.5, 9}, Case{"3", 3.0, 1},
                         Case{"0,5", 0.0, 1}, Case{"abc", 0.0, 0}})
    {
        char* end = nullptr;
        EXPECT_DOUBLE_EQ(locale_free::ToDouble(c.text, &end), c.value) << c.text;
        EXPECT_EQ(end - c.text, c.read) << c.text;
        EXPECT_FLOAT_EQ(locale_free::ToFloat(c.text, nullptr), static_cast<float>(c.value)) << c.text;
    }
}

TEST_F(CommaLocale, FormattedNumbersWriteADotAndTheLocaleComesBack)
{
    EXPECT_EQ(std::string(PString::Format("%.2f|%g|%d", 0.5, 1.25, 1000).View()), "0.50|1.25|1000");
    {
        // Plain snprintf writes a dot while this object lives.
        const locale_free::NumericScope numbers;
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", 2.5);
        EXPECT_STREQ(text, "2.5");
    }
    char after[32];
    std::snprintf(after, sizeof after, "%.1f", 2.5);
    EXPECT_STREQ(after, "2,5") << "the thread's own locale comes back after the scope";
}
