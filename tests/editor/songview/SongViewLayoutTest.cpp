#include "SongViewFixture.h"

namespace song_view_layout_test
{

using namespace segment_kind;

namespace
{
TEST_F(SongViewTest, UpdateLayoutMovesTheBandsBelowAChangedHeight)
{
    SongView& v = MakeView();
    PhraseEditorElement2* strings = BandOf(childMuted)->piano_roll;
    const int32_t before = BandOf(childMuted)->y;
    instrument->laneHeight = 96 + 40;
    v.UpdateLayout(false);
    EXPECT_EQ(BandOf(instrument)->height, 136);
    EXPECT_EQ(BandOf(childMuted)->y, before + 40);
    EXPECT_EQ(BandOf(childMuted)->piano_roll, strings) << "a small edit keeps the lane editors";
    // The geometry pass counts the master band's width + 26, the rebuild + 20.
    EXPECT_EQ(v.content_width, v.segments[1].width + 26);
    EXPECT_EQ(v.content_height, v.segments.back().y + v.segments.back().height);
}

TEST_F(SongViewTest, UpdateLayoutRebuildsAListThatNoLongerMatchesTheSong)
{
    SongView& v = MakeView();
    SongFragment* line = song.rootFragment->ChildAt(0)->ChildAt(0);
    AddChordSlot(line, 4, true, 512);
    AddTrack(Track::kTypeMIDI, "Added", 60);
    song.SetStructureChanged(false);
    song.mergePending = 1;
    v.UpdateLayout(false);
    EXPECT_EQ(v.segments[1].phrases->size(), 9u);
    EXPECT_EQ(BandTracks().size(), 9u);
    // A removed slot must not leave a cell pointing at it.
    line->RemoveChild(line->ChildAt(2));
    song.SetStructureChanged(false);
    song.mergePending = 1;
    v.UpdateLayout(false);
    EXPECT_EQ(v.segments[1].phrases->size(), 8u);
}

// A rebuild keeps the lanes of the tracks it shows again; another song put in the view takes over none, even
// one whose tracks lie where the tracks before lay (here the very same tracks): a lane's views of the tracks
// before never reach the new ones. The same song put in again (the fuller refresh after a composition is
// opened) keeps the lanes just built for it.
TEST_F(SongViewTest, ASongPutInTheViewGetsLanesOfItsOwn)
{
    SongView& v = MakeView();
    PhraseEditorElement2* lane = BandOf(instrument)->piano_roll;
    ASSERT_NE(lane, nullptr);
    lane->fixedLowPitch = 40;
    v.RebuildLayout();
    EXPECT_EQ(BandOf(instrument)->piano_roll, lane) << "a rebuild keeps the lane";

    Song other;
    BuildStructureInto(other);
    for (Track* track : song.tracks)
        other.tracks.AddItem(track);
    v.SetSong(&other);
    PhraseEditorElement2* fresh = BandOf(instrument)->piano_roll;
    ASSERT_NE(fresh, nullptr);
    for (const segmentinfo& band : v.segments)
        EXPECT_NE(band.piano_roll, lane) << "an earlier lane was taken over";
    EXPECT_EQ(fresh->fixedLowPitch, -1) << "the new lane starts from its own vertical view";
    v.RebuildLayout();
    EXPECT_EQ(BandOf(instrument)->piano_roll, fresh) << "and is kept by the next rebuild";
    v.SetSong(&other);
    EXPECT_EQ(BandOf(instrument)->piano_roll, fresh) << "and when the same song is put in again";

    // The fixture's song owns the tracks.
    view.reset();
    other.tracks.MakeEmpty();
}

TEST_F(SongViewTest, CoarseSnapAndGridFollowTheSignatureInForce)
{
    struct row
    {
        const char* label;
        TimeSignature signature;
        int32_t snap, grid;
        int32_t snapAfter, gridAfter;
    };
    const row rows[] = {
        {"3/4 bar", TimeSignature(3, 4), 2048, 1024, 768, 1024},
        {"6/8 bar", TimeSignature(6, 8), 2048, 4096, 768, 768},
        {"7/8 bar", TimeSignature(7, 8), 1025, 256, 896, 256},
    };
    SongView& v = MakeView();
    for (const row& r : rows)
    {
        song.rootFragment->signature = r.signature;
        editor.Options().snap = r.snap;
        editor.Options().grid = r.grid;
        v.UpdateLayout(false);
        EXPECT_EQ(editor.Options().snap, r.snapAfter) << r.label;
        EXPECT_EQ(editor.Options().grid, r.gridAfter) << r.label;
    }
    // Without a signature anywhere the host's counts, a nonsense one read as 4/4.
    song.rootFragment->signature = TimeSignature(0, 0);
    host.signature = TimeSignature(0, 3);
    editor.Options().snap = 2048;
    v.UpdateLayout(false);
    EXPECT_EQ(editor.Options().snap, 1024);
}

TEST_F(SongViewTest, LaneEditorsGetTheZoomLimitedToTheirRange)
{
    SongView& v = MakeView();
    const struct
    {
        float zoom;
        float lane;
    } rows[] = {{8, 8}, {32, 32}, {5000, 1024}, {0.00001f, 0.0001f}};
    for (const auto& r : rows)
    {
        v.pixels_per_beat = r.zoom;
        v.UpdateLayout(false);
        EXPECT_FLOAT_EQ(BandOf(instrument)->piano_roll->pixelsPerQuarter, r.lane) << r.zoom;
    }
}

TEST_F(SongViewTest, ANewSongKeepsTheShownPartWhenItHasOne)
{
    SongView& v = MakeView();
    SongFragment* chorus = song.rootFragment->ChildAt(1);
    v.SetActiveViewFragment(chorus);
    v.RebuildLayout();
    EXPECT_EQ(v.segments[1].phrases->size(), 4u);
    EXPECT_EQ(v.segments[1].start, chorus->start);

    Song other;
    SongFragment* part = new SongFragment;
    other.rootFragment->AddChild(part);
    SongFragment* line = new SongFragment;
    part->AddChild(line);
    SongFragment* slot = new SongFragment;
    slot->length = 1024;
    line->AddChild(slot);
    other.SetStructureChanged(false);
    other.UpdateStructure();
    // The chorus has no counterpart: the new song's root is shown.
    v.SetSong(&other);
    EXPECT_EQ(v.ActiveViewFragment(), other.rootFragment);
    EXPECT_EQ(v.segments[1].phrases->size(), 1u);
    v.SetSong(&song);
    EXPECT_EQ(v.ActiveViewFragment(), song.rootFragment);
}

TEST_F(SongViewTest, APartFoundByPathInTheNewSongStaysShown)
{
    SongView& v = MakeView();
    v.SetActiveViewFragment(song.rootFragment->ChildAt(1));
    const PString path = song.rootFragment->ChildAt(1)->GetPath();
    Song copy;
    for (int i = 0; i < song.rootFragment->CountChildren(); ++i)
        copy.rootFragment->AddChild(song.rootFragment->ChildAt(i)->Clone());
    copy.SetStructureChanged(false);
    copy.UpdateStructure();
    v.SetSong(&copy);
    EXPECT_STREQ(v.ActiveViewFragment()->GetPath().String(), path.String());
    EXPECT_EQ(v.ActiveViewFragment()->parent, copy.rootFragment);
    v.SetSong(&song);
}

TEST_F(SongViewTest, AStoredMasterHeightIsTakenOverOnce)
{
    song.viewState.Set("master_track_height", KeyedValue(int16_t{90}));
    SongView& v = MakeView();
    EXPECT_EQ(v.master_track_height, 90);
    EXPECT_EQ(v.segments[1].height, 90);
    EXPECT_EQ(song.viewState.Find("master_track_height"), nullptr);

    song.viewState.Set("master_track_height", KeyedValue(0.0f));
    v.RebuildLayout();
    EXPECT_EQ(v.master_track_height, v.line_height + (90 - v.line_height));
}

TEST_F(SongViewTest, PreferredSizeFollowsTheContent)
{
    SongView v(&editor, &host);
    v.SetFrame(PRect{0, 0, 300, 250});
    v.CalculateLimits();
    EXPECT_FLOAT_EQ(v.PreferredWidth(), 300);
    EXPECT_FLOAT_EQ(v.PreferredHeight(), 250);
    v.SetSong(&song);
    v.CalculateLimits();
    EXPECT_FLOAT_EQ(v.PreferredWidth(), static_cast<float>(v.content_width + v.header_width));
    EXPECT_FLOAT_EQ(v.PreferredHeight(), static_cast<float>(v.content_height));
}

TEST_F(SongViewTest, TheHeaderColumnIsWideEnoughForTheMasterTrackTitle)
{
    SongView& v = MakeView();
    PFont* font = PFontManager::Get()->GetSystemFont();
    PFormattedText title("Master Track", font, 0xff000000);
    const int32_t measured = static_cast<int32_t>(std::floor(2.2 * title.GetWidth()));
    font->Release();
    EXPECT_EQ(v.header_width, std::max(measured, static_cast<int32_t>(PFontManager::ScaleSize(12.8f))));
    EXPECT_EQ(v.GetName(), std::string("SongView"));
    EXPECT_EQ(v.Flags(), SongView::kElementFlags);
    EXPECT_EQ(v.DropType(0), FourCC("_DRP"));
    EXPECT_EQ(v.CountChildren(), 6) << "the add-track buttons";
}
} // namespace

namespace
{
// A composition made by the assistant is fitted into the visible height: every shown lane gets one height,
// the bands of fixed height keep theirs, and the view shows its top again with the horizontal scroll kept.
TEST_F(SongViewTest, FittingTracksToAHeightSharesItAmongTheShownLanes)
{
    SongView& v = MakeView();
    v.MakeDataPosition()->scroll = PPoint(30, 200);
    const int32_t fixedBefore = v.content_height - [&]
    {
        int32_t sum = 0;
        for (const segmentinfo& band : v.segments)
            if (band.kind == SEG_TRACK) sum += band.height;
        return sum;
    }();
    const size_t shown = BandTracks().size();
    ASSERT_GT(shown, 0u);
    const int32_t height = fixedBefore + static_cast<int32_t>(shown) * 50 + 7;
    v.FitTracksToHeight(height);
    for (const segmentinfo& band : v.segments)
    {
        if (band.kind != SEG_TRACK) continue;
        EXPECT_EQ(band.height, 50) << band.track->GetName().String();
    }
    EXPECT_LE(v.content_height, height);
    EXPECT_EQ(v.MakeDataPosition()->scroll.y, 0.0f);
    EXPECT_EQ(v.MakeDataPosition()->scroll.x, 30.0f);

    // A height too small for the lanes gives each its smallest height rather than nothing.
    v.FitTracksToHeight(10);
    for (const segmentinfo& band : v.segments)
    {
        if (band.kind != SEG_TRACK) continue;
        EXPECT_GE(band.height, SongView::kMinStoredHeight);
    }
}
} // namespace
} // namespace song_view_layout_test
