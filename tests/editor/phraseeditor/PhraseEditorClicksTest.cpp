/*
 * Builds a small phrase editor page by hand, sends it scripted mouse presses and compares what
 * changed in the notes, the row view and the callbacks. All but the last test use one scene that
 * joins an element to a test window, a three-note phrase and callbacks that log to a list; the
 * results are read back as soon as MouseDown returns. Presses on notes change edit_notes, and a
 * deletion also reaches the definition, while presses on the keyboard strip change the pinned
 * rows. The scene also holds a TESKEditor, because without one the notes stay untouched, as the
 * last test checks.
 */
#include "PhraseEditorFixture.h"

#include "editor/TESKEditor.h"
#include "platform/kit/KeyCodes.h"
#include "tests/ui/toolkit/TestWindow.h"

#include <gtest/gtest.h>

namespace phrase_editor_clicks_test
{

using namespace editing_flags;

namespace
{
// The phrase editor page over one phrase: a quarter every 64 pixels from x 40 (a 40-pixel keyboard), rows of
// 10 pixels from pitch 48 (row 60 spans 70 .. 80, row 62 50 .. 60, row 64 30 .. 40).
struct ClickScene
{
    // Nothing hands the editor to the element; it only has to exist while presses are handled.
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    TestWindow window;
    // Declared before the element, so it is destroyed after it; the element is given only a plain
    // pointer.
    std::unique_ptr<PhraseInstance> phrase =
        MakeInstance(0, 1024, {{0, 256, 60}, {256, 256, 62}, {512, 256, 64}});
    PhraseEditorElement2 element{nullptr, EF_KEYBOARD | EF_KEYBOARD_CLICKS | EF_NOTE_HIT, EM_EDIT_NOTES};
    std::vector<std::string> heard;

    ClickScene()
    {
        element.window = &window;
        element.SetFrame(PRect{0, 0, 600, 200});
        element.keyboardWidth = 40;
        element.SetTickRange(0, 2048);
        element.SetHorizontalZoom(64);
        element.bottomVisiblePitch = 48;
        element.rowHeight = 10;
        element.AddPhraseInstance(phrase.get());
        // A null phrase is logged as a dash, so "6:--1" means no phrase and index -1, while "6:p0"
        // means a phrase and index 0.
        element.callbacks.noteSelectionChanged = [this](PhraseInstance* instance, int index)
        { heard.push_back("6:" + std::string(instance != nullptr ? "p" : "-") + std::to_string(index)); };
        element.callbacks.noteClicked = [this](int index) { heard.push_back("10:" + std::to_string(index)); };
        element.callbacks.clickEdit = [this] { heard.push_back("9"); };
        element.callbacks.rightClick = [this](bool empty, PPoint)
        { heard.push_back(empty ? "11:empty" : "11:note"); };
    }

    // Lists the pitches in order, with a star for a selected note and a space after each one.
    // Expected strings therefore end in a space, and a deleted note simply drops out.
    std::string Notes() const
    {
        std::string out;
        for (const PhraseNoteEvent& note : phrase->edit_notes.events)
            out += std::to_string(note.note_rendered) +
                   ((note.flags & PhraseNoteEvent::kSelected) != 0 ? "* " : " ");
        return out;
    }
};

// Sets the flag straight on the notes, past the element, so preparing a selection adds nothing to
// the callback log.
void SelectAt(ClickScene& scene, std::initializer_list<int> indices)
{
    for (int i : indices)
        scene.phrase->edit_notes.EventAt(i).flags |= PhraseNoteEvent::kSelected;
}
} // namespace

TEST(PhraseEditorClicks, ScriptedPressesSelectDeleteAndReport)
{
    struct Case
    {
        const char* what;
        std::vector<int> selectedBefore;
        PPoint point;
        int buttons, clicks, modifiers;
        std::string notesAfter;
        std::vector<std::string> callbacks;
    };
    // Points map to ticks as (x - 40) * 4: x 50 is tick 40 on the first note, x 110 is tick 280 on
    // the second, and x 400 is tick 1440, past the phrase's end at 1024. In the buttons column 1
    // is the left button and 2 the right.
    const Case cases[] = {
        {"click selects the note alone", {2}, {50, 75}, 1, 1, 0, "60* 62 64 ", {"6:p0", "10:0"}},
        {"click on a selected note keeps the selection", {0, 2}, {50, 75}, 1, 1, 0, "60* 62 64* ", {}},
        {"Ctrl toggles on",
         {0},
         {110, 55},
         1,
         1,
         key_modifier::kControl,
         "60* 62* 64 ",
         {"6:p0", "10:1"}}, // two selected: (their phrase, 0)
        {"Ctrl toggles off", {0, 1}, {110, 55}, 1, 1, key_modifier::kControl, "60* 62 64 ", {"6:p0", "10:1"}},
        {"double click deletes a selected note", {1}, {110, 55}, 1, 2, 0, "60 64 ", {"9"}},
        {"right click on a note", {}, {110, 55}, 2, 1, 0, "60 62* 64 ", {"6:p1", "10:1", "11:note"}},
        {"right click on an empty spot", {0}, {400, 150}, 2, 1, 0, "60* 62 64 ", {"11:empty"}},
        {"Ctrl click on an empty spot deselects",
         {0, 1},
         {400, 150},
         1,
         1,
         key_modifier::kControl,
         "60 62 64 ",
         {"6:--1", "10:-1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new scene for each row, since a press changes the notes, the selection and the log.
        ClickScene scene;
        for (int i : c.selectedBefore)
            SelectAt(scene, {i});
        scene.element.MouseDown(c.point, c.buttons, c.clicks, c.modifiers);
        EXPECT_EQ(scene.Notes(), c.notesAfter);
        // The order counts as well: a selection change is reported before the click, and the right
        // click comes last.
        EXPECT_EQ(scene.heard, c.callbacks);
    }
}

TEST(PhraseEditorClicks, ADeletionIsCommittedToTheDefinition)
{
    ClickScene scene;
    SelectAt(scene, {1});
    scene.element.MouseDown(PPoint{110, 55}, 1, 2, 0);
    // Stops the test here if the count is wrong, because the next lines read index 1. With the
    // note at tick 256 gone, that index is the former third note, at 512 with pitch 64.
    ASSERT_EQ(scene.phrase->definition.notes.CountEvents(), 2);
    EXPECT_EQ(scene.phrase->definition.notes.EventAt(1).start, 512);
    EXPECT_EQ(scene.phrase->edit_notes.EventAt(1).note_rendered, 64);
}

TEST(PhraseEditorClicks, TheKeyboardStripResetsOrScrollsTheRows)
{
    ClickScene scene;
    // Pins the rows to values other than -1, the unpinned state, so that the reset can be seen.
    scene.element.fixedLowPitch = 30;
    scene.element.fixedRowHeight = 9;
    scene.element.MouseDown(PPoint{10, 100}, 2, 1, 0);
    EXPECT_EQ(scene.element.fixedLowPitch, -1);
    EXPECT_EQ(scene.element.fixedRowHeight, -1.0f);
    EXPECT_EQ(scene.element.verticalResetPending, 1);

    ClickScene dragging;
    dragging.window.mouse = PPoint{10, 100};
    // The drag is scripted: the window supplies these positions while the press is tracked, moving
    // 40 pixels down within the strip.
    dragging.window.trackPoints = {{10, 100}, {10, 120}, {10, 140}};
    dragging.element.MouseDown(PPoint{10, 100}, 1, 1, 0);
    EXPECT_GE(dragging.element.fixedLowPitch, 0); // the drag pinned the view
    // A press on the strip must not also count as a click on a note or on an empty spot.
    EXPECT_TRUE(dragging.heard.empty());
}

// With the keyboard kept in the view (EF_KEYBOARD_IN_PARENT) the strip's presses are found at the view's left
// edge however far the element is scrolled under it: a right press there resets the rows.
TEST(PhraseEditorClicks, AKeyboardKeptInTheViewTakesPressesWhereItIsShown)
{
    struct Case
    {
        bool inParent;
        float scroll, x;
        bool onStrip;
    };
    // The strip is 40 pixels wide. Scrolled by 300, the element's own strip lies at -300 .. -260,
    // so x 10 misses it; kept in the view it is hit at x 10 but not at x 50.
    const Case cases[] = {
        {false, 0, 10, true},   {false, 300, 10, false},  // the element's own strip scrolled out of sight
        {true, 300, 10, true},  {true, 300, 0.5f, false}, // one pixel in from the view's edge
        {true, 300, 50, false}, {true, 0, 10, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.inParent << " " << c.scroll << " " << c.x);
        UIElement view(PRect{0, 0, 600, 200}, "view", 0, 1, 1000, 1, 1000, 0, 0);
        view.MakeDataPosition()->scroll = PPoint{c.scroll, 0};
        ClickScene scene;
        view.AddChild(&scene.element);
        if (c.inParent) scene.element.flags |= EF_KEYBOARD_IN_PARENT;
        // The frame moves left by the scroll, while the press keeps its place relative to the
        // view's edge.
        scene.element.SetFrame(PRect{-c.scroll, 0, 600 - c.scroll, 200});
        scene.element.fixedLowPitch = 30;
        scene.element.MouseDown(PPoint{c.x, 100}, 2, 1, 0);
        EXPECT_EQ(scene.element.fixedLowPitch == -1, c.onStrip);
        // The scene is destroyed before the view at the end of each pass, so its element has to
        // leave the view first.
        view.DetachChild(&scene.element);
    }
}

TEST(PhraseEditorClicks, WithoutAnEditorPressesAreIgnored)
{
    TestWindow window;
    auto phrase = MakeInstance(0, 1024, {{0, 256, 60}});
    PhraseEditorElement2 element(nullptr, 0, EM_EDIT_NOTES);
    element.window = &window;
    element.SetFrame(PRect{0, 0, 600, 200});
    element.SetTickRange(0, 1024);
    element.SetHorizontalZoom(64);
    element.bottomVisiblePitch = 48;
    element.rowHeight = 10;
    element.AddPhraseInstance(phrase.get());
    // This element has no keyboard flag, so x 10 is tick 40, and y 75 is in row 60: the double
    // click lands on the note. Both a selection and a deletion would show up below.
    element.MouseDown(PPoint{10, 75}, 1, 2, 0);
    EXPECT_EQ(phrase->edit_notes.CountEvents(), 1);
    EXPECT_EQ(phrase->edit_notes.EventAt(0).flags & PhraseNoteEvent::kSelected, 0u);
}
} // namespace phrase_editor_clicks_test
