/*
 * Exercises PropertyList as a reader and as a writer: typed and list lookups on the current line,
 * steps from line to line, text building, and loading and saving files. Tests that read from
 * memory mostly go through Range, which hands the list a buffer with nothing behind it. The file
 * tests work in a scratch folder and rely on a writer saving its text when it goes out of scope,
 * unless Discard was called.
 */
#include "library/PropertyList.h"
#include "library/LibraryFormat.h"

#include "tests/library/LibraryTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

// A reader over exactly these bytes: no terminating zero behind them, so a read past the end shows up
// under the address sanitizer.
class Range
{
public:
    explicit Range(const std::string& text)
        : fBytes(text.begin(), text.end()), fList(Begin(), Begin() + fBytes.size())
    {
    }
    PropertyList& operator*() { return fList; }
    PropertyList* operator->() { return &fList; }

private:
    // For empty text both ends of the range are null, and adding zero to a null pointer is
    // allowed.
    const char* Begin() const { return fBytes.empty() ? nullptr : fBytes.data(); }
    // Must stay declared before fList: members are built in this order, and fList is given
    // pointers into these bytes.
    std::vector<char> fBytes;
    PropertyList fList;
};

std::string Str(const PString& s)
{
    return std::string(s.View());
}

std::string Line(const PropertyList& list)
{
    return std::string(list.CurrentLine());
}

} // namespace

TEST(PropertyList, ReadsTypedValues)
{
    Range line("name=\"C; maj\"; notes=0,4,7; bad=x7; neg= -3; ");
    PString name;
    ASSERT_EQ(line->GetString("name", &name), 0);
    EXPECT_EQ(Str(name), "C; maj");
    int32_t value = -99;
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(line->GetInt32("notes", &value, i), 0);
        EXPECT_EQ(value, std::vector<int32_t>({0, 4, 7})[i]);
    }
    // The list has three elements, so index 3 is past its end. The -1 is the same result as for a
    // missing key.
    EXPECT_EQ(line->GetInt32("notes", &value, 3), -1);
    ASSERT_EQ(line->GetInt32("notes", &value, -5), 0); // a negative index reads the first
    EXPECT_EQ(value, 0);
    // The key exists, so the call succeeds although "x7" is no number; the return value alone does
    // not tell this from a real 0.
    ASSERT_EQ(line->GetInt32("bad", &value, 0), 0);
    EXPECT_EQ(value, 0); // not a number
    ASSERT_EQ(line->GetInt32("neg", &value, 0), 0);
    EXPECT_EQ(value, -3);
    EXPECT_EQ(line->GetInt32("missing", &value, 0), -1);
    EXPECT_EQ(line->GetString("missing", &name), -1);
    // The first element of a list.
    ASSERT_EQ(line->GetString("notes", &name), 0);
    EXPECT_EQ(Str(name), "0");
}

TEST(PropertyList, FindsKeysAsTheTypedLookupsDo)
{
    struct Case
    {
        const char* label;
        const char* line;
        const char* key;
        bool found;
    };
    // The search runs from the left and gives up at the first item it cannot parse, so what stands
    // before the key matters: "@fav; name=x; " hides name, while "name=x; @fav; " does not. A bare
    // key is passed over only when ';' follows it directly.
    const Case cases[] = {
        {"hidden form", "_harmony=2; ", "harmony", true},
        {"user tag first stops the search", "@fav; name=x; ", "name", false},
        {"user tag after", "name=x; @fav; ", "name", true},
        {"key with '-' first stops the search", "a-b=1; name=x; ", "name", false},
        {"bare key before", "flag; name=x; ", "name", true},
        {"key must be followed by '='", "names=x; ", "name", false},
        {"quoted ';' is no item end", "t=\"a; name=y\"; z=1; ", "name", false},
        {"braced block passed", "b={a;name=1}; name=2; ", "name", true},
        {"text list passed", "l=\"a\",\"b\"; name=2; ", "name", true},
        {"blank before '=' passes", "a =1; name=2; ", "name", true},
        {"bare key with a blank before ';' is malformed", "flag ; name=2; ", "name", false},
        {"a longer key does not match", "xname=1; ", "name", false},
    };
    for (const Case& c : cases)
    {
        Range line(c.line);
        EXPECT_EQ(line->FindKey(c.key) != nullptr, c.found) << c.label;
    }
    // The typed lookup finds the form with the leading underscore too, not just FindKey.
    Range hidden("a=1; _harmony=2; ");
    int32_t value = 0;
    ASSERT_EQ(hidden->GetInt32("harmony", &value, 0), 0);
    EXPECT_EQ(value, 2);
}

TEST(PropertyList, ReadsListElements)
{
    // Indexes run on through all items with the same key: the first n gives 0 to 2, x is passed
    // over, the second n gives 3, and the braced block counts as one element, 4. The blank before
    // d is dropped but the one after it stays.
    Range line("n=\"a,b\",c, d ; x=1; n=\"e\"; n={f,g}; ");
    const char* expected[] = {"a,b", "c", "d ", "e", "{f,g}"};
    PString element;
    for (int i = 0; i < 5; ++i)
    {
        ASSERT_EQ(line->GetListString("n", &element, i), 0) << i;
        EXPECT_EQ(Str(element), expected[i]) << i;
    }
    EXPECT_EQ(line->GetListString("n", &element, 5), -1);
    EXPECT_EQ(line->GetListString("x", &element, 1), -1);
}

TEST(PropertyList, StopsAtTheEndOfItsRange)
{
    // Every lookup on a line cut short inside its last item.
    for (const char* text : {"a=\"open", "a={open", "a=1,", "a", "a=", "_", "a=\"x\\", "n=\"q\",\"r"})
    {
        // The lookup results are ignored on purpose; what counts is that no read leaves the
        // buffer. The text ending in a backslash covers an escape with no character after it.
        Range line(text);
        PString out;
        int32_t value = 0;
        line->GetString("a", &out);
        line->GetListString("n", &out, 3);
        line->GetInt32("a", &value, 2);
        line->FindKey("zzz");
        EXPECT_EQ(line->NextLine(), -1) << text;
    }
}

TEST(PropertyList, WalksLinesOverEveryLineBreak)
{
    // Mixes \r\n, \n, \r and \n\r with comment and empty lines. E has no line break behind it and
    // must still be reached.
    Range text("#c1\r\n\r\nA\nB\rC\n\rD\r\n#c2\n\nE");
    std::vector<std::string> lines;
    do
    {
        // The list stands on a line from the start, so the body runs before the first NextLine.
        // The test keeps positions at the end or on a line break out of the result.
        if (!text->AtEnd() && *text->Cursor() != '\r' && *text->Cursor() != '\n')
            lines.push_back(Line(*text));
    } while (text->NextLine() == 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    EXPECT_TRUE(text->AtEnd());
}

TEST(PropertyList, StartsAfterLeadingCommentAndEmptyLines)
{
    Range text("# header\r\n\r\nname=x; \r\n");
    EXPECT_EQ(Line(*text), "name=x; ");
}

TEST(PropertyList, EmptiesTheIntegerCacheOnTheNextLine)
{
    Range text("n=1,2; \r\nn=3; \r\n");
    int32_t value = 0;
    // This read takes index 1 of a two-element list. If the cached integers outlived NextLine, the
    // same index on the second line would still give 2 instead of -1.
    ASSERT_EQ(text->GetInt32("n", &value, 1), 0);
    EXPECT_EQ(value, 2);
    ASSERT_EQ(text->NextLine(), 0);
    EXPECT_EQ(text->GetInt32("n", &value, 1), -1);
    ASSERT_EQ(text->GetInt32("n", &value, 0), 0);
    EXPECT_EQ(value, 3);
}

TEST(PropertyList, LineViewsAndCopies)
{
    Range text("a=1; \r\nb=2; \r\n");
    text->NextLine();
    PropertyList view, copy;
    view.SetToLine(&*text, false);
    // With true the list gets text of its own: the five characters of "b=2; " without the line
    // break.
    copy.SetToLine(&*text, true);
    EXPECT_EQ(Line(view), "b=2; ");
    EXPECT_EQ(Line(copy), "b=2; ");
    EXPECT_EQ(copy.TextEnd() - copy.Text(), 5);
    int32_t value = 0;
    EXPECT_EQ(copy.GetInt32("b", &value, 0), 0);
    EXPECT_EQ(value, 2);
}

TEST(PropertyList, WritesTypedValues)
{
    PropertyList writer;
    // Calls with the same key extend one item. Keys are compared whole here, so "names" below
    // starts an item of its own next to "name".
    writer.AddInt32("notes", 0);
    writer.AddInt32("notes", 4);
    writer.AddInt32("notes", 7);
    writer.AddString("name", "say \"hi\"");
    writer.AddString("names", "Ana");
    // The two UTF-8 bytes are replaced one by one: \xC3 becomes A and \xAB becomes '?'. In the
    // same way \r and \n below each become a blank, which gives two.
    writer.AddString("names", "Zo\xC3\xAB");
    writer.AddString("line", "two\r\nlines");
    EXPECT_STREQ(writer.Text(),
                 "notes=0,4,7; name=\"say 'hi'\"; names=\"Ana\",\"ZoA?\"; line=\"two  lines\"; ");
    PString name;
    ASSERT_EQ(writer.GetString("name", &name), 0);
    EXPECT_EQ(Str(name), "say 'hi'");

    writer.EndLine();
    writer.AddInt32("notes", 1); // a new line: its own item
    EXPECT_EQ(Line(writer), "notes=1; ");
    writer.AppendComment("done");
    EXPECT_STREQ(writer.Text(),
                 "notes=0,4,7; name=\"say 'hi'\"; names=\"Ana\",\"ZoA?\"; line=\"two  lines\"; \r\n"
                 "notes=1; #done\r\n");
}

TEST(PropertyList, CutsLongListElements)
{
    PropertyList writer;
    // The limit applies to the second element but not to the first, which comes back with all 600
    // characters.
    const std::string first(600, 'a'), second(600, 'b');
    writer.AddString("l", first.c_str());
    writer.AddString("l", second.c_str());
    PString element;
    ASSERT_EQ(writer.GetListString("l", &element, 0), 0);
    EXPECT_EQ(element.Length(), 600);
    ASSERT_EQ(writer.GetListString("l", &element, 1), 0);
    EXPECT_EQ(element.Length(), PropertyList::kMaxListElementLength);
}

TEST(PropertyList, SanitizesListText)
{
    // The text changes in place, one byte for one, so its length stays 18. The double quote
    // becomes a single one, as it would otherwise end a quoted value.
    std::string text = "\"\xC0\xC6\xC8\xCC\xD2\xD9\xE0\xE8\xEC\xF2\xF9\xFC\xB5\xC7\xFF\x80x";
    SanitizeListText(text);
    EXPECT_EQ(text, "'AAEIOUaeiouuu???x");
}

TEST(PropertyList, ReadsEveryFileForm)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string text = "#head\r\nname=\"x\"; n=1; \r\nname=\"y\"; \r\n";
    {
        // The inner block matters: both files are written when the writers are destroyed at its
        // end, before the checks below read them.
        PropertyList plain((scratch / "plain").c_str(), true, false);
        plain.AppendText(text.c_str());
        PropertyList packed((scratch / "packed").c_str(), true, true);
        packed.AppendText(text.c_str());
    }
    EXPECT_EQ(ReadTextFile(scratch / "plain"), text);
    // The packed form stores the terminating zero as well; the plain file does not.
    EXPECT_EQ(UnpackedContent(scratch / "packed"), text + std::string(1, '\0'));
    std::string masked = text;
    // Unmask is used here to put the mask on: the reader gets the original text back from its
    // result.
    library_format::Unmask(masked.data(), masked.size());
    WriteTextFile(scratch / "masked", masked);
    // Text editors may put a UTF-8 byte-order mark first; it is no mask.
    WriteTextFile(scratch / "bom", "\xEF\xBB\xBF" + text);

    for (const char* name : {"plain", "packed", "masked", "bom"})
    {
        PropertyList reader((scratch / name).c_str(), false, false);
        ASSERT_EQ(reader.Status(), 0) << name;
        EXPECT_EQ(Line(reader), "name=\"x\"; n=1; ") << name;
        ASSERT_EQ(reader.NextLine(), 0);
        EXPECT_EQ(Line(reader), "name=\"y\"; ") << name;
    }
}

TEST(PropertyList, RefusesFilesThatAreNotText)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    // The control bytes probe how far the check looks: at offsets 4 and 31 they get the file
    // refused, at offset 32 they do not, so it covers the first 32 bytes.
    WriteTextFile(scratch / "binary", std::string("VQBN\x01\x02\x03\x04") + "name=x; ");
    WriteTextFile(scratch / "late", std::string(31, 'a') + "\x01" + "name=x; ");
    WriteTextFile(scratch / "after", std::string(32, 'a') + "\x01" + "name=x; ");
    // The literal is split because a hex escape takes in all hex digits after it, and the c of
    // "che" is one.
    WriteTextFile(scratch / "utf8", "name=K\xC3\xBC"
                                    "che; ");
    // A lone \xFC is not valid UTF-8, so this file is refused while the one above is read.
    WriteTextFile(scratch / "latin1", "name=K\xFC"
                                      "che; ");
    const std::pair<const char*, int32_t> cases[] = {{"binary", -1}, {"late", -1},   {"after", 0},
                                                     {"utf8", 0},    {"latin1", -1}, {"missing", -1}};
    for (const auto& [name, status] : cases)
        EXPECT_EQ(PropertyList((scratch / name).c_str(), false, false).Status(), status) << name;
    EXPECT_EQ(PropertyList((LibraryFixtures() + "/chords/Truncated.vqTEST").c_str(), false, false).Status(),
              -1);
}

TEST(PropertyList, DiscardedOrFailedWritesLeaveTheOldFile)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    WriteTextFile(scratch / "old", "old text");
    {
        PropertyList writer((scratch / "old").c_str(), true, true);
        writer.AppendText("new");
        writer.Discard();
    }
    EXPECT_EQ(ReadTextFile(scratch / "old"), "old text");

    PropertyList nowhere((scratch / "no-such-folder/file").c_str(), true, false);
    nowhere.AppendText("x");
    // Called directly because a destructor could not report the failure.
    EXPECT_EQ(nowhere.WriteFile(), -1);
}
