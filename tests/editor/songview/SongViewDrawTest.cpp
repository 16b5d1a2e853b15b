#include "SongViewFixture.h"

#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongViewTheme.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/PixelTable.h"
#include "ui/toolkit/ColorBlending.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <new>
#include <vector>

namespace song_view_draw_test
{

using namespace segment_kind;

namespace
{
// Every picture is drawn with the embedded fonts and the built-in "Dark V5" theme, so it is the same on
// every machine. Regenerate after a deliberate change with
//     VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_songview_tests --gtest_filter='SongViewDraw*'
class SongViewDraw : public SongViewTest
{
public:
    void SetUp() override
    {
        SongViewTest::SetUp();
        UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
    }

    PDrawSurface Paint(SongView& v, int width, int height)
    {
        PDrawSurface surface = MakeSurface(width, height, 0xFF000000);
        v.SetFrame(PRect{0, 0, static_cast<float>(width), static_cast<float>(height)});
        v.Draw(&surface);
        return surface;
    }
};

struct golden_case
{
    const char* name;
    int width, height;
    float zoom;
};

TEST_F(SongViewDraw, FixtureMatchesItsPicturesAtTwoZoomsAndTwoSizes)
{
    const golden_case cases[] = {
        {"songview_1280x720_zoom8", 1280, 720, 8},
        {"songview_1280x720_zoom32", 1280, 720, 32},
        {"songview_1920x1080_zoom8", 1920, 1080, 8},
        {"songview_1920x1080_zoom32", 1920, 1080, 32},
    };
    SongView& v = MakeView();
    v.timeline_position = 2048 + 512;
    for (const golden_case& c : cases)
    {
        v.pixels_per_beat = c.zoom;
        v.UpdateLayout(false);
        EXPECT_TRUE(MatchesGolden(Paint(v, c.width, c.height), c.name)) << c.name;
    }
}

int CountDifferingPixels(const PDrawSurface& a, const PDrawSurface& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height()) return a.Width() * a.Height();
    int differing = 0;
    for (int32_t y = 0; y < a.Height(); ++y)
        for (int32_t x = 0; x < a.Width(); ++x)
            differing += a.PixelAt(x, y) != b.PixelAt(x, y) ? 1 : 0;
    return differing;
}

// The colours come from the theme in force at each draw: another theme shows at once, and going back gives
// the first picture pixel for pixel, also through a theme that covers only part of the entries.
TEST_F(SongViewDraw, AnotherThemeAndBackGiveTheFirstPictureAgain)
{
    SongView& v = MakeView();
    v.pixels_per_beat = 8;
    v.UpdateLayout(false);
    const PDrawSurface first = Paint(v, 640, 480);
    for (const char* other : {"Desert", "Lirra.Default"})
    {
        UIColorManager::Get()->ApplyBuiltinTheme(other, false);
        EXPECT_GT(CountDifferingPixels(Paint(v, 640, 480), first), 0) << other << " shows";
        UIColorManager::Get()->ApplyBuiltinTheme("Dark V5", false);
        EXPECT_EQ(CountDifferingPixels(Paint(v, 640, 480), first), 0) << "back from " << other;
    }
}

// A phrase of the notes given, each a quarter note after the one before.
PhraseInstance* AddNamedPhrase(Track* track, int32_t start, const char* name,
                               std::initializer_list<int> pitches)
{
    auto* instance = new PhraseInstance();
    const int32_t length = 256 * static_cast<int32_t>(pitches.size());
    instance->length = length;
    instance->definition.length = length;
    instance->definition.name = name;
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = length;
    int32_t at = 0;
    for (const int pitch : pitches)
    {
        list.AddEvent(PhraseNoteEvent(at, 256, pitch, 100));
        at += 256;
    }
    instance->definition.notes = list;
    instance->edit_notes = list;
    instance->rendered_notes = list;
    track->AddPhrase(instance, start);
    return instance;
}

// A composition opened after another may have its tracks where tracks of the one before lay, once those are
// freed (here in memory the test holds, as the allocator may hand a freed track's memory to the next). Each
// new track's phrase shows in a lane of its own, on the track's own vertical view, with its name, as a view
// that never showed the composition before shows it; a lane taken over kept the old lane's view: rows of one
// pixel (the phrase a small block without its name) or scrolled above the notes (no phrase at all).
TEST_F(SongViewDraw, TracksWhereFreedTracksLayShowTheirPhrasesInLanesOfTheirOwn)
{
    struct alignas(Track) track_memory
    {
        std::byte bytes[sizeof(Track)];
    };
    const auto memory = std::make_unique<track_memory[]>(2);
    auto placeTrack = [&](int slot, Song& owner, const char* name)
    {
        auto* track = new (&memory[static_cast<size_t>(slot)])
            Track(Track::kTypeMIDI, owner.nextTrackId++, nullptr, &owner, false);
        track->SetName(name);
        track->laneHeight = 96;
        owner.AddTrack(track);
        return track;
    };
    auto freeTrack = [](Song& owner, Track* track)
    {
        ASSERT_EQ(owner.DetachTrack(track->id), track);
        track->~Track();
    };

    Track* zoomed = placeTrack(0, song, "Zoomed");
    Track* scrolled = placeTrack(1, song, "Scrolled");
    SongView& v = MakeView();
    v.pixels_per_beat = 8;
    v.UpdateLayout(false);
    std::vector<PhraseEditorElement2*> oldLanes;
    for (const segmentinfo& band : v.segments)
        if (band.piano_roll != nullptr) oldLanes.push_back(band.piano_roll);
    ASSERT_NE(BandOf(zoomed), nullptr);
    ASSERT_NE(BandOf(scrolled), nullptr);
    // The user's vertical views of the two lanes: zoomed out to rows of a pixel, scrolled up to the top keys.
    BandOf(zoomed)->piano_roll->fixedRowHeight = 1.0f;
    BandOf(scrolled)->piano_roll->fixedLowPitch = 100;

    // The composition before lets its two tracks go, and the next one's two tracks are made in their place.
    freeTrack(song, zoomed);
    freeTrack(song, scrolled);
    Song opened;
    BuildStructureInto(opened);
    Track* melody = placeTrack(0, opened, "Melody");
    Track* chords = placeTrack(1, opened, "Chords");
    ASSERT_EQ(static_cast<void*>(melody), static_cast<void*>(zoomed));
    ASSERT_EQ(static_cast<void*>(chords), static_cast<void*>(scrolled));
    // The second was saved with its lane scrolled to its own place.
    chords->editorScrollRow = 55;
    AddNamedPhrase(melody, 0, "Tune", {60, 64, 67, 72});
    AddNamedPhrase(chords, 1024, "Pads", {60, 63, 67});
    v.SetSong(&opened);
    const PDrawSurface shown = Paint(v, 900, 400);

    for (Track* track : {melody, chords})
    {
        SCOPED_TRACE(track->GetName().String());
        const segmentinfo* band = BandOf(track);
        ASSERT_NE(band, nullptr);
        PhraseEditorElement2* lane = band->piano_roll;
        ASSERT_NE(lane, nullptr);
        EXPECT_EQ(std::find(oldLanes.begin(), oldLanes.end(), lane), oldLanes.end())
            << "the lane of the track that lay there was taken over";
        EXPECT_EQ(lane->fixedLowPitch, track->editorScrollRow);
        EXPECT_EQ(lane->fixedRowHeight, track->editorZoom);
        EXPECT_GT(lane->rowHeight, 1.0f) << "rows of a pixel show the phrase as a block without its name";
        const PRect box = lane->GetPhraseBox(track->phrases.ItemAt(0));
        const PRect frame = lane->GetFrame();
        EXPECT_TRUE(box.top >= frame.top && box.bottom <= frame.bottom)
            << "the phrase's notes lie out of its lane's view: " << box.top << ".." << box.bottom << " in "
            << frame.top << ".." << frame.bottom;
    }
    {
        SongView fresh(&editor, &host);
        fresh.pixels_per_beat = 8;
        fresh.SetSong(&opened);
        EXPECT_EQ(CountDifferingPixels(shown, Paint(fresh, 900, 400)), 0)
            << "the composition looks otherwise than in a view that never showed another";
    }

    view.reset();
    freeTrack(opened, melody);
    freeTrack(opened, chords);
}

// The song view remembers which manager it registered its entries in. A manager made after the last one
// ended (the next plug-in instance in a host) gets them again, even where it takes the freed one's place
// and holds as many entries.
TEST_F(SongViewDraw, ANewManagerInTheFreedOnesPlaceGetsTheViewsEntriesAgain)
{
    ForgetProcessColours();
    // Without the theme's unnamed entries the manager lacks the view's until the view registers them.
    auto withoutTheViewsEntries = []
    {
        UIColorManager* manager = UIColorManager::Acquire(nullptr);
        manager->RemoveInvalidColors();
        return manager;
    };
    UIColorManager* first = withoutTheViewsEntries();
    const uint32_t header = song_theme::Colour(song_theme::kTrackHeader);
    ASSERT_NE(header, song_theme::kTrackHeader << 16) << "the view registered its entry";
    const int entries = first->CountEntries();
    UIColorManager::Release(nullptr);
    ASSERT_EQ(UIColorManager::Current(), nullptr) << "the last unit's release ends the manager";

    UIColorManager* second = withoutTheViewsEntries();
    // Ids above the entry numbers stand for the entries another panel would have added.
    for (uint32_t id = 0x1000000; second->CountEntries() < entries; ++id)
        second->RegisterColor(id, 0xFF000000, "Other panel");
    EXPECT_EQ(song_theme::Colour(song_theme::kTrackHeader), header);
    UIColorManager::Release(nullptr);
}

TEST_F(SongViewDraw, StructureStripVoicingTrackAndScrolledDownMatchTheirPictures)
{
    SongView& v = MakeView();
    ShowStructureStrip();
    v.show_voicing_track = 1;
    v.RebuildLayout();
    v.SetFrame(PRect{0, 0, 1280, 400});
    v.SetContentScroll(PPoint{0, 150}, false);
    v.ClampScroll();
    EXPECT_TRUE(MatchesGolden(Paint(v, 1280, 400), "songview_strip_voicing_scrolled"));
}

TEST_F(SongViewDraw, StructureStripDrawsNamedLineBoxesTheSplitMarkerAndKeepsTheFirstLabelInView)
{
    SongView& v = MakeView();
    ShowStructureStrip();
    v.pixels_per_beat = 48;
    v.RebuildLayout();
    v.SetFrame(PRect{0, 0, 900, 160});
    const segmentinfo& strip = v.segments[0];
    ASSERT_EQ(strip.kind, SEG_STRUCTURE_STRIP);
    // The marker of the boundary drag between the verse's two lines.
    v.split_marker = {strip.y, strip.y + strip.height, strip.x + 6 + v.TicksToPixels(2048)};
    PDrawSurface marked = Paint(v, 900, 160);
    EXPECT_TRUE(MatchesGolden(marked, "songview_strip_boxes_marker"));
    // Dashes of four pixels, red first, two pixels wide.
    const int x = v.split_marker.x;
    for (int dx : {-1, 0})
    {
        EXPECT_EQ(marked.PixelAt(x + dx, strip.y + 1), 0xFFFF5555u) << dx;
        EXPECT_EQ(marked.PixelAt(x + dx, strip.y + 5), 0xFFFFFFFFu) << dx;
    }
    EXPECT_NE(marked.PixelAt(x + 1, strip.y + 1), 0xFFFF5555u);

    // Scrolled so that the first line starts left of the view: its label slides right, to its box's end.
    v.split_marker = {};
    v.SetContentScroll(PPoint{200, 0}, false);
    v.ClampScroll();
    EXPECT_TRUE(MatchesGolden(Paint(v, 900, 160), "songview_strip_first_label_clamped"));
}

// A part held by a lines drag (Shift): each of its line boxes is dimmed and edged in white.
TEST_F(SongViewDraw, StructureStripEdgesTheBoxesOfAHeldPart)
{
    SongView& v = MakeView();
    ShowStructureStrip();
    v.pixels_per_beat = 48;
    v.RebuildLayout();
    v.SetFrame(PRect{0, 0, 900, 160});
    SongFragment* part = song.rootFragment->ChildAt(0);
    std::vector<uint32_t> colours;
    for (int i = 0; i < part->CountChildren(); ++i)
    {
        colours.push_back(part->ChildAt(i)->colour);
        part->ChildAt(i)->colour = BlendColors(part->ChildAt(i)->colour, 0x50000000);
    }
    v.structure_drag = part;
    EXPECT_TRUE(MatchesGolden(Paint(v, 900, 160), "songview_strip_held_part"));
    v.structure_drag = nullptr;
    for (int i = 0; i < part->CountChildren(); ++i)
        part->ChildAt(i)->colour = colours[static_cast<size_t>(i)];
}

TEST_F(SongViewDraw, PinnedRowsCoverTheScrolledRows)
{
    SongView& v = MakeView();
    const int32_t masterBottom = v.segments[1].y + v.segments[1].height;
    PDrawSurface still = Paint(v, 800, 400);
    v.SetContentScroll(PPoint{0, 60}, false);
    v.ClampScroll();
    ASSERT_EQ(v.DataPosition()->scroll.y, 60);
    PDrawSurface scrolled = Paint(v, 800, 400);
    // The pinned rows do not move; the first track's header moved up under them.
    for (int y = 0; y < masterBottom; ++y)
        ASSERT_EQ(scrolled.PixelAt(40, y), still.PixelAt(40, y)) << y;
    EXPECT_EQ(scrolled.PixelAt(2, masterBottom + 1), still.PixelAt(2, masterBottom + 60 + 1));
}

TEST_F(SongViewDraw, PlayCursorIsDrawnOnlyInsideTheComposition)
{
    SongView& v = MakeView();
    v.pixels_per_beat = 8;
    v.UpdateLayout(false);
    const int32_t length = song.rootFragment->length;
    const struct
    {
        int32_t position;
        bool shown;
    } rows[] = {{0, true}, {1024, true}, {length + 64, true}, {length + 65, false}, {-1, false}};
    for (const auto& r : rows)
    {
        v.timeline_position = r.position;
        PDrawSurface surface = Paint(v, 1400, 500);
        const int x = v.header_width + v.TicksToPixels(std::max(0, r.position)) + 6;
        // The line is one colour from the master track down through the tracks, and differs beside it.
        const int inMaster = v.segments[1].y + v.segments[1].height - 2;
        const int inTrack = v.segments[2].y + 5;
        const bool line = surface.PixelAt(x, inMaster) == surface.PixelAt(x, inTrack) &&
                          surface.PixelAt(x, inTrack) != surface.PixelAt(x + 3, inTrack);
        EXPECT_EQ(line, r.shown) << r.position;
    }
    v.timeline_position = 1024;
    const PRect rect = v.GetCursorRect();
    EXPECT_FLOAT_EQ(rect.left, static_cast<float>(v.header_width + 32 + 6 - v.cursor_half_width));
    EXPECT_FLOAT_EQ(rect.top, static_cast<float>(v.timeline_height - 2 * v.cursor_half_width));
    EXPECT_FLOAT_EQ(rect.bottom, static_cast<float>(v.timeline_height + v.track_area_height));
}

TEST_F(SongViewDraw, LineByLineModeFillsOnlyTheBackground)
{
    SongView& v = MakeView();
    v.editing_mode = 5;
    PDrawSurface surface = Paint(v, 300, 200);
    const uint32_t header = song_theme::Colour(song_theme::kTrackHeader);
    EXPECT_EQ(surface.PixelAt(150, 100), header);
    EXPECT_NE(surface.PixelAt(150, 0), header);
}

// The header arranges its controls in two rows when there is room for the name above mute and solo.
TEST_F(SongViewTest, TrackHeaderUsesTwoRowsOnlyWhenTheyFit)
{
    SongView& v = MakeView();
    TObjectList<mini_element_info*>& list = *BandOf(instrument)->controls;
    auto find = [&](uint32_t id)
    {
        for (mini_element_info* item : list)
            if (item->id == id) return item;
        return static_cast<mini_element_info*>(nullptr);
    };
    const float g = PFontManager::ScaleSize(0.2f);
    const float twoRows = std::max(find(FourCC("solo"))->height, find(FourCC("mute"))->height) +
                          find(FourCC("name"))->height + g;
    v.LayoutTrackHeaderControls(list, 10, 100, 200, twoRows);
    EXPECT_EQ(find(FourCC("view"))->visible, 1);
    EXPECT_FLOAT_EQ(find(FourCC("mute"))->y, 100 + find(FourCC("name"))->height + g);
    EXPECT_FLOAT_EQ(find(FourCC("name"))->x, 10 + find(FourCC("drgM"))->width);
    // The note-kind buttons need a third row: all three or none.
    EXPECT_EQ(find(FourCC("chor"))->visible, 0);
    EXPECT_EQ(find(FourCC("abso"))->visible, 0);
    v.LayoutTrackHeaderControls(list, 10, 100, 200, 200);
    EXPECT_EQ(find(FourCC("chor"))->visible, 1);
    EXPECT_EQ(find(FourCC("scal"))->visible, 1);
    EXPECT_EQ(find(FourCC("abso"))->visible, 1);

    v.LayoutTrackHeaderControls(list, 10, 100, 200, twoRows - 1);
    EXPECT_FLOAT_EQ(find(FourCC("mute"))->x, 10);
    EXPECT_FLOAT_EQ(find(FourCC("mute"))->y, 100);
    EXPECT_FLOAT_EQ(find(FourCC("solo"))->x, 10 + find(FourCC("mute"))->width + g);
    EXPECT_FLOAT_EQ(find(FourCC("name"))->x, find(FourCC("solo"))->x + find(FourCC("solo"))->width + g);
    for (uint32_t hidden : {FourCC("view"), FourCC("vst "), FourCC("enve"), FourCC("chor"), FourCC("abso")})
        EXPECT_EQ(find(hidden)->visible, 0) << std::hex << hidden;
    EXPECT_EQ(find(FourCC("name"))->visible, 1);
}

TEST_F(SongViewTest, FolderHeaderInOneRowShowsFoldMuteSoloEyeThenTheName)
{
    SongView& v = MakeView();
    TObjectList<mini_element_info*>& list = *BandOf(folder)->controls;
    v.LayoutFolderHeaderControls(list, 0, 0, 200, 10);
    std::vector<std::pair<float, uint32_t>> placed;
    for (mini_element_info* item : list)
        if (item->visible != 0) placed.emplace_back(item->x, item->id);
    std::sort(placed.begin(), placed.end());
    std::vector<uint32_t> order;
    for (const auto& p : placed)
        order.push_back(p.second);
    EXPECT_EQ(order, (std::vector<uint32_t>{FourCC("fold"), FourCC("mute"), FourCC("solo"), FourCC("eye_"),
                                            FourCC("name")}));
}

TEST_F(SongViewTest, MasterHeaderOnceTooLowKeepsItsGenerateButtonUnavailable)
{
    SongView& v = MakeView();
    v.editing_mode = 4;
    v.RebuildLayout();
    TObjectList<mini_element_info*>& list = v.header_items_1;
    mini_element_info* gene = list.ItemAt(list.CountItems() - 1);
    ASSERT_EQ(gene->id, FourCC("gene"));
    v.LayoutMasterHeaderControls(list, 0, 0, 2);
    EXPECT_EQ(gene->available, 0);
    v.LayoutMasterHeaderControls(list, 0, 0, 300);
    EXPECT_EQ(gene->available, 0);
    v.RebuildLayout();
    EXPECT_EQ(v.header_items_1.ItemAt(v.header_items_1.CountItems() - 1)->available, 1);
}

TEST_F(SongViewTest, CompositeHeaderInOneRowHidesEveryMemberRow)
{
    instrument->SetInComposite(true);
    childMuted->SetInComposite(true);
    song.showCompositeTrack = 1;
    SongView& v = MakeView();
    v.LayoutCompositeHeaderControls(v.header_items_3, 0, 0, 5);
    for (int i = 3; i < v.header_items_3.CountItems(); ++i)
        EXPECT_EQ(v.header_items_3.ItemAt(i)->visible, 0) << i;
    v.LayoutCompositeHeaderControls(v.header_items_3, 0, 0, 400);
    for (int i = 3; i < v.header_items_3.CountItems(); ++i)
        EXPECT_EQ(v.header_items_3.ItemAt(i)->visible, 1) << i;
}
} // namespace

TEST_F(SongViewDraw, TimelineRowShowsTheTimelineRangeOutsideLiveMode)
{
    SongView& v = MakeView();
    v.pixels_per_beat = 32;
    v.UpdateLayout(false);
    song.liveKeyMap.MakeEmpty();
    const segmentinfo* timeline = nullptr;
    for (const segmentinfo& band : v.segments)
        if (band.kind == SEG_TIMELINE) timeline = &band;
    ASSERT_NE(timeline, nullptr);
    // Tick 1536 lies in the middle of the range 1024-2048, in the upper half of the row.
    const int x = timeline->x + 6 + (1536 - timeline->start) * 32 / 256;
    const int y = timeline->y + 2;
    const uint32_t plain = Paint(v, 1280, 720).PixelAt(x, y);
    editor.GetTimelinePort().SetSelection(1024, 2048);
    EXPECT_NE(Paint(v, 1280, 720).PixelAt(x, y), plain);
    v.editing_mode = 7;
    EXPECT_EQ(Paint(v, 1280, 720).PixelAt(x, y), plain);
}
} // namespace song_view_draw_test
