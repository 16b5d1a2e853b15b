// Two browsers of one library, as two editors of one process show it: each has its own list model over the
// shared database. Whatever one does with its rows (search, filter, sort, open groups, select) leaves the
// other's as they were; a record added or removed shows in both; one going leaves the other working.
#include "tests/ui/widgets/DatabaseUITestRig.h"

#include "platform/kit/HeadlessPlatform.h"
#include "platform/os/OsThread.h"
#include "theory/BasicChord.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Lines = std::vector<std::string>;

Lines Selected(DatabaseUI* model)
{
    Lines names;
    for (int i = 0; DatabaseRecord* record = model->GetSelectedRecord(i); ++i)
        names.emplace_back(record->name.View());
    return names;
}

Lines VisibleNames(DatabaseUI* model)
{
    Lines names;
    for (const DatabaseRecord* record : model->Records().VisibleRecords())
        names.emplace_back(record->name.View());
    return names;
}

bool HasRow(const Lines& rows, const std::string& name)
{
    for (const std::string& row : rows)
        if (row.find(name) != std::string::npos) return true;
    return false;
}

DatabaseRecord* AddChord(ChordDB& db, const char* name, const char* group)
{
    auto* chord = new BasicChord;
    chord->name = PString(name, -1);
    return db.AddChordRecord(chord, group);
}

} // namespace

TEST(DatabaseUISideBySide, EachBrowserKeepsItsOwnSearchSelectionAndOpenGroups)
{
    DatabaseUIRig rig;
    rig.Show();
    SecondBrowser other(rig);
    other.Show();

    // The first browser searches, opens "Jazz\Sevenths" and selects "Minor 7th"; the second opens "Triads"
    // and selects "Major" there.
    rig.model->SelectRecordByName("Minor 7th", "Jazz\\Sevenths");
    rig.Show("7th", "");
    other.model->List()->SetExpanded(other.Row("Triads"), true);
    other.model->SelectRecordByName("Major", "Triads");
    const Lines otherRows = other.Rows();
    EXPECT_EQ(otherRows, (Lines{
                             "Power",
                             "Generators [-] {controls}",
                             "  Rhythm Lab (hidden)",
                             "Generator Presets [-]",
                             "  Arp Preset (hidden)",
                             "Jazz [-]",
                             "  Extended [-] (hidden)",
                             "    13th (hidden)",
                             "  Sevenths [-] (hidden)",
                             "    Dominant 7th (hidden)",
                             "    Minor 7th (hidden)",
                             "Tools [-]",
                             "  Generators [-] {controls} (hidden)",
                             "    Chord Tool (hidden)",
                             "Triads [+]",
                             "  Major *",
                             "  Minor",
                         }));

    // Each refresh and rebuild, in either order, shows the browser's own arrangement, and each browser's
    // selection is its own.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        rig.Show("7th", "");
        EXPECT_EQ(rig.Rows(), (Lines{
                                  "Jazz [+]",
                                  "  Sevenths [+]",
                                  "    Dominant 7th",
                                  "    Minor 7th *",
                              }));
        EXPECT_EQ(Selected(rig.model), (Lines{"Minor 7th"}));
        other.Show();
        EXPECT_EQ(other.Rows(), otherRows);
        EXPECT_EQ(Selected(other.model), (Lines{"Major"}));
        // The records' flags show the selection of the browser used last.
        EXPECT_EQ(rig.SelectedNames(), (Lines{"Major"}));
    }

    // Open and closed everywhere in one leaves the other's groups as they were.
    rig.model->ExpandAll();
    other.model->CollapseAll();
    rig.Show("", "");
    EXPECT_EQ(rig.Rows()[1], "Generators [+] {controls}");
    EXPECT_EQ(rig.Rows()[10], "    Minor 7th *");
    other.Show();
    EXPECT_EQ(other.Rows()[14], "Triads [-]");
    EXPECT_EQ(other.Rows()[15], "  Major * (hidden)");
}

TEST(DatabaseUISideBySide, ASortOrFilterInOneBrowserLeavesTheOthersOrder)
{
    DatabaseUIRig rig;
    rig.Show();
    SecondBrowser other(rig);
    other.Show();
    const Lines byGroup = VisibleNames(rig.model);

    // The second browser sorts by name and filters to the sevenths; the first searches afterwards, and its
    // records keep the order of its own sort (the database's table is laid out for one browser at a time).
    other.model->SetSortTemplate("{name}", true);
    const Lines byName = VisibleNames(other.model);
    EXPECT_EQ(byName.front(), "13th");
    ASSERT_NE(byName, byGroup);
    rig.model->Filter("", "");
    EXPECT_EQ(VisibleNames(rig.model), byGroup);
    other.model->Filter("", "");
    EXPECT_EQ(VisibleNames(other.model), byName);

    other.model->Filter("", "{name}=Minor");
    rig.model->Filter("m", nullptr);
    EXPECT_EQ(VisibleNames(other.model), (Lines{"Minor"}));
    Lines searched;
    for (const std::string& name : byGroup)
        if (name.find('m') != std::string::npos || name.find('M') != std::string::npos)
            searched.push_back(name);
    EXPECT_EQ(VisibleNames(rig.model), searched);
}

TEST(DatabaseUISideBySide, ARecordAddedOrRemovedShowsInBothAndOneGoingLeavesTheOther)
{
    DatabaseUIRig rig;
    rig.Show();
    auto other = std::make_unique<SecondBrowser>(rig);
    other->Show();
    rig.model->SelectRecordByName("Power", nullptr);

    DatabaseRecord* added = AddChord(rig.db, "Sus Four", "");
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(HasRow(rig.Rows(), "Sus Four"));
    EXPECT_TRUE(HasRow(other->Rows(), "Sus Four"));
    rig.db.RemoveRecordAndFile(rig.db.FindRecord("Major"));
    EXPECT_FALSE(HasRow(rig.Rows(), "Major"));
    EXPECT_FALSE(HasRow(other->Rows(), "Major"));

    // The second browser goes (its editor closed) as its browser takes it: the model taken back and
    // deleted, the scroll group left to the window's tree.
    std::unique_ptr<DatabaseBrowserModel> taken = rig.db.TakeBrowserModel(other->model);
    ASSERT_EQ(taken.get(), other->model);
    other->model->SetAttached(false);
    other->model->List()->SetUserData(nullptr);
    taken.reset();
    other->model = nullptr;
    other.reset();
    EXPECT_EQ(rig.db.CountBrowserModels(), 1);

    // The first keeps its selection and goes on with changes, searches and clicks.
    EXPECT_EQ(Selected(rig.model), (Lines{"Power"}));
    AddChord(rig.db, "Add Nine", "");
    EXPECT_TRUE(HasRow(rig.Rows(), "Add Nine"));
    rig.Show("Nine", "");
    EXPECT_EQ(rig.Rows(), (Lines{"Add Nine"}));
    rig.model->SelectRecordByName("Add Nine", nullptr);
    EXPECT_EQ(Selected(rig.model), (Lines{"Add Nine"}));
}

// Each browser on the thread of its own window, as two editors' windows run: a change made on one window's
// thread reaches the other browser on that browser's thread, and both used at once keep their own state.
TEST(DatabaseUISideBySide, BrowsersOnTwoWindowThreadsRefreshOnTheirOwn)
{
    using namespace std::chrono_literals;
    ThemeScope theme{"Dark V5"};
    TheorySettingsForTest settings;
    ScratchFolder scratch;
    const std::string copy = scratch / "BrowserChords.vqCHRD";
    std::filesystem::copy_file(DatabaseUIRig::FixtureFile(), copy);
    ChordDB db;
    db.LoadListFile(nullptr, copy.c_str(), 0);
    HeadlessPlatform platform;

    struct WindowBrowser
    {
        UIKitWindow* window = nullptr;
        DatabaseUI* model = nullptr;
        std::atomic<uint32_t> thread{0};
        // The thread each record row was last hooked on.
        std::atomic<uint32_t> hookedOn{0};
    };
    WindowBrowser browsers[2];

    // Runs work on the window's thread and waits for it.
    const auto onWindow = [](WindowBrowser& browser, const std::function<void()>& work)
    {
        auto done = std::make_shared<std::promise<void>>();
        std::future<void> finished = done->get_future();
        browser.window->PostLambda(
            [work, done](PMessage*, void*)
            {
                work();
                done->set_value();
                return true;
            });
        return finished.wait_for(30s) == std::future_status::ready;
    };

    for (int i = 0; i < 2; ++i)
    {
        WindowBrowser& browser = browsers[i];
        browser.window = new UIKitWindow(&platform, PRect(10.0f * float(i), 0, 300, 400), "browser",
                                         "Browser", 0, 0, 1.0f, nullptr);
        browser.window->SetRootElement(new UIElement(VERTICAL, "root", 0, 0), nullptr, true, false);
        browser.window->Run();
        ASSERT_TRUE(onWindow(browser,
                             [&]
                             {
                                 browser.thread = vq::os::OsThread::CurrentThreadId();
                                 auto* model = new DatabaseUI(&db);
                                 browser.model = model;
                                 db.AddBrowserModel(std::unique_ptr<DatabaseBrowserModel>(model));
                                 model->ClaimDatabase();
                                 model->SetHomeWindow(browser.window);
                                 model->itemHook = [&browser](UIStringItem*, DatabaseRecord*)
                                 { browser.hookedOn = vq::os::OsThread::CurrentThreadId(); };
                                 browser.window->LockWindow();
                                 browser.window->GetRootElement()->AddChild(model->ScrollGroup());
                                 model->SetAttached(true);
                                 browser.window->UnlockWindow();
                                 model->Refresh(nullptr, true);
                                 model->Filter("", "");
                                 model->RegenerateList();
                             }));
    }
    ASSERT_NE(browsers[0].thread.load(), browsers[1].thread.load());
    int allVisible = 0;
    ASSERT_TRUE(onWindow(browsers[0],
                         [&] { allVisible = browsers[0].model->Records().VisibleRecords().CountItems(); }));
    ASSERT_GT(allVisible, 0);

    // A chord saved on the first window's thread: the second browser's rows are made on its own thread.
    for (WindowBrowser& browser : browsers)
        browser.hookedOn = 0;
    ASSERT_TRUE(onWindow(browsers[0], [&] { AddChord(db, "Sus Four", ""); }));
    ASSERT_TRUE(onWindow(browsers[1], [] {}));
    for (WindowBrowser& browser : browsers)
    {
        EXPECT_EQ(browser.hookedOn.load(), browser.thread.load()) << "rows made on their own window's thread";
        bool shown = false;
        ASSERT_TRUE(
            onWindow(browser, [&] { shown = browser.model->RowOfRecord(db.FindRecord("Sus Four")); }));
        EXPECT_TRUE(shown);
    }

    // The same while the second browser's list is in no window (its page not shown): the change goes to the
    // thread of its home window.
    ASSERT_TRUE(
        onWindow(browsers[1], [&]
                 { browsers[1].window->GetRootElement()->DetachChild(browsers[1].model->ScrollGroup()); }));
    browsers[1].hookedOn = 0;
    ASSERT_TRUE(onWindow(browsers[0], [&] { AddChord(db, "Sus Two", ""); }));
    ASSERT_TRUE(onWindow(browsers[1],
                         [&]
                         {
                             EXPECT_NE(browsers[1].model->RowOfRecord(db.FindRecord("Sus Two")), nullptr);
                             browsers[1].window->GetRootElement()->AddChild(browsers[1].model->ScrollGroup());
                         }));
    EXPECT_EQ(browsers[1].hookedOn.load(), browsers[1].thread.load())
        << "rows made on the home window's thread";

    // Both used at once: each ends on its own search, selection and open groups.
    const auto use = [&](int index, const char* search, const char* name, const char* group)
    {
        WindowBrowser& browser = browsers[index];
        browser.window->PostLambda(
            [&browser, search, name, group](PMessage*, void*)
            {
                for (int round = 0; round < 40; ++round)
                {
                    browser.model->Refresh(nullptr, true);
                    browser.model->Filter(round % 2 == 0 ? search : "", nullptr);
                    browser.model->RegenerateList();
                    if (round % 3 == 0)
                        browser.model->ExpandAll();
                    else
                        browser.model->CollapseAll();
                    browser.model->SelectRecordByName(name, group);
                }
                return true;
            });
    };
    use(0, "7th", "Minor 7th", "Jazz\\Sevenths");
    use(1, "Maj", "Major", "Triads");
    const char* expected[] = {"Minor 7th", "Major"};
    for (int i = 0; i < 2; ++i)
    {
        WindowBrowser& browser = browsers[i];
        std::string selected;
        int visible = 0;
        ASSERT_TRUE(onWindow(browser,
                             [&]
                             {
                                 if (DatabaseRecord* record = browser.model->GetSelectedRecord(0))
                                     selected = record->name.String();
                                 EXPECT_EQ(browser.model->GetSelectedRecord(1), nullptr);
                                 visible = browser.model->Records().VisibleRecords().CountItems();
                             }));
        EXPECT_EQ(selected, expected[i]);
        EXPECT_EQ(visible, allVisible + 2) << "the last round searched nothing";
    }

    // The first browser goes on its thread; the second goes on working there.
    ASSERT_TRUE(onWindow(browsers[0],
                         [&]
                         {
                             std::unique_ptr<DatabaseBrowserModel> taken =
                                 db.TakeBrowserModel(browsers[0].model);
                             // Attached: it takes its scroll group out of the window's tree.
                             browsers[0].window->LockWindow();
                             taken.reset();
                             browsers[0].window->UnlockWindow();
                         }));
    bool shown = false;
    ASSERT_TRUE(onWindow(browsers[1],
                         [&]
                         {
                             AddChord(db, "Add Nine", "");
                             shown = browsers[1].model->RowOfRecord(db.FindRecord("Add Nine")) != nullptr;
                             EXPECT_STREQ(browsers[1].model->GetSelectedRecord(0)->name.String(), "Major");
                         }));
    EXPECT_TRUE(shown);
    EXPECT_EQ(db.CountBrowserModels(), 1);
    ASSERT_TRUE(onWindow(browsers[1],
                         [&]
                         {
                             std::unique_ptr<DatabaseBrowserModel> taken =
                                 db.TakeBrowserModel(browsers[1].model);
                             browsers[1].window->LockWindow();
                             taken.reset();
                             browsers[1].window->UnlockWindow();
                         }));
    for (WindowBrowser& browser : browsers)
        browser.window->Quit();
}
