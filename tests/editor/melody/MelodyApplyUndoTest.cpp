// "Apply changes" into a composition phrase with the editor on its window, keeping the composition's history:
// the apply is one step of that history, Undo brings back the phrase as it was and Redo the applied melody,
// and the page keeps applying to the phrase the composition shows after each step.
#include "tests/editor/EditorFilesFixture.h"
#include "tests/editor/melody/MelodyEditorFixture.h"

#include "editor/melody/MelodyEditorContext.h"
#include "framework/PRandom.h"
#include "generate/generators/MelodyEditorSettings.h"
#include "generate/generators/PhraseDB.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "theory/ChordDB.h"
#include "theory/ScaleDB.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace melody_editor_test;

namespace
{
class MelodyApplyUndo : public EditorFilesTest
{
protected:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        if (HasFatalFailure()) return;
        const std::filesystem::path data = MelodySourceTree() / "data";
        ASSERT_EQ(chordLibrary.LoadListFile(nullptr, (data / "Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
        ASSERT_EQ(scaleLibrary.LoadListFile(nullptr, (data / "Scales/DefaultScales.vqSCAL").c_str(), 0), 0);
        phrases = std::make_unique<PhraseDB>();
        SetGlobalRandomState(kMelodySeed);
        OnWindow(
            [&]
            {
                page = new MelodyEditorContext(editor->GetBusContext(), &hub, editor.get());
                page->showFeedback = [this](const char* text, bool) { said.emplace_back(text); };
                page->ResetToNewMelody(false);
                Track* track = Current()->GetTrack(0);
                ASSERT_NE(track, nullptr);
                PhraseInstance* lead =
                    track->AddNewPhrase(std::make_unique<PhraseInstance>(page->Definition()), 0);
                ASSERT_NE(lead, nullptr);
                lead->definition.name = "Lead";
                editor->Do("%s", "Phrase added");
            });
    }
    void TearDown() override
    {
        if (page != nullptr) OnWindow([&] { page->Release(); });
        EditorFilesTest::TearDown();
    }

    static int CountStates() { return static_cast<int>(CompositionHistory::Get().Entries().size()) - 1; }
    static std::string LastLabel()
    {
        const auto& entries = CompositionHistory::Get().Entries();
        return entries.empty() ? std::string() : std::string(entries.back().label);
    }
    // The composition's motive phrase as the current song holds it now.
    PhraseInstance* Lead()
    {
        Track* track = Current() != nullptr ? Current()->GetTrack(0) : nullptr;
        return track != nullptr && track->GetPhraseCount() > 0 ? track->GetPhrase(0) : nullptr;
    }
    // The page's melody moved up, shown and applied on the window's thread; the notes applied.
    std::vector<std::tuple<int32_t, int32_t, int32_t>> ApplyTransposed(int32_t by)
    {
        std::vector<std::tuple<int32_t, int32_t, int32_t>> applied;
        OnWindow(
            [&]
            {
                page->Settings()->segments[0].transpose += by;
                page->UpdateMelody(true, true);
                ASSERT_TRUE(page->ApplyChanges());
                applied = NotesOf(page->WorkInstance()->edit_notes);
            });
        return applied;
    }

    ChordDB chordLibrary;
    ScaleDB scaleLibrary;
    std::unique_ptr<PhraseDB> phrases;
    MelodyEditorContext* page = nullptr;
    std::vector<std::string> said;
};
} // namespace

TEST_F(MelodyApplyUndo, ApplyIsOneStepOfTheCompositionsHistory)
{
    ASSERT_NE(Lead(), nullptr);
    std::vector<std::tuple<int32_t, int32_t, int32_t>> before;
    OnWindow(
        [&]
        {
            page->EditPhraseInstance(Lead());
            before = NotesOf(page->WorkInstance()->edit_notes);
        });
    ASSERT_FALSE(before.empty());
    const int states = CountStates();

    const auto applied = ApplyTransposed(3);
    ASSERT_NE(applied, before) << "the edit changes the melody";
    EXPECT_EQ(CountStates(), states + 1) << "one step for the apply, none for the page's own edits";
    EXPECT_EQ(LastLabel(), "Melody phrase edited");
    EXPECT_TRUE(editor->CanUndo());
    EXPECT_FALSE(editor->CanRedo());
    EXPECT_EQ(std::string(Lead()->definition.name.View()), "Lead v1");
    EXPECT_EQ(NotesOf(Lead()->definition.notes), applied);

    Post(file_command::kUndo);
    ASSERT_NE(Lead(), nullptr);
    EXPECT_EQ(std::string(Lead()->definition.name.View()), "Lead");
    EXPECT_EQ(NotesOf(Lead()->definition.notes), before) << "Undo brings back the phrase as it was";
    EXPECT_TRUE(editor->CanRedo());
    // The song Undo restored is a new one: the page applies to its phrase, not to the one that went.
    OnWindow(
        [&]
        {
            EXPECT_EQ(page->CompositionInstance(), Lead());
            EXPECT_TRUE(page->ApplyState().enabled);
        });

    Post(file_command::kRedo);
    ASSERT_NE(Lead(), nullptr);
    EXPECT_EQ(std::string(Lead()->definition.name.View()), "Lead v1");
    EXPECT_EQ(NotesOf(Lead()->definition.notes), applied) << "Redo brings the applied melody back";
    OnWindow([&] { EXPECT_EQ(page->CompositionInstance(), Lead()); });

    // Applied again after an Undo: the restored phrase takes it, as a new step with nothing left to redo.
    Post(file_command::kUndo);
    const auto again = ApplyTransposed(2);
    ASSERT_NE(Lead(), nullptr);
    EXPECT_EQ(NotesOf(Lead()->definition.notes), again);
    EXPECT_EQ(std::string(Lead()->definition.name.View()), "Lead v2");
    EXPECT_EQ(LastLabel(), "Melody phrase edited");
    EXPECT_FALSE(editor->CanRedo());
    EXPECT_TRUE(said.empty()) << said.front();
    Post(file_command::kUndo);
    EXPECT_EQ(std::string(Lead()->definition.name.View()), "Lead");
    EXPECT_EQ(NotesOf(Lead()->definition.notes), before);
}

// A phrase the restored song no longer has (the step undone had added it) is not applied to: the page says
// so and the composition keeps its history.
TEST_F(MelodyApplyUndo, APhraseUndoneAwayIsNotAppliedTo)
{
    PhraseInstance* added = nullptr;
    OnWindow(
        [&]
        {
            added = Current()->GetTrack(0)->AddNewPhrase(std::make_unique<PhraseInstance>(page->Definition()),
                                                         Lead()->start + Lead()->definition.length);
            ASSERT_NE(added, nullptr);
            added->definition.name = "Groove";
            editor->Do("%s", "Phrase added");
            page->EditPhraseInstance(added);
        });
    Post(file_command::kUndo);
    ASSERT_EQ(Current()->GetTrack(0)->GetPhraseCount(), 1);
    const int states = CountStates();
    OnWindow(
        [&]
        {
            EXPECT_EQ(page->CompositionInstance(), nullptr);
            EXPECT_FALSE(page->ApplyState().enabled);
            EXPECT_FALSE(page->ApplyChanges());
        });
    EXPECT_EQ(CountStates(), states);
    EXPECT_EQ(std::string(Lead()->definition.name.View()), "Lead");
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "Cannot apply edited phrase: track or original phrase was deleted!");
}
