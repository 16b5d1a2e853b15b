// Presses on the timeline row: the play cursor in the lower half, the loop range in the upper half, the
// song's end, zooming by double click and the timeline menu.
#include "SongViewMouseFixture.h"

#include "framework/PFontManager.h"

namespace
{
class SongViewTimelineClickTest : public SongViewMouseTest
{
public:
    const segmentinfo& Row() const { return Band(segment_kind::SEG_TIMELINE); }
    float X(int32_t tick) const { return At(Row(), tick).x; }
    float Lower() const { return static_cast<float>(Row().y + Row().height - 2); }
    float Upper() const { return static_cast<float>(Row().y + 1); }
    void DragAlong(float y, std::vector<float> xs, uint32_t modifiers = 0)
    {
        std::vector<std::pair<int64_t, kit_event>> steps;
        int64_t at = 10000;
        for (size_t i = 1; i < xs.size(); ++i)
        {
            steps.push_back({at, Moved(xs[i], y)});
            at += 30000;
        }
        steps.push_back({at + 30000, Button(false, xs.back(), y)});
        Press(xs.front(), y, modifiers, 1, 1, std::move(steps));
    }
    std::pair<int32_t, int32_t> Range()
    {
        TimelinePort& port = editor.GetTimelinePort();
        if (!port.HasValidSelection()) return {-1, -1};
        return {port.SelectionStart(), port.SelectionEnd()};
    }
};
} // namespace

TEST_F(SongViewTimelineClickTest, AClickSeeksToTheSnappedTickAndADragOnTheCursorMovesItFreely)
{
    Press(X(1024 + 100), Lower());
    EXPECT_EQ(Code(FocusArea()), "time");
    EXPECT_EQ(v->timeline_position.load(), 1024);
    EXPECT_EQ(v->last_seek_position, 1024);
    // A click that leaves the cursor where it was still counts as the user's: in a host, relative sync
    // starts from the cursor next.
    const uint32_t moves = editor.CursorMovesByUser();
    Press(X(1024 + 100), Lower());
    EXPECT_EQ(v->timeline_position.load(), 1024);
    EXPECT_GT(editor.CursorMovesByUser(), moves);

    // Grabbed on the cursor, it follows the pointer unsnapped and seeks where it is let go.
    DragAlong(Lower(), {X(1024), X(1024) + 20, X(1024) + 41});
    // X() lies one pixel into its tick: 42 pixels of 8 ticks past 1024, not rounded to the snap.
    EXPECT_EQ(v->timeline_position.load(), 1024 + 42 * 8);
    EXPECT_EQ(v->last_seek_position, 1024 + 42 * 8);
    EXPECT_EQ(v->follow_cursor, 1);
}

TEST_F(SongViewTimelineClickTest, ARangeIsDrawnEitherWayAndCrossingItsOtherEndSwapsTheEnds)
{
    DragAlong(Upper(), {X(1024), X(1500), X(2048)});
    EXPECT_EQ(Range(), std::make_pair(1024, 2048));
    EXPECT_TRUE(Broadcast("TimelineRangeChanged"));
    EXPECT_TRUE(song.rootFragment->ChildAt(0)->ChildAt(0)->ChildAt(1)->selected) << "the slot at 1024";

    editor.GetTimelinePort().ClearSelection();
    DragAlong(Upper(), {X(4096), X(3500), X(3072)});
    EXPECT_EQ(Range(), std::make_pair(3072, 4096));

    // Grabbing the end and passing the start: the start moves on.
    DragAlong(Upper(), {X(4096), X(3600), X(2560), X(2048)});
    EXPECT_EQ(Range(), std::make_pair(2048, 3072));
}

TEST_F(SongViewTimelineClickTest, TheStartIsGrabbedShiftInsideClearsAndAPlainDragInsideMovesTheRange)
{
    editor.GetTimelinePort().SetSelection(1024, 3072);
    DragAlong(Upper(), {X(1024), X(1300), X(1536)});
    EXPECT_EQ(Range(), std::make_pair(1536, 3072)) << "only the start moved";

    DragAlong(Upper(), {X(2048), X(2300), X(2560)});
    EXPECT_EQ(Range(), std::make_pair(2048, 3584)) << "moved by 512, same length";

    const PhraseEditorElement2* lane = Band(segment_kind::SEG_TRACK).piano_roll;
    ASSERT_NE(lane, nullptr);
    EXPECT_EQ(std::make_pair(lane->highlightStart, lane->highlightEnd), std::make_pair(2048, 3584));

    Press(X(2560), Upper(), key_modifier::kShift);
    EXPECT_EQ(Range(), std::make_pair(-1, -1));
    EXPECT_FALSE(editor.GetTimelinePort().HasSelectionFlag());
    EXPECT_EQ(std::make_pair(lane->highlightStart, lane->highlightEnd), std::make_pair(0, -1))
        << "the lanes let the range go";
}

TEST_F(SongViewTimelineClickTest, DoubleClicksZoomToTheRangeOrTheWholeSong)
{
    const int32_t songLength = song.rootFragment->length;
    DoubleClick(X(2000), Upper());
    EXPECT_EQ(v->last_zoom_range[0], 0);
    EXPECT_EQ(v->last_zoom_range[1], songLength) << "without a range";

    editor.GetTimelinePort().SetSelection(1024, 3072);
    v->last_zoom_range[1] = -1;
    DoubleClick(X(2000), Upper());
    EXPECT_EQ(v->last_zoom_range[0], 1024);
    EXPECT_EQ(v->last_zoom_range[1], 3072);
    // The zoom to the range scrolled the view; the helper's points are those of an unscrolled view.
    v->pixels_per_beat = 32;
    v->SetContentScroll(PPoint{0, 0}, false);
    v->UpdateLayout(false);
    DoubleClick(X(5000), Upper());
    EXPECT_EQ(v->last_zoom_range[1], songLength) << "outside the range";
}

TEST_F(SongViewTimelineClickTest, NearTheSongsEndThePressDragsTheEndAndAddsBeats)
{
    const int32_t songLength = song.rootFragment->length;
    const float end = X(songLength);
    Press(end - 9, Lower());
    EXPECT_STREQ(v->last_press_handler, "play cursor") << "9 pixels left of the end";
    DragAlong(Lower(), {end - 7, end + 20, end + 64});
    EXPECT_EQ(song.rootFragment->length, songLength + 512);
    EXPECT_EQ(v->last_undo_label, "2 beats added to timeline");
    EXPECT_TRUE(Broadcast("SongStructureChanged"));
}

TEST_F(SongViewTimelineClickTest, ARightClickAsksTheTimelineInspectorForItsMenu)
{
    auto* inspector = new RecordingContext(app.Get(), "Timeline");
    Press(X(1024), Lower(), 0, 3);
    auto received = inspector->Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(Code(received[0].what), "open");
    PPoint pos;
    ASSERT_EQ(received[0].message.FindPoint("pos", &pos), 0);
    EXPECT_EQ(pos.y, static_cast<float>(Row().y + Row().height));
    EXPECT_EQ(v->timeline_position.load(), 0) << "the cursor stays";
}

TEST_F(SongViewTimelineClickTest, DraggingTheEndLeftRemovesBeatsAndAStillDragRecordsNoLength)
{
    const int32_t songLength = song.rootFragment->length;
    const float end = X(songLength);
    DragAlong(Lower(), {end - 2, end - 40, end - 66});
    EXPECT_EQ(song.rootFragment->length, songLength - 512);
    EXPECT_EQ(v->last_undo_label, "2 beats removed from the timeline");

    v->last_undo_label = "";
    const float newEnd = X(songLength - 512);
    DragAlong(Lower(), {newEnd - 2, newEnd + 1, newEnd - 2});
    EXPECT_EQ(song.rootFragment->length, songLength - 512);
    EXPECT_EQ(v->last_undo_label, "");
    EXPECT_TRUE(Broadcast("SongStructureChanged"));
}
