// The header cells below and beside the track headers: controller and envelope lanes with their value
// scales, the composite band, the four header colour schemes and the drop hatch. Regenerate after a
// deliberate change with
//     VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_songview_tests
//     --gtest_filter='SongViewLaneHeaders*'
#include "SongViewFixture.h"

#include "editor/songview/SongViewTheme.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PixelTable.h"

namespace
{
uint32_t LaneHeaderPixel(const PDrawSurface& surface, int x, int y)
{
    return surface
        .Pixels()[static_cast<size_t>(y) * static_cast<size_t>(surface.Width()) + static_cast<size_t>(x)];
}

class SongViewLaneHeadersDraw : public SongViewTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
        childSoloed->solo = 0;
    }
    void TearDown() override
    {
        editor.Options().trackHeaderTheme = 3;
        SongViewTest::TearDown();
    }

    PDrawSurface Paint(SongView& v, int width = 420, int height = 640)
    {
        PDrawSurface surface = MakeSurface(width, height, 0xFF000000);
        v.SetFrame(PRect{0, 0, static_cast<float>(width), static_cast<float>(height)});
        v.UpdateLayout(false);
        v.Draw(&surface);
        return surface;
    }

    const segmentinfo* Band(int32_t kind, const MIDICCCurve* curve = nullptr) const
    {
        for (const segmentinfo& band : view->segments)
            if (band.kind == kind && (curve == nullptr || band.curve == curve)) return &band;
        return nullptr;
    }
};

TEST_F(SongViewLaneHeadersDraw, ControllerLanesMatchTheirPicture)
{
    // An ordinary controller (percent scale) and a bipolar one (plus and minus scale), on a selected track.
    instrument->AddCCCurve(1, 0)->SetFlags(MIDICCCurve::kShown);
    instrument->AddCCCurve(128, 0)->SetFlags(MIDICCCurve::kShown);
    SongView& v = MakeView();
    v.RebuildLayout();
    const PDrawSurface picture = Paint(v, 420, 400);
    ASSERT_NE(Band(segment_kind::SEG_CONTROLLER_LANE), nullptr);
    EXPECT_TRUE(MatchesGolden(picture, "songview_controller_lanes"));
}

TEST_F(SongViewLaneHeadersDraw, CompositeBandMatchesItsPicture)
{
    instrument->SetInComposite(true);
    percussion->SetInComposite(true);
    song.showCompositeTrack = 1;
    SongView& v = MakeView();
    v.RebuildLayout();
    const PDrawSurface picture = Paint(v, 420, 760);
    ASSERT_NE(Band(segment_kind::SEG_COMPOSITE_TRACK), nullptr);
    EXPECT_TRUE(MatchesGolden(picture, "songview_composite_band"));
}

TEST_F(SongViewLaneHeadersDraw, EnvelopeLaneShowsItsParameterScaleAndCaption)
{
    PhraseController controller;
    PhraseParameter& first = controller.AddParameter();
    first.label = "Ignored";
    PhraseParameter& shown = controller.AddParameter();
    shown.label = "Humanize timing amount over the whole song";
    shown.text_min = "-100%";
    shown.text_mid = "0";
    shown.text_max = "100%";
    SongView& v = MakeView();
    v.header_width = 150;
    segmentinfo band;
    band.kind = segment_kind::SEG_ENVELOPE_LANE;
    band.track = instrument;
    band.controller = &controller;
    band.parameter_index = 7; // past the end: the last parameter
    band.color = 0xFF3070C0;
    band.SetRect(156, 0, 200, 64);
    PDrawSurface surface = MakeSurface(360, 64, 0xFF000000);
    v.DrawEnvelopeLaneHeader(&surface, band, 0, 0, 0, nullptr);
    EXPECT_STREQ(v.ui_text->Text().String(), "Humanize timing amount over the whole song");
    // The caption is cut at the header's right edge: nothing of it lies beyond.
    const uint32_t laneBackground = LaneHeaderPixel(surface, 200, 20);
    for (int x = 153; x < 360; ++x)
        ASSERT_EQ(LaneHeaderPixel(surface, x, 8), laneBackground) << x;
    EXPECT_TRUE(MatchesGolden(surface, "songview_envelope_header"));
}

TEST_F(SongViewLaneHeadersDraw, ColourSchemesAndDropHatchMatchTheirPictures)
{
    const struct
    {
        const char* name;
        int32_t scheme;
        bool hovered;
    } cases[] = {
        {"songview_headers_scheme_stripe", 1, false},   {"songview_headers_scheme_stripe_header", 2, false},
        {"songview_headers_scheme_gradient", 4, false}, {"songview_headers_scheme_none", 0, false},
        {"songview_headers_drop_hatch", 3, true},
    };
    for (const auto& c : cases)
    {
        SongView& v = MakeView();
        editor.Options().trackHeaderTheme = c.scheme;
        v.hovered_track = c.hovered ? percussion : nullptr;
        v.RebuildLayout();
        EXPECT_TRUE(MatchesGolden(Paint(v, 360, 420), c.name)) << c.name;
    }
}

TEST_F(SongViewLaneHeadersDraw, TheStoredSchemeIsReadOnEveryPaint)
{
    instrument->selected = 0;
    SongView& v = MakeView();
    v.RebuildLayout();
    editor.Options().trackHeaderTheme = 1;
    Paint(v);
    EXPECT_EQ(v.track_header_colors[instrument], song_theme::Colour(song_theme::kTrackHeader));
    editor.Options().trackHeaderTheme = 3;
    Paint(v);
    EXPECT_EQ(v.track_header_colors[instrument],
              v.HeaderTintFromTrackColor(*instrument, BandOf(instrument)->color));
    EXPECT_NE(v.track_header_colors[instrument], song_theme::Colour(song_theme::kTrackHeader));
}

TEST_F(SongViewLaneHeadersDraw, ScrollingSidewaysLeavesTheCompositeFrameInPlace)
{
    instrument->SetInComposite(true);
    song.showCompositeTrack = 1;
    SongView& v = MakeView();
    v.RebuildLayout();
    const PDrawSurface before = Paint(v);
    const segmentinfo* composite = Band(segment_kind::SEG_COMPOSITE_TRACK);
    ASSERT_NE(composite, nullptr);
    ASSERT_NE(composite->piano_roll, nullptr);
    const float rollLeft = composite->piano_roll->GetFrame().left;
    const int frameX = composite->x + 2;
    const int frameY = composite->y + composite->height / 2;
    ASSERT_EQ(LaneHeaderPixel(before, frameX, frameY), 0xFF808080u);
    v.MakeDataPosition()->scroll.x = 300;
    const PDrawSurface after = Paint(v);
    EXPECT_EQ(LaneHeaderPixel(after, frameX, frameY), 0xFF808080u);
    EXPECT_LT(composite->piano_roll->GetFrame().left, rollLeft);
}
} // namespace

// A redraw that reaches only the header column (a closed panel uncovers part of it) leaves the track's lane
// where its layout and a whole redraw put it: the header draws its keyboard strip from a placement of its
// own. The phrase inspector opens at the lane's pop-up anchor, read from that frame.
TEST_F(SongViewLaneHeadersDraw, AHeaderOnlyRedrawLeavesTheLaneWhereItWas)
{
    SongView& v = MakeView();
    v.RebuildLayout();
    PDrawSurface surface = Paint(v);
    const segmentinfo* band = BandOf(instrument);
    ASSERT_NE(band, nullptr);
    ASSERT_NE(band->piano_roll, nullptr);
    const PRect whole = band->piano_roll->GetFrame();
    ASSERT_GT(whole.Height(), 0);
    const float anchor = band->piano_roll->PopupAnchorY(nullptr);
    surface.SetClip(PRect{0, static_cast<float>(band->y), static_cast<float>(v.header_width),
                          static_cast<float>(band->y + band->height)});
    v.Draw(&surface);
    EXPECT_EQ(band->piano_roll->GetFrame(), whole);
    EXPECT_EQ(band->piano_roll->PopupAnchorY(nullptr), anchor);
}
