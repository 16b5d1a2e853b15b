// Clicks on the master track's chord cells: selection with Ctrl and Shift, the chord tool each click reaches,
// edges that resize, Alt splits and glues, the chord drag and the inspector's pop-up.
#include "SongViewMouseFixture.h"

#include "editor/DragSources.h"
#include "framework/PDrawSurface.h"
#include "theory/ChordProgression.h"
#include "ui/window/DragCursorImage.h"

namespace
{
class SongViewMasterTrackTest : public SongViewMouseTest
{
public:
    const segmentphrase& Cell(int index) const
    {
        return (*Band(segment_kind::SEG_MASTER_TRACK).phrases)[static_cast<size_t>(index)];
    }
    SongFragment* Slot(int index) const { return Cell(index).fragment; }
    // A window point dx pixels right of the cell's left edge (negative: left of its right edge), in its chord
    // area.
    PPoint InCell(int index, float dx) const
    {
        const segmentphrase& cell = Cell(index);
        const float x =
            dx >= 0 ? static_cast<float>(cell.x) + dx : static_cast<float>(cell.x + cell.width) + dx;
        return PPoint{x, static_cast<float>(cell.y) + 4};
    }
    // The window x of a tick on the master track.
    float XOf(int32_t tick) const
    {
        return static_cast<float>(Cell(0).x + v->TicksToPixels(tick - Slot(0)->start));
    }
    std::vector<int32_t> Lengths() const
    {
        std::vector<int32_t> lengths;
        SongFragment::List slots;
        song.rootFragment->CollectByLevel(slots, 3, 3);
        for (SongFragment* slot : slots)
            lengths.push_back(slot->length);
        return lengths;
    }
    int Selected() const
    {
        SongFragment::List selected;
        song.rootFragment->CollectSelected(selected, 3, 3);
        return selected.CountItems();
    }
};
} // namespace

TEST_F(SongViewMasterTrackTest, TheCellsSitOnTheTicksThePressesTurnThemInto)
{
    const segmentinfo& master = Band(segment_kind::SEG_MASTER_TRACK);
    ASSERT_TRUE(master.phrases);
    ASSERT_EQ(master.phrases->size(), 8u);
    EXPECT_EQ(v->TickAtLaneX(master, static_cast<int>(XOf(1024))), 1024);
    EXPECT_EQ(
        v->FindChordCellAt(const_cast<segmentinfo*>(&master), static_cast<int>(XOf(1024)), Cell(1).y + 2),
        &(*master.phrases)[1]);
    EXPECT_EQ(v->FindChordCellAt(const_cast<segmentinfo*>(&master), static_cast<int>(XOf(1024)),
                                 master.y + master.height),
              nullptr)
        << "below the band";
}

TEST_F(SongViewMasterTrackTest, FourPixelsInsideAnEdgeResizeSevenPixelsInsideSelect)
{
    const PPoint edge = InCell(0, -4);
    // Pressed a little left of the boundary, the pointer must pass the middle of the next quarter.
    Drag(edge.x, edge.y, edge.x + 20, edge.y);
    EXPECT_STREQ(v->last_press_handler, "chord resize");
    EXPECT_EQ(Lengths()[0], 1280);
    EXPECT_EQ(Lengths()[1], 768);
    EXPECT_EQ(v->last_undo_label, "Chord resized at 0.00");
    EXPECT_TRUE(Broadcast("SongStructureChanged"));

    // The right neighbour keeps one snap unit while the pointer moves on.
    const PPoint again = InCell(0, -4);
    Drag(again.x, again.y, again.x + 200, again.y);
    EXPECT_EQ(Lengths()[0], 1792);
    EXPECT_EQ(Lengths()[1], 256);

    const PPoint inside = InCell(2, -7);
    Press(inside.x, inside.y);
    EXPECT_STREQ(v->last_press_handler, "master left");
    EXPECT_TRUE(Slot(2)->selected);
    EXPECT_STREQ(v->last_chord_tool_request, "chord tools");
    EXPECT_EQ(v->last_chord_tool_slot, Slot(2));
    EXPECT_TRUE(Broadcast("FragmentSelectionChanged"));
}

TEST_F(SongViewMasterTrackTest, CtrlTogglesAndShiftSelectsTheRangeFromTheNearestSelectedChord)
{
    Press(InCell(1, 20).x, InCell(1, 20).y);
    EXPECT_EQ(Selected(), 1);
    EXPECT_STREQ(v->last_chord_tool_request, "chord tools");

    Press(InCell(3, 20).x, InCell(3, 20).y, key_modifier::kShift);
    EXPECT_EQ(Selected(), 3);
    for (int i : {1, 2, 3})
        EXPECT_TRUE(Slot(i)->selected) << i;
    EXPECT_STREQ(v->last_chord_tool_request, "multiple selection");
    EXPECT_EQ(v->last_chord_tool_count, 3);

    // The layer for several chords, with its operations grid, stands over the cells in this short window.
    window->CloseTransientLayer();
    Press(InCell(2, 20).x, InCell(2, 20).y, key_modifier::kControl);
    EXPECT_FALSE(Slot(2)->selected);
    EXPECT_EQ(Selected(), 2);
    EXPECT_EQ(v->last_chord_tool_count, 2) << "two remain selected: the layer for several";

    // A plain click on a chord that is not selected starts a new selection.
    window->CloseTransientLayer();
    Press(InCell(5, 20).x, InCell(5, 20).y);
    EXPECT_EQ(Selected(), 1);
    EXPECT_TRUE(Slot(5)->selected);
}

TEST_F(SongViewMasterTrackTest, DoubleClickOpensTheChordNameEntry)
{
    // Past the first chord click, whose tools would open over the cell at once.
    v->fChordTools.first_chord_click = 0;
    DoubleClick(InCell(4, 30).x, InCell(4, 30).y);
    EXPECT_STREQ(v->last_chord_tool_request, "chord names");
    EXPECT_EQ(v->last_chord_tool_slot, Slot(4));
}

TEST_F(SongViewMasterTrackTest, AltSplitsOnABeatAndGluesWhereTwoSectionsMeet)
{
    SongFragment* first = Slot(0);
    SongFragment* second = Slot(1);
    const int16_t firstRoot = first->chord.root;
    const int16_t secondRoot = second->chord.root;

    // On beat 3 of the first bar: split there.
    Press(XOf(512) + 1, InCell(0, 10).y, key_modifier::kAlt);
    EXPECT_EQ(Lengths()[0], 512);
    EXPECT_EQ(Lengths()[1], 512);
    EXPECT_EQ(Lengths().size(), 9u);
    EXPECT_EQ(v->last_undo_label, "Chord section split");

    // Where the two halves meet: glued, keeping the earlier chord.
    Press(XOf(512) + 1, InCell(0, 10).y, key_modifier::kAlt);
    EXPECT_EQ(Lengths().size(), 8u);
    EXPECT_EQ(Lengths()[0], 1024);
    EXPECT_EQ(v->last_undo_label, "Chord sections glued");

    // With Shift the later section survives, with its chord.
    Press(XOf(1024) + 1, InCell(0, 10).y, key_modifier::kAlt | key_modifier::kShift);
    ASSERT_EQ(Lengths().size(), 7u);
    EXPECT_EQ(Lengths()[0], 2048);
    SongFragment* glued = SongFragment::FindFragmentAt(0, song.rootFragment, 3);
    EXPECT_EQ(glued->chord.root, secondRoot);
    EXPECT_NE(glued->chord.root, firstRoot);
}

TEST_F(SongViewMasterTrackTest, AShortSectionGluesWithThePreviousOneAndNothingBeforeTheFirstRefuses)
{
    // A section of an eighth note less than 128 ticks long, off the snap grid.
    ASSERT_EQ(v->SplitOrGlueChordSection(1024 + 256, nullptr), 1);
    SongFragment* shortOne = nullptr;
    ASSERT_TRUE(SongFragment::FindFragmentAt(1024, song.rootFragment, 3)->SplitAt(200, &shortOne));
    song.UpdateStructure();
    ASSERT_EQ(shortOne->length, 56);
    const size_t before = Lengths().size();
    EXPECT_EQ(v->SplitOrGlueChordSection(1024 + 210, nullptr), 0);
    EXPECT_EQ(Lengths().size(), before - 1);
    EXPECT_EQ(SongFragment::FindFragmentAt(1024, song.rootFragment, 3)->length, 256)
        << "the earlier one grew";

    EXPECT_EQ(v->SplitOrGlueChordSection(5, nullptr), -1) << "no section before the first";
    EXPECT_EQ(v->SplitOrGlueChordSection(1 << 20, nullptr), -1) << "past the song";
}

TEST_F(SongViewMasterTrackTest, ARightClickKeepsASelectionAndAsksTheInspectorForItsPopUp)
{
    Slot(1)->selected = true;
    Slot(2)->selected = true;
    Press(InCell(2, 20).x, InCell(2, 20).y, 0, 3);
    EXPECT_EQ(Selected(), 2) << "the selection stays";
    auto received = masterInspector->Received();
    ASSERT_EQ(received.size(), 1u);
    void* fragment = nullptr;
    received[0].message.FindPointer("fragment", &fragment);
    EXPECT_EQ(fragment, Slot(2));
    PPoint pos;
    ASSERT_EQ(received[0].message.FindPoint("pos", &pos), 0);
    EXPECT_EQ(pos.x, static_cast<float>(Cell(2).x));

    // On a chord that is not selected, the click selects it alone first.
    Press(InCell(5, 20).x, InCell(5, 20).y, 0, 3);
    EXPECT_EQ(Selected(), 1);
    EXPECT_TRUE(Slot(5)->selected);
}

TEST_F(SongViewMasterTrackTest, DraggingSelectedChordsCarriesThemAsAProgression)
{
    Slot(1)->selected = true;
    Slot(2)->selected = true;
    const PPoint at = InCell(2, 30);
    Drag(at.x, at.y, at.x + 40, at.y + 30);
    EXPECT_STREQ(v->last_press_handler, "chord drag");
    ASSERT_TRUE(v->drag_progressions[0]);
    ASSERT_EQ(v->drag_progressions[0]->CountChords(), 2);
    EXPECT_EQ(v->drag_progressions[0]->GetChord(0)->root, Slot(1)->chord.root);
    EXPECT_EQ(Selected(), 0) << "the structure's selection is cleared for the drag";
    EXPECT_TRUE(Broadcast("FragmentSelectionChanged"));

    // Under the pointer the drag shows the chords' picture, as the progression browser's drags do.
    PDrawSurface image;
    PPoint hot(0, 0);
    ASSERT_TRUE(v->drag_progressions[0]->CreateDragImage(&image, &hot));
    drag_cursor_image expected;
    ASSERT_TRUE(
        BuildDragCursorImage(image, static_cast<int32_t>(hot.x), static_cast<int32_t>(hot.y), &expected));
    HeadlessPlatform::cursor_image shown;
    ASSERT_TRUE(platform.GetCursorImage(UIKitWindow::DragCursor(), &shown)) << "the drag has a picture";
    EXPECT_EQ(shown.width, expected.width);
    EXPECT_EQ(shown.height, expected.height);
    EXPECT_EQ(shown.hotX, expected.hotX);
    EXPECT_EQ(shown.hotY, expected.hotY);
    EXPECT_TRUE(shown.pixels == expected.pixels) << "the chords' own picture";
}

TEST_F(SongViewMasterTrackTest, ShiftOnAnEdgeStretchesTheSelectedChordsBeforeItInProportion)
{
    for (int i : {0, 1, 2})
        Slot(i)->selected = true;
    const int32_t fourth = Lengths()[3];
    const PPoint edge = InCell(2, -4);
    // A quarter note to the right over a run of 3072 ticks: the factor 13/12, each start rounded to the snap.
    Drag(edge.x, edge.y, edge.x + 32, edge.y, key_modifier::kShift);
    EXPECT_STREQ(v->last_press_handler, "chord stretch");
    const std::vector<int32_t> lengths = Lengths();
    EXPECT_EQ(lengths[0], 1024);
    EXPECT_EQ(lengths[1], 1280);
    EXPECT_EQ(lengths[2], 1024);
    EXPECT_EQ(lengths[3], fourth) << "the chord after the edge keeps its length";
    EXPECT_EQ(v->last_undo_label, "Chords stretched");
}

TEST_F(SongViewMasterTrackTest, AltOnTheVoicingRowSplitsTheChordSectionThere)
{
    v->show_voicing_track = 1;
    v->RebuildLayout();
    const segmentinfo& voicing = Band(segment_kind::SEG_VOICING_TRACK);
    ASSERT_EQ(voicing.kind, segment_kind::SEG_VOICING_TRACK);
    const PPoint at = At(voicing, 1024 + 512);
    Press(at.x, at.y, key_modifier::kAlt);
    EXPECT_EQ(Lengths()[1], 512);
    EXPECT_EQ(Lengths()[2], 512);
    EXPECT_EQ(v->last_undo_label, "Chord section split");
}
