#include "library/DatabaseBrowserRecords.h"

#include "library/Database2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

class BrowserRecords : public ::testing::Test
{
protected:
    DatabaseRecord* Add(const char* name, const char* group = nullptr, const char* tags = nullptr)
    {
        auto* record = new DatabaseRecord;
        record->name = PString(name, -1);
        record->group = db.FindOrAddGroup(group);
        if (tags != nullptr) record->tags = std::make_unique<TagList>(tags);
        record->SetFlag(record_flag::kSelected);
        db.AddToTable(record);
        return record;
    }

    std::vector<std::string> TableNames() const
    {
        std::vector<std::string> names;
        for (const DatabaseRecord* record : db.Records())
            names.emplace_back(record->name.View());
        return names;
    }

    std::vector<std::string> VisibleNames() const
    {
        std::vector<std::string> names;
        for (const DatabaseRecord* record : browser.VisibleRecords())
            names.emplace_back(record->name.View());
        return names;
    }

    Database2 db;
    DatabaseBrowserRecords browser{&db};
};

} // namespace

TEST_F(BrowserRecords, DefaultSortPutsGeneratorsFirstAndReadsBackslashAsBlank)
{
    Add("Walk", "Bass");
    Add("Pad", "ambient");
    Add("Preset", "Generator Presets");
    Add("Solo");
    Add("Deep", "Bass\\Deep");
    Add("Rhythm Lab", "Generators");
    browser.SetSortTemplate("{group}/{name}", true);
    // A record without group reads "/solo", and '/' sorts even before the generators' "0000". "bass
    // deep/deep" sorts before "bass/walk" because the blank is below '/'.
    EXPECT_EQ(TableNames(),
              (std::vector<std::string>{"Solo", "Rhythm Lab", "Preset", "Pad", "Deep", "Walk"}));
    EXPECT_EQ(VisibleNames(), TableNames());
}

TEST_F(BrowserRecords, SortKeysOfOrdinalsAndLeadingGroups)
{
    struct Case
    {
        const char* label;
        const char* group;
        const char* name;
        const char* key;
    } const cases[] = {
        {"7th becomes 07h", nullptr, "C7th", "/c07h"},
        {"9th becomes 09h", nullptr, "D9th", "/d09h"},
        {"5th and 6th too", nullptr, "5th 6th", "/05h 06h"},
        {"11th stays", nullptr, "C11th", "/c11th"},
        {"8th stays", nullptr, "C8th", "/c8th"},
        {"only lower-case th", nullptr, "C7TH", "/c7th"},
        {"generator group", "Generators", "Arp", "0000rators/arp"},
        {"generator presets group", "Generator Presets\\Bass", "Root", "0001rator presets bass/root"},
        {"a group merely starting like it", "Generatorsx", "A", "generatorsx/a"},
        {"group levels as blanks", "Jazz\\Bebop", "Line", "jazz bebop/line"},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(browser.SortKey(Add(row.name, row.group)), row.key);
    }
}

TEST_F(BrowserRecords, OrdinalsSortSeventhNinthEleventhThirteenthThenEighth)
{
    for (const char* name : {"C13th", "C8th", "C11th", "C9th", "C7th"})
        Add(name);
    browser.SetSortTemplate("{name}", true);
    EXPECT_EQ(TableNames(), (std::vector<std::string>{"C7th", "C9th", "C11th", "C13th", "C8th"}));
}

TEST_F(BrowserRecords, SearchAndFilterChooseTheVisibleRecords)
{
    DatabaseRecord* hidden = Add("Hidden Jazz", nullptr, "style=jazz; ");
    hidden->SetFlag(record_flag::kHidden);
    Add("Jazz Walk", nullptr, "style=jazz; tempo=120; ");
    Add("Rock Riff", nullptr, "style=rock; tempo=90; ");
    Add("Untagged");

    struct Case
    {
        const char* label;
        const char* search;
        const char* expression;
        std::vector<std::string> visible;
    } const cases[] = {
        {"nothing to filter", "", "", {"Jazz Walk", "Rock Riff", "Untagged"}},
        {"search anywhere in the name, without case", "wAL", "", {"Jazz Walk"}},
        // A record without tags keeps the placeholder's text, which is no comparison: it stays shown.
        {"a filter that gives 0 hides", "", "{style}=jazz", {"Jazz Walk", "Untagged"}},
        {"a blank before '=' hides every tagged record", "", "{style} = jazz", {"Untagged"}},
        {"a text result shows", "", "{style}", {"Jazz Walk", "Rock Riff", "Untagged"}},
        {"numbers", "", "{tempo}<100", {"Rock Riff", "Untagged"}},
        {"search and filter together", "r", "{tempo}<100", {"Rock Riff"}},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.label);
        for (DatabaseRecord* record : db.Records())
            record->SetFlag(record_flag::kSelected);
        browser.Filter(row.search, row.expression);
        EXPECT_EQ(VisibleNames(), row.visible);
        // What the search or the filter leaves out is deselected; the hidden record keeps its flag.
        for (const DatabaseRecord* record : db.Records())
        {
            const bool shown =
                std::find(row.visible.begin(), row.visible.end(), record->name.View()) != row.visible.end();
            EXPECT_EQ(record->HasFlag(record_flag::kSelected), shown || record == hidden)
                << record->name.View();
        }
    }
    // Null keeps the current texts.
    for (DatabaseRecord* record : db.Records())
        record->SetFlag(record_flag::kSelected);
    browser.Filter("walk", "{style}=jazz");
    browser.Filter(nullptr, nullptr);
    EXPECT_EQ(VisibleNames(), (std::vector<std::string>{"Jazz Walk"}));
    EXPECT_EQ(browser.GetSelectedRecord(0), db.FindRecord("Jazz Walk"));
    EXPECT_EQ(browser.GetSelectedRecord(1), nullptr);
}

TEST_F(BrowserRecords, RefreshPlacesRecordsUnderGroupNodesAndKeepsOpenGroups)
{
    DatabaseRecord* bebop = Add("Line", "Jazz\\Bebop", "style=jazz; ");
    DatabaseRecord* loose = Add("Loose", nullptr, "name=Loose; ");
    browser.Refresh(nullptr, false);
    ASSERT_EQ(db.GroupNodes().CountItems(), 2);
    EXPECT_EQ(db.GroupNodes().ItemAt(0)->path.View(), "Jazz"); // the parent node comes first
    EXPECT_EQ(db.GroupNodes().ItemAt(1)->path.View(), "Jazz\\Bebop");
    EXPECT_EQ(bebop->browserNode, db.GroupNodes().ItemAt(1)->id);
    EXPECT_EQ(loose->browserNode, -1);

    db.GroupNodes().ItemAt(1)->expanded = true;
    browser.Refresh(nullptr, true);
    ASSERT_EQ(db.GroupNodes().CountItems(), 2);
    EXPECT_TRUE(db.GroupNodes().ItemAt(1)->expanded);
    EXPECT_FALSE(db.GroupNodes().ItemAt(0)->expanded);

    // One leading and one trailing '\' of the expanded group template are dropped.
    browser.Refresh("\\{style}\\", false);
    ASSERT_EQ(db.GroupNodes().CountItems(), 1);
    EXPECT_EQ(db.GroupNodes().ItemAt(0)->path.View(), "jazz");
    EXPECT_EQ(loose->browserNode, -1);
}

namespace
{
// A library whose "{kind}" field is worked out for each record when asked, counting the times it is.
class CountingDatabase : public Database2
{
public:
    bool GetComputedField(DatabaseRecord* record, const char* field, PString* out) override
    {
        if (std::string_view(field) != "kind") return false;
        ++made;
        out->SetTo(record->name.View() < "M" ? "Late" : "Early");
        return true;
    }
    int made = 0;
};

std::vector<std::string> NamesIn(const TList<DatabaseRecord*>& records)
{
    std::vector<std::string> names;
    for (const DatabaseRecord* record : records)
        names.emplace_back(record->name.View());
    return names;
}
} // namespace

TEST(BrowserRecordsSideBySide, BrowsersThatGroupAndSortAlikeWorkOutEachTextOnceBetweenThem)
{
    // Two editors' browsers over one library take its shared tables in turn: each turn lays the tables out
    // again for the browser, from the records' texts. Alike, one browser's texts serve the other: nothing is
    // worked out again at a turn, and a load's records get their texts once. A sort of its own keeps its own
    // order (its keys are never taken for the other's).
    struct side_case
    {
        const char* what;
        const char* secondSort;
        bool alike;
    };
    const side_case cases[] = {
        {"grouped and sorted alike", "{kind}/{name}", true},
        {"grouped alike, sorted otherwise", "{name}", false},
    };
    for (const side_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CountingDatabase db;
        const auto add = [&db](const char* name)
        {
            auto* record = new DatabaseRecord;
            record->name = PString(name, -1);
            db.AddToTable(record);
        };
        for (const char* name : {"Pad", "Arp", "Walk", "Bass"})
            add(name);
        DatabaseBrowserRecords first(&db);
        DatabaseBrowserRecords second(&db);
        for (auto [browser, sort] : {std::pair{&first, "{kind}/{name}"}, std::pair{&second, c.secondSort}})
        {
            browser->SetSortTemplate(sort, false);
            browser->Refresh("{kind}", true);
        }
        const std::vector<std::string> firstOrder = NamesIn(first.VisibleRecords());
        const std::vector<std::string> secondOrder = NamesIn(second.VisibleRecords());
        EXPECT_EQ(firstOrder, (std::vector<std::string>{"Pad", "Walk", "Arp", "Bass"}));
        const std::vector<std::string> byName{"Arp", "Bass", "Pad", "Walk"};
        EXPECT_EQ(secondOrder, c.alike ? firstOrder : byName);

        const int arranged = db.made;
        for (int turn = 0; turn < 3; ++turn)
        {
            first.Filter(nullptr, nullptr);
            second.Filter(nullptr, nullptr);
        }
        // Sorted otherwise, each browser's texts wait for it between its turns.
        EXPECT_EQ(db.made, arranged) << "taking the tables in turn";
        EXPECT_EQ(NamesIn(first.VisibleRecords()), firstOrder);
        EXPECT_EQ(NamesIn(second.VisibleRecords()), secondOrder);

        // A load: each browser puts the added records in, their texts made once.
        add("Lead");
        add("Organ");
        const int loaded = db.made;
        std::vector<DatabaseRecord*> added;
        bool removed = false;
        ASSERT_TRUE(first.ArrangeAppended(&added, &removed));
        ASSERT_TRUE(second.ArrangeAppended(&added, &removed));
        // A group text and a sort key each.
        if (c.alike)
        {
            EXPECT_EQ(db.made - loaded, 4);
        }
        const std::vector<std::string> grouped{"Organ", "Pad", "Walk", "Arp", "Bass", "Lead"};
        EXPECT_EQ(NamesIn(first.VisibleRecords()), grouped);
        second.Filter(nullptr, nullptr);
        const std::vector<std::string> allByName{"Arp", "Bass", "Lead", "Organ", "Pad", "Walk"};
        EXPECT_EQ(NamesIn(second.VisibleRecords()), c.alike ? grouped : allByName);

        // A record changed during the other's turn has its texts made again at the next, and the order
        // follows them.
        DatabaseRecord* arp = nullptr;
        for (DatabaseRecord* record : db.Records())
            if (record->name.View() == "Arp") arp = record;
        ASSERT_NE(arp, nullptr);
        arp->name = PString("Zither", -1);
        arp->SetFlag(record_flag::kChanged, true);
        const int renamed = db.made;
        first.Refresh(nullptr, true);
        EXPECT_EQ(db.made - renamed, 2) << "its group text and sort key";
        const std::vector<std::string> regrouped{"Organ", "Pad", "Walk", "Zither", "Bass", "Lead"};
        EXPECT_EQ(NamesIn(first.VisibleRecords()), regrouped);
        second.Refresh(nullptr, true);
        const std::vector<std::string> renamedByName{"Bass", "Lead", "Organ", "Pad", "Walk", "Zither"};
        EXPECT_EQ(NamesIn(second.VisibleRecords()), c.alike ? regrouped : renamedByName);
        first.Filter(nullptr, nullptr);
        EXPECT_EQ(NamesIn(first.VisibleRecords()), regrouped);
    }
}
