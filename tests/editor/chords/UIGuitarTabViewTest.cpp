/*
 * Clicks, hovers and scrolls on a guitar fretboard view and checks the fingering, edit count and
 * previewed notes that follow. Zoom, fret count and the preview function are static state of the
 * class, so the fixture saves them, sets known values and puts the old ones back afterwards. Which
 * frets respond depends on chordPitchClasses, here C, E and G as 0, 4 and 7. Tests name a string
 * and fret, and MarkerCentre turns these into a point.
 */
#include "editor/chords/UIGuitarTabView.h"

#include "framework/PFontManager.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/GuitarSetup.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{

// "X 3 2 O 1 O": C major in the first position.
guitar_fingering OpenC()
{
    guitar_fingering fingering;
    // Index 0 is the low E string; -1 mutes a string and 0 leaves it open.
    const int8_t frets[] = {-1, 3, 2, 0, 1, 0};
    for (int s = 0; s < 6; ++s)
    {
        fingering.positions[s].string = static_cast<int8_t>(s);
        fingering.positions[s].fret = frets[s];
    }
    fingering.count = 6;
    return fingering;
}

class GuitarTabView : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = GetGlobalGuitarSetup();
        savedShared = UIGuitarTabView::Shared();
        GetGlobalGuitarSetup() = guitar_setup();
        UIGuitarTabView::Shared() = UIGuitarTabView::shared_values();
        // Must be 0 before the view is built: the constructor then fills in the count, and the
        // first test expects 21.
        UIGuitarTabView::Shared().fretCount = 0; // as at the first construction
        view = std::make_unique<UIGuitarTabView>();
        view->chordPitchClasses = {0, 4, 7};
        view->fingering = OpenC();
        view->editCallback = [this](UIGuitarTabView*) { ++edits; };
        savedPreview = UIGuitarTabView::NotePreview();
        // This function is static state and captures the fixture, so TearDown has to restore the
        // saved one before the fixture goes.
        UIGuitarTabView::NotePreview() = [this](int string, int fret) { previews.push_back({string, fret}); };
        view->CalculateLimits();
        view->SetFrame(PRect(0, 0, view->PreferredWidth(), view->PreferredHeight()));
    }
    void TearDown() override
    {
        view.reset();
        UIGuitarTabView::NotePreview() = savedPreview;
        GetGlobalGuitarSetup() = saved;
        UIGuitarTabView::Shared() = savedShared;
    }
    void Click(int string, int fret) { view->MouseDown(view->MarkerCentre(string, fret), 1, 1, 0); }
    std::string Text() const { return std::string(GetFingeringText(view->fingering).View()); }

    ThemeScope theme{"Dark V5"};
    guitar_setup saved;
    UIGuitarTabView::shared_values savedShared;
    std::unique_ptr<UIGuitarTabView> view;
    int edits = 0;
    std::function<void(int, int)> savedPreview;
    std::vector<std::pair<int, int>> previews;
};

TEST_F(GuitarTabView, ClicksChooseOpenAndMuteStrings)
{
    EXPECT_EQ(UIGuitarTabView::Shared().fretCount, 21);
    EXPECT_EQ(UIGuitarTabView::Shared().unit, 2 * PFontManager::ScaleSize(1.0f));
    struct Step
    {
        const char* what;
        int string;
        int fret;
        const char* after;
        int edits;
    };
    // The steps build on each other, each starting from the fingering the last one left. A fret is
    // a chord tone by its pitch modulo 12: fret 7 on the A string is 9 + 7 = 16, so 4 (E) and
    // accepted, while fret 1 on the D string is 2 + 1 = 3 and ignored, which leaves the edit count
    // at 5.
    const Step steps[] = {
        {"the open low E is a chord tone: it opens", 0, 0, "O 3 2 O 1 O ", 1},
        {"a used fret mutes its string", 1, 3, "O X 2 O 1 O ", 2},
        {"a chord tone not used takes the string", 1, 7, "O 7 2 O 1 O ", 3},
        {"an open string that is open mutes", 3, 0, "O 7 2 X 1 O ", 4},
        {"its open position opens it again", 3, 0, "O 7 2 O 1 O ", 5},
        {"a fret that is no chord tone does nothing", 2, 1, "O 7 2 O 1 O ", 5},
        {"the B string at fret 5 (E)", 4, 5, "O 7 2 O 5 O ", 6},
    };
    for (const Step& step : steps)
    {
        Click(step.string, step.fret);
        EXPECT_EQ(Text(), step.after) << step.what;
        EXPECT_EQ(edits, step.edits) << step.what;
    }
    EXPECT_EQ(previews, (std::vector<std::pair<int, int>>{{1, 7}, {4, 5}})) << "a new fret sounds its note";
    // 2 is a position in use, 1 a free chord tone and 0 neither: fret 2 on the B string is 11 + 2
    // = 13, so 1, C sharp.
    EXPECT_EQ(view->PositionState(4, 5), 2);
    EXPECT_EQ(view->PositionState(4, 1), 1) << "C on the B string, not used";
    EXPECT_EQ(view->PositionState(4, 2), 0);
}

TEST_F(GuitarTabView, WithoutChordTonesOnlyTheOpenPositionsMute)
{
    view->chordPitchClasses.MakeEmpty();
    view->fingering = guitar_fingering{};
    Click(1, 3);
    EXPECT_EQ(edits, 0);
    Click(2, 0);
    EXPECT_EQ(Text(), "X ") << "an entry is added for the muted string";
    EXPECT_EQ(edits, 1);
    Click(2, 0);
    EXPECT_EQ(edits, 1) << "already muted: a repaint only";
}

TEST_F(GuitarTabView, TheWheelAndTheFretButtonsStayInTheirRanges)
{
    const float base = PFontManager::ScaleSize(1.0f);
    // Forty steps are more than the range needs, so the result is the limit itself: three times
    // the base size upwards, the base size downwards.
    for (int i = 0; i < 40; ++i)
        view->MouseWheel(PPoint(10, 10), 1, 0);
    EXPECT_EQ(UIGuitarTabView::Shared().unit, 3 * base);
    for (int i = 0; i < 40; ++i)
        view->MouseWheel(PPoint(10, 10), -1, 0);
    EXPECT_EQ(UIGuitarTabView::Shared().unit, base);
    for (int i = 0; i < 30; ++i)
        view->ShowMoreFrets();
    EXPECT_EQ(UIGuitarTabView::Shared().fretCount, 24);
    for (int i = 0; i < 30; ++i)
        view->ShowFewerFrets();
    EXPECT_EQ(UIGuitarTabView::Shared().fretCount, 5);
}

TEST_F(GuitarTabView, HoverMarksChordTonesAndOpenPositionsOnly)
{
    view->MouseMoved(view->MarkerCentre(1, 3), UI_TRANSIT_INSIDE, nullptr);
    EXPECT_TRUE(view->IsHovered());
    view->MouseMoved(view->MarkerCentre(2, 1), UI_TRANSIT_INSIDE, nullptr);
    EXPECT_FALSE(view->IsHovered());
    // D is not in the C major chord, yet the open position still reacts, since clicking it can
    // mute the string.
    view->MouseMoved(view->MarkerCentre(2, 0), UI_TRANSIT_INSIDE, nullptr);
    EXPECT_TRUE(view->IsHovered());
}

TEST_F(GuitarTabView, GoldenOpenCWithAHoveredFret)
{
    // Fret 5 on the B string is an E the fingering leaves free, so the picture shows the hover
    // apart from the used marker at fret 1.
    view->MouseMoved(view->MarkerCentre(4, 5), UI_TRANSIT_INSIDE, nullptr);
    const PRect frame = view->GetFrame();
    PDrawSurface canvas = WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
    view->Draw(&canvas);
    EXPECT_TRUE(MatchesGolden(canvas, "guitar_fretboard"));
}

} // namespace
