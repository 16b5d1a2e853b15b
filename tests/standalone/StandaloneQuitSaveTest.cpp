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
#include <fstream>
#include <future>
#include <string>
#include <vector>

namespace standalone_quit_save_test
{

namespace fs = std::filesystem;
using namespace standalone_run;

namespace
{

// Marks a changed composition. Some waits compare the tempo with ==, which works because a whole
// number such as 77 has an exact float value.
constexpr float kChangedTempo = 77.0f;

// A snapshot for comparing a file before and after a run. Equal bytes are not enough for equality:
// a rewrite with the same content still differs in its time.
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

// Uses the overloads that take an error_code, so a missing file gives a state instead of an
// exception.
file_state StateOf(const std::string& path)
{
    file_state state;
    std::error_code error;
    state.exists = fs::is_regular_file(path, error);
    // Leaves bytes and time at their defaults, so the state of a missing file equals a default
    // file_state. The table relies on this for untitled rows.
    if (!state.exists) return state;
    state.bytes = ReadTextFile(path);
    state.time = fs::last_write_time(path, error);
    return state;
}

// The tests share one shape: files, settings and arguments are set up before RunWith, the lambda
// given to RunWith acts as the user while the program runs, and the files are checked after
// RunWith has returned. Results leave the lambda through locals captured by reference.
class StandaloneQuitSave : public StandaloneRun
{
protected:
    // A composition of the user's, written an hour ago: a rewrite shows in its time as well as its bytes.
    std::string UserFile(const char* name = "User.vqCOMP")
    {
        const std::string path = scratch / name;
        // Without an overwrite option copy_file throws if the target exists, so a test that needs
        // two compositions must give the second another name.
        fs::copy_file(std::string(VQ_BUNDLED_DATA_DIR) + "/Templates/Pop.vqCOMP", path);
        fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
        return path;
    }

    void NameOnCommandLine(const std::string& path)
    {
        // The message is posted before RunWith, so it is already waiting when the program starts.
        // argc counts both argv entries, the program's own path and the composition.
        PMessage arguments(app_message::kArguments);
        arguments.AddString("argv", "/opt/velquor/Velquor_x64");
        arguments.AddString("argv", path.c_str());
        arguments.AddInt32("argc", 2);
        application.PostMessage(&arguments);
    }

    // An edit as the user makes one, with the auto-save preference as given.
    static void ChangeTempo(TESKEditor* editor, bool autoSave, bool change = true)
    {
        // With change false only the preference is set and the composition stays as it is. Tests
        // do this with auto-save off just before their last close, so that a No at the save
        // question leaves no new recovery file behind.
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
        // Call it after RunWith has returned: it reads the session, the settings and the pending
        // recoveries as the finished run left them.
        startup_composition start;
        start.lastSession = CompositionHistory::Get().ReadLastSession();
        start.openLast = true;
        const PString lastEdited = application.Settings().GetString(kLastEditedCompositionKey, "");
        start.lastEdited.SetTo(lastEdited.String());
        start.kept = composition_recovery::Pending();
        // A marker for nothing chosen. If ChooseStartupComposition leaves it alone, the start has
        // no file to open and no changes to offer, which the table reads as a new composition.
        PMessage opening(FourCC("none"));
        ChooseStartupComposition(start, &opening);
        return opening;
    }

    // Waits until everything asked of the application and then of the main window so far has run.
    void SettleQuitRequests(TESKEditor* editor)
    {
        // Three hops, window, application and window again, each waited for before the next. What
        // one side passes on to the other while handling its work is then queued ahead of the next
        // hop's marker.
        OnWindowThread(editor, [] {});
        std::promise<void> handled;
        application.PostLambda(
            [&](PMessage*, void*)
            {
                handled.set_value();
                return true;
            });
        // Waits without a time limit, so both the application and the window must still be running
        // their work. The wait also keeps the promise alive until the lambda that refers to it has
        // run.
        handled.get_future().wait();
        std::promise<void> ran;
        editor->GetWindow()->RunOnWindowThread([&] { ran.set_value(); });
        ran.get_future().wait();
    }

    // Answers the questions in turn, each once it has taken the place of the one answered before.
    std::vector<question_answers::asked_question> AnswerInTurn(UIKitWindow& window,
                                                               const std::vector<int32_t>& answers)
    {
        // May come back shorter than answers: it stops at the first question that does not appear
        // or cannot be answered. Callers check the size before they index it.
        std::vector<question_answers::asked_question> asked;
        layer_id answered = 0;
        for (const int32_t answer : answers)
        {
            const bool next = WaitFor(
                [&]
                {
                    const std::vector<UIKitWindow::open_question> open = window.OpenQuestionLayers();
                    // An answered question can still be listed for a moment. Comparing the id of
                    // the last one listed with the id just answered stops the next answer from
                    // going to the same question twice.
                    return !open.empty() && open.back().id != answered;
                });
            if (!next) break;
            // The id is read before the answer is posted, because afterwards the question may
            // already be gone and the list empty.
            answered = window.OpenQuestionLayers().back().id;
            question_answers::asked_question question;
            if (!question_answers::PostAnswer(platform, window, answer, &question)) break;
            asked.push_back(question);
        }
        return asked;
    }

    size_t CountLogLines(const char* line)
    {
        const std::vector<std::string> log = Lines(cleanupLog);
        // Compares whole lines, so a line that merely contains the text is not counted.
        return static_cast<size_t>(std::count(log.begin(), log.end(), line));
    }
};

// ---- the table: {named file, untitled} x {changed, unchanged} x {Yes, No, Cancel} x {auto-save on, off}

struct quit_row
{
    bool named;
    bool changed;
    int32_t answer; // the button at the save question: 0 Yes, 1 No, 2 Cancel
    // Matters for the rows that answer No to a changed composition: with it on the declined
    // changes are kept for recovery, with it off they are dropped.
    bool autoSave;
};

// For example {true, true, 2, false} becomes NamedChangedCancelAutoSaveOff. GoogleTest needs names
// that are unique and made of letters, digits or underscores, and answer must be 0 to 2 because it
// indexes kAnswers.
std::string RowName(const ::testing::TestParamInfo<quit_row>& info)
{
    const quit_row& r = info.param;
    static const char* const kAnswers[] = {"Yes", "No", "Cancel"};
    return std::string(r.named ? "Named" : "Untitled") + (r.changed ? "Changed" : "Unchanged") +
           kAnswers[r.answer] + (r.autoSave ? "AutoSaveOn" : "AutoSaveOff");
}

std::vector<quit_row> AllQuitRows()
{
    // Gives 2 x 2 x 3 x 2 = 24 rows. In the 12 unchanged rows no question is expected, so their
    // answer goes unused and they check that it makes no difference.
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

// Each row closes the main window once, answers the question if one is due, and then checks three
// things in turn: the user's file, the recovery file and what the next start would open. A Cancel
// row needs a second close to end the run.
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
        // Where an untitled composition goes when the answer is Yes. It is set under the fixture's
        // mutex and before the run, so it is in place when the save asks for a path.
        filePanelAnswer = chosen;
    }
    const file_state before = r.named ? StateOf(user) : file_state{};
    const bool asks = r.changed;
    // An unchanged row with answer 2 does not count as cancelled, since there is no question to
    // cancel.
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
            // A failed ASSERT in here returns from the lambda, not from the test, so the checks
            // after RunWith still run.
            ASSERT_NE(window, nullptr);
            if (r.named)
            {
                // The edit has to wait until the named file is open; made earlier it would land on
                // the composition that the opening replaces.
                ASSERT_TRUE(WaitFor([&] { return CurrentCompositionPath(editor) == user; }));
            }
            ChangeTempo(editor, r.autoSave, r.changed);
            CloseMainWindow();
            // With nothing changed the close alone ends the program, and waiting for a question
            // would only hold the test up.
            if (!asks) return;
            asked = question_answers::PostAnswer(platform, *window, r.answer, &question);
            if (!cancels) return;
            // The program stays, with nothing written; then it ends with nothing kept.
            WaitFor([&] { return CountLogLines("User pressed Cancel, abort Cleanup\n") == 1; });
            afterCancel = r.named ? StateOf(user) : StateOf(chosen);
            keptAtCancel = composition_recovery::NewestPending();
            // Auto-save goes off without a new edit, so the No below ends the program and keeps
            // nothing. That is why kept is false for Cancel rows even when the row itself has
            // auto-save on.
            ChangeTempo(editor, false, false);
            CloseMainWindow();
            question_answers::PostAnswer(platform, *window, 1);
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(ended);
    EXPECT_EQ(asked, asks);
    // An unchanged row never fills the question, so its title is still empty.
    EXPECT_EQ(question.title, asks ? "Composition Changed" : "");
    if (cancels)
    {
        EXPECT_TRUE(afterCancel == (r.named ? before : file_state{})) << "Cancel writes nothing";
        EXPECT_TRUE(keptAtCancel.file.IsEmpty());
    }

    // The two outcomes that leave something new on disk. Changed with Yes gives saved; changed
    // with No and auto-save on gives kept; the same No with auto-save off gives neither, and so
    // does Cancel. They exclude each other because they need different answers.
    const bool saved = r.changed && r.answer == 0;
    const bool kept = r.changed && r.answer == 1 && r.autoSave;
    // The user's file: written only by Yes.
    if (r.named)
    {
        const file_state after = StateOf(user);
        if (saved)
        {
            EXPECT_NE(after.bytes, before.bytes);
            // Loads the file into a fresh Song, so the tempo checked comes from the disk and not
            // from the editor's memory.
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
    // Checked in both directions: rows that should keep nothing fail if a recovery file turns up.
    EXPECT_EQ(!pending.file.IsEmpty(), kept);
    if (kept)
    {
        // For an untitled composition user is empty, so this also checks that its kept changes
        // name no origin.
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
        // "then" names the composition to open besides the offer. An untitled row has none and
        // GetString gives null, which must not go into a std::string, hence the placeholder on
        // both sides.
        EXPECT_EQ(then != nullptr ? std::string(then) : "<none>", r.named ? user : "<none>");
    }
    else if (r.named)
    {
        // Holds for every named row that kept nothing, whether saved, declined, cancelled or
        // unchanged: opening the file was enough to make it the last one.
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
    // Auto-save is switched off in this test, and the same setting drops the changes after a No in
    // the table. A signal has to keep them all the same, because nobody was asked.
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
            // A steady clock, so a change of the system time during the run cannot distort the
            // measurement.
            const auto start = std::chrono::steady_clock::now();
            // As the program's signal watcher hands a signal on.
            EXPECT_FALSE(app->NoteQuitSignal());
            app->RequestQuit();
            // Waits within the run, so that the second signal below arrives while the quit is
            // under way.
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
    // The bound is generous on purpose. It is there to catch a quit that waits for an answer
    // nobody gives, not to measure speed.
    EXPECT_LT(took, std::chrono::seconds(10)) << "no question held the quit up";
}

// No answer is ever posted here. The run can therefore end only if the signal gets past the open
// question, and the changes must then be found in the recovery file.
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
            // The further closes must come while the question is up; sent earlier they would not
            // test what happens during the wait.
            ASSERT_TRUE(WaitFor([&] { return !window->OpenQuestionLayers().empty(); }));
            // Three more closes and Ctrl+Q's request, each handled while the question waits.
            for (int i = 0; i < 3; ++i)
                CloseMainWindow();
            app->RequestQuit();
            // Without this the count below could be taken before the extra requests were handled,
            // and would be 1 whatever they did.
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
    // The count of open questions is a single sample, while the log covers the whole run and would
    // also show a question that came and went.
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
    // Stands for an earlier session: with no file on the command line, this is what the start
    // opens apart from the offer.
    application.Settings().SetString(kLastEditedCompositionKey, user.c_str());
    // The changes a quit kept, as the editor's end keeps them.
    Song changed;
    ASSERT_EQ(changed.Load(user.c_str()), 0);
    changed.rootFragment->tempo = kChangedTempo;
    // The folder has to exist before Save, and it must be the one under the data folder in which
    // the program looks for pending recoveries.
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
            // Sampled before the answer is posted, since a Yes removes the kept file.
            keptWhileAsked = fs::exists(keptFile) && !composition_recovery::NewestPending().file.IsEmpty();
            offered = question_answers::PostAnswer(platform, *window, 0, &question);
            WaitFor(
                [&]
                {
                    // Tempo and modified are read in one job on the window thread, so both
                    // describe the same moment. The wait ends once the tempo shows that the
                    // recovered changes are open.
                    OnWindowThread(editor,
                                   [&]
                                   {
                                       tempo = editor->GetSong()->rootFragment->tempo;
                                       modified = editor->IsCompositionModified();
                                   });
                    return tempo == kChangedTempo;
                });
            shown = CurrentCompositionPath(editor);
            // The recovered changes are still unsaved, so the close asks once more. With auto-save
            // on, the No would keep them again and the last check would find a pending recovery.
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
    // Opening the recovered changes under the user's path must leave that file's time alone as
    // well as its bytes.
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
    // Sets the kept file's time to now, an hour after the user's file, so that it counts as newer
    // than its origin.
    fs::last_write_time(keptFile, fs::file_time_type::clock::now());
    ASSERT_TRUE(composition_recovery::MarkPending(keptFile.c_str(), user.c_str()));

    bool offered = false;
    question_answers::asked_question question;
    std::string shown;
    // Starts as true, so the test fails if the value is never read from the editor.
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
            // Nothing has been changed, so this close brings no question and needs no answer.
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
            // Cancel leaves both the kept file and its mark, and the start then goes on to the
            // last edited composition.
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
    // Asks afresh what a start would do after this run: the same file has to be offered again.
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
    // One moment serves for all the times set below, so their distances are exact. Other is an
    // hour old and its kept changes 10 minutes, so they are newer than their file; User's kept
    // changes are 5 minutes old and User itself is as of now, so its file has overtaken them.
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
    // Comes after the copy and the marking, and makes User newer than its kept changes. Left an
    // hour old, it would not have overtaken them and the case would be lost.
    fs::last_write_time(user, now);

    question_answers::asked_question question;
    question_answers::asked_question overtaken;
    std::string shown;
    const int32_t result = RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            auto* window = dynamic_cast<UIKitWindow*>(editor->GetWindow());
            ASSERT_NE(window, nullptr);
            // Yes to the older; then the overtaken ones follow, and Cancel keeps them for the next start.
            const std::vector<question_answers::asked_question> asked = AnswerInTurn(*window, {0, 2});
            // AnswerInTurn may return fewer questions than asked for. The ones left empty then
            // fail the text checks below instead of reading past the end.
            if (!asked.empty()) question = asked.front();
            if (asked.size() > 1) overtaken = asked[1];
            WaitFor([&] { return CurrentCompositionPath(editor) == other; });
            shown = CurrentCompositionPath(editor);
            // Other's recovered changes are open and unsaved, so the last close asks again; the No
            // must not add a kept file to the one under test.
            ChangeTempo(editor, false, false);
            CloseMainWindow();
            question_answers::PostAnswer(platform, *window, 1);
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    EXPECT_NE(question.text.find(olderKept), std::string::npos) << question.text;
    EXPECT_EQ(shown, other);
    EXPECT_FALSE(fs::exists(olderKept));
    EXPECT_NE(overtaken.text.find(newestKept), std::string::npos) << overtaken.text;
    EXPECT_NE(overtaken.text.find("saved since"), std::string::npos) << overtaken.text;
    EXPECT_TRUE(fs::exists(newestKept)) << "Cancel keeps it";
    const PMessage next = NextStartOpening();
    EXPECT_EQ(next.what, file_command::kOfferRecovery);
    // Being overtaken puts a lot behind the others but does not drop it: with the older one gone
    // it is the one offered.
    EXPECT_STREQ(next.GetString("filename", 0), newestKept.c_str());
}

// ---- several kept lots at one start

class StandaloneKeptLots : public StandaloneQuitSave
{
protected:
    fs::path RecoveryFolder() { return scratch / "root/VelquorV6/Recovery"; }

    // Changes a quit kept for origin (empty: untitled), written age ago with the tempo given.
    std::string Keep(const char* name, const std::string& origin, std::chrono::minutes age, float tempo)
    {
        fs::create_directories(RecoveryFolder());
        const std::string kept = RecoveryFolder() / name;
        Song changed;
        // Checked with EXPECT because GoogleTest's ASSERT macros return without a value and cannot
        // be used in a function that returns one. An untitled lot starts from the bundled
        // template, having no file of its own.
        EXPECT_EQ(changed.Load(origin.empty()
                                   ? (std::string(VQ_BUNDLED_DATA_DIR) + "/Templates/Pop.vqCOMP").c_str()
                                   : origin.c_str()),
                  0);
        changed.rootFragment->tempo = tempo;
        EXPECT_EQ(changed.Save(kept.c_str()), 0);
        EXPECT_TRUE(composition_recovery::MarkPending(kept.c_str(), origin.c_str()));
        // Set after Save, which would otherwise leave the time of writing in place of the age
        // asked for.
        fs::last_write_time(kept, fs::file_time_type::clock::now() - age);
        return kept;
    }

    std::vector<std::string> PendingFiles()
    {
        std::vector<std::string> files;
        // Keeps the order in which Pending lists them, so a comparison with a vector checks order
        // as well as content.
        for (const composition_recovery::pending_recovery& kept : composition_recovery::Pending())
            files.emplace_back(kept.file.String());
        return files;
    }

    void ReadComposition(TESKEditor* editor, float* tempo, bool* modified)
    {
        // Both values come from one job on the window thread and so belong together. The job has
        // run by the time this returns, so pointers to the caller's locals are fine.
        OnWindowThread(editor,
                       [&]
                       {
                           *tempo = editor->GetSong()->rootFragment->tempo;
                           *modified = editor->IsCompositionModified();
                       });
    }
};

// The answer at the save prompt that opening a further lot brings, with a name for the case.
struct kept_lots_row
{
    const char* name;
    // 1 for No or 2 for Cancel. Yes has no row: it would save User's changes into the file, which
    // the test expects to stay as it was.
    int32_t atSavePrompt;
};

class StandaloneKeptLotsTable : public StandaloneKeptLots, public ::testing::WithParamInterface<kept_lots_row>
{
};

// Three lots: changes to User, an untitled composition, and changes to Other, which was saved after them.
// Yes opens User's changes, No deletes the untitled one, Yes to Other's asks first about User's changes,
// which are open and unsaved now: Cancel there keeps Other's for the next start, No opens them.
TEST_P(StandaloneKeptLotsTable, EveryLotIsOfferedInTurnTheOnesTheirFileOvertookLast)
{
    const kept_lots_row r = GetParam();
    const std::string user = UserFile();
    const std::string other = UserFile("Other.vqCOMP");
    application.Settings().SetString(kLastEditedCompositionKey, user.c_str());
    const std::string keptUser = Keep("User kept.vqCOMP", user, std::chrono::minutes(5), kChangedTempo);
    const std::string keptUntitled = Keep("Untitled kept.vqCOMP", "", std::chrono::minutes(10), 90.0f);
    // Each lot has its own tempo, 77, 90 or 66, so the tempo alone tells which one is open.
    const std::string keptOther = Keep("Other kept.vqCOMP", other, std::chrono::minutes(20), 66.0f);
    // Other becomes newer than its 20 minute old changes. User stays an hour old, older than its 5
    // minute old changes, so only Other's lot is overtaken.
    fs::last_write_time(other, fs::file_time_type::clock::now());
    const file_state userBefore = StateOf(user);
    const file_state otherBefore = StateOf(other);

    std::vector<question_answers::asked_question> asked;
    std::string shown;
    float tempo = 0;
    bool modified = false;
    // Cancel at the save question leaves User's changes open, so 77 is expected; No lets Other's
    // replace them, so 66.
    const float wantedTempo = r.atSavePrompt == 2 ? kChangedTempo : 66.0f;
    const int32_t result = RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            auto* window = dynamic_cast<UIKitWindow*>(editor->GetWindow());
            ASSERT_NE(window, nullptr);
            asked = AnswerInTurn(*window, {0, 1, 0, r.atSavePrompt});
            WaitFor(
                [&]
                {
                    ReadComposition(editor, &tempo, &modified);
                    // The tempo alone would not do for Cancel: it is 77 from the first Yes on.
                    // Only when no question is open has the fourth answer been dealt with.
                    return tempo == wantedTempo && window->OpenQuestionLayers().empty();
                });
            shown = CurrentCompositionPath(editor);
            ChangeTempo(editor, false, false);
            CloseMainWindow();
            question_answers::PostAnswer(platform, *window, 1);
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    // Has to stop the test on failure, since the checks below index all four questions.
    ASSERT_EQ(asked.size(), 4u);
    const char* const kPositions[] = {"Kept changes 1 of 3", "Kept changes 2 of 3", "Kept changes 3 of 3"};
    const std::string kFiles[] = {keptUser, keptUntitled, keptOther};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(asked[i].title, "Recover Composition");
        // rfind from position 0 matches only at the very start, so this checks that the text
        // begins with the position.
        EXPECT_EQ(asked[i].text.rfind(kPositions[i], 0), 0u) << asked[i].text;
        EXPECT_NE(asked[i].text.find(kFiles[i]), std::string::npos) << asked[i].text;
        EXPECT_EQ(asked[i].text.find("saved since") != std::string::npos, i == 2) << asked[i].text;
    }
    EXPECT_EQ(asked[3].title, "Composition Changed");
    // The save question is about User's changes, the ones about to be replaced, not about Other's,
    // which were just accepted.
    EXPECT_NE(asked[3].text.find(user), std::string::npos) << asked[3].text;

    EXPECT_EQ(shown, r.atSavePrompt == 2 ? user : other);
    EXPECT_FLOAT_EQ(tempo, wantedTempo);
    // True for both rows, because whichever lot ends up open has not been saved to its file.
    EXPECT_TRUE(modified);
    EXPECT_TRUE(StateOf(user) == userBefore);
    EXPECT_TRUE(StateOf(other) == otherBefore);
    EXPECT_FALSE(fs::exists(keptUser)) << "open as the composition";
    EXPECT_FALSE(fs::exists(keptUntitled)) << "No deletes it";
    if (r.atSavePrompt == 2)
        EXPECT_EQ(PendingFiles(), std::vector<std::string>{keptOther}) << "kept for the next start";
    else
    {
        EXPECT_FALSE(fs::exists(keptOther));
        // Covers User's changes too: given up at the save question, they do not come back as a
        // pending lot.
        EXPECT_TRUE(PendingFiles().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(SavePrompt, StandaloneKeptLotsTable,
                         ::testing::Values(kept_lots_row{"Cancel", 2}, kept_lots_row{"No", 1}),
                         [](const ::testing::TestParamInfo<kept_lots_row>& info) { return info.param.name; });

TEST_F(StandaloneKeptLots, AKeptFileThatCannotBeOpenedStaysAndTheNextLotIsStillOffered)
{
    const std::string user = UserFile();
    const std::string broken = RecoveryFolder() / "User broken.vqCOMP";
    // Must come before the broken file is written, because Keep creates the folder.
    const std::string keptUser = Keep("User kept.vqCOMP", user, std::chrono::minutes(5), kChangedTempo);
    {
        // The inner scope closes the stream, so the bytes are on disk before the file is marked
        // and read back. Written now, it is newer than the 5 minute old lot and is offered first.
        std::ofstream out(broken, std::ios::binary);
        out << "not a composition";
    }
    ASSERT_TRUE(composition_recovery::MarkPending(broken.c_str(), user.c_str()));
    const std::string brokenBytes = ReadTextFile(broken);

    std::vector<question_answers::asked_question> asked;
    std::string shown;
    float tempo = 0;
    bool modified = false;
    const int32_t result = RunWith(
        [&]
        {
            TESKEditor* editor = app->Editor();
            auto* window = dynamic_cast<UIKitWindow*>(editor->GetWindow());
            ASSERT_NE(window, nullptr);
            // Yes to both. The second question can only come if the failed opening of the first
            // does not end the round of offers.
            asked = AnswerInTurn(*window, {0, 0});
            WaitFor(
                [&]
                {
                    ReadComposition(editor, &tempo, &modified);
                    return tempo == kChangedTempo;
                });
            shown = CurrentCompositionPath(editor);
            ChangeTempo(editor, false, false);
            CloseMainWindow();
            question_answers::PostAnswer(platform, *window, 1);
        });
    ASSERT_TRUE(startedUp);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].text.find(broken), std::string::npos) << asked[0].text;
    EXPECT_NE(asked[1].text.find(keptUser), std::string::npos) << asked[1].text;
    EXPECT_EQ(shown, user);
    EXPECT_FLOAT_EQ(tempo, kChangedTempo);
    // The unreadable one is left as it was for the user, and not offered again.
    EXPECT_EQ(ReadTextFile(broken), brokenBytes);
    // Without its mark the file is no longer pending, which keeps it from being offered at each
    // start while its content stays for the user.
    EXPECT_FALSE(fs::exists(broken + ".origin"));
    EXPECT_FALSE(fs::exists(keptUser));
    EXPECT_TRUE(PendingFiles().empty());
}

} // namespace

} // namespace standalone_quit_save_test
