// The pointer over each area of the song view: the shape tells what a press there would do, and the help text
// of a resting pointer what the spot is for. The moves come through the window as the user's do.
#include "SongViewMouseFixture.h"

#include "editor/TimelinePort.h"
#include "framework/PDrawSurface.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UICursor.h"
#include "ui/window/HelpTextPopup.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace SongViewHoverTest
{
// The test compares this text whole, so a change to the view's wording or markup has to be made
// here as well.
constexpr const char* kStructureHelp =
    "[b]Drag[/b] to rearrange lines.\n[b]Shift-drag[/b] to rearrange parts.\n[b]Ctrl-drag[/b] to zoom.\n"
    "[b]Alt-click[/b] to split/join lines.\n[b]Double-click[/b] to zoom in to a line.\n"
    "[b]Shift-double-click[/b] to zoom in to a part.\n[b]Right-click[/b] to select the line on the "
    "timeline.\n[b]Shift-right-click[/b] to select the part on the timeline.";
// Adjacent literals are joined as they stand, so the line breaks in the source add nothing to the
// text; its real breaks are the \n marks.
constexpr const char* kKeyboardHelp =
    "Drag the piano keyboard (or use the mouse wheel) to move the notes vertically.\nCtrl-drag (or "
    "Ctrl-mouse "
    "wheel) will zoom the keyboard.\nDouble-click will reset the piano keyboard to its default view.";

// Aims the pointer at an area by asking the current layout where that area is, then reads back the
// cursor, the markers, the hover state and the help text. Points are worked out when they are
// needed, because showing the strip or scrolling moves the rows.
class SongViewHover : public SongViewMouseTest
{
public:
    void SetUp() override
    {
        // The strip has to be switched on before the layout is rebuilt, or Strip() would have no
        // band to find. The frame at the end paints the view once, and ControlOf depends on that
        // paint for the places of the header controls.
        SongViewMouseTest::SetUp();
        ShowStructureStrip();
        v->RebuildLayout();
        v->UpdateLayout(false);
        v->Invalidate();
        window->RunFrame();
        // Every case starts from a shape no area gives.
        UICursor::SetTo(CURSOR_WAIT, window);
    }

    void Move(PPoint at, uint32_t modifiers = 0, PMessage* dragged = nullptr)
    {
        // The modifiers are held for this one move and released after it, so a following move
        // without them starts with no key down. The window takes whole pixels, so a point at 100.7
        // arrives as 100.
        platform.SetModifiers(modifiers);
        window->DispatchMouseMoved(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y), dragged);
        platform.SetModifiers(0);
    }
    std::string HelpAt(PPoint at)
    {
        // Asks the view for the text directly and sends no move, so a test need not wait for the
        // pointer to rest.
        v->UpdateHelpText(at);
        return v->HelpText().String();
    }
    // The centre of a header control as the last paint placed it (window units).
    PPoint ControlOf(TObjectList<mini_element_info*>* list, uint32_t id) const
    {
        // Hidden and unavailable controls are passed over even when their id matches. A null list
        // or an id that is not found ends in (-1, -1), which the help tests catch by asserting
        // that x is not negative before they use the point.
        if (list != nullptr)
            for (const mini_element_info* control : *list)
                if (control->id == id && control->visible != 0 && control->available != 0)
                    return PPoint(control->x + control->width / 2, control->y + control->height / 2);
        return PPoint(-1, -1);
    }
    const segmentinfo& Master() const { return Band(segment_kind::SEG_MASTER_TRACK); }
    const segmentinfo& Timeline() const { return Band(segment_kind::SEG_TIMELINE); }
    const segmentinfo& Strip() const { return Band(segment_kind::SEG_STRUCTURE_STRIP); }
    const segmentinfo& EndRow() const { return Band(segment_kind::SEG_END_ROW); }
    // A point in the first chord cell's name area, dx from its left edge (or from its right edge when < 0).
    PPoint InChord(size_t index, float dx) const
    {
        const segmentphrase& cell = (*Master().phrases)[index];
        // With a cell at x 200 and 100 wide, dx 40 gives 240 and dx -2 gives 298, just inside the
        // right edge.
        const float x =
            dx >= 0 ? static_cast<float>(cell.x) + dx : static_cast<float>(cell.x + cell.width) + dx;
        // Cells are kept in content pixels, so the horizontal scroll comes off to give a window
        // position. The vertical scroll stays out of it, because the master track keeps its place
        // while the tracks below it scroll.
        return PPoint(x - v->RoundedScroll().x, static_cast<float>(cell.y) + 3);
    }
    // The structure strip's split marker or the master track's chord marker.
    bool MarkerShown() const
    {
        // A marker whose top and bottom are equal has no height and counts as hidden. Either of
        // the two being raised is enough here, so a test that cares which one it is must look at
        // the fields themselves.
        return v->split_marker.bottom > v->split_marker.top || v->chord_marker.bottom > v->chord_marker.top;
    }
};

struct hover_case
{
    const char* area;
    // A function and not a fixed point, so that the place is worked out from the layout when the
    // row runs.
    std::function<PPoint(SongViewHover&)> at;
    uint32_t modifiers;
    CursorShape cursor;
    bool marker;
};

TEST_F(SongViewHover, EachAreaShowsTheCursorOfWhatAPressThereDoes)
{
    // A selected range changes what the timeline offers: the same upper half would then give the
    // grab or resize shape inside the range or at its ends, and the pencil row below would fail.
    editor.GetTimelinePort().ClearSelection();
    // The ticks rest on the fixture's song: 512 falls inside the first chord, 1024 on the boundary
    // after it, and 2048 between two lines of the structure strip. A change to that song moves the
    // expected cursors with it.
    const hover_case cases[] = {
        {"timeline, upper half without a range", [](SongViewHover& t) { return t.At(t.Timeline(), 2048, 2); },
         0, CURSOR_PENCIL, false},
        {"timeline, lower half",
         [](SongViewHover& t)
         { return t.At(t.Timeline(), 2048, static_cast<float>(t.Timeline().height) - 2); },
         0, CURSOR_ARROW, false},
        {"timeline, its end",
         [](SongViewHover& t) { return t.At(t.Timeline(), t.song.rootFragment->length, 2); }, 0,
         CURSOR_SIZE_WE, false},
        {"master track, inside a chord", [](SongViewHover& t) { return t.InChord(1, 40); }, 0, CURSOR_ARROW,
         false},
        {"master track, a chord's end", [](SongViewHover& t) { return t.InChord(0, -2); }, 0, CURSOR_SIZE_WE,
         false},
        {"master track, a chord's start", [](SongViewHover& t) { return t.InChord(1, 2); }, 0, CURSOR_SIZE_WE,
         false},
        {"master track, Alt inside a chord splits", [](SongViewHover& t) { return t.At(t.Master(), 512, 3); },
         SongView::kAltKey, CURSOR_SCISSORS, true},
        {"master track, Alt on a boundary glues", [](SongViewHover& t) { return t.At(t.Master(), 1024, 3); },
         SongView::kAltKey, CURSOR_GLUE, true},
        {"master track, Alt at the song's start", [](SongViewHover& t) { return t.At(t.Master(), 0, 3); },
         SongView::kAltKey, CURSOR_ARROW, false},
        {"structure strip, inside a line", [](SongViewHover& t) { return t.At(t.Strip(), 1024); }, 0,
         CURSOR_ARROW, false},
        {"structure strip, between two lines", [](SongViewHover& t) { return t.At(t.Strip(), 2048); }, 0,
         CURSOR_SIZE_WE, false},
        {"structure strip, Alt inside a line splits", [](SongViewHover& t) { return t.At(t.Strip(), 1024); },
         SongView::kAltKey, CURSOR_SCISSORS, true},
        {"structure strip, Alt between two lines glues",
         [](SongViewHover& t) { return t.At(t.Strip(), 2048); }, SongView::kAltKey, CURSOR_GLUE, true},
        {"master header, its lower edge",
         [](SongViewHover& t)
         { return PPoint(20, static_cast<float>(t.Master().y + t.Master().height) - 2); },
         0, CURSOR_SIZE_NS, false},
        {"master header, its border with the lanes",
         [](SongViewHover& t) { return PPoint(static_cast<float>(t.Master().x) - 3, t.At(t.Master(), 0).y); },
         0, CURSOR_SIZE_WE, false},
        {"timeline header, its border with the lanes",
         [](SongViewHover& t)
         { return PPoint(static_cast<float>(t.Timeline().x) - 3, t.At(t.Timeline(), 0).y); },
         0, CURSOR_SIZE_WE, false},
        {"track header, its lower edge",
         [](SongViewHover& t)
         {
             const segmentinfo* band = t.BandOf(t.instrument);
             // Track bands scroll with the view, so the vertical scroll comes off their y. The
             // master and timeline rows above leave it out because they are pinned.
             return PPoint(20, static_cast<float>(band->y + band->height) - 2 - t.v->RoundedScroll().y);
         },
         0, CURSOR_SIZE_NS, false},
        {"track header, inside",
         [](SongViewHover& t)
         {
             const segmentinfo* band = t.BandOf(t.instrument);
             return PPoint(4, static_cast<float>(band->y + band->height / 2) - t.v->RoundedScroll().y);
         },
         0, CURSOR_ARROW, false},
        {"add-track row, its corner",
         [](SongViewHover& t)
         {
             const segmentinfo& row = t.EndRow();
             // Two pixels in from the right and the bottom edge, with both scroll offsets taken
             // off, is where the two resize directions meet.
             return PPoint(static_cast<float>(row.x + row.width) - 2 - t.v->RoundedScroll().x,
                           static_cast<float>(row.y + row.height) - 2 - t.v->RoundedScroll().y);
         },
         0, CURSOR_SIZE_ALL, false},
    };
    for (const hover_case& c : cases)
    {
        SCOPED_TRACE(c.area);
        UICursor::SetTo(CURSOR_WAIT, window);
        // From a spot that clears the marker, so that each case shows its own.
        Move(PPoint(4, 4));
        Move(c.at(*this), c.modifiers);
        EXPECT_EQ(UICursor::CurrentShape(), c.cursor);
        EXPECT_EQ(MarkerShown(), c.marker);
    }

    // The Alt marker is the master track's own: it stands where the cut would go, at the tick under the
    // pointer, down to the chord's bottom above the caption strip.
    Move(At(Master(), 1024, 3), SongView::kAltKey);
    const segmentphrase& cell = (*Master().phrases)[0];
    // The marker's bottom is compared with this cell's further down, so make sure first that index
    // 0 really is the chord at the song's start.
    ASSERT_EQ(cell.fragment->start, 0);
    // MarkerShown is true for either marker, so the strip's own one has to be seen cleared before
    // the chord marker's values mean anything.
    EXPECT_EQ(v->split_marker.bottom, 0);
    EXPECT_EQ(v->chord_marker.tick, 1024);
    // The line stands one pixel left of the tick's whole pixel: a tick at x 300.6 is cut to 300
    // and the marker is at 299.
    EXPECT_FLOAT_EQ(v->chord_marker.x, static_cast<float>(static_cast<int32_t>(At(Master(), 1024).x) - 1));
    EXPECT_EQ(v->chord_marker.top, Master().y);
    EXPECT_EQ(v->chord_marker.bottom, cell.y + cell.height);
    // The master track draws it over its chords, dashed red and white from the row's top.
    window->RedrawAll();
    window->RunFrame();
    const PDrawSurface* drawn = platform.GetWindowSurface(window->GetNativeWindow());
    ASSERT_NE(drawn, nullptr);
    const auto mx = static_cast<int>(v->chord_marker.x);
    // One pixel below the row's top lies in a red dash and five pixels below it in a white one.
    // The first pixel row under the chord must be neither colour, which shows that the line stops
    // at the marker's bottom and leaves the captions clear.
    EXPECT_EQ(drawn->PixelAt(mx, Master().y + 1), 0xFFFF5555u);
    EXPECT_EQ(drawn->PixelAt(mx, Master().y + 5), 0xFFFFFFFFu);
    const int below = cell.y + cell.height;
    EXPECT_NE(drawn->PixelAt(mx, below), 0xFFFF5555u);
    EXPECT_NE(drawn->PixelAt(mx, below), 0xFFFFFFFFu);
    // Without Alt, or away from the master track, the marker goes.
    Move(At(Master(), 1536, 3));
    EXPECT_FALSE(MarkerShown());
    Move(At(Master(), 1024, 3), SongView::kAltKey);
    ASSERT_TRUE(MarkerShown());
    // Alt is still held in this move, so it is the change of area alone that has to clear the
    // marker.
    Move(At(Timeline(), 1024, 2), SongView::kAltKey);
    EXPECT_FALSE(MarkerShown());

    // The loop range: its ends resize, inside moves it, outside draws a new one.
    editor.GetTimelinePort().SetSelection(1024, 3072);
    const PPoint start = At(Timeline(), 1024, 2);
    // The range runs from tick 1024 to 3072. Its ends are tried one pixel to the left of their
    // ticks, tick 2048 lies inside and 4096 beyond. All four points share the y of the timeline's
    // upper half, where the pencil is offered.
    for (const auto& [x, cursor] :
         {std::pair{start.x - 1, CURSOR_SIZE_WE}, std::pair{At(Timeline(), 2048).x, CURSOR_GRAB},
          std::pair{At(Timeline(), 3072).x - 1, CURSOR_SIZE_WE},
          std::pair{At(Timeline(), 4096).x, CURSOR_PENCIL}})
    {
        Move(PPoint(x, start.y));
        EXPECT_EQ(UICursor::CurrentShape(), cursor) << x;
    }

    // Leaving the view gives the arrow back and takes the marker away.
    Move(At(Strip(), 1024), SongView::kAltKey);
    ASSERT_TRUE(MarkerShown());
    // The exit is handed straight to the view, because Move has no way to name the transit.
    v->MouseMoved(PPoint(-10, -10), UI_TRANSIT_EXITED, nullptr);
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_ARROW);
    EXPECT_FALSE(MarkerShown());
}

TEST_F(SongViewHover, ADragKeepsItsCursorAndLiveModeTriggers)
{
    // Both spots below give a shape of their own when nothing is dragged, as the table in the test
    // above shows. The wait shape still being there afterwards means that the view left the cursor
    // to the drag.
    UICursor::SetTo(CURSOR_WAIT, window);
    PMessage dragged(FourCC("DRpr"));
    Move(At(Timeline(), 2048, 2), 0, &dragged);
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_WAIT);
    Move(InChord(0, -2), 0, &dragged);
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_WAIT);

    // A file dragged over a track's header marks the track a drop there would fill, as a phrase does.
    PMessage file(SongView::kDropCode);
    file.AddString("file", "/tmp/song.mid");
    const segmentinfo* band = BandOf(instrument);
    // The middle of the band's height keeps the point away from the lower edge, which belongs to
    // resizing.
    Move(PPoint(20, static_cast<float>(band->y + band->height / 2) - v->RoundedScroll().y), 0, &file);
    EXPECT_EQ(v->hovered_track, instrument);
    const segmentinfo* audioBand = BandOf(audio);
    Move(PPoint(20, static_cast<float>(audioBand->y + audioBand->height / 2) - v->RoundedScroll().y), 0,
         &file);
    // The move before this one left the instrument marked, so the view has to take that mark away
    // and not merely refrain from setting a new one.
    EXPECT_EQ(v->hovered_track, nullptr) << "an audio track takes no notes";
    v->MouseMoved(PPoint(-10, -10), UI_TRANSIT_EXITED, nullptr);

    ASSERT_TRUE(window->LockWindow());
    v->editing_mode = 7;
    window->UnlockWindow();
    Move(At(Timeline(), 2048, 2));
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_PLAY);
    // The view's playback mode with its own gestures takes no hover at all.
    v->editing_mode = 5;
    // The move before left the play shape behind. Setting the wait shape first makes the check
    // tell something: if mode 5 handled the move at all, by giving play, pencil or arrow, the wait
    // shape would be gone.
    UICursor::SetTo(CURSOR_WAIT, window);
    Move(At(Timeline(), 2048, 2));
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_WAIT);
    v->editing_mode = 0;
}

// The scale, tempo and signature captions under the master track's chords light up under the pointer (a
// press there opens their popup); the arrow stays, the help is the chord's, and moving off or leaving the
// view puts the caption back in its own colour.
TEST_F(SongViewHover, TheCaptionUnderThePointerLightsUp)
{
    // The first cell shows all three captions, the 7/8 part its tempo and signature.
    const auto captionAt = [&](size_t index, PRect segmentphrase::*which)
    {
        const segmentphrase& cell = (*Master().phrases)[index];
        const PRect& r = cell.*which;
        // Caption rectangles are relative to their cell, so the cell's corner is added. A cell at
        // x 200 with a caption from 4 to 44 gives 224, less the horizontal scroll.
        return PPoint(static_cast<float>(cell.x) + (r.left + r.right) / 2 - v->RoundedScroll().x,
                      static_cast<float>(cell.y) + (r.top + r.bottom) / 2);
    };
    // Slots 1, 2 and 3 hold the cell whose scale, tempo or signature caption is lit, and null
    // otherwise. Comparing all three together also catches a second caption that is lit at the
    // same time.
    const auto hovered = [&] { return std::vector<void*>{v->hover[1], v->hover[2], v->hover[3]}; };
    // The hover slots are compared by address. The table below takes these addresses once, when it
    // is built, so they hold just as long as the master track's list of cells is not rebuilt or
    // moved during the test.
    const auto cell = [&](size_t index) -> void* { return &(*Master().phrases)[index]; };
    const struct
    {
        const char* caption;
        size_t cell;
        // A pointer to member lets a row name which of the cell's caption rectangles to aim at, so
        // one loop serves all three kinds.
        PRect segmentphrase::*rect;
        std::vector<void*> lit;
    } cases[] = {
        {"the first scale", 0, &segmentphrase::scale_caption, {cell(0), nullptr, nullptr}},
        {"the first tempo", 0, &segmentphrase::tempo_caption, {nullptr, cell(0), nullptr}},
        {"the first signature", 0, &segmentphrase::signature_caption, {nullptr, nullptr, cell(0)}},
        {"the 7/8 part's tempo", 4, &segmentphrase::tempo_caption, {nullptr, cell(4), nullptr}},
        {"the 7/8 part's signature", 4, &segmentphrase::signature_caption, {nullptr, nullptr, cell(4)}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.caption);
        const PRect& r = (*Master().phrases)[c.cell].*c.rect;
        // An empty rectangle would still give a point, somewhere on the chord, and the hover check
        // would then fail without telling why.
        ASSERT_GT(r.right, r.left) << "the cell shows no such caption";
        Move(PPoint(4, 4));
        // The start from no lit caption matters because neighbouring rows share a cell: a slot
        // left over from the row before would otherwise show up beside the expected one.
        ASSERT_EQ(hovered(), (std::vector<void*>{nullptr, nullptr, nullptr}));
        UICursor::SetTo(CURSOR_WAIT, window);
        const PPoint at = captionAt(c.cell, c.rect);
        Move(at);
        EXPECT_EQ(hovered(), c.lit);
        EXPECT_EQ(UICursor::CurrentShape(), CURSOR_ARROW);
        // Just the label is searched for, since the value after it differs between the cells:
        // 120.00 BPM in the first part and 96.00 in the 7/8 part.
        EXPECT_NE(HelpAt(at).find("\n\nTempo: [b]"), std::string::npos) << "the chord's own help";
    }

    // Drawn in the hover colour, and back in its own once the pointer is elsewhere.
    const PPoint at = captionAt(4, &segmentphrase::tempo_caption);
    const auto captionPixels = [&]
    {
        // Redraws the whole window and copies the caption's rectangle row by row, so that two
        // pictures can be compared as plain vectors. They match up only while the layout and the
        // scroll stay the same between the calls.
        window->RedrawAll();
        window->RunFrame();
        const PDrawSurface* drawn = platform.GetWindowSurface(window->GetNativeWindow());
        const segmentphrase& c = (*Master().phrases)[4];
        const PRect& r = c.tempo_caption;
        std::vector<uint32_t> pixels;
        // The cell, the caption's offset and the scroll are turned into whole pixels one by one.
        // The loops stop before the right and bottom edges, so a caption from 4 to 44 gives 40
        // columns.
        const int left = c.x + static_cast<int>(r.left) - static_cast<int>(v->RoundedScroll().x);
        for (int y = c.y + static_cast<int>(r.top); y < c.y + static_cast<int>(r.bottom); ++y)
            for (int x = left; x < left + static_cast<int>(r.right - r.left); ++x)
                pixels.push_back(drawn->PixelAt(x, y));
        return pixels;
    };
    // The plain picture is taken with the pointer on the same chord but beside its captions, so
    // anything drawn for hovering the chord itself is in both pictures and does not count as a
    // difference.
    Move(InChord(4, 20));
    const std::vector<uint32_t> plain = captionPixels();
    Move(at);
    // Checked before the paint and again after it. If painting dropped the hover, the second
    // picture could show the caption in its own colour, and the comparison would not say where it
    // was lost.
    ASSERT_EQ(v->hover[2], cell(4));
    const std::vector<uint32_t> lit = captionPixels();
    EXPECT_EQ(v->hover[2], cell(4)) << "after the paint";
    EXPECT_NE(lit, plain) << "the caption in the hover colour";
    Move(InChord(4, 20));
    EXPECT_EQ(hovered(), (std::vector<void*>{nullptr, nullptr, nullptr}));
    // Equal pixel for pixel to the first picture, so no trace of the hover colour may stay behind
    // after the pointer moves off.
    EXPECT_EQ(captionPixels(), plain);
    Move(at);
    ASSERT_EQ(v->hover[2], cell(4));
    v->MouseMoved(PPoint(-10, -10), UI_TRANSIT_EXITED, nullptr);
    EXPECT_EQ(v->hover[2], nullptr) << "leaving the view";
    // Alt's split line over a chord leaves a lit caption alone (it shows the cut, not a caption).
    Move(PPoint(4, 4));
    Move(at);
    ASSERT_EQ(v->hover[2], cell(4));
    // Tick 512 is in the first chord while the lit caption belongs to cell 4. The slot is
    // therefore kept from the earlier move and not found again under the pointer.
    Move(At(Master(), 512, 3), SongView::kAltKey);
    EXPECT_TRUE(MarkerShown());
    EXPECT_EQ(v->hover[2], cell(4));
}

struct help_case
{
    const char* area;
    std::function<PPoint(SongViewHover&)> at;
    // Runs before the point is worked out, so a change made here can affect both the place and the
    // text. What it does to the song stays in force for the rows after it; the loop puts back the
    // editing mode and nothing else.
    std::function<void(SongViewHover&)> setup;
    std::string text; // the whole text, or with contains its parts
    std::vector<std::string> contains;
};

TEST_F(SongViewHover, TheRestingPointerGetsTheHelpOfTheSpot)
{
    const auto none = [](SongViewHover&) {};
    // Returns a function that looks up the band and its controls when the row runs, so no pointer
    // to a control is held while the table is built.
    const auto trackControl = [](uint32_t id)
    { return [id](SongViewHover& t) { return t.ControlOf(t.BandOf(t.instrument)->controls.get(), id); }; };
    // The order of the rows counts. The mute row that expects a muted track needs childSoloed to
    // be solo, and the row after it clears that solo for the rest of the test, so the two cannot
    // be swapped.
    const help_case cases[] = {
        {"structure strip", [](SongViewHover& t) { return t.At(t.Strip(), 1024); }, none, kStructureHelp, {}},
        {"a chord of the first part",
         [](SongViewHover& t) { return t.InChord(0, 20); },
         none,
         "",
         {"[b]C", "\n[*2](", "\n\nScale: [b]", "[c:00FF30]C[/c]", "\n\nTempo: [b]120.00 BPM[/b]",
          "\n\n[b]Alt-click[/b] to split/join chords.\n[b]Shift-drag[/b] the edge to stretch selected "
          "chords.\n"
          "Holding [b]Ctrl[/b] preserves harmonic rhythm,\nholding [b]Alt[/b] swaps chords during "
          "dragging."}},
        {"the chord outside its scale",
         [](SongViewHover& t) { return t.InChord(3, 20); },
         none,
         "",
         {"\nChord has out of scale notes!"}},
        {"a chord of the 7/8 part",
         [](SongViewHover& t) { return t.InChord(4, 20); },
         none,
         "",
         {"Tempo: [b]96.00 BPM[/b]"}},
        {"an empty lane", [](SongViewHover& t) { return t.At(*t.BandOf(t.instrument), 2048); }, none, "", {}},
        {"the timeline's structure button",
         [](SongViewHover& t) { return t.ControlOf(&t.v->header_items_2, FourCC("stru")); },
         none,
         "Click to display parts and lines at the top of the timeline.",
         {}},
        {"the master header's chord naming button",
         [](SongViewHover& t) { return t.ControlOf(&t.v->header_items_1, FourCC("cde1")); },
         none,
         "Set chord naming scheme (letters or universal notation)",
         {}},
        {"a track's mute while another track is solo",
         trackControl(FourCC("mute")),
         none,
         "Track is muted.\nClick to unmute.",
         {}},
        {"a track's mute with no track solo",
         trackControl(FourCC("mute")),
         [](SongViewHover& t) { t.childSoloed->solo = 0; },
         "Track is not muted.\nClick to mute.",
         {}},
        {"a track's solo",
         trackControl(FourCC("solo")),
         none,
         "Track is not solo.\nClick to make it solo.",
         {}},
        {"a lane's piano keyboard",
         [](SongViewHover& t)
         {
             const segmentinfo* band = t.BandOf(t.instrument);
             // The keyboard lies at the right end of the header, so three pixels inside the
             // header's edge is on it, at half the band's height and with the scroll taken off.
             return PPoint(static_cast<float>(t.v->header_width) - 3,
                           static_cast<float>(band->y + band->height / 2) - t.v->RoundedScroll().y);
         },
         none,
         kKeyboardHelp,
         {}},
        {"a lane's piano keyboard in the Idea tool",
         [](SongViewHover& t)
         {
             const segmentinfo* band = t.BandOf(t.instrument);
             return PPoint(static_cast<float>(t.v->header_width) - 3,
                           static_cast<float>(band->y + band->height / 2) - t.v->RoundedScroll().y);
         },
         [](SongViewHover& t) { t.v->editing_mode = 4; },
         "",
         {}},
    };
    for (const help_case& c : cases)
    {
        SCOPED_TRACE(c.area);
        c.setup(*this);
        const PPoint at = c.at(*this);
        // Stops at a control that was not found, whose point is (-1, -1), before the help is asked
        // for a place outside the view.
        ASSERT_GE(at.x, 0);
        const std::string text = HelpAt(at);
        // A row that lists parts has each of them searched for on its own, so their order and the
        // text between them are left open. The other rows fix the text to the last character.
        if (c.contains.empty())
            EXPECT_EQ(text, c.text);
        else
            for (const std::string& part : c.contains)
                EXPECT_NE(text.find(part), std::string::npos) << part << "\nin: " << text;
        v->editing_mode = 0;
    }
}

// The help as the window shows it after the pointer rests: the bubble by the pointer, over the view.
TEST_F(SongViewHover, TheHelpBubblesOfEachAreaAsTheGoldenImages)
{
    // The golden images belong to one theme, so it is chosen before any of the bubbles is drawn.
    ThemeScope theme{"Dark V5"};
    const struct
    {
        const char* golden;
        std::function<PPoint(SongViewHover&)> at;
    } areas[] = {
        {"songview_help_structure_strip", [](SongViewHover& t) { return t.At(t.Strip(), 1024); }},
        {"songview_help_chord", [](SongViewHover& t) { return t.InChord(3, 20); }},
        {"songview_help_track_mute", [](SongViewHover& t)
         { return t.ControlOf(t.BandOf(t.instrument)->controls.get(), FourCC("mute")); }},
        {"songview_help_keyboard",
         [](SongViewHover& t)
         {
             const segmentinfo* band = t.BandOf(t.instrument);
             return PPoint(static_cast<float>(t.v->header_width) - 3,
                           static_cast<float>(band->y + band->height / 2) - t.v->RoundedScroll().y);
         }},
    };
    for (const auto& area : areas)
    {
        SCOPED_TRACE(area.golden);
        const PPoint at = area.at(*this);
        ASSERT_GE(at.x, 0);
        const std::string text = HelpAt(at);
        ASSERT_FALSE(text.empty());
        // The window's tool tip, where the window opens it, once it has faded in.
        const HelpTextPopup popup(window, PPoint(at.x + 16, at.y + 16), text.c_str(), nullptr);
        // An id of 0 means that no layer was opened, and there would be nothing to look up or
        // close below.
        ASSERT_NE(popup.layerId, 0u);
        UIWindowBase::layer_info* layer = window->FindLayer(popup.layerId);
        ASSERT_NE(layer, nullptr);
        // Ends the fade by hand. Without this the picture would depend on how far the bubble's
        // opacity had come when the frame was drawn.
        layer->animating = false;
        layer->opacity = 1;
        window->RedrawAll();
        window->RunFrame();
        const PDrawSurface* drawn = platform.GetWindowSurface(window->GetNativeWindow());
        ASSERT_NE(drawn, nullptr);
        // These local sizes of the cut-out hide the fixture's constants of the same name, which is
        // why the view's own size is written with its class name below.
        constexpr int kWidth = 560;
        constexpr int kHeight = 340;
        // The cut-out starts 20 pixels left of and above the pointer but stays inside the window:
        // x 100 gives 80, and x 10 gives 0 instead of -10. The view has to be at least 560 by 340,
        // because std::clamp needs its lower bound not to exceed the upper one.
        const int left =
            std::clamp(static_cast<int>(at.x) - 20, 0, static_cast<int>(SongViewMouseTest::kWidth) - kWidth);
        const int top = std::clamp(static_cast<int>(at.y) - 20, 0,
                                   static_cast<int>(SongViewMouseTest::kHeight) - kHeight);
        PDrawSurface cut;
        cut.InitFromRect(PRect{0, 0, static_cast<float>(kWidth), static_cast<float>(kHeight)});
        // The target is filled row by row with kWidth pixels to a row, while the source is read in
        // window coordinates shifted by the cut-out's corner.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                cut.Pixels()[y * kWidth + x] = drawn->PixelAt(left + x, top + y);
        EXPECT_TRUE(MatchesGolden(cut, area.golden));
        // The bubble has to be gone before the next area is drawn, or it could appear in that
        // picture too.
        window->CloseLayer(popup.layerId, true, false);
        window->RunFrame();
    }
}
} // namespace SongViewHoverTest
