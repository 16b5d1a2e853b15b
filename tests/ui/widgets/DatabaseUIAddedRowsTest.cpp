// A loader that only added records has only their rows made and put in among the rows shown: into their
// groups (new ones made where needed) and their places in the order, through the search and the filter. Every
// other row stays the same object, and the list is the one a full rebuild makes from the same state, with the
// selection, the open groups and the row at the top kept.
#include "tests/ui/widgets/DatabaseUITestRig.h"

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

TEST(DatabaseUIAddedRows, ALoadAfterARemovalOrAsTheFirstListingBuildsEveryRow)
{
    // A record removed since the rows were built: the others' places may have changed, and every row is made
    // again, to the same list.
    DatabaseUIRig rig;
    Arrange(rig, kAddedCases[0]);
    const std::map<const DatabaseRecord*, UIListItem*> before = RowsByRecord(rig);
    rig.db.RemoveRecord(rig.db.FindRecord("Power"));
    rig.db.LoadListFile(nullptr, WriteAdded(rig).c_str(), 0);
    rig.model->RefreshFromLoader();
    const Lines loaded = rig.Rows();
    EXPECT_NE(RowsByRecord(rig).at(rig.db.FindRecord("Major")), before.at(rig.db.FindRecord("Major")));
    rig.model->RefreshAfterChange();
    EXPECT_EQ(rig.Rows(), loaded);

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
