/*
 * Checks how the song view turns a song into a vertical stack of bands: which rows appear, in what
 * order, how tall they are, and which controls and lane editors they carry. A test adjusts the
 * fixture's tracks or song, lets MakeView build the view, then reads the bands from the view's
 * segments or through the helpers Kinds, BandTracks and BandOf. A layout setting or track changed
 * after that shows in the bands only once RebuildLayout has run. The bands point at the song's
 * tracks, so a view has to go before the tracks or the song it shows.
 */
#include "SongViewFixture.h"

#include "editor/songview/MiniElementInfo.h"

namespace song_view_segments_test
{

using namespace segment_kind;

namespace
{
TEST_F(SongViewTest, FixtureStacksTimelineMasterTracksAndEndRow)
{
    SongView& v = MakeView();
    EXPECT_EQ(Kinds(),
              (std::vector<int32_t>{SEG_TIMELINE, SEG_MASTER_TRACK, SEG_TRACK, SEG_TRACK, SEG_TRACK,
                                    SEG_TRACK, SEG_TRACK, SEG_TRACK, SEG_TRACK, SEG_TRACK, SEG_END_ROW}));
    EXPECT_EQ(BandTracks(), (std::vector<const Track*>{instrument, percussion, guitar, rhythm, audio, folder,
                                                       childMuted, childSoloed}));
    const int32_t length = song.rootFragment->length;
    // The slots add up to 4096 + 3584 = 7680 ticks. At 32 pixels per 256 ticks that is 960 pixels,
    // so each band below is 966 wide with its 6 extra pixels, and the content is 986 wide.
    ASSERT_EQ(length, 4 * 1024 + 4 * 896);
    int32_t y = 0;
    // The running sum y ties each band to the one above it, and after the loop it is the full
    // content height that the later checks use.
    for (const segmentinfo& band : v.segments)
    {
        EXPECT_EQ(band.y, y) << "bands follow each other without gaps";
        EXPECT_EQ(band.x, v.header_width);
        EXPECT_EQ(band.width, static_cast<int32_t>(std::floor(length * 32.0 / 256 + 0.5)) + 6);
        EXPECT_EQ(band.start, 0);
        EXPECT_EQ(band.length, length);
        y += band.height;
    }
    EXPECT_EQ(v.segments[0].height, v.timeline_height);
    EXPECT_EQ(v.segments[1].height, v.master_track_height);
    EXPECT_EQ(BandOf(instrument)->height, 96);
    EXPECT_EQ(BandOf(folder)->height, 40);
    EXPECT_EQ(v.segments.back().color, 0u);
    EXPECT_EQ(v.content_height, y);
    EXPECT_EQ(v.content_width, v.segments[1].width + 20);
    // The track area runs from the top of the master track to the top of the end row, so it leaves
    // out both the timeline and the end row.
    EXPECT_EQ(v.track_area_height, y - v.segments.back().height - v.segments[1].y);
    // The pinned rows end where the first track band begins, here at index 2. Another pinned row
    // moves that index, as the voicing track does in the stored heights test.
    EXPECT_FLOAT_EQ(v.pinned_rows_height, static_cast<float>(v.segments[2].y));
}

TEST_F(SongViewTest, MasterTrackHoldsOneCellPerChordSlotAndMarksTheOneOutsideItsScale)
{
    SongView& v = MakeView();
    const segmentinfo& master = v.segments[1];
    ASSERT_TRUE(master.phrases);
    ASSERT_EQ(master.phrases->size(), 8u);
    for (const segmentphrase& cell : *master.phrases)
    {
        // The 6 added here is the same 6 pixels by which a band is wider than its ticks, so the
        // cells start after that margin and the last one ends at the band's right edge.
        EXPECT_EQ(cell.x, v.TicksToPixels(cell.fragment->start) + master.x + 6);
        EXPECT_EQ(cell.width, v.TicksToPixels(cell.fragment->length));
        EXPECT_EQ(cell.y, master.y);
        EXPECT_EQ(cell.height, v.master_track_height - v.line_height);
        EXPECT_EQ(cell.OutOfScale(), cell.fragment == outOfScale) << cell.fragment->chord.root;
    }
    // The slot outside its scale is the fourth cell, index 3. The root fragment has no cell of its
    // own, and the answer for it is a rectangle whose right and bottom are -1.
    const PRect rect = v.GetChordCellRect(outOfScale);
    EXPECT_EQ(rect.left, static_cast<float>((*master.phrases)[3].x));
    const PRect none = v.GetChordCellRect(song.rootFragment);
    EXPECT_EQ(none.right, -1.0f);
    EXPECT_EQ(none.bottom, -1.0f);
}

// Which tracks get a band under each condition.
TEST_F(SongViewTest, HiddenTracksAndClosedFoldersGetNoBand)
{
    struct row
    {
        const char* label;
        // A plain function pointer takes only lambdas without captures, so each change gets the
        // fixture as its argument.
        void (*change)(SongViewTest&);
        std::vector<const char*> names;
    };
    const row rows[] = {
        {"closed folder hides its children",
         [](SongViewTest& t) { t.folder->folderOpen = 0; },
         {"Piano", "Drums", "Guitar", "Rhythm", "Audio", "Folder"}},
        {"a folder id naming no track leaves the track unfoldered",
         [](SongViewTest& t)
         {
             // With the folder closed, Strings shows again because 999 matches no track, while
             // Bass still names the folder and stays hidden.
             t.folder->folderOpen = 0;
             t.childMuted->folderId = 999;
         },
         {"Piano", "Drums", "Guitar", "Rhythm", "Audio", "Folder", "Strings"}},
        {"metronome and live copy never appear",
         [](SongViewTest& t)
         {
             // The two tracks are added like ordinary ones and only then given the reserved ids,
             // so it is the id, not the type or the name, that keeps them out of the bands.
             t.AddTrack(Track::kTypeMIDI, "Metronome", 64)->id = Track::kPreviewTrackId;
             t.AddTrack(Track::kTypeMIDI, "Live", 64)->id = Track::kPreviewTrackId2;
         },
         {"Piano", "Drums", "Guitar", "Rhythm", "Audio", "Folder", "Strings", "Bass"}},
    };
    for (const row& r : rows)
    {
        // The view goes first because its bands point at the tracks deleted next. The list is
        // emptied after the loop, as it would otherwise keep dangling pointers, and BuildTracks
        // has to run before the change, which reaches the tracks through the fixture's members.
        view.reset();
        for (Track* track : song.tracks)
            delete track;
        song.tracks.MakeEmpty();
        BuildTracks();
        r.change(*this);
        MakeView();
        std::vector<std::string> names;
        for (const Track* track : BandTracks())
            names.emplace_back(track->name.String());
        // The expected names become std::string so that the text is compared; comparing const
        // char* would compare addresses.
        EXPECT_EQ(names, std::vector<std::string>(r.names.begin(), r.names.end())) << r.label;
    }
}

TEST_F(SongViewTest, StoredHeightsOutsideTheRangeShowAs128)
{
    // The accepted range is 8 to 2048 with both ends included. A value outside it is not clamped
    // to the nearer end: 5 does not become 8 and 3000 does not become 2048, both become 128.
    instrument->laneHeight = 5;
    percussion->laneHeight = 3000;
    guitar->laneHeight = 8;
    rhythm->laneHeight = 2048;
    // The voicing track has no Track object to hold its height, so the height comes from the
    // song's view state, under the same range rule.
    song.viewState.Set("voicing_track_height", KeyedValue(int32_t{3000}));
    SongView& v = MakeView();
    EXPECT_EQ(BandOf(instrument)->height, 128);
    EXPECT_EQ(BandOf(percussion)->height, 128);
    EXPECT_EQ(BandOf(guitar)->height, 8);
    EXPECT_EQ(BandOf(rhythm)->height, 2048);

    v.show_voicing_track = 1;
    v.RebuildLayout();
    ASSERT_EQ(v.segments[2].kind, SEG_VOICING_TRACK);
    EXPECT_EQ(v.segments[2].height, 128);
    EXPECT_FLOAT_EQ(v.pinned_rows_height, static_cast<float>(v.segments[3].y));

    // The Idea Tool keeps the stored height as it is, but a band is never shorter than its settings panel
    // needs: the piano takes part, the guitar track shows none.
    v.editing_mode = 4;
    v.RebuildLayout();
    EXPECT_GT(BandOf(instrument)->min_height, 5);
    EXPECT_EQ(BandOf(instrument)->height, BandOf(instrument)->min_height);
    EXPECT_EQ(BandOf(guitar)->height, 8);
    guitar->laneHeight = 5;
    v.RebuildLayout();
    EXPECT_EQ(BandOf(guitar)->height, 5);
}

TEST_F(SongViewTest, StructureStripComesFirstWhenShown)
{
    SongView& v = MakeView();
    ShowStructureStrip();
    v.RebuildLayout();
    ASSERT_GE(v.CountSegments(), 3);
    EXPECT_EQ(v.segments[0].kind, SEG_STRUCTURE_STRIP);
    EXPECT_EQ(v.segments[0].y, 0);
    // The halving is an integer division, so an odd timeline height loses its half pixel here and
    // in the sum below.
    EXPECT_EQ(v.segments[0].height, v.timeline_height / 2);
    EXPECT_EQ(v.segments[1].kind, SEG_TIMELINE);
    EXPECT_EQ(v.segments[2].kind, SEG_MASTER_TRACK);
    EXPECT_EQ(v.segments[2].y, v.timeline_height / 2 + v.timeline_height);
}

TEST_F(SongViewTest, CompositeModeShowsOneCompositeBandWithItsMembersControls)
{
    instrument->SetInComposite(true);
    percussion->SetInComposite(true); // never a member
    audio->SetInComposite(true);      // never a member
    childMuted->SetInComposite(true);
    song.showCompositeTrack = 1;
    SongView& v = MakeView();
    EXPECT_EQ(Kinds(),
              (std::vector<int32_t>{SEG_TIMELINE, SEG_MASTER_TRACK, SEG_COMPOSITE_TRACK, SEG_END_ROW}));
    EXPECT_EQ(v.segments[2].height, v.composite_track_height);
    ASSERT_NE(v.segments[2].piano_roll, nullptr);
    // Of the four marked tracks only the piano and the first folder child count. The member
    // controls start at index 3, six each, so the second member's begin at 3 + 6 = 9.
    EXPECT_EQ(v.segments[2].piano_roll->tracks.CountItems(), 2);
    // Three header controls, then six per member.
    EXPECT_EQ(v.header_items_3.CountItems(), 3 + 2 * 6);
    EXPECT_EQ(v.header_items_3.ItemAt(3)->id, FourCC("trc1"));
    EXPECT_EQ(v.header_items_3.ItemAt(3)->track, instrument);
    EXPECT_EQ(v.header_items_3.ItemAt(9)->track, childMuted);
}

TEST_F(SongViewTest, SongWithoutTracksHasNoCompositeBandEvenInCompositeMode)
{
    Song empty;
    // Builds the smallest usable structure by hand: a part, a line in it and one chord slot of
    // 1024 ticks, but no track.
    empty.rootFragment->AddChild(new SongFragment);
    empty.rootFragment->ChildAt(0)->AddChild(new SongFragment);
    SongFragment* slot = new SongFragment;
    slot->length = 1024;
    empty.rootFragment->ChildAt(0)->ChildAt(0)->AddChild(slot);
    empty.SetStructureChanged(false);
    empty.UpdateStructure();
    empty.showCompositeTrack = 1;
    view = std::make_unique<SongView>(&editor, &host);
    view->SetSong(&empty);
    EXPECT_EQ(Kinds(), (std::vector<int32_t>{SEG_TIMELINE, SEG_MASTER_TRACK, SEG_END_ROW}));
    // The view is a fixture member and would outlive the local song it points at, so it is dropped
    // before the song leaves scope.
    view.reset();
}

TEST_F(SongViewTest, LaneEditorsGetTheFlagsAndModeOfTheirTrack)
{
    SongView& v = MakeView();
    using namespace editing_flags;
    EXPECT_TRUE(BandOf(percussion)->piano_roll->flags & EF_DRUMS);
    EXPECT_FALSE(BandOf(instrument)->piano_roll->flags & EF_DRUMS);
    EXPECT_TRUE(BandOf(audio)->piano_roll->flags & EF_AUDIO_TRACK);
    EXPECT_FALSE(BandOf(audio)->piano_roll->flags & EF_NOTE_HIT);
    // Comparing with the mask demands both bits; a plain truth test would pass with just one of
    // them set.
    EXPECT_EQ(BandOf(rhythm)->piano_roll->flags & 0x80100000u, 0x80100000u);
    // A folder with its eye on (as a new one is) shows its tracks' notes in a view that edits nothing.
    ASSERT_NE(BandOf(folder)->piano_roll, nullptr);
    EXPECT_TRUE(v.IsFolderNoteView(BandOf(folder)->piano_roll));
    EXPECT_EQ(BandOf(folder)->piano_roll->mode, EM_DISPLAY);
    EXPECT_FALSE(BandOf(folder)->piano_roll->flags & EF_NOTE_HIT);
    EXPECT_EQ(BandOf(guitar)->piano_roll->mode, EM_TAB_DISPLAY);
    EXPECT_EQ(BandOf(instrument)->piano_roll->mode, EM_DISPLAY);

    // Note editing: lanes edit notes, the guitar tab its tablature.
    v.editing_mode = 1;
    v.RebuildLayout();
    EXPECT_EQ(BandOf(guitar)->piano_roll->mode, EM_TAB_EDIT);
    EXPECT_EQ(BandOf(instrument)->piano_roll->mode, EM_LANE_EDIT);

    // A lane keeps its piano roll across rebuilds; a type change clears the percussion bit on reuse.
    PhraseEditorElement2* drums = BandOf(percussion)->piano_roll;
    // The type changes on the existing track, so the rebuild finds the same lane again. The
    // pointer comparison proves the reuse, and the flag check proves that the old bit was not
    // carried over.
    percussion->type = Track::kTypeMIDI;
    v.editing_mode = 0;
    v.RebuildLayout();
    EXPECT_EQ(BandOf(percussion)->piano_roll, drums);
    EXPECT_FALSE(drums->flags & EF_DRUMS);
}

TEST_F(SongViewTest, NoteEditingAddsAVelocityLaneAndLeavingItRemovesIt)
{
    SongView& v = MakeView();
    v.editing_mode = 1;
    v.RebuildLayout();
    ASSERT_TRUE(instrument->HasCCCurve(SongView::kVelocityController));
    EXPECT_FALSE(audio->HasCCCurve(SongView::kVelocityController));
    EXPECT_FALSE(folder->HasCCCurve(SongView::kVelocityController));
    // The band is looked up after the rebuild, since a pointer into the old list may no longer be
    // valid. Reading band + 1 works because the bands lie in one contiguous list and the end row
    // follows the last track.
    const segmentinfo* band = BandOf(instrument);
    ASSERT_NE(band, nullptr);
    EXPECT_EQ((band + 1)->kind, SEG_CONTROLLER_LANE);
    EXPECT_EQ((band + 1)->track, instrument);

    v.editing_mode = 0;
    v.RebuildLayout();
    EXPECT_FALSE(instrument->HasCCCurve(SongView::kVelocityController));
    EXPECT_EQ((BandOf(instrument) + 1)->kind, SEG_TRACK);
}

TEST_F(SongViewTest, TrackHeadersListTheirControls)
{
    SongView& v = MakeView();
    auto ids = [](const segmentinfo* band)
    {
        std::vector<uint32_t> out;
        for (const mini_element_info* item : *band->controls)
            out.push_back(item->id);
        return out;
    };
    const std::vector<uint32_t> common = {FourCC("name"), FourCC("mute"), FourCC("solo"), FourCC("view"),
                                          FourCC("enve"), FourCC("vst "), FourCC("fold"), FourCC("eye_")};
    // Puts the controls that every track header shares between the ones special to a type. The
    // comparison covers the order too, so a control in the wrong place fails like a missing one.
    auto with = [&](std::initializer_list<uint32_t> front, std::initializer_list<uint32_t> back)
    {
        std::vector<uint32_t> out(front);
        out.insert(out.end(), common.begin(), common.end());
        out.insert(out.end(), back);
        return out;
    };
    // The named list keeps its backing array alive for as long as the variable, so it can be
    // passed on to with safely.
    const std::initializer_list<uint32_t> kinds = {FourCC("chor"), FourCC("scal"), FourCC("abso")};
    EXPECT_EQ(ids(BandOf(instrument)), with({FourCC("drgM")}, kinds));
    EXPECT_EQ(ids(BandOf(percussion)), with({FourCC("drgM")}, {}));
    // An audio track sounds inside the program: its level meter and gain slider follow.
    EXPECT_EQ(ids(BandOf(audio)), with({FourCC("drgA")}, {FourCC("vume"), FourCC("slid")}));
    EXPECT_EQ(ids(BandOf(folder)), with({}, {}));
    EXPECT_EQ(v.header_items_2.CountItems(), 2);
    EXPECT_EQ(v.header_items_1.CountItems(), 10);

    v.editing_mode = 1; // note editing has no conversion buttons
    v.RebuildLayout();
    EXPECT_EQ(ids(BandOf(instrument)), with({FourCC("drgM")}, {}));
}

TEST_F(SongViewTest, TicksAndPixelsConvertWithTheViewsZoom)
{
    SongView& v = MakeView();
    // 10 pixels at 32 per beat of 256 ticks are 10 * 256 / 32 = 80 ticks.
    EXPECT_EQ(v.PixelsToTicks(10), 80);
    EXPECT_EQ(v.TicksToPixels(80), 10);
    v.pixels_per_beat = 8;
    // The zoom is read at each conversion, so no rebuild is needed after changing it. Here 16 * 8
    // / 256 = 0.5.
    EXPECT_EQ(v.TicksToPixels(16), 1); // 0.5 rounds up
    EXPECT_EQ(v.TicksToPixels(15), 0); // 0.47 rounds down
    EXPECT_EQ(v.PixelsToTicks(3), 96);
    v.pixels_per_beat = 3;
    EXPECT_EQ(v.PixelsToTicks(1), 85); // 85.33 truncated
    // Truncation goes towards zero on both sides; rounding down would give -86.
    EXPECT_EQ(v.PixelsToTicks(-1), -85);
}
} // namespace
} // namespace song_view_segments_test
