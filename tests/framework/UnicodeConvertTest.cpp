/*
 * Checks the conversions between UTF-8 and UTF-16, and the encoding of single code points, against
 * literal bytes and units. Bad input is expected to become replacement characters while the text
 * around it still converts.
 */
#include "framework/UnicodeConvert.h"

#include <gtest/gtest.h>

namespace
{

// Ill-formed UTF-8 gives one U+FFFD per maximal ill-formed subsequence.
TEST(UnicodeConvert, UTF8ToUTF16)
{
    struct Case
    {
        const char* name;
        std::string_view utf8;
        std::u16string_view units;
    };
    // The literal with the truncated sequence is split before "b" because b is a hex digit and
    // would be read into the \x82 escape. The embedded zero needs an explicit length of 3, or the
    // view would end after "a".
    const Case cases[] = {
        {"ascii", "abc", u"abc"},
        {"two bytes", "\xC3\xA9", u"\x00E9"},
        {"three bytes", "\xE2\x82\xAC", u"\x20AC"},
        {"four bytes", "\xF0\x9F\x8E\xB5", u"\xD83C\xDFB5"},
        {"highest code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
        {"overlong two bytes", "\xC0\xAF", u"\xFFFD\xFFFD"},
        {"overlong three bytes", "\xE0\x80\xAF", u"\xFFFD\xFFFD\xFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\xFFFD\xFFFD\xFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xFFFD\xFFFD\xFFFD\xFFFD"},
        {"truncated at the end", "\xE2\x82", u"\xFFFD"},
        {"truncated in the middle",
         "a\xE2\x82"
         "b",
         u"a\xFFFD"
         u"b"},
        {"stray continuation", "\x80x", u"\xFFFDx"},
        {"invalid lead", "\xFF\xFE", u"\xFFFD\xFFFD"},
        {"embedded zero", std::string_view("a\0b", 3), std::u16string_view(u"a\0b", 3)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UTF8ToUTF16(c.utf8), c.units) << c.name;
}

TEST(UnicodeConvert, UTF16ToUTF8)
{
    EXPECT_EQ(UTF16ToUTF8(u"a\x00E9\x20AC"), "a\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(UTF16ToUTF8(u"\xD83C\xDFB5"), "\xF0\x9F\x8E\xB5");
    EXPECT_EQ(UTF16ToUTF8(u"\xDFB5\xD83C"), "\xEF\xBF\xBD\xEF\xBF\xBD"); // reversed pair: two lone surrogates
    // The first high surrogate has no partner and is replaced alone; the second still pairs with
    // DFB5 to U+1F3B5.
    EXPECT_EQ(UTF16ToUTF8(u"\xD83C\xD83C\xDFB5"), "\xEF\xBF\xBD\xF0\x9F\x8E\xB5");
}

TEST(UnicodeConvert, AppendUTF8ReplacesWhatIsNoCodePoint)
{
    std::string out;
    // The largest code points of one, two, three and four bytes, so the string grows to 10 bytes.
    AppendUTF8(out, 0x7F);
    AppendUTF8(out, 0x7FF);
    AppendUTF8(out, 0xFFFF);
    AppendUTF8(out, 0x10FFFF);
    EXPECT_EQ(out, "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF");
    out.clear();
    AppendUTF8(out, 0xD800);
    AppendUTF8(out, 0x110000);
    EXPECT_EQ(out, "\xEF\xBF\xBD\xEF\xBF\xBD");
}

} // namespace
