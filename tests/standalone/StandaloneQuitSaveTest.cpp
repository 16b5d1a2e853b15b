// What a quit of the standalone leaves on disk and offers next: the user's file (its bytes and time), the
// recovery file and the next start's opening, for every answer at the save question; a quit signal, which
// asks nothing; quits asked while the question is open; and the next start's offer of the kept changes, with
// what each answer leaves of them.
#include "editor/CompositionRecovery.h"
#include "editor/EditorFileCommands.h"
#include "editor/TESKEditor.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "standalone/StandaloneApp.h"
#include "standalone/StartupComposition.h"
#include "ui/window/UIKitWindow.h"

#include "tests/standalone/StandaloneRunFixture.h"
#include "tests/support/QuestionAnswers.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

namespace standalone_quit_save_test
{

namespace fs = std::filesystem;
using namespace standalone_run;

namespace
{

constexpr float kChangedTempo = 77.0f;

struct file_state
{
    bool exists = false;
    std::string bytes;
    fs::file_time_type time;

    bool operator==(const file_state& other) const
    {
        return exists == other.exists && bytes == other.bytes && time == other.time;
    }
};

file_state StateOf(const std::string& path)
{
    file_state state;
    std::error_code error;
    state.exists = fs::is_regular_file(path, error);
    if (!state.exists) return state;
    state.bytes = ReadTextFile(path);
    state.time = fs::last_write_time(path, error);
    return state;
}

class StandaloneQuitSave : public StandaloneRun
{
protected:
    // A composition of the user's, written an hour ago: a rewrite shows in its time as well as its bytes.
    std::string UserFile(const char* name = "User.vqCOMP")
    {
        const std::string path = scratch / name;
        fs::copy_file(std::string(VQ_BUNDLED_DATA_DIR) + "/Templates/Pop.vqCOMP", path);
        fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
        return path;
    }

    void NameOnCommandLine(const std::string& path)
    {
        PMessage arguments(app_message::kArguments);
        arguments.AddString("argv", "/opt/velquor/Velquor_x64");
        arguments.AddString("argv", path.c_str());
        arguments.AddInt32("argc", 2);
        application.PostMessage(&arguments);
    }

    // An edit as the user makes one, with the auto-save preference as given.
    static void ChangeTempo(TESKEditor* editor, bool autoSave, bool change = true)
    {
        OnWindowThread(editor,
                       [editor, autoSave, change]
                       {
                           editor->Options().autoSave = autoSave ? 1 : 0;
                           if (!change) return;
                           editor->GetSong()->rootFragment->tempo = kChangedTempo;
                           editor->Do("%s", "Tempo changed");
                       });
    }

    // What the next start would open, chosen as the start chooses it.
    PMessage NextStartOpening()
    {
        startup_composition start;
        start.lastSession = CompositionHistory::Get().ReadLastSession();
        start.openLast = true;
        const PString lastEdited = application.Settings().GetString(kLastEditedCompositionKey, "");
        start.lastEdited.SetTo(lastEdited.String());
        const composition_recovery::pending_recovery kept = composition_recovery::NewestPending();
        start.recovery = kept.file;
        start.recoveryOrigin = kept.origin;
        PMessage opening(FourCC("none"));
        ChooseStartupComposition(start, &opening);
        return opening;
    }

    // Waits until everything asked of the application and then of the main window so far has run.
    void SettleQuitRequests(TESKEditor* editor)
    {
        OnWindowThread(editor, [] {});
        std::promise<void> handled;
        application.PostLambda(
            [&](PMessage*, void*)
            {
                handled.set_value();
                return true;
            });
        handled.get_future().wait();
        std::promise<void> ran;
        editor->GetWindow()->RunOnWindowThread([&] { ran.set_value(); });
        ran.get_future().wait();
    }

    size_t CountLogLines(const char* line)
    {
        const std::vector<std::string> log = Lines(cleanupLog);
        return static_cast<size_t>(std::count(log.begin(), log.end(), line));
    }
};

// ---- the table: {named file, untitled} x {changed, unchanged} x {Yes, No, Cancel} x {auto-save on, off}

struct quit_row
{
    bool named;
    bool changed;
    int32_t answer; // the button at the save question: 0 Yes, 1 No, 2 Cancel
    bool autoSave;
};

std::string RowName(const ::testing::TestParamInfo<quit_row>& info)
{
    const quit_row& r = info.param;
    static const char* const kAnswers[] = {"Yes", "No", "Cancel"};
    return std::string(r.named ? "Named" : "Untitled") + (r.changed ? "Changed" : "Unchanged") +
           kAnswers[r.answer] + (r.autoSave ? "AutoSaveOn" : "AutoSaveOff");
}

std::vector<quit_row> AllQuitRows()
{
    std::vector<quit_row> rows;
    for (const bool named : {true, false})
        for (const bool changed : {true, false})
            for (const int32_t answer : {0, 1, 2})
                for (const bool autoSave : {true, false})
                    rows.push_back({named, changed, answer, autoSave});
    return rows;
}

class StandaloneQuitTable : public StandaloneQuitSave, public ::testing::WithParamInterface<quit_row>
{
};

TEST_P(StandaloneQuitTable, TheUsersFileTheRecoveryFileAndTheNextStart)
{
    const quit_row r = GetParam();
    const std::string user = r.named ? UserFile() : "";
    const std::string chosen = scratch / "Chosen.vqCOMP";
    if (r.named)
        NameOnCommandLine(user);
    else
    {
        std::lock_guard guard(mutex);
        filePanelAnswer = chosen;
    }
    const file_state before = r.named ? StateOf(user) : file_state{};
    const bool asks = r.changed;
    const bool cancels = asks && r.answer == 2;
    bool asked = false;
    question_answers::asked_question question;
    file_state afterCancel;
    composition_recovery::pending_recovery keptAtCancel;

    const int32_t result = RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            auto* window = dynamic_cast<UIKitWindow*>(editor->GetWindow());
            ASSERT_NE(window, nullptr);
            if (r.named)
            {
                ASSERT_TRUE(WaitFor([&] { return CurrentCompositionPath(editor) == user; }));
            }
            ChangeTempo(editor, r.autoSave, r.changed);
            CloseMainWindow();
            if (!asks) return;
            asked = question_answers::PostAnswer(platform, *window, r.answer, &question);
            if (!cancels) return;
            // The program stays, with nothing written; then it ends with nothing kept.
            WaitFor([&] { return CountLogLines("User pressed Cancel, abort Cleanup\n") == 1; });
            afterCancel = r.named ? StateOf(user) : StateOf(chosen);
            keptAtCancel = composition_recovery::NewestPending();
            ChangeTempo(editor, false, false);
            CloseMainWindow();
            question_answers::PostAnswer(platform, *window, 1);
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(ended);
    EXPECT_EQ(asked, asks);
    EXPECT_EQ(question.title, asks ? "Composition Changed" : "");
    if (cancels)
    {
        EXPECT_TRUE(afterCancel == (r.named ? before : file_state{})) << "Cancel writes nothing";
        EXPECT_TRUE(keptAtCancel.file.IsEmpty());
    }

    const bool saved = r.changed && r.answer == 0;
    const bool kept = r.changed && r.answer == 1 && r.autoSave;
    // The user's file: written only by Yes.
    if (r.named)
    {
        const file_state after = StateOf(user);
        if (saved)
        {
            EXPECT_NE(after.bytes, before.bytes);
            Song reread;
            ASSERT_EQ(reread.Load(user.c_str()), 0);
            EXPECT_FLOAT_EQ(reread.rootFragment->tempo, kChangedTempo);
        }
        else
            EXPECT_TRUE(after == before) << "the user's file is exactly as it was";
    }
    else
        EXPECT_EQ(StateOf(chosen).exists, saved) << "an untitled one is saved only where the user chose";

    // The recovery file: the declined changes, for the user's file.
    const composition_recovery::pending_recovery pending = composition_recovery::NewestPending();
    EXPECT_EQ(!pending.file.IsEmpty(), kept);
    if (kept)
    {
        EXPECT_EQ(std::string(pending.origin.String()), user);
        Song reread;
        ASSERT_EQ(reread.Load(pending.file.String()), 0);
        EXPECT_FLOAT_EQ(reread.rootFragment->tempo, kChangedTempo);
        EXPECT_EQ(fs::path(pending.file.String()).parent_path(),
                  fs::path(application.GetDataFolder().String()) / "Recovery");
    }

    // The next start: the kept changes are offered, else what the user last saved or opened is opened.
    const PMessage opening = NextStartOpening();
    if (kept)
    {
        EXPECT_EQ(opening.what, file_command::kOfferRecovery);
        EXPECT_STREQ(opening.GetString("filename", 0), pending.file.String());
        EXPECT_STREQ(opening.GetString("original", 0), user.c_str());
        const char* then = opening.GetString("then", 0);
        EXPECT_EQ(then != nullptr ? std::string(then) : "<none>", r.named ? user : "<none>");
    }
    else if (r.named)
    {
        EXPECT_EQ(opening.what, file_command::kOpenLast);
        EXPECT_STREQ(opening.GetString("filename", 0), user.c_str());
    }
    else if (saved)
    {
        EXPECT_EQ(opening.what, file_command::kOpenLast);
        EXPECT_STREQ(opening.GetString("filename", 0), chosen.c_str());
    }
    else
        EXPECT_EQ(opening.what, FourCC("none")) << "a new composition";
}

INSTANTIATE_TEST_SUITE_P(EveryAnswer, StandaloneQuitTable, ::testing::ValuesIn(AllQuitRows()), RowName);

// ---- signals and repeated quits

TEST_F(StandaloneQuitSave, AQuitSignalWithChangesKeepsThemUnaskedEvenWithAutoSaveOff)
{
    const std::string user = UserFile();
    NameOnCommandLine(user);
    const file_state before = StateOf(user);
    std::chrono::steady_clock::duration took{};
    const int32_t result = RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            ASSERT_TRUE(WaitFor([&] { return CurrentCompositionPath(editor) == user; }));
            ChangeTempo(editor, false);
            const auto start = std::chrono::steady_clock::now();
            // As the program's signal watcher hands a signal on.
            EXPECT_FALSE(app->NoteQuitSignal());
            app->RequestQuit();
            WaitFor([&] { return application.IsQuitting(); });
            took = std::chrono::steady_clock::now() - start;
            // A second one now would end the program at once.
            EXPECT_TRUE(app->NoteQuitSignal());
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(platform.ShownMessageBoxes().empty());
    EXPECT_EQ(CountLogLines("The composition has been changed. Would you like to save the changes?"), 0u);
    EXPECT_EQ(CountLogLines("Quit by a signal: the unsaved changes are kept for recovery."), 1u);
    EXPECT_TRUE(StateOf(user) == before);
    const composition_recovery::pending_recovery pending = composition_recovery::NewestPending();
    ASSERT_FALSE(pending.file.IsEmpty());
    EXPECT_EQ(std::string(pending.origin.String()), user);
    EXPECT_EQ(NextStartOpening().what, file_command::kOfferRecovery);
    EXPECT_LT(took, std::chrono::seconds(10)) << "no question held the quit up";
}

TEST_F(StandaloneQuitSave, QuitsAskedWhileTheQuestionIsOpenAddNoneAndASignalClosesIt)
{
    const std::string user = UserFile();
    NameOnCommandLine(user);
    const file_state before = StateOf(user);
    size_t mostOpen = 0;
    const int32_t result = RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            auto* window = dynamic_cast<UIKitWindow*>(editor->GetWindow());
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(WaitFor([&] { return CurrentCompositionPath(editor) == user; }));
            ChangeTempo(editor, true);
            CloseMainWindow();
            ASSERT_TRUE(WaitFor([&] { return !window->OpenQuestionLayers().empty(); }));
            // Three more closes and Ctrl+Q's request, each handled while the question waits.
            for (int i = 0; i < 3; ++i)
                CloseMainWindow();
            app->RequestQuit();
            SettleQuitRequests(editor);
            mostOpen = window->OpenQuestionLayers().size();
            // Then the desktop logs out.
            app->NoteQuitSignal();
            app->RequestQuit();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(ended);
    EXPECT_EQ(mostOpen, 1u);
    EXPECT_EQ(CountLogLines("The composition has been changed. Would you like to save the changes?"), 1u);
    EXPECT_TRUE(StateOf(user) == before);
    const composition_recovery::pending_recovery pending = composition_recovery::NewestPending();
    ASSERT_FALSE(pending.file.IsEmpty());
    Song reread;
    ASSERT_EQ(reread.Load(pending.file.String()), 0);
    EXPECT_FLOAT_EQ(reread.rootFragment->tempo, kChangedTempo);
}

// ---- the next start's offer

TEST_F(StandaloneQuitSave, TheNextStartOffersTheKeptChangesAsUnsavedChangesToTheUsersFile)
{
    const std::string user = UserFile();
    application.Settings().SetString(kLastEditedCompositionKey, user.c_str());
    // The changes a quit kept, as the editor's end keeps them.
    Song changed;
    ASSERT_EQ(changed.Load(user.c_str()), 0);
    changed.rootFragment->tempo = kChangedTempo;
    fs::create_directories(scratch / "root/VelquorV6/Recovery");
    const std::string keptFile = scratch / "root/VelquorV6/Recovery/User kept.vqCOMP";
    ASSERT_EQ(changed.Save(keptFile.c_str()), 0);
    // The kept file is newer than the user's, which a change at start-up must not touch.
    ASSERT_TRUE(composition_recovery::MarkPending(keptFile.c_str(), user.c_str()));
    const file_state before = StateOf(user);

    bool offered = false;
    bool keptWhileAsked = false;
    question_answers::asked_question question;
    std::string shown;
    float tempo = 0;
    bool modified = false;
    const int32_t result = RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            auto* window = dynamic_cast<UIKitWindow*>(editor->GetWindow());
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(WaitFor([&] { return !window->OpenQuestionLayers().empty(); }));
            keptWhileAsked = fs::exists(keptFile) && !composition_recovery::NewestPending().file.IsEmpty();
            offered = question_answers::PostAnswer(platform, *window, 0, &question);
            WaitFor(
                [&]
                {
                    OnWindowThread(editor,
                                   [&]
                                   {
                                       tempo = editor->GetSong()->rootFragment->tempo;
                                       modified = editor->IsCompositionModified();
                                   });
                    return tempo == kChangedTempo;
                });
            shown = CurrentCompositionPath(editor);
            ChangeTempo(editor, false, false);
            CloseMainWindow();
            question_answers::PostAnswer(platform, *window, 1);
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(offered);
    EXPECT_EQ(question.title, "Recover Composition");
    EXPECT_NE(question.text.find(user), std::string::npos);
    EXPECT_NE(question.text.find(keptFile), std::string::npos);
    EXPECT_EQ(shown, user);
    EXPECT_FLOAT_EQ(tempo, kChangedTempo);
    EXPECT_TRUE(modified) << "the recovered changes are not in the user's file yet";
    EXPECT_TRUE(StateOf(user) == before);
    // Kept until the user chose; once open as the composition the kept copy goes, mark and all.
    EXPECT_TRUE(keptWhileAsked);
    EXPECT_FALSE(fs::exists(keptFile));
    EXPECT_FALSE(fs::exists(keptFile + ".origin"));
    EXPECT_TRUE(composition_recovery::NewestPending().file.IsEmpty());
}

TEST_F(StandaloneQuitSave, DecliningTheOfferOpensTheUsersFileAsItIs)
{
    const std::string user = UserFile();
    application.Settings().SetString(kLastEditedCompositionKey, user.c_str());
    const std::string keptFile = scratch / "root/VelquorV6/Recovery/User kept.vqCOMP";
    fs::create_directories(fs::path(keptFile).parent_path());
    fs::copy_file(user, keptFile);
    fs::last_write_time(keptFile, fs::file_time_type::clock::now());
    ASSERT_TRUE(composition_recovery::MarkPending(keptFile.c_str(), user.c_str()));

    bool offered = false;
    question_answers::asked_question question;
    std::string shown;
    bool modified = true;
    const int32_t result = RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            auto* window = dynamic_cast<UIKitWindow*>(editor->GetWindow());
            ASSERT_NE(window, nullptr);
            offered = question_answers::PostAnswer(platform, *window, 1, &question);
            WaitFor([&] { return CurrentCompositionPath(editor) == user; });
            shown = CurrentCompositionPath(editor);
            OnWindowThread(editor, [&] { modified = editor->IsCompositionModified(); });
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(offered);
    EXPECT_NE(question.text.find("No deletes them"), std::string::npos) << question.text;
    EXPECT_EQ(shown, user);
    EXPECT_FALSE(modified);
    // No, as the question said: the kept changes are gone.
    EXPECT_FALSE(fs::exists(keptFile));
    EXPECT_FALSE(fs::exists(keptFile + ".origin"));
    EXPECT_TRUE(composition_recovery::NewestPending().file.IsEmpty());
    EXPECT_TRUE(fs::exists(user));
}

TEST_F(StandaloneQuitSave, CancelAtTheOfferKeepsItForTheNextStart)
{
    const std::string user = UserFile();
    application.Settings().SetString(kLastEditedCompositionKey, user.c_str());
    const std::string keptFile = scratch / "root/VelquorV6/Recovery/User kept.vqCOMP";
    fs::create_directories(fs::path(keptFile).parent_path());
    fs::copy_file(user, keptFile);
    fs::last_write_time(keptFile, fs::file_time_type::clock::now());
    ASSERT_TRUE(composition_recovery::MarkPending(keptFile.c_str(), user.c_str()));

    bool offered = false;
    std::string shown;
    const int32_t result = RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            auto* window = dynamic_cast<UIKitWindow*>(editor->GetWindow());
            ASSERT_NE(window, nullptr);
            offered = question_answers::PostAnswer(platform, *window, 2);
            WaitFor([&] { return CurrentCompositionPath(editor) == user; });
            shown = CurrentCompositionPath(editor);
            CloseMainWindow();
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(offered);
    EXPECT_EQ(shown, user) << "the start goes on as without the offer";
    EXPECT_TRUE(fs::exists(keptFile));
    const PMessage next = NextStartOpening();
    EXPECT_EQ(next.what, file_command::kOfferRecovery);
    EXPECT_STREQ(next.GetString("filename", 0), keptFile.c_str());
}

TEST_F(StandaloneQuitSave, KeptChangesTheirFileHasOvertakenDoNotHideOlderOnes)
{
    const std::string user = UserFile();
    const std::string other = UserFile("Other.vqCOMP");
    const fs::path folder = scratch / "root/VelquorV6/Recovery";
    fs::create_directories(folder);
    const auto now = fs::file_time_type::clock::now();
    // The older kept changes belong to Other, still older than them; the newest belong to User, which was
    // saved after them.
    const std::string olderKept = folder / "Other kept.vqCOMP";
    fs::copy_file(other, olderKept);
    fs::last_write_time(olderKept, now - std::chrono::minutes(10));
    ASSERT_TRUE(composition_recovery::MarkPending(olderKept.c_str(), other.c_str()));
    const std::string newestKept = folder / "User kept.vqCOMP";
    fs::copy_file(user, newestKept);
    fs::last_write_time(newestKept, now - std::chrono::minutes(5));
    ASSERT_TRUE(composition_recovery::MarkPending(newestKept.c_str(), user.c_str()));
    fs::last_write_time(user, now);

    question_answers::asked_question question;
    std::string shown;
    const int32_t result = RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            auto* window = dynamic_cast<UIKitWindow*>(editor->GetWindow());
            ASSERT_NE(window, nullptr);
            question_answers::PostAnswer(platform, *window, 0, &question);
            WaitFor([&] { return CurrentCompositionPath(editor) == other; });
            shown = CurrentCompositionPath(editor);
            ChangeTempo(editor, false, false);
            CloseMainWindow();
            question_answers::PostAnswer(platform, *window, 1);
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    EXPECT_NE(question.text.find(olderKept), std::string::npos) << question.text;
    EXPECT_EQ(shown, other);
    EXPECT_FALSE(fs::exists(olderKept));
    EXPECT_TRUE(fs::exists(newestKept)) << "never offered, never removed";
}

} // namespace

} // namespace standalone_quit_save_test
