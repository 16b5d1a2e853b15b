// A rebuild keeps the rows of records whose text has not changed and puts aside the rows a search leaves out:
// whatever came before, the list must be the one a first build makes, and an edited record's row is made
// again.
#include "tests/ui/widgets/DatabaseUITestRig.h"

#include "library/DatabaseRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
using Lines = std::vector<std::string>;
} // namespace

TEST(DatabaseUIRowReuse, GroupsOpenedAfterNarrowingAndResortingShowTheirRowsInOrder)
{
    DatabaseUIRig rig;
    rig.model->SetDisplayTemplate("{name}|{shortname}");
    rig.Show();
    // Most rows leave the list and come back from aside, every group still closed.
    rig.Show("MINOR", "");
    rig.Show("", "");
    rig.model->ExpandGroup("Jazz");
    rig.List()->SetExpanded(rig.Row("Sevenths"), true);
    rig.List()->SetExpanded(rig.Row("Triads"), true);
    EXPECT_EQ(rig.Rows(), (Lines{
                              "Power | 5",
                              "Generators [-] {controls}",
                              "  Rhythm Lab | rl (hidden)",
                              "Generator Presets [-]",
                              "  Arp Preset | ap (hidden)",
                              "Jazz [+]",
                              "  Extended [-]",
                              "    13th | 13 (hidden)",
                              "  Sevenths [+]",
                              "    Dominant 7th | 7",
                              "    Minor 7th | m7",
                              "Tools [-]",
                              "  Generators [-] {controls} (hidden)",
                              "    Chord Tool | ct (hidden)",
                              "Triads [+]",
                              "  Major | M",
                              "  Minor | m",
                          }));

    // Sorted by the short names alone, the kept rows move with their records and the groups come in the order
    // of their first records.
    rig.model->SetSortTemplate("{shortname}", true);
    rig.model->RegenerateList();
    EXPECT_EQ(rig.Rows(), (Lines{
                              "Jazz [+]",
                              "  Extended [-]",
                              "    13th | 13 (hidden)",
                              "  Sevenths [+]",
                              "    Dominant 7th | 7",
                              "    Minor 7th | m7",
                              "Power | 5",
                              "Generator Presets [-]",
                              "  Arp Preset | ap (hidden)",
                              "Tools [-]",
                              "  Generators [-] {controls} (hidden)",
                              "    Chord Tool | ct (hidden)",
                              "Triads [+]",
                              "  Major | M",
                              "  Minor | m",
                              "Generators [-] {controls}",
                              "  Rhythm Lab | rl (hidden)",
                          }));
    // A group opened now shows its kept rows where they belong.
    rig.List()->SetExpanded(rig.Row("Extended"), true);
    EXPECT_EQ(DatabaseUIRig::Describe(rig.List()->ItemAt(2)), "    13th | 13");
}

TEST(DatabaseUIRowReuse, ARecordEditedAfterARebuildShowsItsNewText)
{
    DatabaseUIRig rig;
    rig.model->SetDisplayTemplate("{name}|{mood}");
    rig.Show();
    rig.model->ExpandAll();
    DatabaseRecord* major = rig.db.FindRecord("Major");
    ASSERT_NE(major, nullptr);
    ASSERT_NE(major->tags, nullptr);

    // Edited as the tag editor edits: the tags changed and the record marked changed, nobody told.
    major->tags->Add("mood", "bright");
    major->SetFlag(record_flag::kChanged);
    rig.model->RegenerateList();
    ASSERT_NE(rig.Row("Major"), nullptr);
    EXPECT_EQ(DatabaseUIRig::Describe(rig.Row("Major")), "  Major | bright");
    EXPECT_EQ(DatabaseUIRig::Describe(rig.Row("Minor")), "  Minor");

    // The filter reads the new tag as well, and again once it changes.
    rig.Show("", "{mood}=bright");
    EXPECT_EQ(rig.Rows(), (Lines{"Triads [+]", "  Major | bright"}));
    major->tags->Set("mood", "dark");
    major->SetFlag(record_flag::kChanged);
    rig.Show("", "{mood}=bright");
    EXPECT_TRUE(rig.Rows().empty());

    // A rename shows at the next rebuild; a new display template changes every row.
    rig.Show("", "");
    major->name = PString("Major Triad", -1);
    major->SetFlag(record_flag::kChanged);
    rig.model->RegenerateList();
    EXPECT_EQ(rig.Row("Major"), nullptr);
    ASSERT_NE(rig.Row("Major Triad"), nullptr);
    EXPECT_EQ(DatabaseUIRig::Describe(rig.Row("Major Triad")), "  Major Triad | dark");
    rig.model->SetDisplayTemplate("{shortname}|{name}");
    rig.model->RegenerateList();
    EXPECT_EQ(DatabaseUIRig::Describe(rig.Row("M")), "  M | Major Triad");
    EXPECT_EQ(rig.Row("Major Triad"), nullptr);
}

TEST(DatabaseUIRowReuse, ARecordSelectedInAClosedGroupKeepsItsRowSelected)
{
    DatabaseUIRig rig;
    rig.Show();
    // Selected without revealing it: its group stays closed.
    rig.model->SelectGroupRecords("Minor 7th", "Jazz\\Sevenths");
    EXPECT_EQ(DatabaseUIRig::Describe(rig.Row("Minor 7th")), "    Minor 7th * (hidden)");

    // A search that keeps it, then none: the row it comes back with is still selected and still hidden.
    rig.Show("7th", "");
    rig.Show("", "");
    ASSERT_NE(rig.Row("Minor 7th"), nullptr);
    EXPECT_EQ(DatabaseUIRig::Describe(rig.Row("Minor 7th")), "    Minor 7th * (hidden)");
    EXPECT_EQ(rig.SelectedNames(), (Lines{"Minor 7th"}));
    rig.model->ExpandGroup("Jazz");
    rig.List()->SetExpanded(rig.Row("Sevenths"), true);
    EXPECT_EQ(DatabaseUIRig::Describe(rig.Row("Minor 7th")), "    Minor 7th *");
    EXPECT_EQ(rig.model->GetSelectedRecord(0), rig.db.FindRecord("Minor 7th"));

    // A search that leaves it out deselects it: its row, back from aside, is no longer selected.
    rig.List()->SetExpanded(rig.Row("Jazz"), false);
    rig.Show("Major", "");
    rig.Show("", "");
    EXPECT_EQ(DatabaseUIRig::Describe(rig.Row("Minor 7th")), "    Minor 7th (hidden)");
    EXPECT_TRUE(rig.SelectedNames().empty());
    EXPECT_EQ(rig.model->GetSelectedRecord(0), nullptr);
}

// The item hook (the browsers' picture holder) waits until a row is shown: rows under closed groups get it
// when their group opens, each row once.
TEST(DatabaseUIRowReuse, RowsUnderAClosedGroupGetTheirHookWhenItOpens)
{
    DatabaseUIRig rig;
    Lines hooked;
    rig.model->itemHook = [&](UIStringItem* row, DatabaseRecord* record)
    {
        hooked.emplace_back(record->name.View());
        row->SetRightText("hooked");
    };
    rig.Show();
    EXPECT_EQ(hooked, (Lines{"Power"})) << "every group is closed";
    rig.model->ExpandGroup("Triads");
    EXPECT_EQ(hooked, (Lines{"Power", "Major", "Minor"}));
    const int triads = rig.List()->IndexOf(rig.Row("Triads"));
    EXPECT_EQ(DatabaseUIRig::Describe(rig.List()->ItemAt(triads + 1)), "  Major | hooked");
    EXPECT_EQ(DatabaseUIRig::Describe(rig.List()->ItemAt(triads + 2)), "  Minor | hooked");
    // Laid out with what the hook added, in order.
    EXPECT_GT(rig.Row("Minor")->GetFrame().top, rig.Row("Major")->GetFrame().top);

    rig.Show("", "");
    EXPECT_EQ(hooked.size(), 3u) << "kept rows keep their hook";
    rig.model->ExpandAll();
    EXPECT_EQ(hooked.size(), static_cast<size_t>(rig.db.CountRecords()));
    for (const UIListItem* row : rig.List()->items)
        if (row->data != nullptr)
        {
            EXPECT_NE(DatabaseUIRig::Describe(row).find("| hooked"), std::string::npos);
        }
}

// After a change no record shows (a setting the texts read) every text is worked out again, but the row of an
// unchanged record stays and shows its new text; the row of a record marked changed is made again, whatever
// its text (its picture may show what changed).
TEST(DatabaseUIRowReuse, ASettingChangeKeepsTheRowsWhoseTextsStay)
{
    DatabaseUIRig rig;
    rig.model->SetDisplayTemplate("{name}|{mood}");
    rig.Show();
    rig.model->ExpandAll();
    const Lines before = rig.Rows();
    UIListItem* major = rig.Row("Major");
    UIListItem* minor = rig.Row("Minor");
    UIListItem* power = rig.Row("Power");
    ASSERT_NE(major, nullptr);
    ASSERT_NE(minor, nullptr);
    ASSERT_NE(power, nullptr);

    rig.model->RefreshAfterChange();
    EXPECT_EQ(rig.Rows(), before);
    EXPECT_EQ(rig.Row("Major"), major);
    EXPECT_EQ(rig.Row("Minor"), minor);

    // What the template reads changes behind the record's back, as a setting would: only that row is new.
    DatabaseRecord* minorRecord = rig.db.FindRecord("Minor");
    ASSERT_NE(minorRecord->tags, nullptr);
    minorRecord->tags->Add("mood", "sad");
    DatabaseRecord* powerRecord = rig.db.FindRecord("Power");
    powerRecord->SetFlag(record_flag::kChanged);
    rig.model->RefreshAfterChange();
    EXPECT_EQ(rig.Row("Major"), major);
    EXPECT_EQ(rig.Row("Minor"), minor);
    EXPECT_EQ(DatabaseUIRig::Describe(rig.Row("Minor")), "  Minor | sad");
    EXPECT_NE(rig.Row("Power"), power) << "a changed record's row is made again";
    EXPECT_EQ(DatabaseUIRig::Describe(rig.Row("Power")), "Power");
    Lines expected = before;
    for (std::string& line : expected)
        if (line == "  Minor") line = "  Minor | sad";
    EXPECT_EQ(rig.Rows(), expected);
}

// The group and sort texts of a setting change: made again from a template that reads more than the record's
// own group and name (here a tag changed behind the record's back, as a setting would change it), kept from
// one that reads nothing else.
TEST(DatabaseUIRowReuse, ASettingChangeRegroupsAndResortsByWhatTheTemplatesRead)
{
    DatabaseUIRig rig;
    rig.model->SetSortTemplate("{mood}/{name}", false);
    rig.model->Refresh("{mood}", true);
    rig.model->RegenerateList();
    rig.model->ExpandAll();
    DatabaseRecord* minor = rig.db.FindRecord("Minor");
    ASSERT_NE(minor, nullptr);
    ASSERT_NE(minor->tags, nullptr);
    minor->tags->Add("mood", "aaa sad");
    rig.model->RefreshAfterChange();
    rig.model->ExpandAll();
    const std::vector<std::string> regrouped = rig.Rows();
    const auto group = std::find(regrouped.begin(), regrouped.end(), "aaa sad [+]");
    ASSERT_NE(group, regrouped.end()) << "regrouped";
    ASSERT_NE(group + 1, regrouped.end());
    EXPECT_EQ(*(group + 1), "  Minor");
    // Sorted too: the records without a mood first, then the groups, "aaa sad" ahead of the others.
    EXPECT_EQ(
        std::find_if(regrouped.begin(), group, [](const std::string& row) { return row.ends_with("]"); }),
        group);

    // Back to the group path and name: the texts come from the records again, and stay after a setting.
    rig.model->SetSortTemplate("{group}/{name}", false);
    rig.model->Refresh("{group}", true);
    rig.model->RegenerateList();
    rig.model->ExpandAll();
    const std::vector<std::string> before = rig.Rows();
    minor->tags->Add("mood", "zzz");
    rig.model->RefreshAfterChange();
    rig.model->ExpandAll();
    EXPECT_EQ(rig.Rows(), before);
}
