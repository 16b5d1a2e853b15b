// A loader that added records has only their rows made and put in among the rows shown: into their groups
// (new ones made where needed) and their places in the order, through the search and the filter. The rows of
// records removed since go, with the groups they leave empty. Every other row stays the same object, and the
// list is the one a full rebuild makes from the same state, with the selection, the open groups and the row
// at the top kept.
#include "tests/ui/widgets/DatabaseUITestRig.h"

#include "framework/TList.h"
#include "library/DatabaseRecord.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace
{
using Lines = std::vector<std::string>;

// Into an existing group (first in its order), a new group under an existing one, a new group at the top
// level, the top level itself, a group named "Generators" below another, and one the filter leaves out.
constexpr const char* kAddedChords = "#Chord Database\n"
                                     "name=\"Augmented\"; shortname=\"+\"; notes=0,4,8; group=\"Triads\";\n"
                                     "name=\"Altered\"; shortname=\"7alt\"; notes=0,4,6,10; "
                                     "group=\"Jazz/Altered\";\n"
                                     "name=\"Blues Seventh\"; shortname=\"b7\"; notes=0,4,7,10; "
                                     "group=\"Blues\";\n"
                                     "name=\"Sus Four\"; shortname=\"sus4\"; notes=0,5,7;\n"
                                     "name=\"Drum Tool\"; shortname=\"dt\"; notes=0,7; "
                                     "group=\"Tools/Generators\";\n"
                                     "name=\"Zz Minor Ninth\"; shortname=\"m9\"; notes=0,3,7,10,14; "
                                     "group=\"Jazz/Sevenths\";\n";

struct added_case
{
    const char* what;
    const char* sortTemplate;
    const char* search;
    const char* filter;
    bool openAll;
    // A group row closed (after opening all) or opened (otherwise) before the load.
    const char* toggled;
    // The record whose row is scrolled to the top of a list too short for all rows.
    const char* topRecord;
};

constexpr added_case kAddedCases[] = {
    {"default order, every group open", "{group}/{name}", "", "", true, nullptr, nullptr},
    {"default order, groups closed but one", "{group}/{name}", "", "", false, "Jazz", nullptr},
    {"sorted by short name, groups in the order of their first records", "{shortname}", "", "", true, nullptr,
     nullptr},
    {"searched and filtered", "{group}/{name}", "m", "{notecount}<5", true, nullptr, nullptr},
    {"one sub-group closed, scrolled", "{group}/{name}", "", "", true, "Sevenths", "Dominant 7th"},
    {"sorted by name alone, scrolled", "{name}", "", "", true, nullptr, "Major"},
};

std::map<const DatabaseRecord*, UIListItem*> RowsByRecord(const DatabaseUIRig& rig)
{
    std::map<const DatabaseRecord*, UIListItem*> rows;
    for (UIListItem* row : rig.List()->items)
        if (row->data != nullptr) rows.emplace(static_cast<const DatabaseRecord*>(row->data), row);
    return rows;
}

const DatabaseRecord* TopRecord(const DatabaseUIRig& rig)
{
    const UIListItem* top = rig.List()->ItemAt(rig.List()->RowAtY(rig.List()->GetFrame().top));
    return top != nullptr ? static_cast<const DatabaseRecord*>(top->data) : nullptr;
}

std::string WriteAdded(DatabaseUIRig& rig)
{
    const std::string path = rig.scratch / "Added.vqCHRD";
    std::ofstream(path) << kAddedChords;
    return path;
}

// Arranged as a browser panel arranges its list, with one record selected.
void Arrange(DatabaseUIRig& rig, const added_case& c)
{
    rig.model->SetDisplayTemplate("{name}|{shortname}");
    rig.model->SetSortTemplate(c.sortTemplate, false);
    rig.Show(c.search, c.filter);
    if (c.openAll) rig.model->ExpandAll();
    if (c.toggled != nullptr) rig.List()->SetExpanded(rig.Row(c.toggled), !c.openAll);
    rig.model->SelectRecordByName("Minor 7th", "Jazz\\Sevenths");
    if (c.topRecord != nullptr)
    {
        rig.model->ScrollGroup()->SetFrame(PRect(0, 0, 300, 90));
        rig.model->ScrollGroup()->PlaceChildren(rig.model->ScrollGroup()->GetFrame());
        rig.List()->LayoutItems(true);
        rig.List()->ScrollItemToTop(rig.model->RowOfRecord(rig.db.FindRecord(c.topRecord)));
    }
}
} // namespace

TEST(DatabaseUIAddedRows, ALoadThatOnlyAddsPutsInTheirRowsAsAFullRebuildWouldPlaceThem)
{
    for (const added_case& c : kAddedCases)
    {
        SCOPED_TRACE(c.what);
        DatabaseUIRig rig;
        std::vector<std::string> hooked;
        rig.model->itemHook = [&](UIStringItem*, DatabaseRecord* record)
        { hooked.emplace_back(record->name.View()); };
        Arrange(rig, c);
        const std::map<const DatabaseRecord*, UIListItem*> before = RowsByRecord(rig);
        const DatabaseRecord* top = TopRecord(rig);
        ASSERT_TRUE(c.topRecord == nullptr || (top != nullptr && top->name.View() == c.topRecord));
        const size_t hookedBefore = hooked.size();

        rig.db.LoadListFile(nullptr, WriteAdded(rig).c_str(), 0);
        rig.model->RefreshFromLoader();
        EXPECT_FALSE(rig.model->HasOffScreenList());
        const std::map<const DatabaseRecord*, UIListItem*> after = RowsByRecord(rig);
        for (const auto& [record, row] : before)
        {
            const auto kept = after.find(record);
            ASSERT_NE(kept, after.end()) << record->name.View();
            EXPECT_EQ(kept->second, row) << record->name.View() << "'s row is kept";
        }
        EXPECT_GT(after.size(), before.size());
        EXPECT_EQ(hooked.size() - hookedBefore, after.size() - before.size()) << "each added row hooked once";
        EXPECT_EQ(TopRecord(rig), top) << "the row at the top stays there";
        EXPECT_EQ(rig.SelectedNames(), Lines{"Minor 7th"});
        const Lines added = rig.Rows();

        // The rows worked out from every record, as they stand.
        rig.model->RefreshAfterChange();
        EXPECT_EQ(rig.Rows(), added);
        EXPECT_EQ(RowsByRecord(rig), after) << "a rebuild in place keeps every row";
    }
}

namespace
{
struct removal_case
{
    const char* what;
    const char* sortTemplate;
    // Removed before the load, as an unloaded folder's records are (the file written, the records gone).
    std::vector<const char*> removed;
    bool load;
    const char* topRecord;
    // The browser's initial group state (1 every group closed, 2 every group open at a refresh).
    int32_t browserState = 0;
};

const removal_case kRemovalCases[] = {
    {"a top-level record removed, then a load", "{group}/{name}", {"Power"}, true, nullptr},
    {"a removal and nothing loaded", "{group}/{name}", {"Power", "Dominant 7th"}, false, nullptr},
    // Extended and Triads empty: Extended goes, Triads is made again for the added Augmented.
    {"groups emptied, one of them refilled", "{group}/{name}", {"13th", "Major", "Minor"}, true, nullptr},
    // Jazz's first record was 13th ("13"); with Dominant 7th ("7") first it stands after Power ("5"), and
    // Triads keeps its place by Minor, which sorts as Major did.
    {"sorted by short name, a group moved by its new first record",
     "{shortname}",
     {"13th", "Major"},
     true,
     nullptr},
    {"the record at the top removed, scrolled",
     "{group}/{name}",
     {"Dominant 7th", "Chord Tool"},
     true,
     "Dominant 7th"},
    {"every group closed at a refresh", "{group}/{name}", {"Power"}, true, nullptr, 1},
    {"every group open at a refresh, nothing loaded", "{group}/{name}", {"Major"}, false, nullptr, 2},
};
} // namespace

TEST(DatabaseUIAddedRows, ALoadAfterARemovalTakesOutTheRowsOfTheRemovedAndKeepsTheOthers)
{
    for (const removal_case& c : kRemovalCases)
    {
        SCOPED_TRACE(c.what);
        DatabaseUIRig rig;
        // Closed by the state at the next refresh, or opened by the user beside it.
        rig.db.SetBrowserState(c.browserState);
        added_case arranged{c.what, c.sortTemplate, "", "", true, "Tools", c.topRecord};
        if (c.browserState == 1) arranged = {c.what, c.sortTemplate, "", "", false, "Jazz", c.topRecord};
        Arrange(rig, arranged);
        std::map<const DatabaseRecord*, UIListItem*> before = RowsByRecord(rig);
        const int topIndex = rig.List()->RowAtY(rig.List()->GetFrame().top);

        TList<DatabaseRecord*> doomed;
        for (const char* name : c.removed)
        {
            DatabaseRecord* record = rig.db.FindRecord(name);
            ASSERT_NE(record, nullptr) << name;
            doomed.AddItem(record);
        }
        rig.db.SaveAndRemoveRecords(doomed);
        // Their addresses are only compared from here on: a record loaded now may take one.
        for (const DatabaseRecord* record : doomed)
            before.erase(record);
        if (c.load) rig.db.LoadListFile(nullptr, WriteAdded(rig).c_str(), 0);
        rig.model->RefreshFromLoader();
        EXPECT_FALSE(rig.model->HasOffScreenList());
        const std::map<const DatabaseRecord*, UIListItem*> after = RowsByRecord(rig);
        for (const auto& [record, row] : before)
        {
            const auto kept = after.find(record);
            ASSERT_NE(kept, after.end()) << record->name.View();
            EXPECT_EQ(kept->second, row) << record->name.View() << "'s row is kept";
        }
        EXPECT_EQ(after.size(), static_cast<size_t>(rig.model->Records().VisibleRecords().CountItems()));
        EXPECT_EQ(rig.SelectedNames(), Lines{"Minor 7th"});
        if (c.topRecord != nullptr)
        {
            EXPECT_EQ(rig.List()->RowAtY(rig.List()->GetFrame().top), topIndex) << "the top row by its index";
        }
        const DatabaseRecord* top = TopRecord(rig);
        const Lines loaded = rig.Rows();

        rig.model->RefreshAfterChange();
        EXPECT_EQ(rig.Rows(), loaded);
        EXPECT_EQ(TopRecord(rig), top);
        if (c.browserState == 0) continue;
        for (const UIListItem* row : rig.List()->items)
        {
            if (row->data != nullptr) continue;
            EXPECT_EQ(row->expanded, c.browserState == 2) << rig.Describe(row);
        }
    }
}

TEST(DatabaseUIAddedRows, AFirstListingBuildsEveryRow)
{
    // A browser whose rows show no arrangement yet (never built) builds them all.
    DatabaseUIRig first;
    first.db.LoadListFile(nullptr, WriteAdded(first).c_str(), 0);
    first.model->RefreshFromLoader();
    const Lines listed = first.Rows();
    EXPECT_EQ(RowsByRecord(first).size(), static_cast<size_t>(first.db.CountRecords()));
    first.model->RefreshAfterChange();
    EXPECT_EQ(first.Rows(), listed);
}

TEST(DatabaseUIAddedRows, RowsMadeForAnOlderArrangementGiveWayToARebuild)
{
    // The loader placed the records and made their rows; before the swap the search changed (without a
    // rebuild yet): the swap builds the rows from the records as they now stand.
    DatabaseUIRig rig;
    Arrange(rig, kAddedCases[0]);
    rig.db.LoadListFile(nullptr, WriteAdded(rig).c_str(), 0);
    rig.model->BuildFromLoader();
    ASSERT_TRUE(rig.model->HasOffScreenList());
    rig.model->Filter("Minor", nullptr);
    rig.model->ImportAllItemsFromList();
    EXPECT_FALSE(rig.model->HasOffScreenList());
    const Lines swapped = rig.Rows();
    rig.model->RefreshAfterChange();
    EXPECT_EQ(rig.Rows(), swapped);
    EXPECT_NE(rig.Row("Zz Minor Ninth"), nullptr);
    EXPECT_EQ(rig.Row("Augmented"), nullptr);

    // A load that added nothing changes nothing.
    const std::map<const DatabaseRecord*, UIListItem*> rows = RowsByRecord(rig);
    rig.model->BuildFromLoader();
    EXPECT_FALSE(rig.model->HasOffScreenList());
    rig.model->ImportAllItemsFromList();
    EXPECT_EQ(RowsByRecord(rig), rows);
    EXPECT_EQ(rig.Rows(), swapped);
}
