// A loader that added records has only their rows made and put in among the rows shown: into their groups
// (new ones made where needed) and their places in the order, through the search and the filter. The rows of
// records removed since go, with the groups they leave empty. Every other row stays the same object, and the
// list is the one a full rebuild makes from the same state, with the selection, the open groups and the row
// at the top kept.
#include "tests/ui/widgets/DatabaseUITestRig.h"

#include "framework/TList.h"
#include "library/DatabaseRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The scroll range, the scroll and the frame of every row that meets the list's frame.
Lines LaidOut(const DatabaseUIRig& rig)
{
    UIList* list = rig.List();
    const ui_data_position* position = list->DataPosition();
    Lines lines;
    if (position != nullptr)
        lines.push_back("range " + std::to_string(position->dataRect.Height()) + ", scrolled to " +
                        std::to_string(position->scroll.y));
    const PRect view = list->GetFrame();
    for (int i = 0; i < list->CountItems(); ++i)
    {
        UIListItem* row = list->ItemAt(i);
        const PRect frame = row->RowElement()->GetFrame();
        if (!row->visible || !(frame & view).IsValid()) continue;
        lines.push_back(std::to_string(i) + " " + DatabaseUIRig::Describe(row) + " at " +
                        std::to_string(frame.top) + ".." + std::to_string(frame.bottom) + " from " +
                        std::to_string(frame.left) + ".." + std::to_string(frame.right));
    }
    return lines;
}

// The rows placed after putting rows in lie where a layout of the whole list puts them, at the top of the
// list and scrolled to its end.
void ExpectLaidOutAsAWholeLayout(DatabaseUIRig& rig)
{
    const Lines placed = LaidOut(rig);
    rig.List()->LayoutItems(true);
    EXPECT_EQ(placed, LaidOut(rig)) << "as put in";
    for (UIListItem* end : {rig.List()->ItemAt(rig.List()->CountItems() - 1), rig.List()->ItemAt(0)})
    {
        rig.List()->ScrollItemToTop(end);
        const Lines scrolled = LaidOut(rig);
        rig.List()->LayoutItems(true);
        EXPECT_EQ(scrolled, LaidOut(rig)) << "scrolled to " << DatabaseUIRig::Describe(end);
    }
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
        // Groups that move among their siblings (Triads before the others by "+") move in place too.
        EXPECT_EQ(rig.model->LastSwap(), DatabaseUI::swap_way::inPlace);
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
        ExpectLaidOutAsAWholeLayout(rig);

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
    // A group row turned by the user against that state, which the load turns back.
    const char* toggled = nullptr;
    // Put in place by their indices, not by a walk over the list's rows.
    bool inPlace = true;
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
    // Selected with its groups revealed, Minor 7th has Jazz and Sevenths opened since.
    {"every group closed at a refresh, two opened since",
     "{group}/{name}",
     {"Power"},
     true,
     nullptr,
     1,
     nullptr,
     false},
    {"every group open at a refresh", "{group}/{name}", {"Major"}, true, nullptr, 2},
    {"every group open at a refresh, one closed since, nothing loaded",
     "{group}/{name}",
     {"Major"},
     false,
     nullptr,
     2,
     "Tools",
     false},
    // 13th and Dominant 7th go: Jazz's first record is then Minor 7th ("m7"), after Triads ("m"), and the
    // emptied Extended goes; the load's Altered ("7alt") brings Jazz back after Power ("5"), and Augmented
    // ("+") moves Triads first.
    {"sorted by short name, groups moved by removals and a load",
     "{shortname}",
     {"13th", "Dominant 7th"},
     true,
     nullptr},
    {"sorted by short name, a group moved by removals",
     "{shortname}",
     {"13th", "Dominant 7th"},
     false,
     nullptr},
    // The only record of a group with a sub-group goes, with both.
    {"a group and its sub-group emptied", "{group}/{name}", {"Chord Tool"}, false, nullptr},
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
        if (c.browserState != 0)
            arranged = {c.what, c.sortTemplate, "", "", c.browserState == 2, c.toggled, c.topRecord};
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
        EXPECT_EQ(rig.model->LastSwap(),
                  c.inPlace ? DatabaseUI::swap_way::inPlace : DatabaseUI::swap_way::walked);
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
        ExpectLaidOutAsAWholeLayout(rig);
        if (c.topRecord != nullptr) rig.List()->ScrollItemToTop(rig.List()->ItemAt(topIndex));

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

namespace
{
std::map<const DatabaseRecord*, UIListItem*> RowsByRecord(DatabaseUI* model)
{
    std::map<const DatabaseRecord*, UIListItem*> rows;
    for (UIListItem* row : model->List()->items)
        if (row->data != nullptr) rows.emplace(static_cast<const DatabaseRecord*>(row->data), row);
    return rows;
}

Lines SelectedIn(DatabaseUI* model)
{
    Lines names;
    for (int i = 0; DatabaseRecord* record = model->GetSelectedRecord(i); ++i)
        names.emplace_back(record->name.View());
    return names;
}

// Every row the browser showed before is still shown, as the same row, but those of the records removed.
void ExpectRowsKept(DatabaseUI* model, std::map<const DatabaseRecord*, UIListItem*> before,
                    const TList<DatabaseRecord*>& removed)
{
    for (const DatabaseRecord* record : removed)
        before.erase(record);
    const std::map<const DatabaseRecord*, UIListItem*> after = RowsByRecord(model);
    for (const auto& [record, row] : before)
    {
        const auto kept = after.find(record);
        ASSERT_NE(kept, after.end()) << record->name.View();
        EXPECT_EQ(kept->second, row) << record->name.View() << "'s row is kept";
    }
}
} // namespace

TEST(DatabaseUIAddedRows, ALoadWhileTwoBrowsersShowTheLibraryPutsInOnlyTheAddedRowsInEach)
{
    // The second browser sorts by short name, which puts Augmented ("+") before Major and Minor, and so
    // leaves the records that tie under the first browser's group order in another order than the first's.
    for (const bool swapsAfterBothBuilds : {false, true})
    {
        SCOPED_TRACE(swapsAfterBothBuilds ? "both built, then both swapped" : "one after the other");
        DatabaseUIRig rig;
        rig.model->SetSortTemplate("{group}", false);
        rig.Show();
        rig.model->ExpandAll();
        rig.model->SelectRecordByName("Minor 7th", "Jazz\\Sevenths");
        SecondBrowser other(rig);
        other.model->SetDisplayTemplate("{name}|{shortname}");
        other.model->SetSortTemplate("{shortname}", false);
        other.Show();
        other.model->List()->SetExpanded(other.Row("Triads"), true);
        other.model->SelectRecordByName("Major", "Triads");
        DatabaseUI* const models[] = {rig.model, other.model};

        const auto load = [&](const TList<DatabaseRecord*>& removed, const char* file)
        {
            std::map<const DatabaseRecord*, UIListItem*> before[2];
            for (int i = 0; i < 2; ++i)
                before[i] = RowsByRecord(models[i]);
            if (!removed.IsEmpty()) rig.db.SaveAndRemoveRecords(removed);
            if (file != nullptr) rig.db.LoadListFile(nullptr, file, 0);
            if (swapsAfterBothBuilds)
            {
                for (DatabaseUI* model : models)
                    model->BuildFromLoader();
                for (DatabaseUI* model : models)
                    model->ImportAllItemsFromList();
            }
            else
            {
                for (DatabaseUI* model : models)
                    model->RefreshFromLoader();
            }
            for (int i = 0; i < 2; ++i)
            {
                SCOPED_TRACE(i == 0 ? "the first browser" : "the second browser");
                EXPECT_FALSE(models[i]->HasOffScreenList());
                ExpectRowsKept(models[i], before[i], removed);
            }
        };
        load({}, WriteAdded(rig).c_str());
        EXPECT_EQ(SelectedIn(rig.model), Lines{"Minor 7th"});
        EXPECT_EQ(SelectedIn(other.model), Lines{"Major"});
        // Each browser's ties stay in its own order: the added one after those already there.
        const Lines first = rig.Rows();
        const Lines second = other.Rows();
        EXPECT_LT(std::find(first.begin(), first.end(), "  Minor"),
                  std::find(first.begin(), first.end(), "  Augmented"));

        // A folder unloaded (two records gone) and a further load.
        TList<DatabaseRecord*> removed;
        removed.AddItem(rig.db.FindRecord("Minor"));
        removed.AddItem(rig.db.FindRecord("Altered"));
        const std::string more = rig.scratch / "More.vqCHRD";
        std::ofstream(more) << "#Chord Database\n"
                               "name=\"Diminished\"; shortname=\"dim\"; notes=0,3,6; group=\"Triads\";\n"
                               "name=\"Half Diminished\"; shortname=\"m7b5\"; notes=0,3,6,10; "
                               "group=\"Jazz/Sevenths\";\n";
        load(removed, more.c_str());
        const Lines firstAfter = rig.Rows();
        const Lines secondAfter = other.Rows();
        EXPECT_EQ(SelectedIn(rig.model), Lines{"Minor 7th"});
        EXPECT_EQ(SelectedIn(other.model), Lines{"Major"});

        // What a full rebuild of each makes from the same state.
        rig.model->RefreshAfterChange();
        other.model->RefreshAfterChange();
        EXPECT_EQ(rig.Rows(), firstAfter);
        EXPECT_EQ(other.Rows(), secondAfter);
        EXPECT_NE(first, firstAfter);
        EXPECT_NE(second, secondAfter);
    }
}

namespace
{
// Loads one after another, each putting rows in among those the one before left: a record of a group that
// has sub-groups too (placed among them by the order), a sub-group that becomes its group's first, records
// at the top level among the groups, three into one group with one of them its new first record, and a new
// group two levels down under a closed group. Before the second, a folder's records go (a top-level one and
// one of a group), so that the third puts its rows in among those the removal left.
constexpr const char* kLaterLoads[] = {
    "#Chord Database\n"
    "name=\"Standard\"; shortname=\"st\"; notes=0,4,7,11; group=\"Jazz\";\n"
    "name=\"Aaa\"; shortname=\"aaa\"; notes=0,4;\n",
    "#Chord Database\n"
    "name=\"Line\"; shortname=\"ln\"; notes=0,3,5; group=\"Jazz/Bebop\";\n"
    "name=\"Augmented\"; shortname=\"+\"; notes=0,4,8; group=\"Triads\";\n"
    "name=\"Diminished\"; shortname=\"dim\"; notes=0,3,6; group=\"Triads\";\n"
    "name=\"Aaa Triad\"; shortname=\"at\"; notes=0,4,7; group=\"Triads\";\n",
    "#Chord Database\n"
    "name=\"Deep\"; shortname=\"dp\"; notes=0,2,7; group=\"Tools/Hidden/Deeper\";\n"
    "name=\"Zz\"; shortname=\"zz\"; notes=0,6;\n"
    "name=\"Modal\"; shortname=\"md\"; notes=0,2,7; group=\"Jazz\";\n",
};
} // namespace

TEST(DatabaseUIAddedRows, LoadsIntoGroupsWithSubGroupsAndAtTheTopLevelPlaceRowsAsAFullRebuild)
{
    for (const bool scrolled : {false, true})
    {
        SCOPED_TRACE(scrolled ? "scrolled to a record" : "at the top");
        DatabaseUIRig rig;
        Arrange(rig, {"", "{group}/{name}", "", "", true, "Tools", scrolled ? "Minor 7th" : nullptr});
        for (size_t turn = 0; turn < std::size(kLaterLoads); ++turn)
        {
            SCOPED_TRACE("load " + std::to_string(turn + 1));
            std::map<const DatabaseRecord*, UIListItem*> before = RowsByRecord(rig);
            if (turn == 1)
            {
                TList<DatabaseRecord*> doomed;
                doomed.AddItem(rig.db.FindRecord("Power"));
                doomed.AddItem(rig.db.FindRecord("Major"));
                rig.db.SaveAndRemoveRecords(doomed);
                for (const DatabaseRecord* record : doomed)
                    before.erase(record);
            }
            const DatabaseRecord* top = TopRecord(rig);
            const std::string path = rig.scratch / ("Later" + std::to_string(turn) + ".vqCHRD");
            std::ofstream(path) << kLaterLoads[turn];
            rig.db.LoadListFile(nullptr, path.c_str(), 0);
            rig.model->RefreshFromLoader();
            EXPECT_EQ(rig.model->LastSwap(), DatabaseUI::swap_way::inPlace);
            const std::map<const DatabaseRecord*, UIListItem*> after = RowsByRecord(rig);
            for (const auto& [record, row] : before)
                EXPECT_EQ(after.at(record), row) << record->name.View() << "'s row is kept";
            // Where the list scrolls: one that shows every row starts with the first.
            if (scrolled)
            {
                EXPECT_EQ(TopRecord(rig), top) << "the row at the top stays there";
            }
            EXPECT_EQ(rig.SelectedNames(), Lines{"Minor 7th"});
            const Lines loaded = rig.Rows();
            // The rows' places in the list's table, against a layout of the whole list (which the next load
            // then starts from).
            ExpectLaidOutAsAWholeLayout(rig);
            if (top != nullptr) rig.List()->ScrollItemToTop(rig.model->RowOfRecord(top));
            // The parents, levels and child counts the list keeps, against those of its rows' own tree.
            for (int i = 0; i < rig.List()->CountItems(); ++i)
            {
                const UIListItem* row = rig.List()->ItemAt(i);
                int children = 0;
                for (int j = i + 1; j < rig.List()->CountItems() && rig.List()->ItemAt(j)->level > row->level;
                     ++j)
                    if (rig.List()->ItemAt(j)->parent == row) ++children;
                EXPECT_EQ(row->childCount, children) << DatabaseUIRig::Describe(row);
                EXPECT_EQ(row->level, row->parent != nullptr ? row->parent->level + 1 : 0)
                    << DatabaseUIRig::Describe(row);
            }

            rig.model->RefreshAfterChange();
            EXPECT_EQ(rig.Rows(), loaded) << "as a full rebuild lists them";
            EXPECT_EQ(RowsByRecord(rig), after) << "a rebuild in place keeps every row";
        }
        EXPECT_NE(rig.Row("Deeper"), nullptr);
        EXPECT_FALSE(rig.Row("Deeper")->visible) << "under the closed Tools";
    }
}
