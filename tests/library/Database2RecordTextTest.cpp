#include "library/Database2.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// A database with one computed column, "notecount", and access to its source-file table.
class TemplateDB : public Database2
{
public:
    bool GetComputedField(DatabaseRecord*, const char* field, PString* out) override
    {
        if (std::string(field) == "notecount")
        {
            out->SetTo("3");
            return true;
        }
        if (std::string(field) == "huge")
        {
            out->SetTo(std::string(70000, 'h').c_str());
            return true;
        }
        return false;
    }
    int32_t AddSourceFile(const char* path) { return FindOrAddSourceFile(path); }
};

// Three records: "Cmaj7" in its own file with tags, "Bare" with neither tags, group nor file, and "Listed" at
// position 12 of a list file.
class RecordText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tagged = Add("Cmaj7");
        tagged->group = db.FindOrAddGroup("Jazz\\Sevenths");
        tagged->file = db.AddSourceFile("/lib/Chords/Jazz/Sevenths/my.cmaj7.vqTEST");
        tagged->flags = record_flag::kHidden | record_flag::kChanged;
        tagged->tags = std::make_unique<TagList>("name=Cmaj7; group=Jazz; style=jazz; fav; tempo=120; x=1; "
                                                 "y=2; @colour=red; _id=7; notecount=9; ");
        // A chain of values that each name the next: "{k_a}" needs eleven expansions to reach "end".
        const char* chain = "abcdefghijkl";
        for (int i = 0; i < 11; ++i)
        {
            const std::string key = std::string("k_") + chain[i];
            const std::string next = std::string("{k_") + chain[i + 1] + "}";
            tagged->tags->Add(key.c_str(), next.c_str());
        }
        tagged->tags->Add("k_l", "end");
        tagged->tags->Add("echo", "{echo}{echo}{echo}{echo}");

        bare = Add("Bare");

        listed = Add("Listed");
        listed->file = db.AddSourceFile("/lib/Chords/All.vqTEST");
        listed->position = 12;
        listed->tags = std::make_unique<TagList>("name=Listed; ");
    }

    DatabaseRecord* Add(const char* name)
    {
        auto* record = new DatabaseRecord;
        record->name = PString(name, -1);
        db.AddToTable(record);
        return record;
    }

    std::string Format(DatabaseRecord* record, const char* templ, bool evaluate)
    {
        PString out;
        db.FormatRecordText(record, templ, &out, evaluate);
        return std::string(out.View());
    }

    TemplateDB db;
    DatabaseRecord* tagged = nullptr;
    DatabaseRecord* bare = nullptr;
    DatabaseRecord* listed = nullptr;
};

enum class Which
{
    Tagged,
    Bare,
    Listed
};

struct TemplateCase
{
    const char* label;
    Which record;
    const char* templ;
    const char* display;
    const char* evaluated;
};

const TemplateCase kTemplates[] = {
    {"group and name, the fixed form", Which::Tagged, "{group}/{name}", "Jazz\\Sevenths/Cmaj7",
     "Jazz\\Sevenths/Cmaj7"},
    {"group and name without a group", Which::Bare, "{group}/{name}", "/Bare", "/Bare"},
    {"position of a record with its own file", Which::Tagged, "{position}", "0000", "0000"},
    {"position in a list file", Which::Listed, "{position}", "0012", "0012"},
    {"flags as a decimal number", Which::Tagged, "{flags}", "36", "36"},
    {"file path and its parts", Which::Tagged, "{fullpath}|{filename}|{filenamenoext}",
     "/lib/Chords/Jazz/Sevenths/my.cmaj7.vqTEST|my.cmaj7.vqTEST|my.cmaj7",
     "/lib/Chords/Jazz/Sevenths/my.cmaj7.vqTEST|my.cmaj7.vqTEST|my.cmaj7"},
    {"file parts of a record without file", Which::Bare, "[{fullpath}{filename}{filenamenoext}]", "[]", "[]"},
    {"user tags", Which::Tagged, "{tags}", "@colour=red; ", "@colour=red; "},
    {"alltags leaves out name, group and hidden keys", Which::Listed, "[{alltags}]", "[]", "[]"},
    {"alltags without a tag list, the rest still expanded", Which::Bare, "[{alltags}{tags}] {name}",
     "[] Bare", "[] Bare"},
    {"tag value, bare tag and missing tag", Which::Tagged, "{style} {fav} {mood}", "jazz fav ",
     "jazz fav \"\""},
    {"computed field wins over a tag of that name", Which::Tagged, "{notecount}", "3", "3"},
    {"a name placeholder without a tag list keeps its brace", Which::Bare, "{style}", "!style}", "!style}"},
    {"a brace that starts no placeholder", Which::Tagged, "a{b c}", "a!b c}", "a b c}"},
    {"a name must not start with a digit", Which::Tagged, "{1x}", "!1x}", " 1x}"},
    {"a brace at the template's end", Which::Tagged, "{name}{", "Cmaj7!", "Cmaj7 "},
    {"a placeholder cut off at the template's end", Which::Tagged, "x{nam", "x!nam", "x nam"},
    {"only whole names are the record's own, tags match by their start", Which::Tagged,
     "{nam}|{names}|{flag}", "Cmaj7||", "Cmaj7|\"\"|\"\""},
    {"runs of backslashes become one", Which::Tagged, "{group}\\\\{name} a\\\\\\b",
     "Jazz\\Sevenths\\Cmaj7 a\\b", "Jazz\\Sevenths\\Cmaj7 a\\b"},
    {"values expanded again, ten levels deep", Which::Tagged, "{k_b}", "end", "end"},
    {"past ten levels the first brace is marked", Which::Tagged, "{k_a}", "!k_l}", "!k_l}"},

    {"blank before '=' belongs to the operand", Which::Tagged, "{style} = jazz", "jazz = jazz", "0"},
    {"comparison without blanks", Which::Tagged, "{style}=jazz", "jazz=jazz", "1"},
    {"texts compare without case", Which::Tagged, "{style}==JAZZ", "jazz==JAZZ", "1"},
    {"parenthesised comparison shows its digit", Which::Tagged, "{name} ({style}=jazz)", "Cmaj7 1",
     "Cmaj7 1"},
    {"numbers compare as numbers", Which::Tagged, "{tempo}>100", "120>100", "1"},
    {"contains is no comparison for numbers", Which::Tagged, "{tempo}$12", "120$12", "120$12"},
    {"contains and does not contain", Which::Tagged, "({style}$AZ)({style}!$az)({style}!$rock)", "101",
     "101"},
    {"octal number", Which::Tagged, "{tempo}==0170", "120==0170", "1"},
    {"chains run left to right without precedence", Which::Tagged, "{x}==1&{y}==2", "1==1&2==2", "0"},
    {"parentheses give the intended order", Which::Tagged, "({x}==1)&({y}==2)", "1&1", "1"},
    {"missing tag compares as an empty text", Which::Tagged, "{mood}=\"\"", "=\"\"", "1"},
    {"unmatched parenthesis", Which::Tagged, "(a)(b", "(a)<error: no closing parenthesis>",
     "a<error: no closing parenthesis>"},
    {"text that is no comparison passes through", Which::Tagged, "{name} in {group}",
     "Cmaj7 in Jazz\\Sevenths", "Cmaj7 in Jazz\\Sevenths"},
};

} // namespace

TEST_F(RecordText, ExpandsTemplatesForDisplayAndFilter)
{
    for (const TemplateCase& row : kTemplates)
    {
        SCOPED_TRACE(row.label);
        DatabaseRecord* record = row.record == Which::Tagged ? tagged
                                 : row.record == Which::Bare ? bare
                                                             : listed;
        EXPECT_EQ(Format(record, row.templ, false), row.display);
        EXPECT_EQ(Format(record, row.templ, true), row.evaluated);
    }
}

TEST_F(RecordText, TextPastTheLimitEndsWithTheErrorText)
{
    // A value that names itself four times grows fourfold with every level; a computed field can be long by
    // itself. Either way the text stops at the limit, marked, and is not evaluated further.
    for (const char* templ : {"{echo}", "x{huge}y", "({huge}=1)"})
        for (bool evaluate : {false, true})
        {
            SCOPED_TRACE(templ);
            const std::string text = Format(tagged, templ, evaluate);
            EXPECT_LE(text.size(), static_cast<size_t>(Database2::kMaxRecordTextLength));
            EXPECT_TRUE(text.ends_with("<error: too long>")) << text.substr(0, 40);
        }

    // Literal text past the limit is kept up to it, as far as the error text leaves room, after a value
    // that fits; a value that would pass the limit is left out whole. Values that alternate stay each
    // their own.
    const std::string error = "<error: too long>";
    const size_t limit = static_cast<size_t>(Database2::kMaxRecordTextLength);
    const std::string literal = "{style}-" + std::string(limit, 'a');
    const std::string cut = Format(tagged, literal.c_str(), false);
    EXPECT_EQ(cut, "jazz-" + std::string(limit - error.size() - 5, 'a') + error);
    const std::string late = std::string(limit - 2, 'b') + "{style}";
    EXPECT_EQ(Format(tagged, late.c_str(), false), std::string(limit - error.size(), 'b') + error);
    EXPECT_EQ(Format(tagged, "{style}{x}{style}{fav}{style}", false), "jazz1jazzfavjazz");
}

TEST_F(RecordText, EmptyTemplateOrNoRecordGivesNothing)
{
    PString out("stale");
    db.FormatRecordText(tagged, "", &out, true);
    EXPECT_EQ(out.View(), "");
    out = "stale";
    db.FormatRecordText(nullptr, "{name}", &out, false);
    EXPECT_EQ(out.View(), "");
}
