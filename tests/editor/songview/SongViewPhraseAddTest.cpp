// A note drawn outside every phrase in note editing adds a phrase for it: the addition is completed as one
// undo step "Phrase added", with the play cursor at the new phrase's end and no new-phrase mark left on it; a
// note drawn into that phrase afterwards is a plain "Notes created".
#include "SongViewMouseFixture.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "ui/toolkit/UIString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace SongViewPhraseAddTest
{
// The texts of the window's layers (its feedback messages among them).
std::vector<std::string> PhraseAddLayerTexts(UIWindowBase* window)
{
    std::vector<std::string> texts;
    for (int i = 0; i < window->CountLayers(); ++i)
        window->LayerAt(i)->element->FindIf(
            [&](UIElement* e)
            {
                if (auto* text = dynamic_cast<UIString*>(e)) texts.emplace_back(text->GetText().String());
                return false;
            });
    return texts;
}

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

// On the composite lane a press writes into the track the lanes edit; while the composite track shows, a
// track whose editing is switched off there takes no note: the window says so and nothing changes.
TEST_F(SongViewMouseTest, TheCompositeLaneRefusesANoteForATrackWhoseEditingIsOff)
{
    const std::string locked =
        "Editing is disabled for selected track.\nPlease select another track to edit.";
    instrument->SetInComposite(true);
    childMuted->SetInComposite(true);
    song.showCompositeTrack = 1;
    ASSERT_TRUE(window->LockWindow());
    v->SetEditingMode(1);
    v->RebuildLayout();
    window->UnlockWindow();
    window->RunFrame();
    const segmentinfo* composite = nullptr;
    for (const segmentinfo& band : v->segments)
        if (band.kind == segment_kind::SEG_COMPOSITE_TRACK) composite = &band;
    ASSERT_NE(composite, nullptr);
    ASSERT_NE(composite->piano_roll, nullptr);
    ASSERT_NE(composite->piano_roll->flags & editing_flags::EF_ALT_SUBROW, 0u);
    const PPoint at = At(*composite, 2048 + 100);

    const struct
    {
        const char* what;
        int32_t compositeMode;
        bool refused;
    } rows[] = {{"editing off", 1, true}, {"editing on", 0, false}};
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.what);
        instrument->compositeMode = r.compositeMode;
        for (PhraseEditorElement2* lane : v->piano_rolls)
            lane->currentTrack = instrument;
        const int32_t steps = v->recorded_undo_steps;
        const auto saying = [&]
        {
            const std::vector<std::string> shown = PhraseAddLayerTexts(window);
            return std::count(shown.begin(), shown.end(), locked);
        };
        const auto before = saying();
        Press(at.x, at.y);
        EXPECT_EQ(saying(), before + (r.refused ? 1 : 0));
        EXPECT_EQ(instrument->phrases.CountItems(), r.refused ? 0 : 1);
        EXPECT_EQ(childMuted->phrases.CountItems(), 0);
        EXPECT_EQ(v->recorded_undo_steps, steps + (r.refused ? 0 : 1));
    }
}
} // namespace SongViewPhraseAddTest
