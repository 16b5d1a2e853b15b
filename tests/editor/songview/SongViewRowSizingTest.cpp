// The layout drags through a headless window: the header column's right edge between its limits, a row's
// lower edge by the row's kind, the timeline's zoom drag that keeps the grabbed tick still, its zoom-and-pan
// drag and its pan drag.
#include "SongViewMouseFixture.h"

#include "platform/kit/KeyCodes.h"
#include "ui/toolkit/UICursor.h"

#include <cmath>
#include <functional>

namespace
{
class SongViewRowSizingTest : public SongViewMouseTest
{
protected:
    // Where a pinned or scrolling row's lower edge lies in window units, on its header.
    PPoint RowSizingBottomEdge(const segmentinfo& band) const
    {
        const bool pinned = band.kind == segment_kind::SEG_TIMELINE ||
                            band.kind == segment_kind::SEG_MASTER_TRACK ||
                            band.kind == segment_kind::SEG_VOICING_TRACK;
        const float scroll = pinned ? 0 : v->RoundedScroll().y;
        return PPoint{40, static_cast<float>(band.y + band.height - 3) - scroll};
    }
    // The row of a kind; of the track kind, the drums' lane.
    const segmentinfo& RowSizingBand(int32_t kind) const
    {
        window->RunFrame();
        if (kind == segment_kind::SEG_TRACK && BandOf(percussion) != nullptr) return *BandOf(percussion);
        return Band(kind);
    }
    // Wide enough content that the zoom drags may scroll freely.
    void RowSizingLongSong()
    {
        SongFragment* root = song.rootFragment;
        SongFragment* part = AddNode(root);
        SongFragment* line = AddNode(part);
        for (int i = 0; i < 64; ++i)
            AddNode(line, 1024);
        song.SetStructureChanged(false);
        song.UpdateStructure();
        v->RebuildLayout();
        window->RunFrame();
    }
};

TEST_F(SongViewRowSizingTest, TheHeaderColumnFollowsTheEdgeBetweenTenAndThirtyFontUnits)
{
    const int32_t low = static_cast<int32_t>(PFontManager::ScaleSize(10));
    const int32_t high = static_cast<int32_t>(PFontManager::ScaleSize(30));
    const struct
    {
        float dx;
        int32_t expected; // < 0: the width at the press plus dx
    } cases[] = {{40, -1}, {-25, -1}, {2000, high}, {-2000, low}};
    for (const auto& c : cases)
    {
        const int32_t before = v->header_width;
        const segmentinfo& timeline = RowSizingBand(segment_kind::SEG_TIMELINE);
        const int32_t laneStart = timeline.x;
        const float edge = static_cast<float>(laneStart) - 3;
        const float y = static_cast<float>(timeline.y + timeline.height / 2);
        const auto cursor = UICursor::CurrentShape();
        Drag(edge, y, edge + c.dx, y);
        EXPECT_STREQ(v->last_press_handler, "resize header column");
        const int32_t expected = c.expected >= 0 ? c.expected : before + static_cast<int32_t>(c.dx);
        EXPECT_EQ(v->header_width, expected) << c.dx;
        EXPECT_EQ(RowSizingBand(segment_kind::SEG_TIMELINE).x - laneStart, expected - before)
            << c.dx << ": the lanes start where the column ends";
        EXPECT_EQ(UICursor::CurrentShape(), cursor) << "the cursor is given back";
    }
    EXPECT_EQ(v->recorded_undo_steps, 0) << "layout drags leave no undo step";
}

TEST_F(SongViewRowSizingTest, ARowsLowerEdgeSetsTheHeightWhereItsKindKeepsIt)
{
    v->show_voicing_track = 1;
    v->RebuildLayout();
    const auto composite = [this]
    {
        // The tracks of the composite lane have no lanes of their own meanwhile.
        song.showCompositeTrack = 1;
        instrument->SetInComposite(true);
        v->RebuildLayout();
        window->RunFrame();
        // The lane lies below the window's height: scrolled up into view.
        const segmentinfo& lane = Band(segment_kind::SEG_COMPOSITE_TRACK);
        v->SetContentScroll(PPoint{0, static_cast<float>(lane.y + lane.height) - kHeight + 40}, false);
    };
    MIDICCCurve* modulation = nullptr;
    int32_t liveRowsHeight = 0;
    const auto liveMode = [&]
    {
        // The drums' lane, too low for its LIVE rows, shows taller than it keeps.
        song.showCompositeTrack = 0;
        instrument->SetInComposite(false);
        percussion->laneHeight = 24;
        v->editing_mode = 7;
        v->RebuildLayout();
        const segmentinfo& lane = RowSizingBand(segment_kind::SEG_TRACK);
        liveRowsHeight = lane.height;
        ASSERT_GT(liveRowsHeight, 24);
        // The taller tracks above push the lane below the window's height: scrolled up into view.
        v->SetContentScroll(
            PPoint{0, std::max(0.0f, static_cast<float>(lane.y + lane.height) - kHeight + 40)}, false);
    };
    const auto controllerLane = [&]
    {
        v->editing_mode = 0;
        song.showCompositeTrack = 0;
        instrument->SetInComposite(false);
        modulation = instrument->AddCCCurve(1, 0);
        modulation->SetFlags(MIDICCCurve::kShown);
        v->RebuildLayout();
        window->RunFrame();
        const segmentinfo& lane = Band(segment_kind::SEG_CONTROLLER_LANE);
        v->SetContentScroll(
            PPoint{0, std::max(0.0f, static_cast<float>(lane.y + lane.height) - kHeight + 40)}, false);
    };
    const struct
    {
        const char* label;
        int32_t kind;
        float dy;
        std::function<int32_t()> read;
        std::function<int32_t(int32_t before)> expected;
        std::function<void()> before;
    } cases[] = {
        {"a track lane grows with the pointer", segment_kind::SEG_TRACK, 30,
         [this] { return percussion->laneHeight; }, [](int32_t before) { return before + 30; }, nullptr},
        {"and stops at the row's smallest height", segment_kind::SEG_TRACK, -600,
         [this] { return percussion->laneHeight; },
         [this](int32_t) { return BandOf(percussion)->min_height; }, nullptr},
        {"the chord row grows", segment_kind::SEG_MASTER_TRACK, 20, [this] { return v->master_track_height; },
         [](int32_t before) { return before + 20; }, nullptr},
        {"up to 400 pixels", segment_kind::SEG_MASTER_TRACK, 900, [this] { return v->master_track_height; },
         [](int32_t) { return 400; }, nullptr},
        // Upwards the half pixel of rounding goes towards the press: 40 pixels up take 39 off.
        {"the voicing row's height is kept with the song", segment_kind::SEG_VOICING_TRACK, -40,
         [this] { return song.viewState.Get<int32_t>("voicing_track_height", -1); },
         [](int32_t before) { return before - 39; }, nullptr},
        {"the composite lane's in the view", segment_kind::SEG_COMPOSITE_TRACK, 24,
         [this] { return v->composite_track_height; }, [](int32_t before) { return before + 24; }, composite},
        {"in LIVE mode a lane grown for its rows follows the pointer from the height it shows",
         segment_kind::SEG_TRACK, 10, [this] { return percussion->laneHeight; },
         [](int32_t before) { return before + 10; }, liveMode},
        {"and stops at its rows' height", segment_kind::SEG_TRACK, -300,
         [this] { return percussion->laneHeight; }, [&](int32_t) { return liveRowsHeight; }, nullptr},
        {"a controller lane's height is kept with the song per controller", segment_kind::SEG_CONTROLLER_LANE,
         36, [&] { return v->fRowSizing.ControllerLaneHeight(instrument, modulation); },
         [](int32_t before) { return before + 36; }, controllerLane},
        {"and shrinks to the row's smallest height", segment_kind::SEG_CONTROLLER_LANE, -300,
         [&] { return v->fRowSizing.ControllerLaneHeight(instrument, modulation); },
         [&](int32_t) { return Band(segment_kind::SEG_CONTROLLER_LANE).min_height; }, nullptr},
    };
    for (const auto& c : cases)
    {
        if (c.before) c.before();
        const segmentinfo& band = RowSizingBand(c.kind);
        ASSERT_EQ(band.kind, c.kind) << c.label;
        const int32_t before = band.height;
        const int32_t expected = c.expected(before);
        const PPoint edge = RowSizingBottomEdge(band);
        ASSERT_LT(edge.y, kHeight) << c.label;
        v->last_press_handler = "";
        Drag(edge.x, edge.y, edge.x, edge.y + c.dy);
        EXPECT_STREQ(v->last_press_handler, "resize row") << c.label;
        EXPECT_EQ(c.read(), expected) << c.label;
        EXPECT_EQ(RowSizingBand(c.kind).height, expected) << c.label << ": the row is laid out anew";
    }
    EXPECT_EQ(v->recorded_undo_steps, 0);
}

TEST_F(SongViewRowSizingTest, ACtrlDragOnTheTimelineZoomsAroundTheGrabbedTick)
{
    RowSizingLongSong();
    const segmentinfo& timeline = RowSizingBand(segment_kind::SEG_TIMELINE);
    const float x = static_cast<float>(timeline.x) + 300;
    const float y = static_cast<float>(timeline.y + timeline.height / 4);
    const int32_t offset = static_cast<int32_t>(x) - 6 - timeline.x;
    const int32_t tick = static_cast<int32_t>(static_cast<float>(offset * 256) / 32.0f);
    // 400 pixels to the right double the scale, far to the left it stops at 4 pixels per beat.
    Drag(x, y, x + 400, y, key_modifier::kControl);
    EXPECT_FLOAT_EQ(v->pixels_per_beat, 64);
    EXPECT_FLOAT_EQ(v->RoundedScroll().x,
                    std::floor(static_cast<float>(tick) * 64 / 256 + 0.5f) - static_cast<float>(offset));
    Drag(x, y, x - 1000, y, key_modifier::kControl);
    EXPECT_FLOAT_EQ(v->pixels_per_beat, 4);
    EXPECT_EQ(v->recorded_undo_steps, 0);
}

TEST_F(SongViewRowSizingTest, TheTimelinesZoomAndPanDragsMoveTheTimeAxis)
{
    RowSizingLongSong();
    const segmentinfo& timeline = RowSizingBand(segment_kind::SEG_TIMELINE);
    const float x = static_cast<float>(timeline.x) + 500;
    const float y = static_cast<float>(timeline.y + timeline.height * 3 / 4);
    // A drag on the cursor half of the timeline away from the play cursor: down zooms in.
    Drag(x, y, x, y + 100);
    EXPECT_STREQ(v->last_press_handler, "zoom drag timeline");
    EXPECT_GT(v->pixels_per_beat, 32);
    const float zoomed = v->pixels_per_beat;
    Drag(x, y, x, y - 100);
    EXPECT_FLOAT_EQ(v->pixels_per_beat, zoomed / 2) << "up zooms out, half the scale at 100 pixels";

    // Alt pans: to the right scrolls on, to the left never below the start.
    v->pixels_per_beat = 32;
    v->UpdateLayout(false);
    const float before = v->RoundedScroll().x;
    Drag(x, y, x + 40, y, key_modifier::kAlt);
    EXPECT_STREQ(v->last_press_handler, "pan timeline");
    const float panned = v->RoundedScroll().x;
    EXPECT_GT(panned, before);
    Drag(x, y, x - 400, y, key_modifier::kAlt);
    EXPECT_FLOAT_EQ(v->RoundedScroll().x, 0);
    EXPECT_EQ(v->recorded_undo_steps, 0) << v->last_undo_label.String();
}
} // namespace
