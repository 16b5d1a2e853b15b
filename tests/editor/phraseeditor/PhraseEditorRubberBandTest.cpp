#include "PhraseEditorFixture.h"

#include "editor/TESKEditor.h"
#include "model/song/Track.h"
#include "tests/ui/toolkit/TestWindow.h"

#include <gtest/gtest.h>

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
