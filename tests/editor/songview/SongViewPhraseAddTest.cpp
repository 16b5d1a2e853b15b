// A note drawn outside every phrase in note editing adds a phrase for it: the addition is completed as one
// undo step "Phrase added", with the play cursor at the new phrase's end and no new-phrase mark left on it; a
// note drawn into that phrase afterwards is a plain "Notes created".
#include "SongViewMouseFixture.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"

#include <gtest/gtest.h>

#include <string>

namespace SongViewPhraseAddTest
{
TEST_F(SongViewMouseTest, ANoteDrawnOutsideEveryPhraseAddsOnePhraseInOneStep)
{
    // Plain presses draw (the pencil preference, on by default).
    ASSERT_EQ(editor.Preferences().app_note_editing_with_pencil, 1);
    ASSERT_TRUE(window->LockWindow());
    v->SetEditingMode(1);
    window->UnlockWindow();
    window->RunFrame();
    const segmentinfo* band = BandOf(instrument);
    ASSERT_NE(band, nullptr);
    ASSERT_EQ(instrument->phrases.CountItems(), 0);
    const int32_t steps = v->recorded_undo_steps;
    const auto contentsChanges = [&]
    {
        int count = 0;
        for (const std::string& name : Broadcasts())
            count += name == "TrackContentsChanged" ? 1 : 0;
        return count;
    };
    const int changesBefore = contentsChanges();

    const PPoint at = At(*band, 2048 + 100);
    Press(at.x, at.y);
    ASSERT_EQ(instrument->phrases.CountItems(), 1) << "the note got a phrase of its own";
    PhraseInstance* added = instrument->phrases.ItemAt(0);
    EXPECT_STREQ(added->definition.name.String(), "New");
    EXPECT_EQ(added->start, 2048);
    EXPECT_GT(added->edit_notes.CountEvents(), 0);
    EXPECT_EQ(v->recorded_undo_steps, steps + 1);
    EXPECT_STREQ(v->last_undo_label.String(), "Phrase added");
    EXPECT_EQ(added->flags & PhraseEditorElement2::kNewPhraseMark, 0u) << "the addition is complete";
    EXPECT_EQ(v->pending_phrase_editor, nullptr);
    EXPECT_EQ(v->timeline_position, added->start + added->GetLength()) << "the cursor waits at its end";
    EXPECT_EQ(contentsChanges(), changesBefore + 1);
    for (PhraseEditorElement2* lane : v->piano_rolls)
        EXPECT_EQ(lane->currentTrack, instrument) << "every lane edits the new phrase's track next";

    // Into the phrase that is there now: notes, not another phrase.
    const int notes = added->edit_notes.CountEvents();
    const PPoint next = At(*BandOf(instrument), 2048 + 140, static_cast<float>(band->height) / 2 - 20);
    Press(next.x, next.y);
    ASSERT_EQ(instrument->phrases.CountItems(), 1);
    EXPECT_GT(instrument->phrases.ItemAt(0)->edit_notes.CountEvents(), notes);
    EXPECT_EQ(v->recorded_undo_steps, steps + 2);
    EXPECT_STREQ(v->last_undo_label.String(), "Notes created");
}
} // namespace SongViewPhraseAddTest
