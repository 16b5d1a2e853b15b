#include "tests/ui/widgets/DatabaseUITestRig.h"

#include "framework/PMessage.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "tests/support/GoldenImage.h"
#include "ui/widgets/UIGenericValueController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Lines = std::vector<std::string>;

constexpr uint32_t kPanelCode = 0x50682121; // 'Ph!!'

// The press of a row as the list gets it: primary or secondary button, one or two clicks.
void Press(UIListItem* row, int buttons = 1, int clicks = 1)
{
    ASSERT_NE(row, nullptr);
    const PRect frame = row->RowElement()->GetFrame();
    row->MouseDown(PPoint(frame.left + 40, frame.top + 2), buttons, clicks, 0);
}

Lines EntryNames(const PMessage& message)
{
    Lines names;
    for (int i = 0; i < message.CountEntries(); ++i)
        names.emplace_back(message.EntryAt(i)->name);
    return names;
}

} // namespace

TEST(DatabaseUI, RowsFollowTheGroupTreeAndTheDisplayTemplate)
{
    DatabaseUIRig rig;
    rig.model->SetDisplayTemplate("{name}|{shortname}");
    rig.Show();
    rig.model->ExpandAll();
    // A record without group sorts first ("/power"), then the generators, their presets and the rest in
    // case-insensitive order. "Generators" gets the length controls at the top level and below "Tools".
    EXPECT_EQ(rig.Rows(), (Lines{
                              "Power | 5",
                              "Generators [+] {controls}",
                              "  Rhythm Lab | rl",
                              "Generator Presets [+]",
                              "  Arp Preset | ap",
                              "Jazz [+]",
                              "  Extended [+]",
                              "    13th | 13",
                              "  Sevenths [+]",
                              "    Dominant 7th | 7",
                              "    Minor 7th | m7",
                              "Tools [+]",
                              "  Generators [+] {controls}",
                              "    Chord Tool | ct",
                              "Triads [+]",
                              "  Major | M",
                              "  Minor | m",
                          }));

    // A display text without '|' has no right text; an empty part after it neither.
    rig.model->SetDisplayTemplate("{name}|");
    rig.model->RegenerateList();
    EXPECT_EQ(rig.Rows()[0], "Power");

    // Group rows carry their whole path and the id of their node; record rows their record.
    UIListItem* sevenths = rig.Row("Sevenths");
    ASSERT_NE(sevenths, nullptr);
    EXPECT_STREQ(sevenths->text, "Jazz\\Sevenths");
    EXPECT_GE(sevenths->groupId, 0);
    EXPECT_EQ(static_cast<DatabaseRecord*>(rig.Row("Minor 7th")->data), rig.db.FindRecord("Minor 7th"));
}

TEST(DatabaseUI, GeneratorLengthControlsSetTheDefaultLength)
{
    DatabaseUIRig rig;
    generation_length::Set(2, 3);
    rig.Show();
    UIListItem* generators = rig.Row("Generators");
    ASSERT_NE(generators, nullptr);
    ASSERT_NE(generators->accessory, nullptr);
    ASSERT_EQ(generators->accessory->CountChildren(), 2);
    auto* bars = dynamic_cast<UIGenericValueController*>(generators->accessory->ChildAt(0));
    auto* beats = dynamic_cast<UIGenericValueController*>(generators->accessory->ChildAt(1));
    ASSERT_NE(bars, nullptr);
    ASSERT_NE(beats, nullptr);
    EXPECT_EQ(std::string(bars->ShownText().View()), "2 Bars");
    EXPECT_EQ(std::string(beats->ShownText().View()), "3 Beats");
    EXPECT_EQ(std::string(bars->HelpText().View()), "Default length of the inserted phrase generator.");
    EXPECT_EQ(std::string(beats->HelpText().View()),
              "Default length of the inserted phrase generator.\n'Beat' is the time signature denominator.");

    bars->SetValue(40); // clamped to 32
    EXPECT_EQ(generation_length::Bars(), 32);
    EXPECT_EQ(generation_length::Beats(), 3);
    beats->SetValue(0);
    EXPECT_EQ(generation_length::Beats(), 0);
    EXPECT_EQ(generation_length::Bars(), 32);
    // A rebuilt row shows the values the controls left.
    rig.model->RegenerateList();
    bars = static_cast<UIGenericValueController*>(rig.Row("Generators")->accessory->ChildAt(0));
    EXPECT_EQ(std::string(bars->ShownText().View()), "32 Bars");
}

TEST(DatabaseUI, SelectionAndOpenGroupsSurviveFilterAndRefresh)
{
    DatabaseUIRig rig;
    rig.Show();
    // Nothing is open at first: no group was saved open.
    EXPECT_EQ(rig.Rows()[5], "Jazz [-]");
    rig.model->SelectRecordByName("Minor 7th", "Jazz\\Sevenths");
    // Revealing the record opened its groups, rows and nodes alike.
    EXPECT_TRUE(rig.NodeOpen("Jazz"));
    EXPECT_TRUE(rig.NodeOpen("Jazz\\Sevenths"));
    EXPECT_FALSE(rig.NodeOpen("Jazz\\Extended"));
    EXPECT_EQ(rig.SelectedNames(), (Lines{"Minor 7th"}));
    // The user opens "Triads" with its expander.
    rig.List()->SetExpanded(rig.Row("Triads"), true);
    EXPECT_TRUE(rig.NodeOpen("Triads"));

    // A search keeps the groups open and the record selected.
    rig.Show("MINOR", "");
    EXPECT_EQ(rig.Rows(), (Lines{
                              "Jazz [+]",
                              "  Sevenths [+]",
                              "    Minor 7th *",
                              "Triads [+]",
                              "  Minor",
                          }));

    // The group nodes are rebuilt from the template on refresh: the open ones come back open.
    rig.Show("", "");
    EXPECT_EQ(rig.Rows(), (Lines{
                              "Power",
                              "Generators [-] {controls}",
                              "  Rhythm Lab (hidden)",
                              "Generator Presets [-]",
                              "  Arp Preset (hidden)",
                              "Jazz [+]",
                              "  Extended [-]",
                              "    13th (hidden)",
                              "  Sevenths [+]",
                              "    Dominant 7th",
                              "    Minor 7th *",
                              "Tools [-]",
                              "  Generators [-] {controls} (hidden)",
                              "    Chord Tool (hidden)",
                              "Triads [+]",
                              "  Major",
                              "  Minor",
                          }));

    // A filter that leaves the selected record out deselects it: it is not selected when it comes back.
    rig.Show("", "{shortname}=5");
    EXPECT_EQ(rig.Rows(), (Lines{"Power"}));
    EXPECT_TRUE(rig.SelectedNames().empty());
    rig.Show("", "");
    EXPECT_EQ(rig.Rows()[10], "    Minor 7th");
}

TEST(DatabaseUI, TheRowAtTheTopStaysThereAcrossARebuild)
{
    DatabaseUIRig rig;
    // A view of a few rows, so that the list can scroll.
    rig.model->ScrollGroup()->SetFrame(PRect(0, 0, 300, 80));
    rig.model->ScrollGroup()->PlaceChildren(rig.model->ScrollGroup()->GetFrame());
    rig.Show();
    rig.model->ExpandAll();
    UIListItem* row = rig.Row("Dominant 7th");
    rig.List()->ScrollItemToTop(row);
    rig.List()->LayoutItems(true);
    ASSERT_EQ(rig.List()->RowAtY(rig.List()->GetFrame().top), rig.List()->IndexOf(row));
    // A search leaves out rows above it: the same record stays at the top though its index changed.
    rig.Show("o", "");
    row = rig.Row("Dominant 7th");
    EXPECT_EQ(rig.List()->RowAtY(rig.List()->GetFrame().top), rig.List()->IndexOf(row));
    EXPECT_EQ(rig.List()->IndexOf(row), 3);
}

TEST(DatabaseUI, ClicksOnRecordRowsReachThePanel)
{
    DatabaseUIRig rig;
    rig.Show();
    rig.model->ExpandAll();
    DatabaseRecord* minor = rig.db.FindRecord("Minor");

    Press(rig.Row("Minor"));
    Press(rig.Row("Minor"), 1, 2);
    auto received = rig.panel.Received();
    ASSERT_EQ(received.size(), 2u);
    struct Expected
    {
        const char* what;
        bool selected, invoked;
    } const expected[] = {{"click", true, false}, {"double click", false, true}};
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(expected[i].what);
        const PMessage& message = received[i].message;
        EXPECT_EQ(message.what, kPanelCode);
        EXPECT_EQ(message.GetPointer("record"), minor);
        EXPECT_EQ(message.GetBool("selected"), expected[i].selected);
        EXPECT_EQ(message.GetBool("invoked"), expected[i].invoked);
        EXPECT_EQ(EntryNames(message), (Lines{"record", "selected", "invoked"}));
    }
    EXPECT_EQ(rig.SelectedNames(), (Lines{"Minor"}));

    // Without the option the message carries no "selected".
    rig.model->options = 0;
    Press(rig.Row("Major"));
    received = rig.panel.Received();
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(EntryNames(received[2].message), (Lines{"record", "invoked"}));
    EXPECT_EQ(rig.SelectedNames(), (Lines{"Major"}));

    // Deselecting the last selected record tells the panel with a bare message.
    UIList* list = rig.List();
    list->SelectItem(rig.Row("Major"), true, false, false);
    list->FirePendingCallback();
    received = rig.panel.Received();
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[3].message.what, kPanelCode);
    EXPECT_EQ(received[3].message.CountEntries(), 0);
    EXPECT_TRUE(rig.SelectedNames().empty());

    // No message code, no messages.
    rig.model->messageCode = 0;
    Press(rig.Row("Power"));
    EXPECT_EQ(rig.panel.Received().size(), 4u);
}

TEST(DatabaseUI, SecondaryClickOpensThePropertiesOnTheRoomierSide)
{
    struct Case
    {
        const char* label;
        float browserLeft; // the browser stands at this x in a window 1000 wide
        bool openLeft;
    } const cases[] = {
        {"a browser on the left of the window", 0, false},
        {"a browser docked at the right edge", 700, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        DatabaseUIRig rig;
        rig.window.bounds = PRect(0, 0, 1000, 400);
        UIScrollGroup* group = rig.model->ScrollGroup();
        group->SetFrame(PRect(c.browserLeft, 0, c.browserLeft + 300, 400));
        group->PlaceChildren(group->GetFrame());
        rig.Show();
        UIListItem* row = rig.Row("Power");
        Press(row, 2, 1);
        const auto received = rig.panel.Received();
        ASSERT_EQ(received.size(), 1u);
        const PMessage& message = received[0].message;
        EXPECT_EQ(message.what, DatabaseUI::kPropertiesCode);
        EXPECT_EQ(message.GetPointer("record"), rig.db.FindRecord("Power"));
        EXPECT_EQ(message.GetBool("openleft"), c.openLeft);
        const PRect frame = row->GetFrame();
        const float middle = frame.top + std::floor(frame.Height() / 2);
        EXPECT_EQ(message.GetPoint("pos"), PPoint(c.openLeft ? frame.left : frame.right, middle));
        // The secondary click selects the row first (the list's own option), and the panel hears that too.
        EXPECT_EQ(rig.SelectedNames(), (Lines{"Power"}));
    }
}

TEST(DatabaseUI, ClickingAGroupSelectsOrDeselectsItsRecords)
{
    HeadlessPlatform platform;
    Platform* previous = Platform::Current();
    Platform::SetCurrent(&platform);
    {
        DatabaseUIRig rig;
        rig.Show();
        rig.model->ExpandAll();
        rig.model->SelectRecordByName("Power", nullptr);

        // The group row itself never becomes selected; its records and its sub-groups' records do.
        Press(rig.Row("Jazz"));
        EXPECT_EQ(rig.SelectedNames(), (Lines{"13th", "Dominant 7th", "Minor 7th"}));
        EXPECT_FALSE(rig.Row("Jazz")->selected);
        EXPECT_TRUE(rig.Row("13th")->selected);
        // Its first record is selected now: the next click deselects the group.
        Press(rig.Row("Jazz"));
        EXPECT_TRUE(rig.SelectedNames().empty());

        // With Ctrl (or Shift or Alt) held, the records selected elsewhere stay selected.
        Press(rig.Row("Triads"));
        platform.SetModifiers(key_modifier::kControl);
        Press(rig.Row("Sevenths"));
        EXPECT_EQ(rig.SelectedNames(), (Lines{"Dominant 7th", "Minor 7th", "Major", "Minor"}));
        platform.SetModifiers(key_modifier::kShift);
        Press(rig.Row("Triads"));
        EXPECT_EQ(rig.SelectedNames(), (Lines{"Dominant 7th", "Minor 7th"}));
        platform.SetModifiers(0);
        // A group click sends the panel nothing of its own.
        for (const ReceivedMessage& message : rig.panel.Received())
            EXPECT_NE(message.message.what, DatabaseUI::kPropertiesCode);
    }
    Platform::SetCurrent(previous);
}

TEST(DatabaseUI, DoubleClickRenamesAGroupInPlace)
{
    struct Case
    {
        const char* label;
        const char* groupTemplate;
        const char* row;
        bool editorOpens;
        const char* typed;
        bool accepted;
        const char* groupAfter; // the group path of the record "Minor 7th" or "Major" afterwards
    } const cases[] = {
        {"a nested group", "{group}", "Sevenths", true, "Dominants", true, "Jazz\\Dominants"},
        {"a top group", "{group}", "Triads", true, "Basic", true, "Basic"},
        {"cancelled", "{group}", "Triads", true, "Basic", false, "Triads"},
        {"an empty name", "{group}", "Triads", true, "", true, "Triads"},
        {"the generators", "{group}", "Generators", false, nullptr, false, nullptr},
        {"the generator presets", "{group}", "Generator Presets", false, nullptr, false, nullptr},
        {"another group template", "{group}\\", "Triads", false, nullptr, false, "Triads"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        DatabaseUIRig rig;
        rig.model->Refresh(c.groupTemplate, false);
        rig.Show();
        rig.model->ExpandAll();
        UIListItem* row = rig.Row(c.row);
        const std::string last = static_cast<UIStringItem*>(row)->TextBlock()->Text().String();
        Press(row, 1, 2);
        EXPECT_EQ(rig.window.editsStarted, c.editorOpens ? 1 : 0);
        EXPECT_TRUE(rig.panel.Received().empty()) << "a group's double click is no record's";
        if (!c.editorOpens) continue;
        EXPECT_EQ(std::string(rig.window.editText.String()), last);
        rig.window.EditChange(c.typed);
        rig.window.EndEdit(c.accepted);
        const char* name = std::string(c.row) == "Sevenths" ? "Minor 7th" : "Major";
        EXPECT_STREQ(rig.db.GetRecordGroup(rig.db.FindRecord(name)), c.groupAfter);
        // The rows follow at once.
        const std::string path(c.groupAfter);
        const size_t slash = path.rfind('\\');
        EXPECT_NE(rig.Row(path.substr(slash == std::string::npos ? 0 : slash + 1).c_str()), nullptr);
    }
}

TEST(DatabaseUI, ExpandAndCollapseEveryGroupKeepTheSavedOpenGroups)
{
    DatabaseUIRig rig;
    rig.Show();
    rig.model->ExpandAll();
    EXPECT_EQ(rig.db.ExpandedGroups().CountItems(), rig.db.GroupNodes().CountItems());
    for (const UIListItem* row : rig.List()->items)
        EXPECT_TRUE(row->visible) << DatabaseUIRig::Describe(row);
    rig.model->CollapseAll();
    EXPECT_EQ(rig.db.ExpandedGroups().CountItems(), 0);
    EXPECT_FALSE(rig.NodeOpen("Jazz"));
    EXPECT_FALSE(rig.Row("Sevenths")->visible);

    // ExpandGroup opens one group's node and row, and nothing for a path without a node.
    rig.model->ExpandGroup("Jazz");
    EXPECT_TRUE(rig.NodeOpen("Jazz"));
    EXPECT_TRUE(rig.Row("Sevenths")->visible);
    EXPECT_FALSE(rig.Row("Minor 7th")->visible);
    rig.model->ExpandGroup("Nowhere");

    // The script browser's open groups come from its rows.
    TObjectList<PString*> open;
    rig.model->CollectOpenGroupPaths(&open);
    ASSERT_EQ(open.CountItems(), 1);
    EXPECT_EQ(std::string(open.ItemAt(0)->View()), "Jazz");
}

TEST(DatabaseUI, ADraggedRecordRowCarriesItsRecord)
{
    DatabaseUIRig rig;
    rig.Show();
    rig.model->ExpandAll();
    PMessage message(0x55496C69);
    rig.List()->BuildDragMessage(rig.Row("Minor"), &message);
    EXPECT_EQ(message.GetPointer("databaseui"), rig.db.FindRecord("Minor"));
    PMessage groupDrag(0x55496C69);
    rig.List()->BuildDragMessage(rig.Row("Triads"), &groupDrag);
    EXPECT_EQ(groupDrag.GetPointer("databaseui"), nullptr);
}

TEST(DatabaseUI, TheDefaultChordsListUnderTheirGroups)
{
    DatabaseUIRig rig(DefaultDataFile("Chords/DefaultChords.vqCHRD"));
    rig.Show("", "");
    rig.model->ExpandAll();
    // Every record has a row, under a group row named after its group.
    int records = 0;
    for (const UIListItem* row : rig.List()->items)
    {
        const auto* record = static_cast<const DatabaseRecord*>(row->data);
        if (record == nullptr) continue;
        ++records;
        ASSERT_NE(row->parent, nullptr);
        EXPECT_STREQ(row->parent->text, rig.db.GetRecordGroup(record));
    }
    EXPECT_EQ(records, rig.db.CountRecords());
    EXPECT_EQ(DatabaseUIRig::Describe(rig.List()->ItemAt(0)), "Added [+]");
    // The selection is kept by record: the same chord is selected after a resort by name.
    rig.model->SelectRecordByName("Dominant 7th", nullptr);
    rig.model->SetSortTemplate("{name}", true);
    rig.model->RegenerateList();
    EXPECT_TRUE(rig.model->RowOfRecord(rig.db.FindRecord("Dominant 7th"))->selected);
    EXPECT_EQ(rig.model->GetSelectedRecord(0), rig.db.FindRecord("Dominant 7th"));
    EXPECT_EQ(rig.model->GetSelectedRecord(1), nullptr);
}

// Regenerate with VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=<repo> build/tests/ui_widgets_tests
// --gtest_filter='DatabaseUI.*Golden'.
TEST(DatabaseUI, ABrowserListWithOpenGroupsGolden)
{
    DatabaseUIRig rig;
    generation_length::Set(2, 1);
    UIScrollGroup* group = rig.model->ScrollGroup();
    group->SetFrame(PRect(0, 0, 240, 330));
    group->PlaceChildren(group->GetFrame());
    rig.model->SetDisplayTemplate("{name}|{shortname}");
    rig.Show();
    rig.model->ExpandAll();
    rig.List()->SetExpanded(rig.Row("Tools"), false);
    rig.model->SelectGroupRecords("Minor 7th", "Jazz\\Sevenths"); // selected without scrolling to it
    rig.List()->LayoutItems(true);
    PDrawSurface canvas = WindowCanvas(240, 330);
    DrawElementTree(&canvas, group, canvas.Bounds());
    // Drawn twice, as a window does after the first pass placed the rows' controls.
    DrawElementTree(&canvas, group, canvas.Bounds());
    EXPECT_TRUE(MatchesGolden(canvas, "database_browser_open_groups"));
}

TEST(DatabaseUI, AChangedRecordRebuildsTheRowsByItself)
{
    DatabaseUIRig rig;
    std::vector<std::string> hooked;
    rig.model->itemHook = [&](UIStringItem* row, DatabaseRecord* record)
    {
        EXPECT_EQ(row->data, record);
        hooked.emplace_back(record->name.View());
    };
    rig.Show();
    rig.model->ExpandAll();
    EXPECT_EQ(hooked.size(), size_t(rig.db.CountRecords()));
    DatabaseRecord* minor = rig.db.FindRecord("Minor");
    minor->name = PString("A Minor Triad", -1);
    rig.db.MarkRecordChanged(minor);
    // Resorted by name within its group, and still under its open group.
    EXPECT_EQ(rig.Row("Minor"), nullptr);
    EXPECT_EQ(DatabaseUIRig::Describe(rig.List()->ItemAt(rig.List()->IndexOf(rig.Row("Triads")) + 1)),
              "  A Minor Triad");
}

// Who deletes the scroll group: the model while it is not placed or while it is attached; the panel's element
// tree once the shutdown has cleared the attachment. The sanitizer pass finds a leak or a second deletion.
TEST(DatabaseUI, TheModelFreesItsListOnlyWhileItOwnsIt)
{
    enum class Life
    {
        neverPlaced,
        attached,
        detachedAtShutdown
    };
    for (Life life : {Life::neverPlaced, Life::attached, Life::detachedAtShutdown})
    {
        SCOPED_TRACE(int(life));
        ThemeScope theme{"Dark V5"};
        TestWindow window;
        auto* root = new UIElement(VERTICAL, nullptr, 0, 0);
        window.Adopt(root);
        auto db = std::make_unique<Database2>();
        auto* model = new DatabaseUI(db.get());
        db->SetBrowserModel(std::unique_ptr<DatabaseBrowserModel>(model));
        if (life != Life::neverPlaced)
        {
            root->AddChild(model->ScrollGroup());
            model->SetAttached(true);
        }
        if (life == Life::detachedAtShutdown)
        {
            model->SetAttached(false);
            delete root; // the editor goes first, with its element tree
            root = nullptr;
        }
        db.reset();
        if (root != nullptr)
        {
            EXPECT_EQ(root->CountChildren(), 0) << "the attached list left the tree with its model";
            delete root;
        }
    }
}
