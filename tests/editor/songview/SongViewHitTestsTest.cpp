// The song view's hit tests: the header column finds its rows by height alone, the lanes find their bands
// with the rows drawn above the tracks (structure strip, timeline, master track, voicing track) kept in place
// while the rest scrolls, and a point on the wrong side of the header's edge is no hit. The view's presses,
// drops and hovers find their bands through them: a drag over a pinned row while the view is scrolled shows
// nothing on the lane hidden under it, and a drop there lands on none.
#include "SongViewMouseFixture.h"

#include "model/phrase/PhraseDef.h"

#include <gtest/gtest.h>

#include <vector>

TEST_F(SongViewMouseTest, HeaderAndLaneHitTestsFindTheBandUnderThePoint)
{
    const segmentinfo* piano = BandOf(instrument);
    const segmentinfo& master = Band(segment_kind::SEG_MASTER_TRACK);
    ASSERT_NE(piano, nullptr);
    ASSERT_GT(master.height, 0);
    const auto header = static_cast<float>(v->header_width);
    const float pianoY = static_cast<float>(piano->y) + 5;

    segmentinfo* band = nullptr;
    PPoint local;
    PPoint point{header / 2, pianoY};
    ASSERT_TRUE(v->FindHeaderSegmentAt(&point, &band, &local));
    EXPECT_EQ(band, piano);
    EXPECT_FLOAT_EQ(local.x, header / 2);
    EXPECT_FLOAT_EQ(local.y, pianoY);
    point = PPoint{header + 1, pianoY};
    EXPECT_FALSE(v->FindHeaderSegmentAt(&point, &band, &local)) << "right of the header column";
    point = PPoint{header / 2, kHeight - 1};
    ASSERT_TRUE(v->FindHeaderSegmentAt(&point, &band, nullptr));
    EXPECT_EQ(band, nullptr) << "below the last row";

    point = PPoint{header - 1, pianoY};
    EXPECT_FALSE(v->FindLaneSegmentAt(&point, &band, &local, nullptr)) << "left of the lanes";
    const PPoint onChord = At(master, 1024 + 100);
    segmentphrase* cell = nullptr;
    point = onChord;
    ASSERT_TRUE(v->FindLaneSegmentAt(&point, &band, &local, &cell));
    EXPECT_EQ(band, &master);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell, v->FindChordCellAt(band, static_cast<int>(onChord.x), static_cast<int>(onChord.y)));

    // Scrolled down by 30 pixels the master track stays where it is; the piano's lane moves up.
    v->MakeDataPosition()->scroll = PPoint{0, 30};
    point = onChord;
    ASSERT_TRUE(v->FindLaneSegmentAt(&point, &band, &local, &cell));
    EXPECT_EQ(band, &master);
    EXPECT_FLOAT_EQ(local.y, onChord.y + 30) << "the point comes back in content pixels";
    // 40 pixels into the piano's band, which the scroll shows 30 pixels higher (below the master track).
    const float scrolledY = static_cast<float>(piano->y) + 40 - 30;
    point = PPoint{At(*piano, 512).x, scrolledY};
    ASSERT_TRUE(v->FindLaneSegmentAt(&point, &band, &local, nullptr));
    EXPECT_EQ(band, piano);
    point = PPoint{header / 2, scrolledY};
    ASSERT_TRUE(v->FindHeaderSegmentAt(&point, &band, nullptr));
    EXPECT_EQ(band, piano) << "the headers scroll with their lanes";
    v->MakeDataPosition()->scroll = PPoint{0, 0};
}

TEST_F(SongViewMouseTest, PinnedRowsAreFoundWhereTheyAreDrawnWhileTheTracksScroll)
{
    ShowStructureStrip();
    v->show_voicing_track = 1;
    v->RebuildLayout();
    const auto header = static_cast<float>(v->header_width);
    const float scroll = 30;
    v->MakeDataPosition()->scroll = PPoint{0, scroll};
    const std::vector<int32_t> pinned = {segment_kind::SEG_STRUCTURE_STRIP, segment_kind::SEG_TIMELINE,
                                         segment_kind::SEG_MASTER_TRACK, segment_kind::SEG_VOICING_TRACK};
    for (const int32_t kind : pinned)
    {
        const segmentinfo& row = Band(kind);
        ASSERT_EQ(row.kind, kind) << "the row is shown: " << kind;
        const float middle = static_cast<float>(row.y) + static_cast<float>(row.height) / 2;
        segmentinfo* band = nullptr;
        PPoint point{header / 2, middle};
        ASSERT_TRUE(v->FindHeaderSegmentAt(&point, &band, nullptr));
        EXPECT_EQ(band, &row) << "header of kind " << kind;
        point = PPoint{At(row, 512).x, middle};
        ASSERT_TRUE(v->FindLaneSegmentAt(&point, &band, nullptr, nullptr));
        EXPECT_EQ(band, &row) << "lane of kind " << kind;
    }
    // Just below the pinned rows the tracks show scrolled: the band there is the one 30 pixels further down.
    const float below = v->pinned_rows_height + 2;
    segmentinfo* band = nullptr;
    PPoint point{header / 2, below};
    ASSERT_TRUE(v->FindHeaderSegmentAt(&point, &band, nullptr));
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->kind, segment_kind::SEG_TRACK);
    EXPECT_TRUE(below + scroll >= static_cast<float>(band->y) &&
                below + scroll < static_cast<float>(band->y + band->height));
    segmentinfo* lane = nullptr;
    point = PPoint{At(*band, 512).x, below};
    ASSERT_TRUE(v->FindLaneSegmentAt(&point, &lane, nullptr, nullptr));
    EXPECT_EQ(lane, band) << "the header and its lane are one row";
    v->MakeDataPosition()->scroll = PPoint{0, 0};
}

TEST_F(SongViewMouseTest, APhraseDraggedOverTheMasterTrackOfAScrolledViewShowsOnNoHiddenLane)
{
    PhraseDef riff;
    riff.name = "Riff";
    riff.length = 512;
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = 512;
    list.AddEvent(PhraseNoteEvent(0, 256, 60, 100));
    riff.notes = list;
    PMessage dragged(FourCC("DRph"));
    dragged.AddPointer("phrase", &riff);
    const segmentinfo& master = Band(segment_kind::SEG_MASTER_TRACK);
    const segmentinfo* piano = BandOf(instrument);
    ASSERT_NE(piano, nullptr);
    ASSERT_EQ(piano->y, master.y + master.height) << "the piano's lane comes right below the master track";

    // Scrolled by 30 pixels, 5 pixels above the master track's bottom lies 25 pixels into the piano's lane,
    // which the master track covers there.
    v->MakeDataPosition()->scroll = PPoint{0, 30};
    const PPoint over = At(master, 1024, static_cast<float>(master.height) - 5);
    window->DispatchMouseMoved(static_cast<int32_t>(over.x), static_cast<int32_t>(over.y), &dragged);
    EXPECT_EQ(instrument->phrases.CountItems(), 0) << "no preview on the hidden lane";
    EXPECT_EQ(v->fLaneDrops.drag_preview_lane, nullptr);

    // Further down the piano's lane shows, and takes the preview.
    const PPoint onLane = At(*piano, 1024, 40 + 30 + 10);
    window->DispatchMouseMoved(static_cast<int32_t>(onLane.x), static_cast<int32_t>(onLane.y - 30), &dragged);
    EXPECT_EQ(instrument->phrases.CountItems(), 1);
    EXPECT_EQ(v->fLaneDrops.drag_preview_lane, LaneOf(instrument));
    window->DispatchMouseMoved(-1, -1, nullptr);
    EXPECT_EQ(instrument->phrases.CountItems(), 0) << "leaving takes the preview away";
    v->MakeDataPosition()->scroll = PPoint{0, 0};
}

TEST_F(SongViewMouseTest, APhraseDroppedOnTheVoicingTrackOfAScrolledViewLandsOnNoHiddenLane)
{
    v->show_voicing_track = 1;
    v->RebuildLayout();
    const segmentinfo& voicing = Band(segment_kind::SEG_VOICING_TRACK);
    const segmentinfo* piano = BandOf(instrument);
    ASSERT_EQ(voicing.kind, segment_kind::SEG_VOICING_TRACK);
    ASSERT_NE(piano, nullptr);
    ASSERT_EQ(piano->y, voicing.y + voicing.height) << "the piano's lane comes right below the voicing track";
    PhraseDef riff;
    riff.name = "Riff";
    riff.length = 512;
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = 512;
    list.AddEvent(PhraseNoteEvent(0, 256, 60, 100));
    riff.notes = list;
    auto dropAt = [&](PPoint at)
    {
        PMessage drop(FourCC("DRph"));
        drop.AddPointer("phrase", &riff);
        drop.AddPoint("drop_point", at);
        ASSERT_TRUE(window->LockWindow());
        v->MessageDroppedOnSongView(&drop);
        window->UnlockWindow();
    };

    // Scrolled by 30 pixels, 5 pixels above the voicing track's bottom lies 25 pixels into the piano's lane,
    // which the voicing track covers there.
    v->MakeDataPosition()->scroll = PPoint{0, 30};
    dropAt(At(voicing, 1024, static_cast<float>(voicing.height) - 5));
    EXPECT_EQ(instrument->phrases.CountItems(), 0) << "nothing lands on the hidden lane";
    v->MakeDataPosition()->scroll = PPoint{0, 0};
    dropAt(At(*piano, 1024));
    EXPECT_EQ(instrument->phrases.CountItems(), 1) << "the lane itself takes the phrase";
}
