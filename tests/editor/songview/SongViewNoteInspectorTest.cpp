// The song view's note inspector: it follows the lanes' note selection, its edits become the phrase's notes
// and one undo step "Notes changed", its note shortcuts reach the lane, and either side may go first.
#include "SongViewFixture.h"

#include "editor/inspectors/UINoteInspector.h"
#include "editor/songview/SongViewNoteInspector.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"

#include <memory>

namespace
{
class SongViewNoteInspector : public SongViewTest
{
public:
    PhraseInstance* AddInspectedNotes(Track* track)
    {
        auto* instance = new PhraseInstance();
        instance->length = 1024;
        instance->definition.length = 1024;
        instance->definition.name = "Notes";
        PhraseNoteList list(PhraseNoteList::kEmpty);
        list.length = 1024;
        for (int32_t i = 0; i < 4; ++i)
            list.AddEvent(PhraseNoteEvent(i * 256, 128, 60 + i, 100));
        instance->definition.notes = list;
        instance->edit_notes = list;
        instance->rendered_notes = list;
        track->AddPhrase(instance, 0);
        return instance;
    }
    PhraseEditorElement2* InspectedLane(const Track* track) const
    {
        const segmentinfo* band = BandOf(track);
        return band != nullptr ? band->piano_roll : nullptr;
    }
};
} // namespace

TEST_F(SongViewNoteInspector, TheInspectorFollowsTheSelectionAndItsEditsAreOneUndoStep)
{
    PhraseInstance* phrase = AddInspectedNotes(instrument);
    SongView& v = MakeView();
    v.editing_mode = 1;
    v.RebuildLayout();
    UINoteInspector* inspector = AttachSongViewNoteInspector(&v, editor.GetBusContext(), &editor);
    ASSERT_NE(inspector, nullptr);
    PhraseEditorElement2* lane = InspectedLane(instrument);
    ASSERT_NE(lane, nullptr);
    EXPECT_EQ(lane->noteInspector, inspector) << "the lane opens the inspector";

    phrase->edit_notes.EventAt(1).flags |= PhraseNoteEvent::kSelected;
    phrase->edit_notes.EventAt(2).flags |= PhraseNoteEvent::kSelected;
    v.SetNoteInspectorTarget(lane, phrase, 1);
    ASSERT_EQ(inspector->selection.CountItems(), 2);
    EXPECT_EQ(inspector->element, lane);

    PMessage octave(UINoteInspector::kOctaveCode);
    octave.AddInt32("index", 1);
    ASSERT_TRUE(inspector->MessageReceived(&octave));
    EXPECT_EQ(phrase->definition.notes.EventAt(1).oct, 1) << "taken over by the phrase";
    EXPECT_EQ(phrase->definition.notes.EventAt(0).oct, 0);
    EXPECT_EQ(v.last_undo_label, "Notes changed");

    // A shortcut without a lane of its own runs on the inspector's lane, as one step.
    PMessage right(FourCC("mvrt"));
    editor.GetShortcutReceivers().songViewNotes(nullptr, right);
    EXPECT_EQ(phrase->definition.notes.EventAt(1).start, 256 + v.SnapTicks());
    EXPECT_EQ(v.last_undo_label, "Notes moved right");

    // The view goes first: the inspector lets go of the lanes' notes and the shortcut of the view.
    view.reset();
    EXPECT_EQ(inspector->selection.CountItems(), 0);
    EXPECT_EQ(inspector->element, nullptr);
    EXPECT_FALSE(editor.GetShortcutReceivers().songViewNotes);
    EXPECT_TRUE(inspector->MessageReceived(&right)) << "handled, with nothing to act on";
    delete inspector;
}

TEST_F(SongViewNoteInspector, TheInspectorGoingFirstLeavesTheViewWithoutIt)
{
    AddInspectedNotes(instrument);
    SongView& v = MakeView();
    v.editing_mode = 1;
    v.RebuildLayout();
    UINoteInspector* inspector = AttachSongViewNoteInspector(&v, editor.GetBusContext(), &editor);
    delete inspector;
    EXPECT_EQ(v.note_inspector, nullptr);
    EXPECT_FALSE(v.note_inspector_hook);
    PhraseEditorElement2* lane = InspectedLane(instrument);
    ASSERT_NE(lane, nullptr);
    EXPECT_EQ(lane->noteInspector, nullptr);
    v.SetNoteInspectorTarget(lane, nullptr, -1); // nothing left to call
}
