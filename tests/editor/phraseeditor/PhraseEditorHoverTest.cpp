// What the pointer over the element shows before a click: the cursor, the snapped-position marker and the
// dashed cut or glue line, and the region reported to the owner.
#include "PhraseEditorFixture.h"

#include "editor/TESKEditor.h"
#include "framework/PFontManager.h"
#include "model/phrase/PhraseDef.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UICursor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace phrase_editor_hover_test
{

using namespace editing_flags;

namespace
{
// The phrase editor page: a quarter every 64 pixels from x 40, rows of 10 pixels from pitch 48 (row 60 spans
// y 70 .. 80, row 62 50 .. 60), a snap of 64 ticks (16 pixels).
struct HoverScene
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    HeadlessPlatform platform;
    TestWindow window;
    std::unique_ptr<PhraseInstance> phrase;
    PhraseEditorElement2 element{nullptr, EF_KEYBOARD | EF_NOTE_HIT, EM_EDIT_NOTES};

    explicit HoverScene(const std::vector<NoteSpec>& notes) : phrase(MakeInstance(0, 2048, notes))
    {
        window.platform = &platform;
        element.window = &window;
        element.SetFrame(PRect{0, 0, 600, 200});
        element.keyboardWidth = 40;
        element.SetTickRange(0, 2048);
        element.SetHorizontalZoom(64);
        element.bottomVisiblePitch = 48;
        element.rowHeight = 10;
        element.SetSnap(64);
        element.AddPhraseInstance(phrase.get());
        element.fixedLowPitch = 48;
        element.fixedRowHeight = 10;
        element.ComputeNoteRange();
        UICursor::SetTo(CURSOR_ARROW, &window);
    }
    ~HoverScene() { platform.SetModifiers(0); }

    CursorShape Over(PPoint point, uint32_t modifiers = 0)
    {
        platform.SetModifiers(modifiers);
        element.MouseMoved(point, UI_TRANSIT_INSIDE, nullptr);
        return UICursor::CurrentShape();
    }
};

constexpr uint32_t kRightEdgeMark = 0x400000;
constexpr uint32_t kLeftEdgeMark = 0x800000;
constexpr uint32_t kEdgeMarks = kRightEdgeMark | kLeftEdgeMark;

// A song-view lane of one track: a plain phrase "Verse" from tick 256 to 896 and a generated one "Gen" from
// 1152 to 1792, drawn with the embedded fonts and the built-in theme.
struct EdgeScene
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    HeadlessPlatform platform;
    TestWindow window;
    Track track{Track::kTypeMIDI, 1, nullptr, nullptr, false};
    PhraseInstance* plain = nullptr;
    PhraseInstance* generated = nullptr;
    PhraseEditorElement2 element{nullptr, 0x5B0B, EM_DISPLAY};

    EdgeScene()
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Get();
        plain = Add(256, "Verse", {{0, 128, 62}, {128, 128, 65}, {256, 384, 69}});
        generated = Add(1152, "Gen", {{0, 256, 60}, {256, 256, 64}, {512, 128, 67}});
        generated->definition.flags |= PhraseDef::kGenerated;
        window.platform = &platform;
        // The repaints above and below the lane are kept whole.
        window.bounds = PRect{-1000, -1000, 1000, 1000};
        element.window = &window;
        element.AddTrack(&track);
        element.SetFrame(PRect{0, 0, 320, 120});
        element.SetTickRange(0, 2048);
        element.SetPitchPadding(4);
        element.SetRowHeight(6);
        element.SetNoteAreaHeight(120);
        element.ComputeNoteRange();
        element.ZoomToFitWidth(320);
        UICursor::SetTo(CURSOR_ARROW, &window);
    }
    ~EdgeScene() { platform.SetModifiers(0); }

    PhraseInstance* Add(int start, const char* name, const std::vector<NoteSpec>& notes)
    {
        PhraseInstance* phrase = MakeInstance(start, 640, notes).release();
        phrase->track = &track;
        phrase->definition.name = name;
        track.phrases.AddItem(phrase);
        return phrase;
    }

    // Inside the grip zone at the phrase's right or left side, a quarter of the way down its box.
    PPoint OnEdge(PhraseInstance* phrase, bool right) const
    {
        const PRect box = element.GetPhraseBox(phrase);
        return PPoint{right ? box.right - 2 : box.left + 2, box.top + (box.bottom - box.top) / 4};
    }
    void Over(PPoint point) { element.MouseMoved(point, UI_TRANSIT_INSIDE, nullptr); }
    uint32_t Marks(const PhraseInstance* phrase) const { return phrase->definition.flags & kEdgeMarks; }

    PDrawSurface Paint()
    {
        PDrawSurface surface = MakeSurface(320, 120, 0xFF000000);
        element.Draw(&surface);
        return surface;
    }
};

// The smallest rectangle holding every pixel where the two pictures differ; empty when they are equal.
PRect Difference(const PDrawSurface& a, const PDrawSurface& b)
{
    PRect area{1e6f, 1e6f, -1e6f, -1e6f};
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.PixelAt(x, y) != b.PixelAt(x, y))
            {
                area.left = std::min(area.left, static_cast<float>(x));
                area.top = std::min(area.top, static_cast<float>(y));
                area.right = std::max(area.right, static_cast<float>(x + 1));
                area.bottom = std::max(area.bottom, static_cast<float>(y + 1));
            }
    return area;
}
} // namespace

// The grip zone at either side of a phrase marks that edge (and only that one of the lane's), repaints the
// edge's neighbourhood and shows the resize cursor; elsewhere in a phrase, off the phrases, on an audio
// phrase and on leaving the element no edge is marked.
TEST(PhraseEditorHover, APhrasesEdgeUnderThePointerIsMarkedUntilThePointerLeavesIt)
{
    EdgeScene scene;
    const float grip = scene.element.smallTextSize;
    ASSERT_GT(grip, 0);
    const PRect box = scene.element.GetPhraseBox(scene.plain);

    scene.Over(scene.OnEdge(scene.plain, true));
    EXPECT_EQ(scene.Marks(scene.plain), kRightEdgeMark);
    EXPECT_EQ(scene.Marks(scene.generated), 0u);
    EXPECT_EQ(scene.element.edgeMarksActive, 1);
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_RESIZE_ZIGZAG) << "the upper half of a plain phrase";
    ASSERT_FALSE(scene.window.invalidated.empty());
    const PRect repaint = scene.window.invalidated.back();
    EXPECT_FLOAT_EQ(repaint.left, box.right - grip - 16);
    EXPECT_FLOAT_EQ(repaint.right, box.right + 16);
    EXPECT_FLOAT_EQ(repaint.top, box.top - 160);
    EXPECT_FLOAT_EQ(repaint.bottom, box.bottom + 160);

    // The other phrase's left edge takes the mark over.
    scene.Over(scene.OnEdge(scene.generated, false));
    EXPECT_EQ(scene.Marks(scene.plain), 0u);
    EXPECT_EQ(scene.Marks(scene.generated), kLeftEdgeMark);

    // Inside the phrase, beside the grips, the marks go and the lane repaints.
    const PRect genBox = scene.element.GetPhraseBox(scene.generated);
    scene.window.invalidated.clear();
    scene.Over(PPoint{(genBox.left + genBox.right) / 2, genBox.top + 2});
    EXPECT_EQ(scene.Marks(scene.generated), 0u);
    EXPECT_EQ(scene.element.edgeMarksActive, 0);
    EXPECT_FALSE(scene.window.invalidated.empty());
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_ARROW);

    // Off the phrases, then off the element.
    scene.Over(scene.OnEdge(scene.plain, false));
    EXPECT_EQ(scene.Marks(scene.plain), kLeftEdgeMark);
    scene.Over(PPoint{(box.right + genBox.left) / 2, box.top + 2});
    EXPECT_EQ(scene.Marks(scene.plain), 0u);
    EXPECT_EQ(scene.element.edgeMarksActive, 0);
    scene.Over(scene.OnEdge(scene.generated, true));
    EXPECT_EQ(scene.Marks(scene.generated), kRightEdgeMark);
    scene.element.MouseMoved(scene.OnEdge(scene.generated, true), UI_TRANSIT_EXITED, nullptr);
    EXPECT_EQ(scene.Marks(scene.generated), 0u);
    EXPECT_EQ(scene.element.edgeMarksActive, 0);

    // An audio phrase has no grips.
    scene.plain->definition.flags |= 0x20000;
    scene.Over(scene.OnEdge(scene.plain, true));
    EXPECT_EQ(scene.Marks(scene.plain), 0u);
    EXPECT_EQ(scene.element.edgeMarksActive, 0);
}

// The marked edge shows its grip: a stripe of the narrow text width inside the phrase's side, from the top of
// its box to six pixels below it, in the segments of the edge drag's zones (two for a plain phrase, three for
// a generated one). Nothing else of the picture changes.
TEST(PhraseEditorHover, AMarkedEdgeShowsItsGripInsideThePhrasesSide)
{
    EdgeScene scene;
    const PDrawSurface unmarked = scene.Paint();
    const float w = scene.element.tinyTextSize;
    ASSERT_GT(w, 0);
    const struct
    {
        const char* golden;
        PhraseInstance* phrase;
        bool right;
    } cases[] = {{"phrase_editor_edge_mark_right", scene.plain, true},
                 {"phrase_editor_edge_mark_left_generated", scene.generated, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.golden);
        scene.Over(scene.OnEdge(c.phrase, c.right));
        ASSERT_NE(scene.Marks(c.phrase), 0u);
        const PDrawSurface marked = scene.Paint();
        EXPECT_TRUE(MatchesGolden(marked, c.golden));
        const PRect box = scene.element.GetPhraseBox(c.phrase);
        const float right = std::floor(box.right + 0.5f);
        const PRect grip = Difference(unmarked, marked);
        EXPECT_FLOAT_EQ(grip.left, c.right ? right - w : box.left);
        EXPECT_FLOAT_EQ(grip.right, c.right ? right : box.left + w);
        EXPECT_FLOAT_EQ(grip.top, box.top);
        EXPECT_FLOAT_EQ(grip.bottom, std::floor(box.bottom) + 1 + 6);
    }
}

TEST(PhraseEditorHover, TheCursorShowsWhatAPressWouldDo)
{
    const uint32_t ctrl = key_modifier::kControl;
    const uint32_t alt = key_modifier::kAlt;
    struct Case
    {
        const char* what;
        std::vector<NoteSpec> notes;
        PPoint point;
        uint32_t modifiers;
        CursorShape shape;
        bool dashed;
    };
    const std::vector<NoteSpec> one = {{0, 256, 60}};
    // The second note starts 200 ticks after the first one ends (glue), the third 300 after the second.
    const std::vector<NoteSpec> gaps = {{0, 256, 60}, {456, 256, 60}, {1012, 256, 60}};
    const Case cases[] = {
        {"empty space draws", one, {300, 115}, 0, CURSOR_PENCIL, false},
        {"Ctrl over empty space selects", one, {300, 115}, ctrl, CURSOR_ARROW, false},
        {"a note's body moves", one, {60, 75}, 0, CURSOR_GRAB, false},
        {"a note's end stretches", one, {102, 75}, 0, CURSOR_SIZE_WE, false},
        {"the keyboard strip", one, {10, 75}, 0, CURSOR_ARROW, false},
        {"Alt in the middle of a note cuts", one, {72, 75}, alt, CURSOR_SCISSORS, true},
        {"Alt at a start 200 ticks after a note of its pitch glues", gaps, {154, 75}, alt, CURSOR_GLUE, true},
        {"Alt at a start 300 ticks after one does not", gaps, {293, 75}, alt, CURSOR_ARROW, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        HoverScene scene(c.notes);
        EXPECT_EQ(scene.Over(c.point, c.modifiers), c.shape);
        EXPECT_EQ(scene.element.markerDashed != 0, c.dashed);
    }
}

TEST(PhraseEditorHover, EnteringWithThePencilOnShowsThePencil)
{
    HoverScene scene({{0, 256, 60}});
    scene.element.MouseMoved(PPoint{300, 115}, UI_TRANSIT_ENTERED, nullptr);
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_PENCIL);
    EXPECT_EQ(scene.element.customCursorSet, 1);
    scene.element.MouseMoved(PPoint{300, 115}, UI_TRANSIT_EXITED, nullptr);
    EXPECT_EQ(UICursor::CurrentShape(), CURSOR_ARROW);
    EXPECT_EQ(scene.element.customCursorSet, 0);
}

// The marker is the snapped cell under the pointer; a move inside the same cell repaints nothing, leaving
// takes it away.
TEST(PhraseEditorHover, TheMarkerFollowsTheSnappedCellUnderThePointer)
{
    HoverScene scene({{0, 256, 60}});
    scene.Over(PPoint{300, 115}); // tick 1040, snapped down to 1024 (x 296); row 56 spans 110 .. 120
    EXPECT_EQ(scene.element.markerTick, 1024);
    EXPECT_EQ(scene.element.markerPitch, 56);
    EXPECT_FLOAT_EQ(scene.element.markerLeft, 296);
    EXPECT_FLOAT_EQ(scene.element.markerRight, 312);
    EXPECT_FLOAT_EQ(scene.element.markerTop, 110);
    EXPECT_FLOAT_EQ(scene.element.markerBottom, 120);
    scene.window.invalidated.clear();
    scene.Over(PPoint{305, 113});
    EXPECT_TRUE(scene.window.invalidated.empty()) << "the same cell is not painted again";
    scene.Over(PPoint{313, 113});
    EXPECT_EQ(scene.element.markerTick, 1088);
    EXPECT_EQ(scene.window.invalidated.size(), 2u) << "the old and the new cell";
    // Over a note there is no marker.
    scene.Over(PPoint{60, 75});
    EXPECT_EQ(scene.element.markerTop, 0);
    scene.Over(PPoint{300, 115});
    scene.element.MouseMoved(PPoint{300, 115}, UI_TRANSIT_EXITED, nullptr);
    EXPECT_EQ(scene.element.markerTop, 0);
    EXPECT_EQ(scene.element.markerBottom, 0);
}

TEST(PhraseEditorHover, TheRegionUnderThePointerIsReportedAndClearedOnLeaving)
{
    HoverScene scene({{0, 256, 60}});
    scene.element.flags |= EF_REGION_HIGHLIGHT;
    scene.element.AddColourRegion(0, 512, nullptr, 0x200000);
    scene.element.AddColourRegion(512, 512, nullptr, 0x200000);
    std::vector<int> reported;
    scene.element.regionCallback = [&](int index) { reported.push_back(index); };
    scene.element.MouseMoved(PPoint{50, 150}, UI_TRANSIT_ENTERED, nullptr);
    scene.Over(PPoint{60, 150});
    scene.Over(PPoint{200, 150});
    scene.Over(PPoint{500, 150});
    scene.element.MouseMoved(PPoint{500, 150}, UI_TRANSIT_EXITED, nullptr);
    EXPECT_EQ(reported, (std::vector<int>{0, 1, -1, -1}));
}
} // namespace phrase_editor_hover_test
