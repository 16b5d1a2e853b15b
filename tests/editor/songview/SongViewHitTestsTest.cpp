// The song view's hit tests: the header column finds its rows by height alone, the lanes find their bands
// with the timeline and the master track kept in place while the rest scrolls, and a point on the wrong side
// of the header's edge is no hit.
#include "SongViewMouseFixture.h"

#include <gtest/gtest.h>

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
