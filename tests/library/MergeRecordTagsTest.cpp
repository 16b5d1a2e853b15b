/*
 * Checks MergeRecordTags with a table of record lines and the merged text each set should give.
 * Merged builds the records, runs the merge and returns the result as text, so a new case needs
 * only strings.
 */
#include "library/MergeRecordTags.h"

#include "library/DatabaseRecord.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

std::string Merged(const std::vector<const char*>& lines)
{
    // This vector owns the records while the list holds bare pointers to them, so it has to live
    // until the merge is done.
    std::vector<std::unique_ptr<DatabaseRecord>> records;
    TList<DatabaseRecord*> list;
    for (const char* line : lines)
    {
        records.push_back(std::make_unique<DatabaseRecord>());
        // A null line leaves the record with no TagList at all, which is not the same as an empty
        // one.
        if (line != nullptr) records.back()->tags = std::make_unique<TagList>(line);
        list.AddItem(records.back().get());
    }
    // The output starts with an item that no record has, so a merge that kept old content would
    // fail even the rows expecting nothing.
    TagList out("stale=1; ");
    MergeRecordTags(list, &out);
    return std::string(out.ToText().View());
}

} // namespace

TEST(MergeRecordTags, KeepsWhatAllRecordsShare)
{
    struct Case
    {
        const char* label;
        std::vector<const char*> records;
        const char* merged;
    } const cases[] = {
        {"no records", {}, ""},
        {"one record gives all its items", {"a=1; fav; @mood=calm; "}, "a=1; fav; @mood=calm; "},
        {"one record without tags", {nullptr}, ""},
        {"shared, differing and missing keys",
         {"a=1; b=2; ", "a=1; b=3; c=4; "},
         "a=1; b=<multiple values>; "},
        {"a key one record lacks is left out", {"a=1; b=2; ", "b=2; ", "a=1; b=2; "}, "b=2; "},
        {"an empty and a set value differ", {"a=; ", "a=x; "}, "a=<multiple values>; "},
        {"bare keys agree with each other", {"fav; ", "fav; "}, "fav; "},
        {"keys compare whole, not by their start", {"b=1; ", "bass=1; "}, ""},
        {"a record without tags shares nothing", {"a=1; ", nullptr}, ""},
        {"the first without tags gives nothing", {nullptr, "a=1; "}, ""},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(Merged(row.records), row.merged);
    }
}
