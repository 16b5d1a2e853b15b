#include "PhraseEditorFixture.h"

#include "editor/TESKEditor.h"
#include "model/song/Track.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementFlags.h"

#include <gtest/gtest.h>

namespace phrase_editor_rubber_band_test
{

using namespace editing_flags;

namespace
{
// A note editor at (100, 0), 512 × 200: a quarter every 64 pixels, rows of 10 pixels from pitch 48.
struct RubberScene
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    TestWindow window;
    std::unique_ptr<PhraseInstance> phrase =
        MakeInstance(0, 2048, {{0, 256, 60}, {256, 256, 62}, {512, 256, 64}, {768, 256, 66}});
    PhraseEditorElement2 element{nullptr, 0, EM_EDIT_NOTES};

    RubberScene()
    {
        element.window = &window;
        element.SetFrame(PRect{100, 0, 612, 200});
        element.SetTickRange(0, 2048);
        element.SetHorizontalZoom(64);
        element.bottomVisiblePitch = 48;
        element.rowHeight = 10;
        element.AddPhraseInstance(phrase.get());
    }

    std::string Selected() const
    {
        std::string out;
        for (const PhraseNoteEvent& note : phrase->edit_notes.events)
            out += (note.flags & PhraseNoteEvent::kSelected) != 0 ? 'x' : '.';
        return out;
    }
};
} // namespace

TEST(PhraseEditorRubberBand, AReleaseBeforeASidewaysMoveIsAClick)
{
    RubberScene scene;
    scene.window.mouse = PPoint{150, 100};
    scene.window.mouseButtons = 0;
    int calls = 0;
    EXPECT_FALSE(scene.element.HandleRubberSelection(PPoint{150, 90}, [&](auto...) { ++calls; }));
    EXPECT_EQ(calls, 0);
    EXPECT_LT(scene.element.rubberAnchorX, 0);
}

TEST(PhraseEditorRubberBand, TheBandGrowsAndShrinksTheSelectionAndThenDisappears)
{
    RubberScene scene;
    // Press left of the first note, below row 60; then up over 60 and 62, then on to 64, then back.
    scene.window.mouse = PPoint{110, 95}; // moved sideways: the band starts
    scene.window.mouseButtons = 1;
    scene.window.trackPoints = {{110, 95}, {180, 75}, {200, 55}, {260, 35}, {180, 75}, {101, 91}};
    std::vector<std::pair<int, std::string>> seen;
    std::vector<float> corners;
    const bool done = scene.element.HandleRubberSelection(
        PPoint{104, 90},
        [&](PhraseEditorElement2* element, int phase, float x1, float y1, float x2, float y2)
        {
            PhraseEditorElement2::RubberBox_SelectEditedNotes(element, phase, x1, y1, x2, y2);
            seen.emplace_back(phase, scene.Selected());
            corners.push_back(x2);
            corners.push_back(y2);
            EXPECT_GE(element->rubberAnchorX, 0) << "shown while it runs";
        });
    EXPECT_TRUE(done);
    const std::vector<std::pair<int, std::string>> expected = {
        {0, "...."}, // 8 × 8 pixels to the right of and below the press: rows 58 and 59 only
        {1, "x..."}, {1, "xx.."}, {1, "xxx."}, {1, "x..."}, {1, "...."}, {2, "...."},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(corners[0], 12);        // anchor 4 + 8
    EXPECT_EQ(corners[1], 98);        // anchor 90 + 8
    EXPECT_EQ(corners.end()[-4], -4); // x 1 lies within 8 pixels left of the anchor: held 8 to its left
    EXPECT_LT(scene.element.rubberAnchorX, 0);
    EXPECT_LT(scene.element.rubberCornerX, 0);
}

TEST(PhraseEditorRubberBand, TrackNotesAreSelectedAcrossTracksAndDrumHitsCountSixteenTicks)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    TestWindow window;
    Track track(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    PhraseInstance* phrase = MakeInstance(512, 1024, {{0, 1, 60}, {256, 256, 60}, {512, 256, 62}}).release();
    phrase->track = &track;
    track.phrases.AddItem(phrase);
    for (bool drums : {false, true})
    {
        SCOPED_TRACE(drums);
        PhraseEditorElement2 element(nullptr, 0x5B0B & ~EF_LEFT_INSET, EM_LANE_EDIT);
        if (drums) element.flags |= EF_DRUMS;
        element.window = &window;
        element.AddTrack(&track);
        element.SetFrame(PRect{0, 0, 512, 200});
        element.SetTickRange(0, 2048);
        element.SetHorizontalZoom(64);
        element.bottomVisiblePitch = 48;
        element.rowHeight = 10;
        element.verticalOffset = 0;
        // Rows 60 to 61, ticks 520 to 760 (x 130 to 190): from bottom to top and from top to bottom alike.
        for (bool upwards : {false, true})
        {
            const float y1 = upwards ? 79 : 61, y2 = upwards ? 61 : 79;
            PhraseEditorElement2::RubberBox_SelectTrackNotes(&element, 1, 130, y1, 190, y2);
            const PhraseNoteList& notes = phrase->edit_notes;
            // The first note is a tick long: only as a 16-tick drum hit does it reach tick 520.
            EXPECT_EQ((notes.EventAt(0).flags & PhraseNoteEvent::kSelected) != 0, drums);
            EXPECT_EQ((notes.EventAt(1).flags & PhraseNoteEvent::kSelected) != 0, false);
            EXPECT_EQ((notes.EventAt(2).flags & PhraseNoteEvent::kSelected) != 0, false);
        }
        // Touching a note's end tick selects it (a drum hit ends 16 ticks after its start).
        PhraseEditorElement2::RubberBox_SelectTrackNotes(&element, 1, 256, 61, 300, 79);
        EXPECT_EQ((phrase->edit_notes.EventAt(1).flags & PhraseNoteEvent::kSelected) != 0, !drums);
    }
}

TEST(PhraseEditorRubberBand, NewlySelectedNotesSoundOnceAndAnOldCursorGoes)
{
    RubberScene scene;
    scene.editor.Options().enablePreview = 1;
    scene.editor.Options().notePreview = 0x2;
    std::vector<std::string> heard;
    scene.element.auditionOutput = [&](const std::vector<PhraseEditorAuditionNote>& notes, bool onTracks)
    {
        EXPECT_FALSE(onTracks);
        std::string call;
        for (const PhraseEditorAuditionNote& note : notes)
            call += std::to_string(note.pitch) + " ";
        heard.push_back(call);
    };
    scene.window.fRememberedCursor = CURSOR_PENCIL;
    scene.window.mouse = PPoint{110, 95};
    scene.window.mouseButtons = 1;
    scene.window.trackPoints = {{180, 75}, {200, 55}, {260, 35}, {180, 75}, {260, 35}};
    scene.element.HandleRubberSelection(PPoint{104, 90}, PhraseEditorElement2::RubberBox_SelectEditedNotes);
    // Each note sounds when it comes into the band, again when it comes back in.
    EXPECT_EQ(heard, (std::vector<std::string>{"60 ", "62 ", "64 ", "62 64 "}));
    EXPECT_EQ(scene.window.fRememberedCursor.load(), 0);
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_ARROW);

    // Without the rubber band's bit the band selects silently.
    RubberScene silent;
    silent.editor.Options().enablePreview = 1;
    silent.editor.Options().notePreview = 0xFD;
    int calls = 0;
    silent.element.auditionOutput = [&](const std::vector<PhraseEditorAuditionNote>&, bool) { ++calls; };
    silent.window.mouse = PPoint{110, 95};
    silent.window.mouseButtons = 1;
    silent.window.trackPoints = {{260, 35}};
    silent.element.HandleRubberSelection(PPoint{104, 90}, PhraseEditorElement2::RubberBox_SelectEditedNotes);
    EXPECT_EQ(silent.Selected(), "xxx.");
    EXPECT_EQ(calls, 0);
}

// The view the element sits in scrolls sideways while the pointer is in the zone at either edge of the scroll
// group around it: by half the pointer's depth in the zone, within the data's extent.
TEST(PhraseEditorRubberBand, TheViewScrollsAtTheEdgesOfItsScrollGroup)
{
    UIElement group(ui_group_kind::kScrollGroup, "scroll group", 1, 1);
    group.SetFrame(PRect{0, 0, 400, 200});
    auto* view = new UIElement(PRect{0, 0, 400, 200}, "view", 0, 1, 1000, 1, 1000, 0, 0);
    group.AddChild(view);
    view->SetFrame(PRect{0, 0, 400, 200});
    view->MakeDataPosition()->dataRect = PRect{0, 0, 2000, 200};
    view->MakeDataPosition()->scroll = PPoint{100, 0};
    auto* element = new PhraseEditorElement2(nullptr, 0, EM_EDIT_NOTES);
    view->AddChild(element);
    element->autoScrollHeaderWidth = 50;

    const std::pair<float, float> steps[] = {
        {10, 80},    // 40 pixels into the left zone: 20 back
        {200, 80},   // between the zones: nothing
        {398, 95},   // 30 pixels into the right zone: 15 on
        {-400, 0},   // far out on the left: never before the start
        {4000, 1600} // far out on the right: never past the extent less the visible width
    };
    for (const auto& [x, expected] : steps)
    {
        EXPECT_EQ(element->AutoScrollAtEdge(x), x != 200) << x;
        EXPECT_EQ(view->GetDataPosition().x, expected) << x;
    }

    // Without a scroll group around the view there is nothing to scroll, and the step says it is done.
    PhraseEditorElement2 alone(nullptr, 0, EM_EDIT_NOTES);
    EXPECT_TRUE(alone.AutoScrollAtEdge(0));
}

namespace
{
// Three phrases on an editable track, a quarter every 64 pixels and rows of 10 pixels from pitch 48 (pitch 60
// at y 75, 64 at y 35): A at 0 (one note 0–256, pitch 60), B at 512 (640–768, pitch 64), C at 1024
// (1536–1792, pitch 60). A second track, whose editing is disabled, holds a marked phrase D over them all.
struct MarkScene
{
    Track track{Track::kTypeMIDI, 1, nullptr, nullptr, false};
    Track disabled{Track::kTypeMIDI, 1, nullptr, nullptr, false};
    PhraseEditorElement2 element{nullptr, 0, EM_DISPLAY};
    PhraseInstance* d = nullptr;

    MarkScene()
    {
        auto add = [](Track& to, std::unique_ptr<PhraseInstance> phrase)
        {
            phrase->track = &to;
            to.phrases.AddItem(phrase.get());
            return phrase.release();
        };
        add(track, MakeInstance(0, 512, {{0, 256, 60}}));
        add(track, MakeInstance(512, 512, {{128, 128, 64}}));
        add(track, MakeInstance(1024, 1024, {{512, 256, 60}}));
        d = add(disabled, MakeInstance(0, 2048, {{0, 2048, 60}}));
        d->selected = 1;
        disabled.compositeMode = 1;
        element.AddTrack(&track);
        element.AddTrack(&disabled);
        element.SetFrame(PRect{0, 0, 512, 200});
        element.SetTickRange(0, 2048);
        element.SetHorizontalZoom(64);
        element.bottomVisiblePitch = 48;
        element.rowHeight = 10;
    }

    void MarkAll()
    {
        for (int i = 0; i < track.phrases.CountItems(); ++i)
            track.phrases.ItemAt(i)->selected = 1;
    }

    std::string Marks() const
    {
        std::string out;
        for (int i = 0; i < track.phrases.CountItems(); ++i)
            out += track.phrases.ItemAt(i)->selected != 0 ? 'x' : '.';
        return out;
    }
};
} // namespace

// The band marks the phrases holding a note inside it and unmarks every other phrase of the editable tracks.
TEST(PhraseEditorRubberBand, TheBandMarksThePhrasesWhoseNotesItTouches)
{
    struct Case
    {
        float x1, y1, x2, y2;
        const char* marks;
    };
    const Case cases[] = {
        {0, 75, 70, 75, "x.."},   // row 60, ticks 0–280
        {70, 75, 0, 75, "x.."},   // the same box drawn from the other side
        {0, 75, 512, 75, "x.x"},  // row 60 over the whole range
        {0, 75, 512, 35, "xxx"},  // rows 60 to 64, from bottom to top
        {0, 35, 512, 75, "xxx"},  // and from top to bottom
        {65, 35, 155, 75, "..."}, // ticks 260–620: the gap between A's and B's notes
        {64, 35, 160, 75, "xx."}, // ticks 256–640: touching A's note end and B's note start
        {0, -5, 512, -20, "..."}, // above the note area: no row
        {0, 55, 512, 55, "..."},  // row 62 holds no note
    };
    for (const Case& c : cases)
    {
        MarkScene scene;
        scene.MarkAll();
        PhraseEditorElement2::RubberBox_MarkPhrases(&scene.element, 1, c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(scene.Marks(), c.marks) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        EXPECT_EQ(scene.d->selected, 1) << "a track whose editing is disabled keeps its marks";
    }
}

// The song view's range selection marks the phrases that the ticks between two window x positions cover:
// one that starts in the range, or starts before it and reaches past its first tick.
TEST(PhraseEditorRubberBand, ATickRangeMarksThePhrasesItCovers)
{
    struct Case
    {
        float left, right;
        const char* marks;
    };
    const Case cases[] = {
        {128, 128, ".x."}, // tick 512: A's end does not count, B's start does
        {0, 0, "x.."},     // tick 0: A's start
        {64, 192, "xx."},  // 256–768: A reaches into it, B starts in it
        {192, 64, "xx."},  // the same range given the other way round
        {128, 256, ".x."}, // 512–1024: A ends at its first tick, C starts at its end
        {300, 400, "..x"}, // 1200–1600: inside C
        {512, 600, "..."}, // past everything but C's end (2048, held to the view's end)
    };
    for (const Case& c : cases)
    {
        MarkScene scene;
        scene.MarkAll();
        scene.element.MarkPhrasesInTickRange(PRect{c.left, 0, c.right, 10});
        EXPECT_EQ(scene.Marks(), c.marks) << c.left << " " << c.right;
        EXPECT_EQ(scene.d->selected, 1);
    }
}
} // namespace phrase_editor_rubber_band_test
