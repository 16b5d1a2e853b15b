#include "framework/PString.h"

#include "framework/TArray.h"
#include "framework/TObjectList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace p_string_test
{

namespace
{

std::string Text(const PString& s)
{
    return s.String();
}

std::vector<std::string> Texts(const TArray<PString>& items)
{
    std::vector<std::string> out;
    for (const PString& item : items)
        out.emplace_back(item.String());
    return out;
}

std::string Repeat(char c, int n)
{
    return std::string(static_cast<size_t>(n), c);
}

// ---- storage and assignment
// --------------------------------------------------------------------------------------

TEST(PString, BorrowingReturnsTheOutsidePointer)
{
    static const char kOutside[] = "a text long enough to need the heap";
    PString s(kOutside);
    EXPECT_EQ(s.String(), kOutside);
    EXPECT_EQ(s.Length(), static_cast<int>(std::strlen(kOutside)));

    PString none(static_cast<const char*>(nullptr));
    EXPECT_STREQ(none.String(), "");
    EXPECT_TRUE(none.IsEmpty());

    PString moved(std::move(s));
    EXPECT_EQ(moved.String(), kOutside);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(PString, ChangesNeverWriteIntoABorrowedText)
{
    const std::vector<std::pair<const char*, std::function<void(PString&)>>> changes = {
        {"+= string", [](PString& s) { s += PString("!"); }},
        {"+= text", [](PString& s) { s += "!"; }},
        {"+= char", [](PString& s) { s += '!'; }},
        {"Append", [](PString& s) { s.Append("!?", 1); }},
        {"RemoveLast", [](PString& s) { s.RemoveLast(2); }},
        {"Replace", [](PString& s) { s.Replace("o", "0"); }},
        {"EnsureMidExtension", [](PString& s) { s.EnsureMidExtension(); }},
        {"SetTo own tail", [](PString& s) { s.SetTo(s.String() + 2); }},
        {"ToUTF16 and back",
         [](PString& s)
         {
             s.ToUTF16();
             s.ToUTF8();
         }},
    };
    for (const auto& [name, change] : changes)
    {
        char outside[] = "borrowed";
        PString s(outside);
        change(s);
        EXPECT_STREQ(outside, "borrowed") << name;
        EXPECT_NE(s.String(), outside) << name;
    }
    char outside[] = "borrowed";
    PString s(outside);
    s += "!";
    s += '?';
    s.RemoveLast(3);
    EXPECT_EQ(Text(s), "borrowe");
}

TEST(PString, CopiesOwnTheirText)
{
    char outside[] = "borrowed";
    const PString borrowed(outside);
    const PString copy(borrowed);
    EXPECT_NE(copy.String(), outside);
    outside[0] = 'B';
    EXPECT_EQ(Text(copy), "borrowed");

    PString assigned;
    assigned = borrowed;
    EXPECT_NE(assigned.String(), outside);
    EXPECT_EQ(Text(assigned), "Borrowed");
}

TEST(PString, SetToATailOfItself)
{
    for (const int length : {6, 14, 15, 40})
    {
        const std::string original = Repeat('x', length - 3) + "end";
        PString s;
        s.SetTo(original.c_str());
        s.SetTo(s.String() + length - 3);
        EXPECT_EQ(Text(s), "end") << length;

        s.SetTo(original.c_str());
        s.SetTo(s.String() + 1, 2);
        EXPECT_EQ(Text(s), "xx") << length;
    }
}

TEST(PString, SetToItsOwnTextPointer)
{
    const std::string long_text = Repeat('y', 40);
    for (const std::string& original : {std::string("short"), long_text})
    {
        PString s;
        s.SetTo(original.c_str());
        const char* before = s.String();
        s.SetTo(s.String());
        EXPECT_EQ(s.String(), before);
        EXPECT_EQ(Text(s), original);
        s.SetTo(s.String(), 3); // a length shorter than the text still applies
        EXPECT_EQ(Text(s), original.substr(0, 3));
    }
}

TEST(PString, SetToWithALength)
{
    PString s;
    s.SetTo("a longer inline");
    s.SetTo("abcdef", 3);
    EXPECT_EQ(Text(s), "abc");
    s.SetTo("ab", 10); // stops at the terminator
    EXPECT_EQ(Text(s), "ab");
    EXPECT_EQ(s.Length(), 2);
    s.SetTo("abc", 0);
    EXPECT_TRUE(s.IsEmpty());
    s.SetTo(Repeat('z', 50).c_str(), 20);
    EXPECT_EQ(Text(s), Repeat('z', 20));
    s.SetTo(nullptr);
    EXPECT_TRUE(s.IsEmpty());
    s = Repeat('q', 30).c_str();
    s = static_cast<const char*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
    s = "x";
    s = nullptr;
    EXPECT_TRUE(s.IsEmpty());
}

// Every length across the inline rooms of the three widths, through every way a text gets into a string.
template <typename S> void CheckRoundTrips()
{
    for (int length = 0; length <= 70; ++length)
    {
        const std::string text = Repeat('a', length / 2) + Repeat('b', length - length / 2);
        S s;
        s = text.c_str();
        EXPECT_EQ(Text(s), text);
        EXPECT_EQ(s.Length(), length);

        S copy(s);
        EXPECT_EQ(Text(copy), text);
        PString plain(s);
        EXPECT_EQ(Text(plain), text);
        S fromPlain(plain);
        EXPECT_EQ(Text(fromPlain), text);

        S moved(std::move(copy));
        EXPECT_EQ(Text(moved), text);
        EXPECT_TRUE(copy.IsEmpty());
        PString movedPlain(std::move(moved));
        EXPECT_EQ(Text(movedPlain), text);

        S target;
        target = Repeat('c', 70 - length).c_str();
        target = s;
        EXPECT_EQ(Text(target), text);
        target = std::move(movedPlain);
        EXPECT_EQ(Text(target), text);
        target = "short";
        EXPECT_EQ(Text(target), "short");
    }
}

TEST(PString, TextsOfEveryLengthSurviveCopyMoveAndAssignment)
{
    CheckRoundTrips<PString>();
    CheckRoundTrips<PString31>();
    CheckRoundTrips<PString63>();
}

TEST(PString, MovingKeepsAHeapText)
{
    PString s;
    s = Repeat('m', 100).c_str();
    const char* text = s.String();
    PString moved(std::move(s));
    EXPECT_EQ(moved.String(), text);
    EXPECT_TRUE(s.IsEmpty());
    PString assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.String(), text);
    EXPECT_TRUE(moved.IsEmpty());
}

TEST(PString, AssignmentFromAStringThatBorrowsOurText)
{
    PString s;
    s = Repeat('b', 40).c_str();
    PString view(s.String());
    s = std::move(view);
    EXPECT_EQ(Text(s), Repeat('b', 40));

    PString tail(s.String() + 30);
    s = tail;
    EXPECT_EQ(Text(s), Repeat('b', 10));
}

TEST(PString, SelfAssignment)
{
    PString s;
    s = Repeat('s', 30).c_str();
    PString& alias = s;
    s = alias;
    EXPECT_EQ(Text(s), Repeat('s', 30));
    s = std::move(alias);
    EXPECT_EQ(Text(s), Repeat('s', 30));
}

// ---- appending
// -------------------------------------------------------------------------------------------------

TEST(PString, Appending)
{
    PString s;
    s += PString();
    s += static_cast<const char*>(nullptr);
    s += "";
    s += '\0';
    EXPECT_TRUE(s.IsEmpty());

    s += "abc";
    s += PString("def");
    s += 'g';
    s.Append("hijk", 2);
    s.Append("lm");
    s.Append("zz", 0);
    EXPECT_EQ(Text(s), "abcdefghilm");

    s += Repeat('-', 20).c_str();
    s += PString("tail");
    EXPECT_EQ(Text(s), "abcdefghilm" + Repeat('-', 20) + "tail");
}

TEST(PString, AppendingToItself)
{
    for (const std::string& start : {std::string("ab"), std::string("abcdefghij"), Repeat('x', 30)})
    {
        PString s;
        s = start.c_str();
        s += s;
        EXPECT_EQ(Text(s), start + start);
        s += s.String() + 1;
        EXPECT_EQ(Text(s), start + start + (start + start).substr(1));
    }
    PString borrowed("self");
    borrowed += borrowed;
    EXPECT_EQ(Text(borrowed), "selfself");
}

TEST(PString, AppendingCharacterByCharacter)
{
    PString s;
    std::string expected;
    for (int i = 0; i < 1000; ++i)
    {
        const char c = static_cast<char>('a' + i % 26);
        s += c;
        expected += c;
    }
    EXPECT_EQ(Text(s), expected);
    EXPECT_EQ(s.Length(), 1000);
}

TEST(PString, Concatenation)
{
    EXPECT_EQ(Text(PString("a") + PString("b")), "ab");
    EXPECT_EQ(Text(PString("left ") + "right"), "left right");
    EXPECT_EQ(Text("left " + PString("right")), "left right");
    EXPECT_EQ(Text(PString("x") + static_cast<const char*>(nullptr)), "x");
    EXPECT_TRUE((PString() + PString()).IsEmpty());
    const std::string long_text = Repeat('l', 25);
    EXPECT_EQ(Text(PString(long_text.c_str()) + PString(long_text.c_str())), long_text + long_text);
}

TEST(PString, Join)
{
    TArray<PString> items;
    items.Add("a");
    items.Add("b");
    PString joined;
    joined.Join(items, "\n");
    EXPECT_EQ(Text(joined), "a\nb\n");
    joined.Join(items, "");
    EXPECT_EQ(Text(joined), "ab");
    joined.Join(TArray<PString>(), ",");
    EXPECT_TRUE(joined.IsEmpty());

    items.ItemAt(0)->Join(items, "+"); // joining into one of the items
    EXPECT_EQ(Text(*items.ItemAt(0)), "a+b+");
}

// ---- comparing
// -----------------------------------------------------------------------------------------------

TEST(PString, Equality)
{
    const char* none = nullptr;
    EXPECT_TRUE(PString() == none);
    EXPECT_FALSE(PString() != none);
    EXPECT_FALSE(PString("x") == none);
    EXPECT_TRUE(PString("x") != none);
    EXPECT_TRUE(PString("abc") == "abc");
    EXPECT_TRUE("abc" == PString("abc"));
    EXPECT_TRUE(PString("abc") != "abd");
    EXPECT_TRUE(PString("abc") == PString31("abc"));
    EXPECT_TRUE(PString("abc") != PString("ab"));
}

TEST(CompareNoCase, Table)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    const Case cases[] = {
        {"abc", "ABD", -1},
        {"abc", "ABC", 0},
        {"ABD", "abc", 1},
        {"\xC3\xA9", "z", -1}, // signed bytes: 0xC3 sorts below ASCII
        {"z", "\xC3\xA9", 1},
        {"a", "a\xC3", -1}, // the text that ends first is the smaller, even against a
                            // high byte
        {"a\xC3", "a", 1},
        {"", "", 0},
        {"", "a", -1},
        {"[", "a", 1}, // letters fold to upper case: '[' (0x5B) is above 'A'
        {"_", "B", 1},
        {nullptr, "", 0},
        {nullptr, "a", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompareNoCase(c.a, c.b), c.expected) << (c.a ? c.a : "null") << " / " << c.b;
}

TEST(CompareNoCase, LimitedLength)
{
    EXPECT_EQ(CompareNoCaseN("abcX", "ABCY", 3), 0);
    EXPECT_EQ(CompareNoCaseN("abcX", "ABCY", 4), -1);
    EXPECT_EQ(CompareNoCaseN("ab", "abc", 3), -1);
    EXPECT_EQ(CompareNoCaseN("a", "b", 0), 0);
    EXPECT_EQ(CompareNoCaseN("a", "b", -4), 0);
}

TEST(PString, StartsWithAndEndsWith)
{
    const PString s("Chord.mid");
    EXPECT_TRUE(s.StartsWith("Ch"));
    EXPECT_FALSE(s.StartsWith("ch"));
    EXPECT_TRUE(s.EndsWith(".mid"));
    EXPECT_FALSE(s.EndsWith(".MID"));
    EXPECT_TRUE(s.EndsWith("Chord.mid"));
    EXPECT_FALSE(s.EndsWith("xChord.mid"));
    EXPECT_FALSE(s.StartsWith(""));
    EXPECT_FALSE(s.EndsWith(""));
    EXPECT_FALSE(s.StartsWith(nullptr));
    EXPECT_FALSE(s.EndsWith(nullptr));
}

TEST(PString, Contains)
{
    const PString s("C Dorian b2");
    EXPECT_TRUE(s.Contains("Dorian"));
    EXPECT_FALSE(s.Contains("DORIAN"));
    EXPECT_TRUE(s.Contains("DORIAN", false));
    EXPECT_TRUE(s.Contains("b2", false));
    EXPECT_FALSE(s.Contains("b3", false));
    EXPECT_FALSE(PString("ab").Contains("abc", false));
    EXPECT_TRUE(s.Contains(""));
    EXPECT_TRUE(PString().Contains("", false));
    EXPECT_FALSE(PString().Contains("a"));
}

TEST(PString, MatchesPattern)
{
    struct Case
    {
        const char* text;
        const char* pattern;
        const char* match;
    };
    const Case cases[] = {
        {"Chord (12) x", "(n)", "(12)"},
        {"5", "W#", ""}, // the pattern is longer than the text
        {"x (3.5) y", "(n.n)", "(3.5)"},
        {"up 3+2oct up", "N+n\\o\\c\\t", "3+2oct"},
        {"dn -3-12oct now", "N+n\\o\\c\\t", "-3-12oct"},
        {"up 3+2oct", "N+n\\o\\c\\t", ""}, // starts stop at length - pattern bytes: escapes count twice
        {"x-42y", "N", "-42"},
        {"+ 7", "N", "7"}, // a sign without digits does not match here
        {"12 34", "n", "12"},
        {"ab12", "aa##", "ab12"},
        {"xYz", "A", "Y"},
        {"9aB", "$$", "aB"},
        {"a \t b", "aWb", "a \t b"},
        {"ab.", "aWb", "ab"},
        {"ab", "aWb", ""}, // W counts as a byte of the pattern
        {"abc", "a?c", "abc"},
        {"ab", "b?", ""}, // '?' needs a character
        {"a+b a-b", "?+?", "a+b"},
        {"what? ok", "t\\?", "t?"},
        {"path\\x", "h\\", "h\\"}, // a trailing backslash matches a backslash
        {"111x", "n1", ""},        // 'n' takes every digit: no backtracking
        {"abc", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(PString(c.text).MatchesPattern(c.pattern)), c.match) << c.text << " ~ " << c.pattern;
}

// ---- parts
// -----------------------------------------------------------------------------------------------------

TEST(PString, CharPointerAtClamps)
{
    const PString empty;
    EXPECT_EQ(*empty.CharPointerAt(0), 0);
    EXPECT_EQ(*empty.CharPointerAt(5), 0);
    const PString abc("abc");
    EXPECT_EQ(abc.CharPointerAt(10), abc.String() + 2);
    EXPECT_EQ(abc.CharPointerAt(3), abc.String() + 3);
    EXPECT_EQ(*abc.CharPointerAt(3), 0);
    EXPECT_EQ(abc.CharPointerAt(-1), abc.String());
    EXPECT_EQ(abc.CharPointerAt(1), abc.String() + 1);
}

TEST(PString, AfterBeforeLastAfterLast)
{
    const PString s("a.b.c");
    EXPECT_EQ(Text(s.After(".")), "b.c");
    EXPECT_EQ(Text(s.After("x")), "a.b.c");
    EXPECT_EQ(Text(s.After("x", false)), "");
    EXPECT_EQ(Text(s.After("c")), "");

    EXPECT_EQ(Text(s.BeforeLast('.')), "a.b");
    EXPECT_EQ(Text(s.BeforeLast('.', true)), "a.b.");
    EXPECT_EQ(Text(s.BeforeLast('/')), "a.b.c");
    EXPECT_EQ(Text(s.BeforeLast('/', false, true)), "");

    EXPECT_EQ(Text(s.AfterLast('.')), "c");
    EXPECT_EQ(Text(s.AfterLast('.', true)), ".c");
    EXPECT_EQ(Text(s.AfterLast('/')), "a.b.c");
    EXPECT_EQ(Text(s.AfterLast('/', false, true)), "");
    EXPECT_EQ(Text(PString("end.").AfterLast('.')), "");
}

TEST(PString, FolderAndLeaf)
{
    struct Case
    {
        const char* path;
        const char* folder;
        const char* leaf;
    };
    const Case cases[] = {
        {"C:", "C:", ""},
        {"file.txt", "", "file.txt"},
        {"a/b\\c", "a", "b\\c"}, // '/' is looked for first
        {"C:\\dir\\f.mid", "C:\\dir", "f.mid"},
        {"C:\\f.mid", "C:", "f.mid"},
        {"\\\\", "\\\\", ""},
        {"\\\\server", "\\", "server"},
        {"/x", "", "x"},
        {"dir/", "dir", ""},
        {"ab", "", "ab"},
        {"", "", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Text(PString(c.path).GetFolder()), c.folder) << c.path;
        EXPECT_EQ(Text(PString(c.path).GetLeaf()), c.leaf) << c.path;
    }
}

TEST(PString, ShortenLeft)
{
    EXPECT_EQ(Text(PString("abcdef").ShortenLeft(3)), "...def");
    EXPECT_EQ(Text(PString("abc").ShortenLeft(3)), "abc");
    EXPECT_EQ(Text(PString("abc").ShortenLeft(0)), "...");
    EXPECT_EQ(Text(PString("abc").ShortenLeft(-2)), "...");
}

TEST(PString, RemoveLast)
{
    PString s("abcdef");
    s.RemoveLast(2);
    EXPECT_EQ(Text(s), "abcd");
    s.RemoveLast(-1);
    s.RemoveLast(0);
    EXPECT_EQ(Text(s), "abcd");
    s.RemoveLast(10);
    EXPECT_TRUE(s.IsEmpty());

    s = Repeat('r', 40).c_str();
    s.RemoveLast(30);
    EXPECT_EQ(Text(s), Repeat('r', 10));
    s += "!";
    EXPECT_EQ(Text(s), Repeat('r', 10) + "!");
}

TEST(PString, EnsureMidExtension)
{
    struct Case
    {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"song.MID", "song.MID"}, {"song", "song.mid"}, {"song.mid", "song.mid"},
        {"mid", "mid.mid"},       {"", ".mid"},         {"a.midi", "a.midi.mid"},
    };
    for (const Case& c : cases)
    {
        PString s(c.name);
        s.EnsureMidExtension();
        EXPECT_EQ(Text(s), c.expected) << c.name;
    }
}

// ---- lists
// -----------------------------------------------------------------------------------------------------

TEST(PString, Split)
{
    struct Case
    {
        const char* text;
        char separator;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {",a,,b,", ',', {"", "a", "", "b"}},
        {"  a b", ' ', {"", "a", "b"}},
        {"\"x,y\",z", ',', {"\"x,y\"", "z"}},
        {"\"a\\\",b\",c", ',', {"\"a\\\",b\"", "c"}}, // a backslash-quote does not close
        {"\"open,rest", ',', {"\"open,rest"}},        // an unclosed quote protects the rest
        {"a\"b,c\",d", ',', {"a\"b", "c\"", "d"}},    // a quote inside a part protects nothing
        {"x \"a b\"  y", ' ', {"x", "\"a b\"", "y"}},
        {"a;;b;", ';', {"a", "b"}},
        {",", ',', {""}},
        {"abc", ',', {"abc"}},
        {"", ',', {}},
    };
    for (const Case& c : cases)
    {
        const PString text(c.text);
        EXPECT_EQ(Texts(text.Split(c.separator)), c.parts) << c.text;

        TArray<PString> appended;
        appended.Add("first");
        text.Split(&appended, c.separator);
        std::vector<std::string> expected{"first"};
        expected.insert(expected.end(), c.parts.begin(), c.parts.end());
        EXPECT_EQ(Texts(appended), expected) << c.text;

        TObjectList<PString*> owned;
        text.Split(c.separator, &owned);
        std::vector<std::string> ownedTexts;
        for (PString* part : owned)
            ownedTexts.emplace_back(part->String());
        EXPECT_EQ(ownedTexts, c.parts) << c.text;
    }
}

TEST(PString, SplitAny)
{
    EXPECT_EQ(Texts(PString("a, b;;c").SplitAny(", ;")), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(Texts(PString(",;a").SplitAny(",;")), (std::vector<std::string>{"", "a"}));
    EXPECT_EQ(Texts(PString("a b").SplitAny("")), (std::vector<std::string>{"a b"}));
    EXPECT_EQ(Texts(PString("\"1 2\" 3").SplitAny(" ")), (std::vector<std::string>{"\"1 2\"", "3"}));
    EXPECT_TRUE(Texts(PString("").SplitAny(",")).empty());
    EXPECT_EQ(Texts(PString("x|y/z").SplitAny(TArray<char>{'|', '/'})),
              (std::vector<std::string>{"x", "y", "z"}));
}

TEST(PString, ExtractTags)
{
    struct Case
    {
        const char* text;
        char open;
        std::vector<std::string> tags;
    };
    const Case cases[] = {
        {"x<a>y<b>", '<', {"a", "b"}},
        {"[one] [two", '[', {"one", "two"}},
        {"<>", '<', {""}},
        {"none", '<', {}},
        {"<a<b>c>", '<', {"a<b"}},
        {"{x]{y}", '{', {"x", "y}"}}, // every opening other than '<' closes with ']'
        {"", '<', {}},
    };
    for (const Case& c : cases)
    {
        TArray<PString> tags;
        PString(c.text).ExtractTags(&tags, c.open);
        EXPECT_EQ(Texts(tags), c.tags) << c.text;
    }
}

// ---- rewriting
// -------------------------------------------------------------------------------------------------

TEST(PString, ReplaceAndReplaced)
{
    struct Case
    {
        const char* text;
        const char* find;
        const char* with;
        std::string expected;
    };
    const std::string longText = Repeat('a', 100) + "b";
    const std::string longResult = []
    {
        std::string out;
        for (int i = 0; i < 100; ++i)
            out += "xyz";
        return out + "b";
    }();
    const Case cases[] = {
        {"abb", "ab", "ba", "bab"},
        {"abcabc", "abc", "x", "xx"},
        {"a<auto>b<auto>", "<auto>", "", "ab"},
        {"aaa", "a", "aa", "aaaaaa"}, // inserted text is never searched again
        {"abab", "ab", "b", "bb"},
        {"abc", "b", "B", "aBc"},
        {"abc", "", "x", "abc"},
        {"abc", "b", nullptr, "ac"},
        {"abc", "zz", "y", "abc"},
        {longText.c_str(), "a", "xyz", longResult},
    };
    for (const Case& c : cases)
    {
        PString s(c.text);
        s.Replace(c.find, c.with);
        EXPECT_EQ(Text(s), c.expected) << c.text << ": " << c.find;
        const PString source(c.text);
        EXPECT_EQ(Text(source.Replaced(c.find, c.with)), c.expected) << c.text << ": " << c.find;
        EXPECT_EQ(Text(source), c.text);
    }
    PString self("one two");
    self.Replace(self.String(), self.String() + 4); // find and with inside the text itself
    EXPECT_EQ(Text(self), "two");
}

struct SafeCase
{
    char plain;
    const char* lookAlike;
};

// Written out from the mapping's code points.
constexpr SafeCase kSafeCases[] = {
    {'"', "\xE2\x80\x9D"}, {'*', "\xE2\x81\x8E"}, {'/', "\xE2\xA7\xB8"}, {':', "\xEA\x9E\x89"},
    {'<', "\xEF\xBC\x9C"}, {'>', "\xEF\xBC\x9E"}, {'?', "\xE2\x81\x87"}, {'\\', "\xE2\xA7\xB9"},
    {'`', "\xEF\xBD\x80"}, {'|', "\xC7\x80"},
};

TEST(PString, SafeFileNames)
{
    for (const SafeCase& c : kSafeCases)
    {
        const std::string plain = std::string("a") + c.plain + "b";
        const std::string safe = std::string("a") + c.lookAlike + "b";
        EXPECT_EQ(Text(PString(plain.c_str()).ToSafeFileName()), safe) << c.plain;
        EXPECT_EQ(Text(PString(safe.c_str()).FromSafeFileName()), plain) << c.plain;
    }
    EXPECT_EQ(Text(PString("\x01tab\there\x1F").ToSafeFileName()), "_tab_here_");
    EXPECT_EQ(Text(PString("_x_").FromSafeFileName()), "_x_");
    EXPECT_EQ(Text(PString("caf\xC3\xA9 \xFF").ToSafeFileName()), "caf\xC3\xA9 \xFF");
    EXPECT_EQ(Text(PString("\xE2\x80").FromSafeFileName()), "\xE2\x80"); // a cut-off look-alike stays

    const PString name("C:\\a/b*c:d\"e|f?g<h>i`j");
    EXPECT_EQ(name.ToSafeFileName().FromSafeFileName(), name);
    EXPECT_EQ(Text(name.ToSafeFileName()).find_first_of("\\/*:\"|?<>`"), std::string::npos);
}

// ---- formatting
// ------------------------------------------------------------------------------------------------

TEST(PString, Format)
{
    EXPECT_EQ(Text(PString::Format("%d-%s", 7, "x")), "7-x");
    EXPECT_EQ(Text(PString::Format("%05.1f|%X", 2.25, 255u)), "002.2|FF");
    const std::string long_text = Repeat('f', 300);
    EXPECT_EQ(Text(PString::Format("<%s>", long_text.c_str())), "<" + long_text + ">");
    EXPECT_TRUE(PString::Format("%s", "").IsEmpty());
}

TEST(PString, FormatOfAnUnencodableTextIsEmpty)
{
    const wchar_t unencodable[] = {static_cast<wchar_t>(0xD800), 0}; // no locale encodes a lone surrogate
    EXPECT_TRUE(PString::Format("x%lsy", unencodable).IsEmpty());
}

// ---- UTF-16
// ----------------------------------------------------------------------------------------------------

TEST(PString, AssignmentFromUTF16)
{
    struct Case
    {
        const char* name;
        std::u16string units;
        std::string utf8;
    };
    const Case cases[] = {
        {"plain", u"abc", "abc"},
        {"BOM",
         u"\xFEFF"
         u"abc",
         "abc"},
        {"reversed BOM skipped, nothing swapped",
         u"\xFFFE"
         u"\x4100",
         "\xE4\x84\x80"},
        {"only the first BOM", u"\xFEFF\xFEFF", "\xEF\xBB\xBF"},
        {"two and three bytes", u"\x00E9\x20AC", "\xC3\xA9\xE2\x82\xAC"},
        {"surrogate pair", u"\xD83C\xDFB5", "\xF0\x9F\x8E\xB5"},
        {"lone high",
         u"a\xD83C"
         u"b",
         "a\xEF\xBF\xBD"
         "b"},
        {"lone low", u"\xDFB5", "\xEF\xBF\xBD"},
        {"high at end", u"x\xD83C", "x\xEF\xBF\xBD"},
        {"empty", u"", ""},
        {"BOM only", u"\xFEFF", ""},
    };
    for (const Case& c : cases)
    {
        PString s;
        s = Repeat('o', 40).c_str();
        s = c.units.c_str();
        EXPECT_EQ(Text(s), c.utf8) << c.name;
        EXPECT_EQ(Text(PString(c.units.c_str())), c.utf8) << c.name;
    }
    PString s("x");
    s = static_cast<const char16_t*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(PString, AssignmentFromWideText)
{
    PString s;
    s = L"\xFEFF"
        L"note \U0001F3B5";
    EXPECT_EQ(Text(s), "note \xF0\x9F\x8E\xB5");
    const wchar_t invalid[] = {static_cast<wchar_t>(0x110000), static_cast<wchar_t>(0xDC00), L'z', 0};
    s = invalid;
    EXPECT_EQ(Text(s), "\xEF\xBF\xBD\xEF\xBF\xBDz");
    s = static_cast<const wchar_t*>(nullptr);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(PString, ToUTF16AndBack)
{
    PString s("\xC3\xA9\xF0\x9D\x84\x9E!"); // U+00E9 U+1D11E '!'
    const char16_t* units = s.ToUTF16();
    EXPECT_EQ(std::u16string(units), u"\x00E9\xD834\xDD1E!");
    EXPECT_EQ(s.ToUTF16(), units);
    EXPECT_EQ(Text(s), "\xC3\xA9\xF0\x9D\x84\x9E!"); // still readable meanwhile
    EXPECT_EQ(std::string(s.ToUTF8()), "\xC3\xA9\xF0\x9D\x84\x9E!");
    EXPECT_EQ(std::string(s.ToUTF8()), "\xC3\xA9\xF0\x9D\x84\x9E!");
}

TEST(PString, ToUTF16ReplacesIllFormedBytes)
{
    PString s("a\xC3(\xFF");
    EXPECT_EQ(std::u16string(s.ToUTF16()), u"a\xFFFD(\xFFFD");
    EXPECT_EQ(std::string(s.ToUTF8()), "a\xEF\xBF\xBD(\xEF\xBF\xBD");
}

TEST(PString, AChangeDiscardsTheUTF16Form)
{
    PString s("before");
    s.ToUTF16();
    s = "after";
    EXPECT_EQ(std::string(s.ToUTF8()), "after");
    EXPECT_EQ(std::u16string(s.ToUTF16()), u"after");
    s += "!";
    EXPECT_EQ(std::u16string(s.ToUTF16()), u"after!");

    PString moved(std::move(s));
    EXPECT_EQ(std::string(moved.ToUTF8()), "after!");
}

TEST(PString, EmptyTextAsUTF16)
{
    PString s;
    const char16_t* units = s.ToUTF16();
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units[0], 0);
    EXPECT_STREQ(s.ToUTF8(), "");
}

} // namespace
} // namespace p_string_test
