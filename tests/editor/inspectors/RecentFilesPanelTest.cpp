// The recent-files and templates panels in a headless window: which rows they show, what a chosen row posts,
// removing rows, and the template library edits behind the templates panel.
#include "editor/inspectors/RecentFilesPanel.h"

#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongTemplateDB.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "tests/support/QuestionAnswers.h"
#include "tests/support/ScratchFolder.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// What the panels post, seen on the window's looper.
struct Received
{
    // Receive runs on the window's looper while WaitForPaths reads from the test's thread, so
    // paths is touched only with this held.
    std::mutex mutex;
    std::vector<std::string> paths;
};

bool Receive(void* data, PMessage* message)
{
    auto* received = static_cast<Received*>(data);
    const char* path = nullptr;
    std::lock_guard<std::mutex> lock(received->mutex);
    received->paths.emplace_back(message->FindString("path", &path) == 0 ? path : "<none>");
    return true;
}

// Shared fixture: a headless window whose looper runs, a message whose callback collects what the
// panels post, and helpers that read a panel back by walking its elements. The tests press buttons
// through Invoke and then compare labels, texts and collected paths.
class RecentFilesPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = new UIKitWindow(&platform, PRect(0, 0, 900, 700), "editor", "Test");
        window->SetRootElement(new UIElement(PRect(0, 0, 900, 700), "root", 0, 1, 64000, 1, 64000, 1, 1),
                               nullptr, true, false);
        window->RunFrame();
        // The panels post their choices to the window's looper.
        window->Run();
        // Both panels are handed &rowMessage. With the callback and its data in place before a
        // panel opens, whatever a row posts ends up in received.
        rowMessage.callback = &Receive;
        rowMessage.callback_data = &received;
    }
    // Runs before the fixture's members are destroyed, so platform, rowMessage and received still
    // exist when the window is told to quit.
    void TearDown() override { window->Quit(); }

    // Gives null once the layer is gone. Buttons and Texts accept null and return nothing, so a
    // missing panel reads as an empty one.
    UIElement* Panel(layer_id id)
    {
        UIElement* layer = window->GetLayerElement(id, nullptr, nullptr);
        return layer != nullptr ? layer->FindChild("panel") : nullptr;
    }
    // Collects the buttons in the order FindIf visits them. The tests index the result as the rows
    // from top to bottom.
    static std::vector<UIButton*> Buttons(UIElement* element)
    {
        std::vector<UIButton*> found;
        if (element == nullptr) return found;
        element->FindIf(
            [&](UIElement* e)
            {
                if (auto* button = dynamic_cast<UIButton*>(e)) found.push_back(button);
                // Never reporting a match keeps FindIf walking, so it serves here as a visit of
                // the whole tree.
                return false;
            });
        return found;
    }
    // Row captions without the remove buttons, which would otherwise appear between them. A button
    // is skipped only when its whole label equals skip.
    static std::vector<std::string> Labels(UIElement* element, const char* skip = "Remove")
    {
        std::vector<std::string> labels;
        for (UIButton* button : Buttons(element))
            if (button->Label() != skip) labels.emplace_back(button->Label().String());
        return labels;
    }
    static std::vector<std::string> Texts(UIElement* element)
    {
        std::vector<std::string> texts;
        if (element == nullptr) return texts;
        element->FindIf(
            [&](UIElement* e)
            {
                if (auto* text = dynamic_cast<UIString*>(e)) texts.emplace_back(text->GetText().String());
                return false;
            });
        return texts;
    }
    // Polls up to 200 times with 10 ms between, about two seconds. On a timeout it returns what
    // has arrived, so the caller's comparison fails with the actual paths instead of hanging.
    std::vector<std::string> WaitForPaths(size_t count)
    {
        for (int i = 0; i < 200; ++i)
        {
            {
                // The inner scope drops the lock before the sleep; holding it there would keep
                // Receive from adding the path being waited for.
                std::lock_guard<std::mutex> lock(received.mutex);
                if (received.paths.size() >= count) return received.paths;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard<std::mutex> lock(received.mutex);
        return received.paths;
    }
    // Adds one value under each of the five names, so the n-th entry is made of the n-th value of
    // each. An empty info2 is added too, since leaving it out would shift the details of later
    // entries.
    static void AddRecent(PMessage& list, const char* info, const char* path, const char* info2, int64_t date)
    {
        list.AddString("info", info);
        list.AddString("path", path);
        list.AddString("info2", info2);
        list.AddString("info3", "in /music");
        list.AddInt64("date", date);
    }

    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    PMessage rowMessage{0x4F705265}; // 'OpRe'
    Received received;
};

// As 7 and 12 share no factor, the twelve dates are all different, 1000 to 1011. Song 5 has 1011,
// song 10 has 1010 and song 3 has 1009, so the rows run 5, 10, 3, 8, 1, 6, 11, 4. Songs 9, 2, 7
// and 0, with 1003 down to 1000, must not show. Song 3, the one without a detail, is among the
// eight.
TEST_F(RecentFilesPanelTest, ShowsTheEightNewestEntriesNewestFirst)
{
    PMessage list(0);
    // Twelve entries out of date order: file k was used at time 1000 + (k * 7) % 12.
    for (int k = 0; k < 12; ++k)
    {
        const std::string name = "song" + std::to_string(k) + ".mid";
        AddRecent(list, name.c_str(), ("/music/" + name).c_str(), k == 3 ? "" : "2 tracks",
                  1000 + (k * 7) % 12);
    }
    const layer_id id = OpenRecentsPanel(nullptr, window, PRect(10, 10, 60, 30), &list, 0,
                                         "Recent MIDI Files", &rowMessage, {});
    ASSERT_NE(id, 0u);
    std::vector<std::pair<int64_t, int>> byDate;
    for (int k = 0; k < 12; ++k)
        byDate.emplace_back(1000 + (k * 7) % 12, k);
    // Sorting through reverse iterators puts the largest date first.
    std::sort(byDate.rbegin(), byDate.rend());
    std::vector<std::string> expected;
    for (int i = 0; i < 8; ++i)
    {
        const int k = byDate[static_cast<size_t>(i)].second;
        const std::string name = "song" + std::to_string(k) + ".mid";
        // Without a detail the bare file name shows.
        expected.push_back(k == 3 ? name : name + "  (2 tracks)");
    }
    EXPECT_EQ(Labels(Panel(id)), expected);
    const std::vector<std::string> texts = Texts(Panel(id));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "Recent MIDI Files");
    EXPECT_NE(std::find(texts.begin(), texts.end(), "in /music"), texts.end());
    // rfind at position 0 tests the start of the text only. Stopping at "19" lets the year be 1970
    // or, in time zones behind UTC, 1969.
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const std::string& t) { return t.rfind("Last opened 19", 0) == 0; }));

    PMessage empty(0);
    const layer_id none = OpenRecentsPanel(nullptr, window, PRect(10, 10, 60, 30), &empty, 0,
                                           "Recent MIDI Files", &rowMessage, {});
    EXPECT_TRUE(Labels(Panel(none)).empty());
    // The empty label list above would also come from a missing panel; finding "None" shows that
    // the panel is there.
    const std::vector<std::string> noneTexts = Texts(Panel(none));
    EXPECT_NE(std::find(noneTexts.begin(), noneTexts.end(), "None"), noneTexts.end());
}

TEST_F(RecentFilesPanelTest, AChosenRowPostsItsPathAndClosesThePanel)
{
    PMessage list(0);
    AddRecent(list, "a.mid", "/music/a.mid", "1 track", 5);
    AddRecent(list, "b.mid", "/music/b.mid", "3 tracks", 9);
    const layer_id id = OpenRecentsPanel(nullptr, window, PRect(10, 10, 60, 30), &list, 0,
                                         "Recent MIDI Files", &rowMessage, {});
    std::vector<UIButton*> buttons = Buttons(Panel(id));
    ASSERT_EQ(buttons.size(), 2u) << "no remove buttons without a remove callback";
    // The rows are b.mid (9) and then a.mid (5), so index 1 is the older file. The button's own
    // message holds the path as "ripath", while the message posted to the looper carries it as
    // "path", which Receive reads.
    EXPECT_EQ(std::string(buttons[1]->Message()->GetString("ripath", 0)), "/music/a.mid");
    buttons[1]->Invoke(1);
    EXPECT_EQ(WaitForPaths(1), (std::vector<std::string>{"/music/a.mid"}));
    EXPECT_FALSE(window->HasLayer(id));
}

TEST_F(RecentFilesPanelTest, RemoveTakesTheRowAwayAndTellsItsPath)
{
    PMessage list(0);
    AddRecent(list, "a.mid", "/music/a.mid", "1 track", 5);
    AddRecent(list, "b.mid", "/music/b.mid", "3 tracks", 9);
    AddRecent(list, "c.mid", "/music/c.mid", "2 tracks", 7);
    std::vector<std::string> removed;
    // With a remove callback a row has two buttons, its caption and "Remove". The callback copies
    // the path into a string at once, so the test does not depend on how long the pointer stays
    // valid.
    const layer_id id =
        OpenRecentsPanel(nullptr, window, PRect(10, 10, 60, 30), &list, 0, "Recent MIDI Files", &rowMessage,
                         [&](const char* path) { removed.emplace_back(path); });
    std::vector<UIButton*> removes;
    for (UIButton* button : Buttons(Panel(id)))
        if (button->Label() == "Remove") removes.push_back(button);
    ASSERT_EQ(removes.size(), 3u);
    EXPECT_EQ(removes[1]->HelpText().View(), "Remove entry");
    removes[1]->Invoke(1); // the second newest: c.mid
    EXPECT_EQ(removed, (std::vector<std::string>{"/music/c.mid"}));
    // The panel is walked afresh here, because the pointers in removes were gathered before the
    // row went away.
    EXPECT_EQ(Labels(Panel(id)), (std::vector<std::string>{"b.mid  (3 tracks)", "a.mid  (1 track)"}));
    EXPECT_TRUE(window->HasLayer(id)) << "removing keeps the panel open";
}

// Adds a folder with three saved templates and a database over it. The panel and
// AddCurrentCompositionAsTemplate are not passed the database, yet their edits are checked through
// it, so it has to exist before either is called.
class TemplatesPanelTest : public RecentFilesPanelTest
{
protected:
    void SetUp() override
    {
        RecentFilesPanelTest::SetUp();
        ASSERT_TRUE(scratch.Ok());
        folder = scratch / "Templates";
        std::filesystem::create_directories(folder);
        // Saved in an order that differs from the alphabetical one, so a panel listing them as
        // created would fail the order check.
        for (const char* name : {"verse", "Ballad", "chorus"})
        {
            Song song;
            song.name.SetTo(name);
            ASSERT_EQ(song.Save((folder + "/" + name + ".vqCOMP").c_str()), 0);
        }
        // Created after the files are written, so that they are in the folder when the database
        // opens it.
        templates = std::make_unique<SongTemplateDB>(folder.c_str());
    }

    // Members are destroyed in reverse order, so the database goes before the scratch folder it
    // was opened on.
    ScratchFolder scratch;
    std::string folder;
    std::unique_ptr<SongTemplateDB> templates;
    Song current;
};

TEST_F(TemplatesPanelTest, ListsTemplatesByNameAndCtrlClickDeletesOne)
{
    const layer_id id = OpenTemplatesPanel(nullptr, window, PRect(10, 10, 60, 30), nullptr, &rowMessage,
                                           [this] { return &current; });
    EXPECT_EQ(Labels(Panel(id)),
              (std::vector<std::string>{"Ballad", "chorus", "verse", "Add Current Composition As Template"}));
    std::vector<UIButton*> buttons = Buttons(Panel(id));
    // Index 1 is "chorus": the templates come first by name and the button that adds the current
    // composition is last.
    buttons[1]->Invoke(1);
    EXPECT_EQ(WaitForPaths(1), (std::vector<std::string>{folder + "/chorus.vqCOMP"}));
    EXPECT_FALSE(window->HasLayer(id));

    const layer_id again = OpenTemplatesPanel(nullptr, window, PRect(10, 10, 60, 30), nullptr, &rowMessage,
                                              [this] { return &current; });
    // The modifier is held just around the press. The same kind of press without it, above, posts
    // the path instead of deleting.
    platform.SetModifiers(key_modifier::kControl);
    Buttons(Panel(again))[2]->Invoke(1); // Ctrl: "verse" goes, without a question
    platform.SetModifiers(0);
    EXPECT_FALSE(std::filesystem::exists(folder + "/verse.vqCOMP"));
    EXPECT_EQ(templates->FindRecord("verse"), nullptr);
    EXPECT_NE(templates->FindRecord("Ballad"), nullptr);
    EXPECT_TRUE(platform.ShownMessageBoxes().empty());
    // WaitForPaths(1) returns at once here, as the path of "chorus" is already recorded. The pause
    // gives a wrongly posted second path time to arrive and be counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(WaitForPaths(1).size(), 1u) << "a deleted template posts nothing";
}

// The cases run in order on one folder. An empty title and "Untitled" are refused with -1 and no
// question, "Bossa" is new and saved directly, and "chorus" exists already, so it is asked about
// twice: refused first, then overwritten.
TEST_F(TemplatesPanelTest, TheCurrentCompositionBecomesATemplateOnlyWithATitle)
{
    struct Case
    {
        const char* title;
        // Empty when no question is expected, in which case no answering thread is started.
        // Otherwise the first value is the answer to give: 0 for OK, 1 for Cancel.
        std::vector<int32_t> answers; // to the overwrite question
        int32_t result;
        bool asked;
    };
    const Case cases[] = {
        {"", {}, -1, false},      {"Untitled", {}, -1, false},
        {"Bossa", {}, 0, false},  {"chorus", {1}, -1, true}, // Cancel keeps the old template
        {"chorus", {0}, 0, true},                            // OK overwrites it
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        current.name.SetTo(c.title);
        // The question is the main window's own: answered by a click on its button while this (the main)
        // thread waits in the window's loop.
        question_answers::asked_question asked;
        bool answered = false;
        std::thread user;
        // The thread has to start before the call below, which does not return until its question
        // is answered.
        if (!c.answers.empty())
            user = std::thread(
                [&] { answered = question_answers::PostAnswer(platform, *window, c.answers[0], &asked); });
        EXPECT_EQ(AddCurrentCompositionAsTemplate(window, &current), c.result);
        // answered and asked are written by the other thread, so they are read only after the
        // join. A thread that was never started is not joinable, and one still joinable at its
        // destruction would end the program.
        if (user.joinable()) user.join();
        EXPECT_EQ(answered, c.asked);
        if (c.asked)
        {
            EXPECT_EQ(asked.title, "Filename or Title already exists");
            EXPECT_EQ(asked.text,
                      "Filename or Title already exists in the Templates\ndirectory. Do you want to "
                      "overwrite the template?");
        }
        EXPECT_TRUE(window->OpenQuestionLayers().empty());
        EXPECT_TRUE(platform.ShownMessageBoxes().empty()) << "not the desktop's box";
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/Untitled.vqCOMP"));
    // The name an empty title would have given.
    EXPECT_FALSE(std::filesystem::exists(folder + "/.vqCOMP"));
    ASSERT_NE(templates->FindRecord("Bossa"), nullptr) << "a new template joins the library";
    Song reread;
    ASSERT_EQ(reread.Load((folder + "/chorus.vqCOMP").c_str()), 0);
    EXPECT_EQ(reread.name.View(), "chorus");
}

TEST_F(TemplatesPanelTest, ATitleThatIsNoFileNameStillMakesOneVisibleTemplateInTheFolder)
{
    // Titles come from the user: none may step out of the folder, hide the file from the library or make a
    // name the file system refuses.
    const char* titles[] = {"../Escape", ".hidden", "a/b\\c", "..", "tab\there"};
    // Names already in the folder, starting with the three from SetUp. Newly made ones join as
    // they are found.
    std::set<std::string> before;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        before.insert(entry.path().filename().string());
    for (const char* title : titles)
    {
        SCOPED_TRACE(title);
        current.name.SetTo(title);
        ASSERT_EQ(AddCurrentCompositionAsTemplate(window, &current), 0);
        std::vector<std::string> made;
        // insert reports true only for a name not seen before, so this picks out the new file and
        // remembers it for the next title in one step. A title that reused an existing file name
        // would leave made empty.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (before.insert(entry.path().filename().string()).second)
                made.push_back(entry.path().filename().string());
        // Has to stop the test on failure, since made[0] is read below.
        ASSERT_EQ(made.size(), 1u) << "one new file, in the templates folder";
        EXPECT_NE(made[0].front(), '.') << made[0];
        EXPECT_EQ(made[0].find_first_of("/\\\t"), std::string::npos) << made[0];
        Song reread;
        EXPECT_EQ(reread.Load((folder + "/" + made[0]).c_str()), 0);
        // Only the file name is adapted; the title stored inside keeps its slashes, dots and tab.
        EXPECT_EQ(reread.name.View(), title) << "the template keeps its title";
    }
    // Where "../Escape" would have landed had it been joined to the folder as it is.
    EXPECT_FALSE(std::filesystem::exists(scratch / "Escape.vqCOMP"));
    // Three from SetUp and five titles make 8.
    EXPECT_EQ(templates->CountRecords(), 3 + int32_t(std::size(titles))) << "each new template is listed";
}
} // namespace
