/*
 * Checks TagList, which parses a record line into ordered items, either key and value or a bare
 * key, and writes them back as text, and ValidateTag, which judges a single tag. The kLines table
 * feeds two tests: one compares the parsed items, the other writes them and parses the result
 * again, so a new row is checked both ways. The other tests cover prefix lookup, edits, selections
 * of tags and the length limit.
 */
#include "library/TagList.h"
#include "library/LibraryFormat.h"
#include "library/ValidateTag.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

// Items as "key=value" or "key" (bare), in order.
std::vector<std::string> Items(const TagList& tags)
{
    std::vector<std::string> items;
    PString key, value;
    for (int i = 0; i < tags.CountItems(); ++i)
    {
        tags.GetItem(i, &key, &value);
        // A bare key and an empty value both have no value text, so IsBare has to tell them apart:
        // "b; " gives b, "empty=; " gives empty=.
        items.push_back(tags.IsBare(i) ? std::string(key.View())
                                       : std::string(key.View()) + "=" + std::string(value.View()));
    }
    return items;
}

struct LineCase
{
    const char* label;
    const char* line;
    std::vector<std::string> items;
};

// A space before ';' belongs to a plain value but a tab does not: "a = 1 ;" gives "1 " and
// "b=2\t;" gives "2". Only the outer quotes of a text list are taken off, which leaves Ana","Zoe
// as one value that comes out right when quoted again. At the end of a line without ';' a started
// value is kept, while a bare key is lost.
const LineCase kLines[] = {
    {"plain items", "a=1; b=2; ", {"a=1", "b=2"}},
    {"bare key between", "a=1; flag; b=2; ", {"a=1", "flag", "b=2"}},
    {"last key without ';' is dropped", "a=1; flag", {"a=1"}},
    {"last value without ';' is kept", "a=1; b=2", {"a=1", "b=2"}},
    {"blanks around everything", "  a = 1 ;\tb=2\t; ", {"a=1 ", "b=2"}},
    {"runs of separators", "a=1;;; ;b=2;", {"a=1", "b=2"}},
    {"quoted value keeps ';'", "name=\"a; b\"; x=1; ", {"name=a; b", "x=1"}},
    {"escaped quote inside quotes", "t=\"say \\\"hi\\\"; ok\"; n=1; ", {"t=say \\\"hi\\\"; ok", "n=1"}},
    {"text list", "names=\"Ana\",\"Zoe\"; ", {"names=Ana\",\"Zoe"}},
    {"integer list", "notes=0,4,7; ", {"notes=0,4,7"}},
    {"empty value is not bare", "empty=; b; ", {"empty=", "b"}},
    {"empty quoted value", "q=\"\"; ", {"q="}},
    {"user tag and hidden key", "@fav; _hidden=1; name=x; ", {"@fav", "_hidden=1", "name=x"}},
    {"keys with '-' and digits", "a-b2=3; ", {"a-b2=3"}},
    {"braced block keeps its ';'", "b={x=1;{y=\"};\"}}; n=2; ", {"b={x=1;{y=\"};\"}}", "n=2"}},
    {"unbalanced brace scans as plain", "b={x; n=2; ", {"b={x", "n=2"}},
    {"UTF-8 value read whole",
     "group2=K\xC3\xBC"
     "che; ",
     {"group2=K\xC3\xBC"
      "che"}},
    {"UTF-8 cannot start a key", "a=1; \xC3\xBC=2; ", {"a=1"}},
    {"unterminated quote runs to the end", "a=1; t=\"open; b=2; ", {"a=1", "t=open; b=2; "}},
    {"blanks inside a plain value stay", "a=1 x; b=2; ", {"a=1 x", "b=2"}},
    {"a stray character stops the parse", "flag x; b=2; ", {"flag"}},
    {"a control byte ends the line", "a=1; b=2\x01; c=3; ", {"a=1", "b=2"}},
    {"leading tab is a blank", "\ta=1; ", {"a=1"}},
    {"'=' at the very end adds nothing", "a=1; b=", {"a=1"}},
    {"empty line", "", {}},
};

} // namespace

TEST(TagList, ParsesLineSyntax)
{
    for (const LineCase& c : kLines)
    {
        TagList tags(c.line);
        EXPECT_EQ(Items(tags), c.items) << c.label;
    }
}

TEST(TagList, WrittenLineParsesBackToTheSameItems)
{
    for (const LineCase& c : kLines)
    {
        const TagList tags(c.line);
        // The text may differ from the row's line, since extra blanks and separators are not
        // written back, so the test compares items and not the input.
        const PString text = tags.ToText();
        const TagList again(text.String());
        EXPECT_EQ(Items(again), Items(tags)) << c.label << ": " << text.String();
        // Writing is stable: the second writing gives the same text.
        EXPECT_STREQ(again.ToText().String(), text.String()) << c.label;
    }
}

TEST(TagList, WritesCanonicalForm)
{
    // The padded row loses its leading blank in parsing but keeps the one at the end, and the
    // value is then quoted to preserve it.
    const std::pair<const char*, const char*> cases[] = {
        {"a=1; flag; b=2; ", "a=1; flag; b=2; "},
        {"name=\"a; b\"; x=1;", "name=\"a; b\"; x=1; "},
        {"names=\"Ana\",\"Zoe\"; ", "names=\"Ana\",\"Zoe\"; "},
        {"b={x=1;{y=2}}; ", "b={x=1;{y=2}}; "},
        {"t= padded ; ", "t=\"padded \"; "},
        {"empty=; ", "empty=; "},
    };
    for (const auto& [line, written] : cases)
        EXPECT_STREQ(TagList(line).ToText().String(), written) << line;
}

TEST(TagList, ValuesThatCannotBeQuotedKeepTheEscapedForm)
{
    TagList tags;
    // The ';' calls for quotes, so the inner quote has to be escaped. Parsing keeps the backslash
    // as part of the value, so the value read back is not the one added; the last check therefore
    // compares later writings with each other.
    tags.Add("t", "a;b\"");
    const PString text = tags.ToText();
    EXPECT_STREQ(text.String(), "t=\"a;b\\\"\"; ");
    // Stable from here on.
    EXPECT_STREQ(TagList(text.String()).ToText().String(),
                 TagList(TagList(text.String()).ToText().String()).ToText().String());
}

TEST(TagList, EditedTextsNeverBreakTheLine)
{
    TagList tags;
    // The blank and the dot cannot stand in a key and each become '_'. The \r and \n would split
    // the record and each become a blank.
    tags.Add("bad key.", "line\r\nbreak");
    EXPECT_STREQ(tags.ToText().String(), "bad_key_=line  break; ");

    // A value no form can carry exactly still ends where it should.
    TagList odd;
    // The ';' forces quotes, and a backslash at the end would then escape the closing one and
    // swallow the next item. It is written as '/', so "after" remains an item of its own.
    odd.Add("t", "x;\\");
    odd.Add("after", "1");
    const TagList back(odd.ToText().String());
    EXPECT_EQ(Items(back), (std::vector<std::string>{"t=x;/", "after=1"}));
}

TEST(TagList, FindComparesPrefixesWithoutCase)
{
    TagList tags("group2=A; group=B; @Fav; Color=red; ");
    EXPECT_EQ(tags.Find("group"), 0); // "group" also finds "group2" when that comes first
    EXPECT_EQ(tags.Find("GROUP2"), 0);
    EXPECT_EQ(tags.Find("fav"), 2);  // a stored '@' is passed over …
    EXPECT_EQ(tags.Find("@fav"), 2); // … or matched
    EXPECT_EQ(tags.Find("@color"), -1);
    EXPECT_EQ(tags.Find("colour"), -1);
    // Get returns an empty text both for a bare key and for a missing one; Find tells the two
    // apart.
    EXPECT_STREQ(tags.Get("color").String(), "red");
    EXPECT_STREQ(tags.Get("fav").String(), ""); // bare
    EXPECT_STREQ(tags.Get("missing").String(), "");

    tags.SetCaseSensitive(true);
    EXPECT_EQ(tags.Find("color"), -1);
    EXPECT_EQ(tags.Find("Color"), 3);
}

TEST(TagList, SetRenamesAndReplaces)
{
    TagList tags("group=A/B; ");
    // With three arguments the first is the key to look for and the second the key to store.
    EXPECT_TRUE(tags.Set("group", "group2", "A\\B"));
    EXPECT_STREQ(tags.ToText().String(), "group2=A\\B; ");

    TagList bare("flag; ");
    // Setting an empty value turns a bare key into one with a value, so it is written with '='.
    EXPECT_TRUE(bare.Set("flag", ""));
    EXPECT_FALSE(bare.IsBare(0));
    EXPECT_STREQ(bare.ToText().String(), "flag=; ");

    TagList none;
    EXPECT_FALSE(none.Set("a", "")); // an empty value adds nothing
    EXPECT_EQ(none.CountItems(), 0);
    EXPECT_TRUE(none.Set("a", "b", "1")); // a missing key is added under the new key
    EXPECT_STREQ(none.ToText().String(), "b=1; ");
}

TEST(TagList, AddAppendsOrSets)
{
    TagList tags("a=1; ");
    tags.Add("flag");
    tags.Add("b", "2");
    // The match ignores case by default, so "A" finds "a". The item keeps its place at the front.
    tags.Add("A", "3"); // an existing key: set, with the key as given
    EXPECT_STREQ(tags.ToText().String(), "A=3; flag; b=2; ");
}

TEST(TagList, RemoveTakesTheFirstPrefixMatch)
{
    TagList tags("lengths=1; length=2; @a; @b=1; c; ");
    // "lengths" begins with "length" and stands first, so it is removed and the exact key stays.
    // EditExact is the call that compares whole keys.
    EXPECT_EQ(tags.Remove("length"), 0);
    EXPECT_STREQ(tags.ToText().String(), "length=2; @a; @b=1; c; ");
    EXPECT_EQ(tags.Remove("missing"), -1);
    // Takes both the bare @a and the valued @b, and leaves c.
    tags.RemoveUserTags();
    EXPECT_STREQ(tags.ToText().String(), "length=2; c; ");
}

TEST(TagList, WritesTagSelections)
{
    const TagList tags("name=x; group=g; group2=h; _hidden=1; @fav; @mood=calm; color=red; ");
    PString user, shown;
    tags.WriteUserTags(&user);
    tags.WriteShownTags(&shown);
    // The shown tags leave out name, group and the key with a leading underscore. The names are
    // matched whole here, as group2 is still shown.
    EXPECT_STREQ(user.String(), "@fav; @mood=calm; ");
    EXPECT_STREQ(shown.String(), "group2=h; @fav; @mood=calm; color=red; ");
}

TEST(TagList, RefusesLinesTooLongForARecord)
{
    // The key, '=', ';' and the closing blank take four characters, so this line is exactly
    // kMaxRecordLineLength long and one more is refused. A refused line also empties the list: the
    // item from the parse before it is gone.
    const std::string longest = "k=" + std::string(library_format::kMaxRecordLineLength - 4, 'x') + "; ";
    TagList tags;
    EXPECT_TRUE(tags.Parse(longest));
    EXPECT_EQ(tags.CountItems(), 1);
    EXPECT_FALSE(tags.Parse(longest + "x"));
    EXPECT_EQ(tags.CountItems(), 0);

    // Edits may not grow the record past what a line can hold.
    TagList grown("k=1; ");
    // The value alone fills a whole line, so with its key it cannot fit. Unlike a refused parse, a
    // refused edit leaves the items as they were.
    EXPECT_FALSE(grown.Add("big", std::string(library_format::kMaxRecordLineLength, 'y').c_str()));
    EXPECT_FALSE(grown.Set("k", std::string(library_format::kMaxRecordLineLength, 'y').c_str()));
    EXPECT_STREQ(grown.ToText().String(), "k=1; ");
}

TEST(ValidateTag, ReportsTheFirstProblem)
{
    const std::pair<const char*, const char*> cases[] = {
        {"my tag", "Invalid tag: space character not allowed."},
        {"a;b", "Invalid tag: character ';' not allowed."},
        {"a-b,c", "Invalid tag: character ',' not allowed."}, // tested in table order: ',' before '-'
        {"a|b", "Invalid tag: character '|' not allowed."},
        {"a=\"open", "Invalid tag: missing closing '\"'."},
        {"a=\"x\"y", "Invalid tag: unexpected character after closing '\"'."},
        {"a=b/c", "Invalid tag: character '/' not allowed in value."},
        {"a=b=c", "Invalid tag: character '=' not allowed in value."},
    };
    for (const auto& [tag, message] : cases)
    {
        const char* result = ValidateTag(tag);
        ASSERT_NE(result, nullptr) << tag;
        EXPECT_STREQ(result, message) << tag;
    }
    // Null means that the tag is valid. Blanks and ';' are accepted inside quotes, though not
    // outside them.
    for (const char* valid : {"a=b", "fav", "@fav", "a=\"x; y\"", "a="})
        EXPECT_EQ(ValidateTag(valid), nullptr) << valid;
}

TEST(TagList, EditExactTouchesOnlyTheExactKey)
{
    // The line sets traps for a prefix search: "_chunkchn" comes before "_chunk" and "@name"
    // before "name". The first exact match is rewritten in place and the second _chunk is removed,
    // so the key is left once.
    TagList tags("_chunkchn=3; _chunk=a.state; @name=tag; name=Piano; _chunk=b.state; ");
    EXPECT_TRUE(tags.EditExact("_chunk", "c.state"));
    EXPECT_STREQ(tags.ToText().String(), "_chunkchn=3; _chunk=c.state; @name=tag; name=Piano; ");
    // A null value removes the item; a key that is not there yet, like "kind" below, is added at
    // the end.
    EXPECT_TRUE(tags.EditExact("name", nullptr));
    EXPECT_STREQ(tags.ToText().String(), "_chunkchn=3; _chunk=c.state; @name=tag; ");
    EXPECT_TRUE(tags.EditExact("kind", "2"));
    EXPECT_STREQ(tags.ToText().String(), "_chunkchn=3; _chunk=c.state; @name=tag; kind=2; ");
    // The value is too long for a record line, so the call returns false and the old value 2
    // stays.
    EXPECT_FALSE(tags.EditExact("kind", std::string(100000, 'x').c_str()));
    EXPECT_STREQ(tags.Get("kind").String(), "2");
}
