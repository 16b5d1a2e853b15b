// What the pointer over the element shows before a click: the cursor, the snapped-position marker and the
// dashed cut or glue line, and the region reported to the owner.
#include "PhraseEditorFixture.h"

#include "editor/TESKEditor.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UICursor.h"

#include <gtest/gtest.h>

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
} // namespace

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
