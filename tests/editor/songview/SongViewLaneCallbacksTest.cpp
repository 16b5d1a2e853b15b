// What the lanes report to the song view: each editor event and the view's answer to it.
#include "SongViewFixture.h"

#include "framework/Context.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "tests/support/RecordingContext.h"
#include "ui/toolkit/UIButton.h"

#include <string>
#include <vector>

namespace
{
class LaneCallbacks : public SongViewTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        app = ContextRef::Adopt(new Context(nullptr, "app"));
        owner = new Context(app.Get(), "songeditor");
        listener = new RecordingContext(app.Get(), "listener");
        listener->Subscribe("TrackContentsChanged");
        auto* phrase = new PhraseInstance();
        phrase->length = 1024;
        phrase->definition.length = 1024;
        PhraseNoteList notes(PhraseNoteList::kEmpty);
        notes.length = 1024;
        notes.AddEvent(PhraseNoteEvent(0, 256, 60, 100));
        phrase->definition.notes = notes;
        phrase->edit_notes = notes;
        phrase->rendered_notes = notes;
        instrument->AddPhrase(phrase, 0);
        first = phrase;
        SongView& v = MakeView();
        v.SetContext(owner);
        v.editing_mode = 1;
        v.RebuildLayout();
    }
    void TearDown() override
    {
        view.reset();
        app = ContextRef();
    }
    PhraseEditorElement2* Lane(const Track* track) const { return BandOf(track)->piano_roll; }

    ContextRef app;
    Context* owner = nullptr;
    RecordingContext* listener = nullptr;
    PhraseInstance* first = nullptr;
};

TEST_F(LaneCallbacks, EditsRecordTheirUndoStep)
{
    PhraseEditorElement2* lane = Lane(instrument);
    ASSERT_NE(lane, nullptr);
    ASSERT_TRUE(lane->callbacks.editDone);
    const struct
    {
        int reason;
        const char* label;
        bool broadcast;
    } rows[] = {
        {0, "Notes created", true},
        {6, "Line drawn", false},
        {7, "Freehand drawn", true},
        {8, "Line edited", false},
        {18, "MIDI dropped", true},
        {21, "Phrase auto-generation option changed", true},
        {-5, "Notes created", true},
        {22, "Phrase auto-generation option changed", true},
        {1 << 30, "Phrase auto-generation option changed", true},
    };
    int broadcasts = 0;
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.reason);
        lane->callbacks.editDone(r.reason);
        EXPECT_EQ(std::string(view->last_undo_label.String()), r.label);
        broadcasts += r.broadcast ? 1 : 0;
    }
    EXPECT_TRUE(listener->WaitForCount(broadcasts));
    EXPECT_EQ(listener->Count(), broadcasts);
}

TEST_F(LaneCallbacks, EditorEventsAndTheViewsAnswers)
{
    PhraseEditorElement2* lane = Lane(instrument);
    PhraseEditorElement2* other = Lane(childMuted);
    ASSERT_NE(lane, nullptr);
    ASSERT_NE(other, nullptr);

    // A note pick: the inspector follows it and the other lanes let go of their active phrase.
    other->currentInstance = first;
    first->edit_notes.EventAt(0).flags |= PhraseNoteEvent::kSelected;
    lane->callbacks.noteSelectionChanged(first, 0);
    EXPECT_EQ(view->note_edit_target, first);
    EXPECT_EQ(view->focused_piano_roll, lane);
    EXPECT_EQ(view->focused_note_index, 0);
    EXPECT_EQ(view->note_inspector_note_count, 1);
    EXPECT_EQ(other->currentInstance, nullptr);

    // A deselection request clears every lane's selection.
    EXPECT_TRUE(lane->callbacks.laneSelection(true, instrument, lane));
    EXPECT_EQ(first->edit_notes.EventAt(0).flags & PhraseNoteEvent::kSelected, 0u);
    EXPECT_FALSE(lane->callbacks.laneSelection(true, instrument, lane)) << "nothing left to change";

    // A click that sets the position moves the play cursor; a negative tick goes to the start.
    lane->callbacks.playPositionSet(768, lane);
    EXPECT_EQ(view->timeline_position.load(), 768);
    lane->callbacks.playPositionSet(-40, lane);
    EXPECT_EQ(view->timeline_position.load(), 0);
}

TEST_F(LaneCallbacks, ANotePickSelectsTheCompositeTracksHoldingSelectedNotes)
{
    PhraseEditorElement2* lane = Lane(instrument);
    ASSERT_NE(lane, nullptr);
    instrument->SetInComposite(true);
    childMuted->SetInComposite(true);
    instrument->selected = 0;
    childMuted->selected = 1;
    percussion->selected = 1;
    first->edit_notes.EventAt(0).flags |= PhraseNoteEvent::kSelected;
    lane->callbacks.noteSelectionChanged(first, 0);
    EXPECT_EQ(instrument->GetSelected(), 1) << "holds the selected note";
    EXPECT_EQ(childMuted->GetSelected(), 0) << "a member without selected notes lets go";
    EXPECT_EQ(percussion->GetSelected(), 0) << "the whole selection is cleared first";

    // Outside note editing the track selection is left alone.
    view->editing_mode = 0;
    childMuted->selected = 1;
    lane->callbacks.noteSelectionChanged(first, 0);
    EXPECT_EQ(childMuted->GetSelected(), 1);
}
} // namespace

namespace
{
TEST_F(SongViewTest, LiveModeRowsShowTheTracksBytesClamped)
{
    SongView& v = MakeView();
    const struct
    {
        int offset;
        int tempo;
        int velocity;
        int shownOffset;
        int shownTempo;
        int shownVelocity;
    } rows[] = {
        {0, 0, 0, 0, 0, 0},       {-3, 4, 2, -3, 4, 2}, {9, -100, 200, 3, -4, 2},
        {-128, 127, 3, -3, 4, 2}, {1, -2, 1, 1, -2, 1},
    };
    for (const auto& r : rows)
    {
        instrument->timingOffset = static_cast<int8_t>(r.offset);
        instrument->playbackTempo = static_cast<int8_t>(r.tempo);
        instrument->velocitySource = static_cast<uint8_t>(r.velocity);
        std::unique_ptr<UIElement> group(v.GenerateLiveModeTrackUI(instrument));
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(group->CountChildren(), 3);
        int row = 0;
        for (const char* label : {"Offset", "Tempo", "Velocity"})
        {
            UIElement* line = group->ChildAt(row++);
            auto* button = dynamic_cast<UIButton*>(line->FindChild(label));
            ASSERT_NE(button, nullptr) << label;
            EXPECT_FALSE(button->IsEnabled()) << "the icon only labels the row";
            EXPECT_EQ(line->CountChildren(), 2);
        }
        const live_mode_values& shown = v.LiveValuesOf(instrument);
        EXPECT_EQ(shown.offset, r.shownOffset);
        EXPECT_EQ(shown.tempo, r.shownTempo);
        EXPECT_EQ(shown.velocity, r.shownVelocity);
        // Untouched, the track keeps its own bytes.
        EXPECT_EQ(instrument->timingOffset, r.offset);
        EXPECT_EQ(instrument->playbackTempo, r.tempo);
        EXPECT_EQ(instrument->velocitySource, r.velocity);
    }
}
} // namespace
