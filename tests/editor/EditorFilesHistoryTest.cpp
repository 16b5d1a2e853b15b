#include "tests/editor/EditorFilesFixture.h"

#include "editor/PhraseEditHistory.h"
#include "framework/PBuffer.h"
#include "library/InstrumentManager.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UITextControl.h"

#include <string>
#include <thread>
#include <vector>

namespace
{
int CountStates()
{
    return static_cast<int>(CompositionHistory::Get().Entries().size()) - 1;
}
} // namespace

TEST_F(EditorFilesTest, UndoAndRedoWalkBackAndForthThroughTheEdits)
{
    Edit("Opened", 100);
    Edit("Tempo 110", 110);
    Edit("Tempo 120", 120);
    Edit("Tempo 130", 130);
    EXPECT_EQ(CountStates(), 4);
    EXPECT_TRUE(editor->CanUndo());
    EXPECT_FALSE(editor->CanRedo());
    EXPECT_EQ(editor->UndoHelpText(), "Undo last action  (Ctrl+Z):\n[m]Tempo 120[/m]");
    EXPECT_EQ(editor->RedoHelpText(), "Not possible to redo.");

    // Track heights stay as the user left them across the step.
    Current()->GetTrack(0)->laneHeight = 321;
    Post(file_command::kUndo);
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 120);
    EXPECT_EQ(Current()->GetTrack(0)->laneHeight, 321);
    Post(file_command::kUndo);
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 110);
    EXPECT_EQ(editor->RedoHelpText(), "Redo last action  (Ctrl+Y):\n[m]Tempo 120[/m]");
    Post(file_command::kRedo);
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 120);
    Post(file_command::kUndo);
    Post(file_command::kUndo);
    Post(file_command::kUndo);
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 100);
    EXPECT_FALSE(editor->CanUndo());
    EXPECT_EQ(editor->UndoHelpText(), "Not possible to undo.");
    EXPECT_EQ(hub.CountRenderers(), 1);
    EXPECT_EQ(hub.GetRenderer(0)->GetSong(), Current());

    // An edit after stepping back drops the states ahead.
    Edit("Tempo 90", 90);
    EXPECT_FALSE(editor->CanRedo());
    EXPECT_EQ(CountStates(), 2);
    // A stepped song counts as changed.
    EXPECT_TRUE(editor->IsCompositionModified());
}

TEST_F(EditorFilesTest, StarredEditsMergeWhenTheyFollowWithinTwoSeconds)
{
    Edit("Opened", 100);
    struct Row
    {
        const char* label;
        int second;
        int states;
    };
    // Seconds of the injected clock, starting at 12:00:00.
    const Row rows[] = {
        {"*Phrase rhythm changed", 0, 2},
        {"*Phrase rhythm changed", 1, 2},              // merged
        {"*Phrase rhythm changed", 3, 3},              // 2 s after the last: new
        {"*Phrase generator parameter changed", 3, 4}, // another label
        {"Phrases moved", 3, 5},
        {"Phrases moved", 3, 6}, // no star: never merged
    };
    float tempo = 100;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.label) + " at " + std::to_string(row.second));
        historyTime.second = row.second;
        tempo += 1;
        Edit(row.label, tempo);
        EXPECT_EQ(CountStates(), row.states);
    }
    // The merged state holds the later edit.
    Post(file_command::kUndo);
    Post(file_command::kUndo);
    Post(file_command::kUndo);
    Post(file_command::kUndo);
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 102);
}

TEST_F(EditorFilesTest, UndoIsRefusedWhilePlaying)
{
    Edit("Tempo 110", 110);
    Edit("Tempo 120", 120);
    ASSERT_NE(hub.GetRenderer(0), nullptr);
    hub.GetRenderer(0)->Prepare(0, 0, -1, false);
    ASSERT_TRUE(hub.GetRenderer(0)->IsPlaying());
    Post(file_command::kUndo);
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 120);
    EXPECT_TRUE(Shows("Undo is not allowed during playback!"));
    int32_t result = 0;
    OnWindow([&] { result = editor->RevertToHistoryEntry(1); });
    EXPECT_EQ(result, -1);
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 120);

    // Replacing the composition stops it first: nothing plays the old song when it goes.
    PostAnswering(PMessage(file_command::kNew), {1});
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, -2);
    ASSERT_EQ(hub.CountRenderers(), 1);
    EXPECT_EQ(hub.GetRenderer(0)->GetSong(), Current());
    EXPECT_FALSE(hub.GetRenderer(0)->IsPlaying());
}

TEST_F(EditorFilesTest, RevertGoesToAnyStateAndRefusesOneThatDoesNotRead)
{
    Edit("Tempo 110", 110);
    Edit("Tempo 120", 120);
    Edit("Tempo 130", 130);
    CompositionHistory& history = CompositionHistory::Get();
    const int32_t first = history.Entries()[1].id;
    const int32_t newest = history.GetCurrentId();

    int32_t result = -5;
    OnWindow([&] { result = editor->RevertToHistoryEntry(first); });
    EXPECT_EQ(result, 0);
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 110);
    EXPECT_EQ(history.GetCurrentId(), first);
    EXPECT_TRUE(editor->CanRedo());

    // A damaged state: its data end in the middle of the song.
    OnWindow([&] { result = editor->RevertToHistoryEntry(newest); });
    const PBuffer& good = history.GetStateData(newest);
    const std::vector<uint8_t> cut(good.Data(), good.Data() + good.Length() / 2);
    history.AddState("damaged", cut.data(), static_cast<int32_t>(cut.size()));
    const int32_t damaged = history.GetCurrentId();
    history.SetCurrentId(newest);
    const std::string before = SavedSongBody(*Current());

    for (int32_t id : {damaged, 9999})
    {
        SCOPED_TRACE(id);
        OnWindow([&] { result = editor->RevertToHistoryEntry(id); });
        EXPECT_EQ(result, TESKEditor::kRevertInvalidState);
        EXPECT_EQ(history.GetCurrentId(), newest);
        EXPECT_TRUE(SameBody(SavedSongBody(*Current()), before));
        EXPECT_TRUE(Shows("Revert: Invalid state!"));
    }
}

TEST_F(EditorFilesTest, DoWithoutAWindowStoresNothingAndACommentIsStoredAsTyped)
{
    TESKEditor headless(nullptr, nullptr, nullptr, nullptr);
    const int states = CountStates();
    headless.Do("Nothing %d", 1);
    EXPECT_EQ(CountStates(), states);

    // A comment is stored as typed.
    OnWindow([&] { editor->Do("%s", "50%d done"); });
    EXPECT_STREQ(CompositionHistory::Get().Entries().back().label, "50%d done");
}

// "Add to history with comments" ('A2HI', K in the workspace) asks for the comment in a dialog: OK stores the
// composition under the comment as typed, Cancel or an emptied field stores nothing.
TEST_F(EditorFilesTest, AHistoryCommentIsAskedForAndStoredUnderItsText)
{
    const auto dialogButton = [this](const char* label) -> UIButton*
    {
        UIElement* dialog = window->LayerAt(window->CountLayers() - 1)->element;
        return dynamic_cast<UIButton*>(dialog->FindIf(
            [label](UIElement* e)
            {
                auto* button = dynamic_cast<UIButton*>(e);
                return button != nullptr && button->Label() == label;
            }));
    };
    struct comment_case
    {
        const char* typed;
        const char* press;
        bool stored;
    };
    for (const comment_case& c :
         {comment_case{"Chorus 50%d done", "OK", true}, comment_case{"Not this one", "Cancel", false},
          comment_case{"", "OK", false}})
    {
        SCOPED_TRACE(std::string(c.typed) + " " + c.press);
        const int states = CountStates();
        Post(FourCC("A2HI"));
        OnWindow(
            [&]
            {
                ASSERT_GT(window->CountLayers(), 0);
                UIElement* dialog = window->LayerAt(window->CountLayers() - 1)->element;
                auto* field = dynamic_cast<UITextControl*>(dialog->FindChild("labl"));
                ASSERT_NE(field, nullptr);
                EXPECT_STREQ(field->GetText(), "Comment");
                field->SetText(c.typed);
                UIButton* button = dialogButton(c.press);
                ASSERT_NE(button, nullptr);
                button->Invoke(1);
            });
        OnWindow([] {});
        // The dialog has gone (its cover fades out by itself).
        int32_t dialogs = 0;
        OnWindow(
            [&]
            {
                for (int32_t i = 0; i < window->CountLayers(); ++i)
                    if (window->LayerAt(i)->element != nullptr) ++dialogs;
            });
        EXPECT_EQ(dialogs, 0);
        EXPECT_EQ(CountStates(), states + (c.stored ? 1 : 0));
        if (c.stored)
        {
            EXPECT_STREQ(CompositionHistory::Get().Entries().back().label, c.typed);
        }
    }
}

TEST_F(EditorFilesTest, DoFromAnotherThreadIsStoredOnTheWindowThread)
{
    const int states = CountStates();
    std::thread worker([&] { editor->Do("Generated %d phrases", 3); });
    worker.join();
    Drain();
    EXPECT_EQ(CountStates(), states + 1);
    EXPECT_STREQ(CompositionHistory::Get().Entries().back().label, "Generated 3 phrases");
    EXPECT_TRUE(editor->IsCompositionModified());
}

// The selected fragment goes across an undo step by its place and name: it stays when the restored song has a
// fragment of the same name there, and is cleared when that fragment has another name or the song is new.
TEST_F(EditorFilesTest, TheSelectedFragmentStaysAcrossAStepOnlyWhereItsNameStays)
{
    // Lines the user names himself; by default a line is named after its place.
    SongFragment::SetLinesCanBeRenamed(true);
    const auto secondLine = [this] { return Current()->rootFragment->ChildAt(0)->ChildAt(1); };
    const auto selectedName = [this]
    {
        SongFragment* selected = editor->SelectedFragment();
        return selected != nullptr ? std::string(selected->name.String()) : std::string("<none>");
    };
    OnWindow(
        [&]
        {
            SongFragment* part = Current()->rootFragment->ChildAt(0);
            ASSERT_NE(part, nullptr);
            while (part->CountChildren() < 2)
                part->AddChild(part->ChildAt(0)->Clone());
            secondLine()->name = "Line 2";
            editor->Do("Two lines");
        });
    OnWindow(
        [&]
        {
            secondLine()->name = "Verse";
            editor->Do("Line renamed");
            editor->SetSelectedFragment(secondLine());
        });
    ASSERT_EQ(selectedName(), "Verse");
    Post(file_command::kUndo);
    EXPECT_EQ(std::string(secondLine()->name.String()), "Line 2");
    EXPECT_EQ(selectedName(), "<none>") << "the line there now has another name";

    OnWindow([&] { editor->SetSelectedFragment(secondLine()); });
    Edit("Tempo changed", 97);
    Post(file_command::kUndo);
    EXPECT_EQ(selectedName(), "Line 2");
    OnWindow([&] { EXPECT_EQ(editor->SelectedFragment(), secondLine()) << "the restored song's own line"; });
    Post(file_command::kRedo);
    EXPECT_EQ(selectedName(), "Line 2");

    PostAnswering(PMessage(file_command::kNew), {1}); // No: drop the changes
    EXPECT_EQ(selectedName(), "<none>");
    SongFragment::SetLinesCanBeRenamed(false);
}

// On the Phrase Editor page 'HUnd' and 'HRed' step through the edited phrase's states and leave the
// composition's history alone; on any other page they step the composition.
TEST_F(EditorFilesTest, UndoAndRedoOnThePhraseEditorPageStepThePhrasesOwnStates)
{
    Edit("Opened", 100);
    Edit("Tempo 110", 110);
    PhraseEditHistory& phrases = editor->PhraseHistory();
    PhraseDef source;
    PhraseInstance instance(&source);
    instance.flags |= 0x100; // the length is kept
    const auto pitches = [&]
    {
        std::string text;
        const PhraseDef& phrase = phrases.EditedPhrase();
        for (int i = 0; i < phrase.notes.CountEvents(); ++i)
            text += std::to_string(phrase.notes.EventAt(i).note_rendered) + " ";
        return text;
    };
    OnWindow(
        [&]
        {
            phrases.Start(true);
            phrases.SetPhraseInstance(&instance);
            for (const int pitch : {62, 64})
            {
                instance.edit_notes.Clear(1024);
                instance.edit_notes.AddEvent(PhraseNoteEvent(0, 256, pitch, 100));
                phrases.RecordEdit();
            }
            editor->OnMainTabChanged(TESKEditor::MainPageNumber("Phrase Editor"));
        });
    ASSERT_TRUE(editor->PhraseEditorPageShown());
    ASSERT_EQ(phrases.Index(), 2);

    Post(file_command::kUndo);
    EXPECT_EQ(phrases.Index(), 1);
    EXPECT_EQ(pitches(), "62 ");
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 110) << "the composition did not step";
    Post(file_command::kRedo);
    EXPECT_EQ(phrases.Index(), 2);
    EXPECT_EQ(pitches(), "64 ");

    OnWindow([&] { editor->OnMainTabChanged(TESKEditor::MainPageNumber("Composition")); });
    Post(file_command::kUndo);
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 100);
    EXPECT_EQ(phrases.Index(), 2);
    OnWindow([&] { phrases.SetPhraseInstance(nullptr); });
}

// Hosted plug-in states go into history states only when "histvsti" asks for them, except in the state
// taken right after opening: the record writer is told to skip them for every other label.
TEST_F(EditorFilesTest, HistoryStatesKeepPluginStatesOnlyWhenOpenedOrAskedFor)
{
    std::vector<bool> skipped;
    InstrumentManager::Get()->SetContextRecordHandlers(
        [&skipped](int64_t, PBuffer* out, bool skipStates, bool saving)
        {
            EXPECT_FALSE(saving);
            skipped.push_back(skipStates);
            out->AddUInt32(InstrumentManager::kContextTag);
            out->AddUInt8(1);
            out->AddInt32(0);
        },
        [](PBuffer* in, int64_t, InstrumentManager::LoadFeedback, void*, InstrumentManager::InstanceLinks*)
        { return InstrumentManager::SkipContextRecord(in); });
    editor->Options().historyPluginStates = 0;
    Edit("Composition opened", 100);
    Edit("Tempo 110", 110);
    editor->Options().historyPluginStates = 1;
    Edit("Tempo 120", 120);
    Post(file_command::kUndo);
    InstrumentManager::Get()->SetContextRecordHandlers(nullptr, nullptr);
    EXPECT_EQ(skipped, (std::vector<bool>{false, true, false}));
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 110) << "a state with its record steps back";
}

// A replaced composition's hosted instances are released once its history is closed, and only then: an undo
// keeps them, and so does reading the same composition again (its record counted them again).
// Opened through the file command, the composition's state is the history's first: the first edit after it
// undoes back to the file as it was read.
TEST_F(EditorFilesTest, TheFirstEditAfterOpeningAFileUndoesBackToTheFile)
{
    Edit("Composition opened", 100);
    const std::string path = scratch / "Opened.vqCOMP";
    OnWindow([&] { ASSERT_EQ(Current()->Save(path.c_str()), 0); });
    PostWithFile(file_command::kOpen, path);
    ASSERT_STREQ(Current()->GetFilePath(), path.c_str());
    EXPECT_EQ(CountStates(), 1);
    EXPECT_FALSE(editor->CanUndo()) << "opening is no change of its own";

    Edit("Tempo 110", 110);
    ASSERT_TRUE(editor->CanUndo());
    Post(file_command::kUndo);
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 100);
    EXPECT_FALSE(editor->CanUndo());
}

TEST_F(EditorFilesTest, AReplacedCompositionsInstancesAreReleasedOnceItsHistoryCloses)
{
    std::vector<int64_t> released;
    InstrumentManager::Get()->SetContextReleaser(
        [&released](int64_t context)
        {
            released.push_back(context);
            return 1;
        });
    struct Reset
    {
        ~Reset() { InstrumentManager::Get()->SetContextReleaser(nullptr); }
    } reset;
    Edit("Composition opened", 100);
    Edit("Tempo 110", 110);
    const int64_t first = Current()->ContextKey();
    Post(file_command::kUndo);
    EXPECT_EQ(Current()->ContextKey(), first);
    EXPECT_TRUE(released.empty()) << "an undo stays in the composition";

    const std::string path = scratch / "Kept.vqCOMP";
    OnWindow([&] { ASSERT_EQ(Current()->Save(path.c_str()), 0); });
    PostWithFile(file_command::kOpen, path);
    ASSERT_STREQ(Current()->GetFilePath(), path.c_str());
    EXPECT_EQ(Current()->ContextKey(), first);
    EXPECT_TRUE(released.empty()) << "the same composition read again";

    ASSERT_FALSE(editor->IsCompositionModified());
    Post(file_command::kNew);
    EXPECT_NE(Current()->ContextKey(), first);
    EXPECT_EQ(released, std::vector<int64_t>{first});
    const int64_t fresh = Current()->ContextKey();
    PostWithFile(file_command::kOpen, path);
    EXPECT_EQ(released, (std::vector<int64_t>{first, fresh}));

    // A file that does not open replaces nothing.
    WriteTextFile(scratch / "Broken.vqCOMP", "not a composition");
    PostWithFile(file_command::kOpen, scratch / "Broken.vqCOMP");
    EXPECT_EQ(released.size(), 2u);
}
