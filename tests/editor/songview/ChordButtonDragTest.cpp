// A chord button dragged out with Ctrl: the song view's drop takes its one-chord progression.
#include "SongViewDropFixture.h"

#include "editor/DragSources.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordGroup.h"
#include "editor/chords/UIChordSettings.h"
#include "framework/PDrawSurface.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "theory/ChordProgression.h"

namespace
{
// Stands in for the window that starts a drag: it records the request and runs no drag session, so
// the test delivers the kept message itself with Drop.
class DragKeepingWindow : public TestWindow
{
public:
    void StartMessageDrag(PMessage* message, PDrawSurface* image, PPoint*, bool) override
    {
        // A copy, so the test can still read the message, and add the drop point to it, after this
        // call has returned.
        drags.push_back(std::make_unique<PMessage>(*message));
        pictured.push_back(image != nullptr && image->Bounds().Width() > 0);
    }
    std::vector<std::unique_ptr<PMessage>> drags;
    std::vector<bool> pictured;
};
} // namespace

TEST_F(SongViewDropTest, ACtrlPressOnADraggableChordButtonDropsThatChordOnTheSlotUnderIt)
{
    UIChordSettings settings;
    UIChordGroup group;
    group.settings = &settings;
    // The chord's length is 0, so the slot length checked after the drop cannot have come from the
    // chord.
    BasicChord seventh = SongViewTriad(7, false, 0);
    // The triad's three intervals plus this one make the four that the slot must hold after the
    // drop.
    seventh.AddInterval(10);
    UIChordButton button(&seventh, &group, CB_PREVIEW | CB_HELP_TEXT | CB_SMALL | CB_DRAGGABLE);
    DragKeepingWindow source;
    source.Adopt(&button);

    button.MouseDown(PPoint(2, 2), 1, 1, 0x2);
    ASSERT_EQ(source.drags.size(), 1u);
    PMessage& drag = *source.drags[0];
    EXPECT_EQ(drag.what, drag_code::kProgression);
    EXPECT_TRUE(drag.GetBool("force_keep_harmonic_rhythm"));
    EXPECT_TRUE(source.pictured[0]);
    void* pointer = nullptr;
    ASSERT_EQ(drag.FindPointer("chordprogression", &pointer), 0);
    auto* progression = static_cast<ChordProgression*>(pointer);
    ASSERT_EQ(progression->CountChords(), 1);
    EXPECT_TRUE(BasicChord::IsSameChord(*progression->GetChord(0), seventh, nullptr));

    // A second drag carries the chord again, not twice.
    button.MouseDown(PPoint(2, 2), 1, 1, 0x2);
    // Read through the first drag's pointer: had the second press appended to that progression,
    // the count would be 2.
    EXPECT_EQ(progression->CountChords(), 1);
    // Without Ctrl the press is an ordinary one.
    button.MouseDown(PPoint(2, 2), 1, 1, 0);
    EXPECT_EQ(source.drags.size(), 2u);

    // The chord keeps the master track's rhythm: it takes the slot under the drop, and the line keeps its
    // slots.
    const segmentinfo& master = Band(segment_kind::SEG_MASTER_TRACK);
    const segmentphrase& cell = (*master.phrases)[2];
    SongFragment* slot = cell.fragment;
    SongFragment* line = slot->parent;
    // Taken before the drop, which changes the slot in place, so there is something to compare
    // with.
    const int slots = line->CountChildren();
    const int32_t start = slot->start;
    const int32_t length = slot->length;
    // Ten right of and four below the cell's origin, so the point falls on the third cell.
    drag.AddPoint("drop_point", PPoint{static_cast<float>(cell.x + 10), static_cast<float>(cell.y + 4)});
    Drop(drag);
    // Fatal on a mismatch, because the checks below read slot through a pointer taken before the
    // drop.
    ASSERT_EQ(line->CountChildren(), slots);
    EXPECT_EQ(slot->chord.root, 7);
    EXPECT_EQ(slot->chord.intervals.Count(), 4);
    EXPECT_EQ(slot->start, start);
    EXPECT_EQ(slot->length, length);
    EXPECT_TRUE(Broadcast("SongStructureChanged"));
    source.Adopt(nullptr);
}

TEST(ProgressionDragImage, ShowsTheChordsAndRefusesAnEmptyProgression)
{
    ChordProgression empty;
    PDrawSurface image;
    // A marker value: the refused call must leave x at -1, so a positive x later can only come
    // from the second call.
    PPoint hotSpot(-1, -1);
    EXPECT_FALSE(CreateProgressionDragImage(empty, &image, &hotSpot));
    EXPECT_EQ(hotSpot.x, -1);

    ChordProgression two;
    two.InsertChord(SongViewTriad(0, false, 1024), -1);
    two.InsertChord(SongViewTriad(7, false, 512), -1);
    ASSERT_TRUE(CreateProgressionDragImage(two, &image, &hotSpot));
    EXPECT_GT(image.Bounds().Width(), 20);
    EXPECT_GT(hotSpot.x, 0);
}
