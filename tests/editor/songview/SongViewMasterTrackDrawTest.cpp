// The master track's lane: block colours by state, the captions' places, the scale-change bar, the guitar
// chord row, the Alt marker, and pictures of the lane in its states.
#include "SongViewFixture.h"

#include "editor/KeyboardFocusHandler.h"
#include "editor/chords/UIGuitarChordView.h"
#include "editor/songview/SongViewTheme.h"
#include "framework/FourCC.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PixelTable.h"

namespace song_view_master_track_draw_test
{

using namespace segment_kind;

namespace
{
// Pictures are drawn with the embedded fonts and the built-in "Dark V5" theme. Regenerate after a deliberate
// change with
//     VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_songview_tests
//     --gtest_filter='MasterTrackDraw*'
class MasterTrackDraw : public SongViewTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
    }

    segmentinfo& Master() const
    {
        for (segmentinfo& band : view->segments)
            if (band.kind == SEG_MASTER_TRACK) return band;
        return view->segments.front();
    }
    segmentphrase& Block(int index) const { return (*Master().phrases)[static_cast<size_t>(index)]; }
    int MasterBottom() const { return Master().y + Master().height; }

    // Only the pinned rows down to the master track's bottom: the pictures stay small.
    PDrawSurface Paint(int width, int height = 0)
    {
        if (height == 0) height = MasterBottom();
        PDrawSurface surface = MakeSurface(width, height, 0xFF000000);
        view->SetFrame(PRect{0, 0, static_cast<float>(width), static_cast<float>(height)});
        view->Draw(&surface);
        return surface;
    }

    // The gradient's top row: every channel c of the block colour becomes (221 c + 8925) >> 8.
    static uint32_t Lighter(uint32_t colour)
    {
        auto ch = [&](int shift) { return ((221 * ((colour >> shift) & 0xFF) + 8925) >> 8) << shift; };
        return (colour & 0xFF000000) | ch(16) | ch(8) | ch(0);
    }
    uint32_t Theme(int index) const { return view->master_colors[index]; }
};
} // namespace

TEST_F(MasterTrackDraw, TheBlockColourFollowsRecordingThenSelectionThenTheChordsColour)
{
    MakeView();
    Paint(900);
    const uint32_t plain = Block(0).color;
    struct row
    {
        const char* name;
        bool selected, recording;
        uint32_t focus;
        int expected; // -1: the chord's own colour
    } rows[] = {
        {"plain", false, false, 0, -1},
        {"selected", true, false, 0, song_theme::kMasterInactiveSelection},
        {"selected, master track focused", true, false, FourCC("mast"), song_theme::kMasterActiveSelection},
        {"selected, other area focused", true, false, FourCC("trak"), song_theme::kMasterInactiveSelection},
        {"recording beats selection", true, true, FourCC("mast"), song_theme::kMasterRecording},
    };
    for (const row& r : rows)
    {
        Block(0).fragment->selected = r.selected;
        Block(0).fragment->recording = r.recording;
        if (r.focus != 0) editor.GetFocusHandler()->SetFocusArea(r.focus, 0);
        PDrawSurface surface = Paint(900);
        const uint32_t w = r.expected < 0 ? plain : Theme(r.expected);
        // The gradient's top row under the blended outline, right of the name and left of the edge's fade.
        PDrawSurface reference = MakeSurface(1, 1, Lighter(w));
        reference.FillRect(PRect{0, 0, 1, 1}, pixel_mode::Blend, Theme(song_theme::kMasterGrid));
        const int x = Block(0).x + Block(0).width - 10;
        EXPECT_EQ(surface.PixelAt(x, Master().y), reference.PixelAt(0, 0)) << r.name;
    }
}

TEST_F(MasterTrackDraw, CaptionsSitSideBySideAndOnlyALaterScaleChangeDrawsTheBar)
{
    // The chorus changes the scale: its first chord gets a scale caption and the black bar.
    SongFragment* chorus = song.rootFragment->ChildAt(1);
    chorus->scale = SongFragment::DefaultScale();
    chorus->scale.root = 7;
    song.UpdateChangeMarkers();
    SongView& v = MakeView();
    v.pixels_per_beat = 32;
    v.UpdateLayout(false);
    PDrawSurface surface = Paint(1280);

    const segmentphrase& first = Block(0);
    ASSERT_TRUE(first.fragment->scaleMarker && first.fragment->tempoMarker &&
                first.fragment->signatureMarker);
    // Each caption starts 8 pixels after the previous text, in the strip below the block.
    EXPECT_FLOAT_EQ(first.scale_caption.left, 2);
    EXPECT_FLOAT_EQ(first.tempo_caption.left, first.scale_caption.right + 8);
    EXPECT_FLOAT_EQ(first.signature_caption.left, first.tempo_caption.right + 8);
    EXPECT_FLOAT_EQ(first.scale_caption.top, static_cast<float>(first.height));
    EXPECT_FLOAT_EQ(first.scale_caption.bottom, static_cast<float>(first.height + v.line_height - 1));
    // A block without marks has none.
    EXPECT_GT(Block(1).scale_caption.left, Block(1).scale_caption.right);

    const segmentphrase& chorusFirst = Block(4);
    ASSERT_TRUE(chorusFirst.fragment->scaleMarker);
    const int middle = Master().y + first.height / 2;
    EXPECT_EQ(surface.PixelAt(chorusFirst.x, middle), 0xFF000000u) << "the later scale change";
    EXPECT_EQ(surface.PixelAt(chorusFirst.x + 1, middle), 0xFF000000u);
    EXPECT_NE(surface.PixelAt(first.x + 1, middle), 0xFF000000u) << "no bar at tick 0";
}

TEST(MasterTrackCaptions, SignaturesNoBarCanHaveAndTemposShowAsTheUserReadsThem)
{
    const struct
    {
        int numerator, denominator;
        const char* text;
    } signatures[] = {{7, 8, "7/8"}, {4, 4, "4/4"},  {16, 16, "16/16"}, {1, 1, "1/1"}, {3, 3, "-/-"},
                      {0, 4, "-/-"}, {17, 4, "-/-"}, {4, 32, "-/-"},    {-1, 4, "-/-"}};
    for (const auto& r : signatures)
    {
        TimeSignature signature;
        signature.numerator = static_cast<decltype(signature.numerator)>(r.numerator);
        signature.denominator = static_cast<decltype(signature.denominator)>(r.denominator);
        EXPECT_STREQ(SongView::SignatureCaption(signature).String(), r.text)
            << r.numerator << "/" << r.denominator;
    }
    EXPECT_STREQ(SongView::TempoCaption(119.6f).String(), "120 BPM");
    EXPECT_STREQ(SongView::TempoCaption(96.0f).String(), "96 BPM");
}

TEST_F(MasterTrackDraw, ABlockJustLeftOfTheViewStillDrawsItsCaptions)
{
    SongView& v = MakeView();
    v.pixels_per_beat = 32;
    v.UpdateLayout(false);
    // The chorus's first block carries the tempo and signature captions.
    const segmentphrase& chorus = Block(4);
    ASSERT_TRUE(chorus.fragment->tempoMarker);
    const int laneLeft = v.header_width;
    const struct
    {
        int pastLeft; // how far the block's right end lies left of the lane's left edge
        bool painted;
    } rows[] = {{99, true}, {101, false}};
    for (const auto& r : rows)
    {
        const float scroll = static_cast<float>(chorus.x + chorus.width + r.pastLeft - laneLeft);
        v.SetContentScroll(PPoint{scroll, 0}, false);
        Block(4).tempo_caption = PRect{-5, -5, -5, -5};
        Paint(600);
        EXPECT_EQ(Block(4).tempo_caption.left != -5, r.painted) << r.pastLeft;
    }
}

TEST_F(MasterTrackDraw, GuitarChordsAddARowWithEachChordsFingeringAndMoveTheCaptionsDown)
{
    editor.Preferences().master_track_guitar_chord = 1;
    SongView& v = MakeView();
    v.RebuildLayout();
    ASSERT_GT(v.chord_name_height, 0);
    PDrawSurface surface = Paint(1280);
    for (size_t i = 0; i < Master().phrases->size(); ++i)
    {
        const segmentphrase& block = Block(static_cast<int>(i));
        ASSERT_NE(block.guitar_view, nullptr) << i;
        const PRect frame = block.guitar_view->GetFrame();
        EXPECT_FLOAT_EQ(frame.top, static_cast<float>(block.y + block.height)) << i;
        EXPECT_FLOAT_EQ(frame.Height(), static_cast<float>(v.chord_name_height)) << i;
        EXPECT_FLOAT_EQ(frame.left, static_cast<float>(block.x + 4)) << i;
    }
    EXPECT_STREQ(Block(0).guitar_view->FingeringText().String(), "O 3 2 O 1 O ")
        << "C major with E in the bass";
    const segmentphrase& first = Block(0);
    EXPECT_FLOAT_EQ(first.scale_caption.top, static_cast<float>(first.height + v.chord_name_height));
    // The block's gradient reaches down through the guitar row, to the caption strip.
    EXPECT_EQ(first.y + first.height + v.chord_name_height + v.line_height, MasterBottom());

    // A chord slot without a chord has no guitar view.
    Block(1).fragment->chord = BasicChord();
    v.RebuildLayout();
    EXPECT_EQ(Block(1).guitar_view, nullptr);
    EXPECT_NE(Block(0).guitar_view, nullptr);
}

TEST_F(MasterTrackDraw, TheGuitarRowsBrowseButtonsTakePressesAndWriteTheFingeringIntoTheChord)
{
    editor.Preferences().master_track_guitar_chord = 1;
    SongView& v = MakeView();
    v.RebuildLayout();
    Paint(1280);
    UIGuitarChordView* guitar = Block(0).guitar_view;
    ASSERT_NE(guitar, nullptr);
    ASSERT_GT(guitar->Fingerings().CountItems(), 2);
    auto centre = [](const UIElement* e)
    {
        const PRect f = e->GetFrame();
        return PPoint{std::floor((f.left + f.right) / 2), std::floor((f.top + f.bottom) / 2)};
    };
    auto named = [guitar](const char* label) -> UIElement*
    {
        return guitar->FindIf([label](UIElement* e)
                              { return e->GetName() != nullptr && std::string(e->GetName()) == label; });
    };
    UIElement* next = named(">");
    UIElement* previous = named("<");
    ASSERT_NE(next, nullptr);
    ASSERT_NE(previous, nullptr);
    const int32_t start = guitar->CurrentIndex();
    const struct
    {
        UIElement* button;
        int32_t index;
    } presses[] = {{next, start + 1}, {next, start + 2}, {previous, start + 1}};
    for (const auto& press : presses)
    {
        v.MouseDown(centre(press.button), 1, 1, 0);
        EXPECT_EQ(guitar->CurrentIndex(), press.index);
        // The chord stores the fingering shown: it plays it and keeps it in the file.
        const guitar_fingering& shown = *guitar->Fingerings().ItemAt(press.index - 1);
        EXPECT_EQ(std::string(GetFingeringText(Block(0).fragment->chord.fingering).String()),
                  GetFingeringText(shown).String());
        Paint(1280);
    }
    // A press in the lane beside the guitar row is the lane's, not the row's.
    const PRect row = guitar->GetFrame();
    const int32_t before = guitar->CurrentIndex();
    v.MouseDown(PPoint{row.right + 2, row.top + 2}, 1, 1, 0);
    EXPECT_EQ(guitar->CurrentIndex(), before);
}

TEST_F(MasterTrackDraw, TheAltMarkerIsADashedRedAndWhiteLine)
{
    SongView& v = MakeView();
    const float x = static_cast<float>(Block(2).x + 20);
    v.chord_marker = chord_marker_info{1024, Master().y + 2, Master().y + 13, x};
    PDrawSurface surface = Paint(900);
    const int top = Master().y + 2;
    const auto ix = static_cast<int>(x);
    EXPECT_EQ(surface.PixelAt(ix - 1, top), 0xFFFF5555u);
    EXPECT_EQ(surface.PixelAt(ix, top + 3), 0xFFFF5555u);
    EXPECT_EQ(surface.PixelAt(ix, top + 4), 0xFFFFFFFFu);
    EXPECT_EQ(surface.PixelAt(ix - 1, top + 8), 0xFFFF5555u);
    EXPECT_NE(surface.PixelAt(ix + 1, top), 0xFFFF5555u) << "two pixels wide, left of x";
    EXPECT_EQ(surface.PixelAt(ix, top + 10), 0xFFFF5555u) << "the last dash is cut at the bottom";
    EXPECT_NE(surface.PixelAt(ix, top + 11), 0xFFFF5555u);
    EXPECT_NE(surface.PixelAt(ix, top - 1), 0xFFFF5555u);

    v.chord_marker.bottom = 0;
    PDrawSurface none = Paint(900);
    EXPECT_NE(none.PixelAt(ix - 1, top), 0xFFFF5555u) << "a bottom of 0 is no marker";
}

TEST_F(MasterTrackDraw, TheLaneMatchesItsPicturesInItsStates)
{
    SongFragment* chorus = song.rootFragment->ChildAt(1);
    chorus->scale = SongFragment::DefaultScale();
    chorus->scale.root = 7;
    song.UpdateChangeMarkers();
    SongView& v = MakeView();
    v.pixels_per_beat = 24;
    v.UpdateLayout(false);
    // Selected (inactive), recording, the hovered chord and the hovered scale caption, and Alt's marker.
    Block(1).fragment->selected = true;
    Block(2).fragment->recording = true;
    v.hover[0] = &Block(6);
    v.hover[1] = &Block(0);
    v.chord_marker =
        chord_marker_info{0, Master().y, Master().y + Block(5).height, static_cast<float>(Block(5).x + 30)};
    EXPECT_TRUE(MatchesGolden(Paint(960), "master_track_states"));

    // The guitar chord row, chords entered from a MIDI keyboard, and a selection while the master track has
    // the keyboard focus.
    editor.Preferences().master_track_guitar_chord = 1;
    song.keyboardChordInput = 1;
    editor.GetFocusHandler()->SetFocusArea(FourCC("mast"), 0);
    v.hover[0] = v.hover[1] = nullptr;
    v.chord_marker.bottom = 0;
    v.RebuildLayout();
    EXPECT_TRUE(MatchesGolden(Paint(960), "master_track_guitar_keyboard"));
}

TEST_F(MasterTrackDraw, InTheIdeaToolModeNothingOfTheLaneReachesIntoTheIdeaColumn)
{
    SongView& v = MakeView();
    // The mode switch that opens the column is not built: the column is given its width here.
    v.editing_mode = 4;
    v.idea_column_width = 120;
    v.RebuildLayout();
    // Scrolled so that the first blocks lie under the Idea Tool column.
    v.pixels_per_beat = 64;
    v.UpdateLayout(false);
    v.SetContentScroll(PPoint{200, 0}, false);
    const uint32_t sentinel = 0xFF123456;
    PDrawSurface surface = MakeSurface(1400, MasterBottom(), sentinel);
    v.SetFrame(PRect{0, 0, 1400, static_cast<float>(MasterBottom())});
    v.Draw(&surface);
    // The column shows its own cell, plain under the settings panel (a child the window draws).
    const int columnLeft = v.header_width + 2;
    const int columnRight = v.header_width + static_cast<int>(v.idea_column_width) - 2;
    const uint32_t cell = song_theme::Colour(song_theme::kTrackHeader);
    for (int y = Master().y + 2; y < MasterBottom() - 2; y += 3)
        for (int x = columnLeft; x < columnRight; x += 7)
            ASSERT_EQ(surface.PixelAt(x, y), cell) << x << "," << y;
    EXPECT_NE(surface.PixelAt(columnRight + 10, Master().y + 4), sentinel) << "the lane starts after it";
}
} // namespace song_view_master_track_draw_test
