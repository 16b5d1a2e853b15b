// The song view's zoom, scroll position and viewed fragment, and the timeline's time formats, travel with the
// composition: read when a composition is opened, written back before it is saved, kept when an undo step
// replaces the song.
#include "SongViewFixture.h"

#include "editor/KeyboardFocusHandler.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/timeline/TimeFormat.h"
#include "editor/timeline/TimelineSettings.h"
#include "editor/timeline/UITimecodeView2.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "model/song/SongViewState.h"
#include "tests/support/RecordingContext.h"
#include "tests/support/ScratchFolder.h"

#include <string>

namespace
{
// The fixture puts a real song editor context and its page over the test's song, and the tests
// push state through them in both directions. WriteEditorState copies the view's and the
// timeline's values into the song's viewState table, Save and Load carry that table through a
// file, and Open reads it back and shows the song. The context works on the song it was handed, so
// tests that show a song of their own hand the member song back before theirs is destroyed.
class SongViewHeldStateTest : public SongViewTest
{
public:
    // The order matters: the context gets its song before the panel is built, and the view is
    // asked for only after CreatePanel. The frame gives the view a definite size, without which
    // scroll limits would mean nothing.
    void SetUp() override
    {
        SongViewTest::SetUp();
        NameFragments(song);
        root = ContextRef::Adopt(new Context(nullptr, "app"));
        context = new SongEditorContext(&editor, root.Get(), &host);
        context->SetSong(&song);
        page.reset(context->CreatePanel());
        v = context->GetSongView();
        v->SetFrame(PRect{0, 0, 800, 300});
    }
    // Takes down in reverse: the page first, then the root reference the context was created
    // under. context and v are plain pointers and must not be used after this.
    void TearDown() override
    {
        page.reset();
        root = ContextRef();
    }

    // Needs a song whose root already has two parts of two lines each, so it runs after the
    // structure is built. Paths are made of these names, so two songs named here give equal paths
    // for the same place.
    static void NameFragments(Song& s)
    {
        SongFragment* top = s.rootFragment;
        top->ChildAt(0)->name.SetTo("Verse");
        top->ChildAt(1)->name.SetTo("Chorus");
        // Lines are named by their place.
        for (int part = 0; part < 2; ++part)
            for (int line = 0; line < 2; ++line)
                top->ChildAt(part)->ChildAt(line)->GetName();
    }
    std::string ChorusLinePath() const
    {
        return song.rootFragment->ChildAt(1)->ChildAt(0)->GetPath().String();
    }

    // What the editor does when a composition was opened: read its stored state, then show it.
    void Open(Song& opened)
    {
        // Reading the stored state has to come before SetSong: SetSong alone keeps what the view
        // shows, as the undo test below relies on.
        editor.GatherSongViewState();
        editor.ReadEditorState(&opened);
        context->SetSong(&opened);
    }

    // Without a data position this gives (-1, -1), which no test expects, so a missing position
    // cannot pass for a scroll of zero.
    PPoint Scroll() const
    {
        return v->DataPosition() != nullptr ? v->DataPosition()->scroll : PPoint{-1, -1};
    }

    ContextRef root;
    SongEditorContext* context = nullptr;
    std::unique_ptr<UIElement> page;
    SongView* v = nullptr;
};
} // namespace

TEST_F(SongViewHeldStateTest, AnOpenedCompositionShowsTheZoomScrollAndFragmentItKeeps)
{
    const std::string line = ChorusLinePath();
    // rfind with position 0 can match only at the very start, so a result of 0 means the path
    // begins with the prefix.
    ASSERT_EQ(line.rfind("/Chorus/", 0), 0u) << line;
    const struct
    {
        const char* label;
        // When false the key is left out of the table and the zoom beside it is ignored.
        bool withZoom;
        float zoom;
        bool withPosition;
        const char* path; // null: no key
        // The zoom expected after opening: a stored 0.25 is raised to 1, and a missing key leaves
        // the 32 set at the start of the row.
        float shownZoom;
        PPoint shownScroll;
        // A path that names no fragment, like a missing one, is expected to end at the root, "/".
        const char* shownPath;
    } rows[] = {
        {"everything stored", true, 160, true, line.c_str(), 160, {120, 40}, line.c_str()},
        {"a zoom below one", true, 0.25f, true, "/Verse", 1, {0, 40}, "/Verse"},
        {"no zoom key keeps the view's", false, 0, true, "/", 32, {120, 40}, "/"},
        {"a path naming nothing", true, 40, false, "/Bridge", 40, {0, 0}, "/"},
        {"no path key", true, 40, true, nullptr, 40, {120, 40}, "/"},
    };
    for (const auto& r : rows)
    {
        // Each row starts from the view's defaults, as after a new composition.
        SongViewState origin;
        // Without this reset the row with no zoom key would find the 1 left by the row before it
        // instead of 32.
        origin.pixelsPerBeat = 32;
        origin.activeViewPath.SetTo("/");
        v->TakeViewState(origin);
        // A fresh table drops the keys of the previous row; otherwise the row without a path would
        // still carry "/Bridge".
        song.viewState = KeyedValueTable();
        song.viewState.Set("range_start", KeyedValue(int32_t(0))); // some other key: the map is not empty
        if (r.withZoom) song.viewState.Set("songview_pixels_per_beat", KeyedValue(r.zoom));
        if (r.withPosition)
        {
            song.viewState.Set("songview_dataposition_x", KeyedValue(120.0f));
            song.viewState.Set("songview_dataposition_y", KeyedValue(40.0f));
        }
        if (r.path != nullptr) song.viewState.Set("active_view_path", KeyedValue(PString(r.path)));
        Open(song);
        EXPECT_FLOAT_EQ(v->pixels_per_beat, r.shownZoom) << r.label;
        EXPECT_FLOAT_EQ(Scroll().x, r.shownScroll.x) << r.label;
        EXPECT_FLOAT_EQ(Scroll().y, r.shownScroll.y) << r.label;
        EXPECT_STREQ(v->ActiveViewFragment()->GetPath().String(), r.shownPath) << r.label;
    }
}

TEST_F(SongViewHeldStateTest, ChangedViewSurvivesSaveAndReopen)
{
    ScratchFolder scratch;
    v->pixels_per_beat = 128;
    v->SetActiveViewFragment(song.rootFragment->ChildAt(1)->ChildAt(0));
    // The layout is rebuilt for the new zoom and fragment before scrolling, so that the scroll is
    // clamped against the content now shown.
    v->RebuildLayout();
    v->SetContentScroll(PPoint{90, 25}, false);
    v->ClampScroll();
    // The position is taken after clamping, since it may differ from the 90 and 25 asked for.
    const PPoint scrolled = Scroll();
    // A scroll of zero would also match a view that restored nothing, so both axes must have
    // moved.
    ASSERT_GT(scrolled.x, 0);
    ASSERT_GT(scrolled.y, 0);
    const int32_t masterHeight = v->master_track_height;

    // Save writes the song's own table, so the view's values must be copied into it first.
    editor.WriteEditorState(&song);
    const std::string path = scratch / "Held.vqCOMP";
    ASSERT_EQ(song.Save(path.c_str()), 0);
    // The fallbacks, 0 here and an empty string below, differ from the expected values, so a
    // missing key fails.
    EXPECT_FLOAT_EQ(song.viewState.Get<float>("songview_pixels_per_beat", 0), 128);
    EXPECT_EQ(song.viewState.Get<PString>("active_view_path", PString()).String(), ChorusLinePath());

    // The user looks elsewhere, then opens the saved composition again.
    v->pixels_per_beat = 8;
    v->SetActiveViewFragment(song.rootFragment);
    v->SetContentScroll(PPoint{0, 0}, false);
    Song reopened;
    ASSERT_EQ(reopened.Load(path.c_str()), 0);
    Open(reopened);
    EXPECT_FLOAT_EQ(v->pixels_per_beat, 128);
    EXPECT_FLOAT_EQ(Scroll().x, scrolled.x);
    EXPECT_FLOAT_EQ(Scroll().y, scrolled.y);
    EXPECT_EQ(v->ActiveViewFragment()->GetPath().String(), ChorusLinePath());
    // Equal paths would also match the old song's fragment; the owner shows that the view moved to
    // the reopened one.
    EXPECT_EQ(v->ActiveViewFragment()->song, &reopened);
    EXPECT_EQ(v->master_track_height, masterHeight);
    context->SetSong(&song); // before the reopened song goes away
}

TEST_F(SongViewHeldStateTest, AReplacedSongWithoutNewStateKeepsWhatTheViewShows)
{
    v->pixels_per_beat = 20;
    v->RebuildLayout();
    // An undo step swaps the song in; nothing was read from a file.
    Song snapshot;
    BuildStructureInto(snapshot);
    NameFragments(snapshot);
    // SetSong is called directly, not through Open, so no stored state is read.
    context->SetSong(&snapshot);
    EXPECT_FLOAT_EQ(v->pixels_per_beat, 20);

    // A composition whose view-state map is empty changes nothing either.
    Song older;
    BuildStructureInto(older);
    // This song does go through the read, but its table holds no keys.
    Open(older);
    EXPECT_FLOAT_EQ(v->pixels_per_beat, 20);
    context->SetSong(&song);
}

TEST_F(SongViewHeldStateTest, TheTimelinesFormatsTravelWithTheComposition)
{
    ScratchFolder scratch;
    TimelineSettings& timeline = context->Timeline();
    // 21 lies beyond the secondary codes but is a musical format.
    timeline.primaryFormat = time_format::kBarsBeatsSixteenths;
    timeline.secondaryFormat = time_format::kSMPTE25;
    editor.WriteEditorState(&song);
    EXPECT_EQ(song.viewState.Get<int32_t>("primary_timeformat", -1), time_format::kBarsBeatsSixteenths);
    EXPECT_EQ(song.viewState.Get<int32_t>("secondary_timeformat", -1), time_format::kSMPTE25);
    const std::string path = scratch / "Formats.vqCOMP";
    ASSERT_EQ(song.Save(path.c_str()), 0);

    timeline.primaryFormat = time_format::kBarsBeatsHundredths;
    timeline.secondaryFormat = time_format::kHoursThousandths;
    // Brings the displays to the changed formats, so that the checks on them below can pass only
    // if opening updates them.
    context->RefreshTimecodeViews();
    Song reopened;
    ASSERT_EQ(reopened.Load(path.c_str()), 0);
    Open(reopened);
    EXPECT_EQ(timeline.primaryFormat, time_format::kBarsBeatsSixteenths);
    EXPECT_EQ(timeline.secondaryFormat, time_format::kSMPTE25);
    ASSERT_NE(context->PrimaryTimecode(), nullptr);
    EXPECT_EQ(context->PrimaryTimecode()->GetFormat(), time_format::kBarsBeatsSixteenths);
    ASSERT_NE(context->SecondaryTimecode(), nullptr);
    EXPECT_EQ(context->SecondaryTimecode()->GetFormat(), time_format::kSMPTE25);
    context->SetSong(&song); // before the reopened song goes away
}

TEST_F(SongViewHeldStateTest, OpenedFormatsLeaveTheFocusedAreaAndAnnounceNoCursorMove)
{
    // Opening a composition moves no cursor and focuses nothing: only the displays of the formats change.
    KeyboardFocusHandler* focus = editor.GetFocusHandler();
    ASSERT_NE(focus, nullptr);
    focus->SetFocusArea(FourCC("trak"), 0);
    auto* listener = new RecordingContext(editor.GetBusContext(), "formats listener");
    listener->Subscribe("TimelinePositionChanged");
    listener->Subscribe("SongChanged");
    TimelineSettings& timeline = context->Timeline();
    // These differ from the formats stored below, so opening has a real change to make.
    timeline.primaryFormat = time_format::kBarsBeatsHundredths;
    timeline.secondaryFormat = time_format::kHoursThousandths;
    Song opened;
    BuildStructureInto(opened);
    NameFragments(opened);
    opened.viewState.Set("primary_timeformat", KeyedValue(int32_t(time_format::kBeatsSixteenths)));
    opened.viewState.Set("secondary_timeformat", KeyedValue(int32_t(time_format::kSMPTE25)));
    Open(opened);
    EXPECT_EQ(timeline.primaryFormat, time_format::kBeatsSixteenths);
    EXPECT_EQ(context->PrimaryTimecode()->GetFormat(), time_format::kBeatsSixteenths);
    EXPECT_EQ(focus->CurrentArea(), FourCC("trak"));
    // A notice sent after the open arrives after any the open sent.
    editor.GetBusContext()->Broadcast("SongChanged", nullptr, nullptr, 0, nullptr, true);
    // The SongChanged sent above arrives even if opening sent nothing, so the wait can end and the
    // loop has a name to check.
    ASSERT_TRUE(listener->WaitForCount(1));
    for (const std::string& name : listener->Names())
        EXPECT_EQ(name.find("TimelinePositionChanged"), std::string::npos) << name;
    context->SetSong(&song);
}

TEST_F(SongViewHeldStateTest, StoredFormatsThatNameNoFormatLeaveTheTimelinesOwn)
{
    const struct
    {
        const char* label;
        bool withFormats;
        // Held as KeyedValue so that a row can store another type: the last row's 1e12 is a double
        // far beyond the int32 range.
        KeyedValue primary;
        KeyedValue secondary;
    } rows[] = {
        {"no format keys", false, KeyedValue(int32_t(0)), KeyedValue(int32_t(0))},
        {"codes no list has", true, KeyedValue(int32_t(14)), KeyedValue(int32_t(99))},
        {"negative and huge", true, KeyedValue(int32_t(-2)), KeyedValue(1e12)},
    };
    for (const auto& r : rows)
    {
        TimelineSettings& timeline = context->Timeline();
        // Both start from valid formats that no row stores, so an unchanged value shows the stored
        // code was passed over.
        timeline.primaryFormat = time_format::kBeatsTicks;
        timeline.secondaryFormat = time_format::kSMPTE30;
        Song opened;
        BuildStructureInto(opened);
        NameFragments(opened);
        // With this key the first row tests absent format keys, not an empty table.
        opened.viewState.Set("range_start", KeyedValue(int32_t(0))); // the map is not empty
        if (r.withFormats)
        {
            opened.viewState.Set("primary_timeformat", r.primary);
            opened.viewState.Set("secondary_timeformat", r.secondary);
        }
        Open(opened);
        EXPECT_EQ(timeline.primaryFormat, time_format::kBeatsTicks) << r.label;
        EXPECT_EQ(timeline.secondaryFormat, time_format::kSMPTE30) << r.label;
        // opened lives for one pass of the loop, so the context must let go of it here each time.
        context->SetSong(&song);
    }
}
