// Presses on the phrases of a track lane through the song view's mouse path: the lane's buttons, Alt's
// split, glue and cut by pitch reach the lane at the points the user pressed, each edit records its undo
// step, and the view starts no move of its own after a press the lane took.
#include "SongViewDropFixture.h"
#include "SongViewMouseFixture.h"

#include "editor/DragSources.h"
#include "model/phrase/PhraseDef.h"
#include "model/song/GuitarPositionWord.h"
#include "model/song/Track.h"
#include "ui/toolkit/UICursor.h"

#include <memory>

#include <string>

namespace
{
std::string PhraseLaneUndoLabel(const SongView& view)
{
    return view.last_undo_label.String();
}

PPoint PhraseLaneButtonCentre(const PRect& rect)
{
    return PPoint{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

std::unique_ptr<PhraseDef> PhraseLaneDraggedDef(const char* name, const std::vector<int>& pitches)
{
    auto def = std::make_unique<PhraseDef>();
    def->name = name;
    def->length = 1024;
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = 1024;
    int32_t at = 0;
    for (int pitch : pitches)
    {
        list.AddEvent(PhraseNoteEvent(at, 256, pitch, 100));
        at += 256;
    }
    def->notes = list;
    return def;
}
} // namespace

TEST_F(SongViewMouseTest, TheLaneButtonsOfAPhraseToggleThroughTheViewAndRecordTheirStep)
{
    PhraseInstance* phrase = AddPhrase(instrument, 1024, 1024);
    PhraseEditorElement2* lane = LaneOf(instrument);
    ASSERT_NE(lane, nullptr);
    phrase->transpose_amount = 2;
    std::vector<int32_t> modes;
    for (int i = 0; i < 3; ++i)
    {
        const PPoint magnet = PhraseLaneButtonCentre(lane->GetMagnetButtonRect(phrase));
        v->last_press_handler = "";
        Press(magnet.x, magnet.y);
        modes.push_back(phrase->magnet_mode);
        EXPECT_STREQ(v->last_press_handler, "") << "no move starts from a button";
    }
    EXPECT_EQ(modes, (std::vector<int32_t>{1, 128, 0}));
    EXPECT_EQ(phrase->transpose_amount, 2);
    EXPECT_EQ(PhraseLaneUndoLabel(*v), "Magnet edited");

    const int steps = v->recorded_undo_steps;
    const PPoint mute = PhraseLaneButtonCentre(lane->GetMuteButtonRect(phrase));
    Press(mute.x, mute.y);
    EXPECT_EQ(phrase->muted, 1);
    EXPECT_EQ(PhraseLaneUndoLabel(*v), "Mute edited");
    const PPoint lock = PhraseLaneButtonCentre(lane->GetToggleButtonRect(phrase));
    Press(lock.x, lock.y);
    EXPECT_NE(phrase->lock_to_scale, 0);
    EXPECT_EQ(PhraseLaneUndoLabel(*v), "Lock edited");
    EXPECT_EQ(v->recorded_undo_steps, steps + 2);

    // Each press of a double click toggles; the second opens no phrase editor.
    v->last_opened_tab = "";
    DoubleClick(mute.x, mute.y);
    EXPECT_EQ(phrase->muted, 1);
    EXPECT_STREQ(v->last_opened_tab, "");
    EXPECT_EQ(v->recorded_undo_steps, steps + 4);
}

// Alt inside a phrase cuts it at the snapped tick under the pointer; Alt exactly at the start of the
// second part glues them again into one phrase "Glued".
TEST_F(SongViewMouseTest, AnAltClickOnALaneSplitsInsideAndGluesAtTheJoin)
{
    PhraseInstance* phrase = AddPhrase(instrument, 1024, 1024);
    const segmentinfo* band = BandOf(instrument);
    ASSERT_NE(band, nullptr);
    const float y = Middle(instrument, phrase).y;
    v->last_press_handler = "";
    Press(At(*band, 1024 + 512).x, y, key_modifier::kAlt);
    ASSERT_EQ(instrument->phrases.CountItems(), 2);
    EXPECT_EQ(PhraseLaneUndoLabel(*v), "Phrase split");
    EXPECT_STREQ(v->last_press_handler, "");
    PhraseInstance* second = instrument->phrases.ItemAt(0) == phrase ? instrument->phrases.ItemAt(1)
                                                                     : instrument->phrases.ItemAt(0);
    EXPECT_EQ(second->start, 1536);
    EXPECT_EQ(phrase->GetLength(), 512);

    // The parts keep their own rows (C4 E4, G4 C5): the press goes to the second one's.
    v->UpdateLayout(false);
    Press(At(*BandOf(instrument), 1536).x, Middle(instrument, second).y, key_modifier::kAlt);
    ASSERT_EQ(instrument->phrases.CountItems(), 1);
    PhraseInstance* glued = instrument->phrases.ItemAt(0);
    EXPECT_STREQ(glued->definition.name.String(), "Glued");
    EXPECT_EQ(glued->start, 1024);
    EXPECT_EQ(glued->GetLength(), 1024);
    EXPECT_EQ(glued->definition.notes.CountEvents(), 4);
    EXPECT_EQ(PhraseLaneUndoLabel(*v), "Phrases joined");
}

// Alt+Ctrl: a click cuts the phrase between the rows under the pointer; a drag goes to the view's move as a
// Ctrl drag does, which copies.
TEST_F(SongViewMouseTest, AltCtrlOnALaneCutsByPitchOnAClickAndMovesOnADrag)
{
    PhraseInstance* phrase = AddPhrase(instrument, 1024, 1024);
    PhraseEditorElement2* lane = LaneOf(instrument);
    const PRect box = lane->GetPhraseBox(phrase);
    // Between E4 (64) and G4 (67): the row of F4.
    const float y = (lane->RowTop(65) + lane->RowBottom(65)) / 2;
    ASSERT_GT(y, box.top);
    ASSERT_LT(y, box.bottom);
    const float x = (box.left + box.right) / 2;
    Press(x, y, key_modifier::kAlt | key_modifier::kControl);
    ASSERT_EQ(instrument->phrases.CountItems(), 2);
    EXPECT_EQ(phrase->definition.notes.CountEvents(), 2) << "C4 and E4 stay";
    EXPECT_EQ(PhraseLaneUndoLabel(*v), "Phrase split");

    PhraseInstance* other = AddPhrase(instrument, 3072, 512);
    const PPoint from = Middle(instrument, other);
    v->last_press_handler = "";
    Drag(from.x, from.y, from.x + 64, from.y, key_modifier::kAlt | key_modifier::kControl);
    EXPECT_STREQ(v->last_press_handler, "phrase move");
    EXPECT_EQ(instrument->phrases.CountItems(), 4);
}

// A phrase dragged out of a lane waits as a rhythm and as a whole copy: a lane takes the whole copy with
// its pitches (not flattened to the row as a rhythm is) and lets the rhythm go with it.
TEST_F(SongViewDropTest, APhraseDraggedOutOfALaneLandsWholeAndLeavesNoTicketBehind)
{
    const int waiting = DraggedPhrases().CountWaiting();
    PMessage drop(drag_code::kPhrase);
    drop.AddInt32("phrase", DraggedPhrases().Put(PhraseLaneDraggedDef("Riff", {60})));
    drop.AddBool("is_rhythm", true);
    drop.AddInt32("phrasedef", DraggedPhrases().Put(PhraseLaneDraggedDef("Riff", {60, 64, 67})));
    PhraseEditorElement2* lane = LaneOf(instrument);
    drop.AddPoint("drop_point", PPoint{lane->XForTick(1100) + 4, lane->RowTop(lane->bottomVisiblePitch) + 1});
    Drop(drop);
    ASSERT_EQ(instrument->phrases.CountItems(), 1);
    const PhraseNoteList& notes = instrument->phrases.ItemAt(0)->definition.notes;
    ASSERT_EQ(notes.CountEvents(), 3);
    EXPECT_EQ(notes.EventAt(1).note_index, 64);
    EXPECT_EQ(notes.EventAt(2).note_index, 67);
    EXPECT_EQ(DraggedPhrases().CountWaiting(), waiting);
}

namespace
{
// The notes of the phrase as tablature: each on the string and fret given, in both lists a lane may show.
void PhraseLaneSetTablature(PhraseInstance* phrase, const std::vector<std::pair<int, int>>& positions)
{
    for (PhraseNoteList* list : {&phrase->rendered_notes, &phrase->edit_notes})
        for (size_t i = 0; i < positions.size() && static_cast<int>(i) < list->CountEvents(); ++i)
        {
            guitar_position position;
            position.string = static_cast<int8_t>(positions[i].first);
            position.fret = static_cast<int8_t>(positions[i].second);
            PhraseNoteEvent& note = list->EventAt(static_cast<int>(i));
            guitar_word::Set(note, guitar_word::Pack(position));
            note.note_rendered =
                static_cast<int16_t>(guitar_tuning{}.notes[positions[i].first] + positions[i].second);
        }
}
} // namespace

// A guitar lane takes its presses as tablature: its mute button mutes the phrase; in note editing on a track
// rendered for it the wheel over a note moves the selected notes a semitone along their strings.
TEST_F(SongViewMouseTest, ATablatureLaneMutesItsPhraseAndItsWheelMovesTheSelectedNotes)
{
    PhraseInstance* phrase = AddPhrase(guitar, 1024, 512);
    PhraseEditorElement2* lane = LaneOf(guitar);
    ASSERT_NE(lane, nullptr);
    ASSERT_EQ(lane->mode, EM_TAB_DISPLAY);
    PhraseLaneSetTablature(phrase, {{0, 3}, {2, 5}});
    lane->UpdateTabLaneMetrics();
    const PPoint mute = PhraseLaneButtonCentre(lane->GetMuteButtonRect(phrase));
    Press(mute.x, mute.y);
    EXPECT_EQ(phrase->muted, 1);
    EXPECT_EQ(PhraseLaneUndoLabel(*v), "Mute edited");

    guitar->tabEditable = 1;
    v->editing_mode = 1;
    v->RebuildLayout();
    lane = LaneOf(guitar);
    ASSERT_NE(lane, nullptr);
    ASSERT_EQ(lane->mode, EM_TAB_EDIT);
    PhraseLaneSetTablature(phrase, {{0, 3}, {2, 5}});
    lane->UpdateTabLaneMetrics();
    phrase->edit_notes.EventAt(0).flags |= PhraseNoteEvent::kSelected;
    const PPoint onNote{lane->XForTick(1024), lane->StringLineY(0)};
    ASSERT_TRUE(window->LockWindow());
    v->MouseWheel(onNote, 1, 0);
    window->UnlockWindow();
    EXPECT_EQ(guitar_word::Fret(guitar_word::Get(phrase->edit_notes.EventAt(0))), 4);
    EXPECT_EQ(guitar_word::Fret(guitar_word::Get(phrase->edit_notes.EventAt(1))), 5) << "not selected";
}

// A band drawn beside the phrases of a tablature lane picks the phrases by their notes under it: the rows
// it spans are strings, so a phrase played on the strings it covers is picked and one played elsewhere in
// the same ticks is not.
TEST_F(SongViewMouseTest, ABandOnATablatureLanePicksThePhrasesPlayedOnTheStringsItCovers)
{
    PhraseInstance* low = AddPhrase(guitar, 1024, 512, "Low");
    PhraseInstance* high = AddPhrase(guitar, 2048, 512, "High");
    PhraseEditorElement2* lane = LaneOf(guitar);
    ASSERT_NE(lane, nullptr);
    ASSERT_EQ(lane->mode, EM_TAB_DISPLAY);
    PhraseLaneSetTablature(low, {{0, 3}, {1, 5}});
    PhraseLaneSetTablature(high, {{5, 3}, {4, 5}});
    lane->UpdateTabLaneMetrics();
    const struct
    {
        const char* label;
        int fromString, toString;
        uint8_t low, high;
    } cases[] = {
        {"the two lowest strings", 0, 1, 1, 0},
        {"the two highest, drawn upwards", 4, 5, 0, 1},
        {"the lowest string only", 0, 0, 1, 0},
        {"every string", 0, 5, 1, 1},
        {"the middle strings, where neither plays", 2, 3, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        low->selected = high->selected = 1;
        // From beside the phrases, before the first, to past the second.
        Drag(lane->XForTick(512), lane->StringLineY(c.fromString), lane->XForTick(2900),
             lane->StringLineY(c.toString));
        EXPECT_EQ(low->selected, c.low);
        EXPECT_EQ(high->selected, c.high);
        EXPECT_EQ(guitar->phrases.CountItems(), 2) << "the band moves and makes nothing";
        EXPECT_EQ(low->start, 1024);
        EXPECT_EQ(high->start, 2048);
    }
}

// The pointer over a track's lane in note editing shows what a press there would do: beside the notes the
// pencil and the marker of the snapped cell, over a note the hand; moving off the lane takes the marker away.
TEST_F(SongViewMouseTest, ATrackLaneShowsWhatAPressWouldDoUnderThePointerUntilItLeaves)
{
    AddPhrase(instrument, 1024, 1024);
    v->editing_mode = 1;
    v->RebuildLayout();
    PhraseEditorElement2* lane = LaneOf(instrument);
    ASSERT_NE(lane, nullptr);
    ASSERT_EQ(lane->mode, EM_LANE_EDIT);
    // Row 62 holds no note; C4 sounds from 1024 to 1280.
    const PPoint beside{lane->XForTick(1024 + 64) + 1, lane->RowTop(62) + 1};
    const PPoint onNote{lane->XForTick(1024 + 100), lane->RowTop(60) + 1};
    platform.Inject(Moved(beside.x, beside.y));
    EXPECT_LT(lane->markerTop, lane->markerBottom) << "no marker beside the notes";
    EXPECT_EQ(lane->markerTick, 1024 + 64);
    EXPECT_EQ(lane->markerPitch, 62);
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_PENCIL);
    platform.Inject(Moved(onNote.x, onNote.y));
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_GRAB);
    EXPECT_EQ(lane->markerTop, 0) << "over a note there is no marker";

    platform.Inject(Moved(beside.x, beside.y));
    ASSERT_LT(lane->markerTop, lane->markerBottom);
    // Over the track headers the lane is left.
    platform.Inject(Moved(10, beside.y));
    EXPECT_EQ(lane->markerTop, 0);
    EXPECT_EQ(lane->markerBottom, 0);
    EXPECT_NE(UICursor::CurrentShape(), CURSOR_PENCIL);
}
