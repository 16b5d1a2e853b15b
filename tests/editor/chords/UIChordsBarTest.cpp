#include "editor/chords/UIChordsBar.h"
#include "ChordWidgetFixture.h"
#include "editor/chords/UIChordController2.h"

#include "framework/PFontManager.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/kit/KeyCodes.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICursor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{

// As the window draws: each element, its children, then what it draws after them.
void DrawTree(PDrawSurface* surface, UIElement* element, const PRect& parentClip)
{
    if (element == nullptr || element->IsHidden()) return;
    const PRect clip = parentClip & element->GetFrame();
    if (!clip.IsValid()) return;
    surface->SetClip(clip);
    element->Draw(surface);
    for (int i = 0; i < element->CountChildren(); ++i)
        DrawTree(surface, element->ChildAt(i), clip);
    surface->SetClip(clip);
    if (element->HasFlags(UI_DRAW_AFTER_CHILDREN)) element->DrawAfterChildren(surface);
    surface->SetClip(parentClip);
}

// A song of one part with two lines: four one-bar chords (C F G Am), then two (Dm G). The bar shows the
// first line at 40 pixels per quarter note in a test window, and writes down every handler call.
class ChordsBar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadShippedChords();
        song = std::make_unique<Song>();
        SongFragment* root = song->GetRootFragment();
        root->scale.SetMajor();
        auto* part = new SongFragment;
        part->name = "Verse";
        root->AddChild(part);
        for (int count : {4, 2})
        {
            auto* line = new SongFragment;
            part->AddChild(line);
            for (int i = 0; i < count; ++i)
            {
                auto* slot = new SongFragment;
                slot->length = 1024;
                slot->chord.SetFromName(count == 4 ? kFirst[i] : kSecond[i]);
                slot->chord.length = 1024;
                line->AddChild(slot);
            }
        }
        song->SetStructureChanged(false);
        song->UpdateStructure();
        Build();
    }
    void TearDown() override
    {
        UIElement::SetWindow(panel.get(), nullptr);
        panel.reset();
    }
    void Build()
    {
        if (panel != nullptr) UIElement::SetWindow(panel.get(), nullptr);
        panel = std::make_unique<UIElement>(PRect(0, 0, 100, 100), "panel", 0, 1, 64000, 1, 64000, 0, 0);
        bar = new UIChordsBar(Line(0), 1.5f, 256);
        bar->zoom = 40;
        panel->AddChild(bar);
        window.Adopt(panel.get());
        bar->SetFrame(PRect(0, 0, 10, bar->BarHeight()));
        bar->LayOutBoxes();
        calls.clear();
        bar->handlers.chordChanged = [this](SongFragment* s) { Note("changed " + Name(s)); };
        bar->handlers.chordsRearranged = [this] { Note("rearranged"); };
        bar->handlers.lineResized = [this](SongFragment* l, int32_t change)
        { Note("resized " + std::string(l == Line(0) ? "line 1 " : "? ") + std::to_string(change)); };
        bar->handlers.chordRightClicked = [this](SongFragment* s, UIChordsBarBox* b)
        { Note("right " + Name(s) + (b->Slot() == s ? "" : " wrong box")); };
        bar->handlers.chordDoubleClicked = [this](SongFragment* s, UIChordsBarBox* b)
        { Note("double " + Name(s) + (b->Slot() == s ? "" : " wrong box")); };
        bar->handlers.boxHovered = [this](UIChordsBarBox* b) { Note("hovered " + Name(b->Slot())); };
        bar->handlers.playPart = [this](SongFragment* s, bool toEnd)
        { Note("play " + Name(s) + (toEnd ? " to end" : "")); };
        bar->handlers.chordClicked = [this](SongFragment* s) { Note("clicked " + Name(s)); };
    }
    SongFragment* Line(int index) const { return song->GetRootFragment()->ChildAt(0)->ChildAt(index); }
    SongFragment* Slot(int index) const { return Line(0)->ChildAt(index); }
    static std::string Name(SongFragment* slot)
    {
        if (slot == nullptr) return "(none)";
        BasicChord chord(slot->chord);
        return chord.GetDisplayNamePlain(0, nullptr, true, false).String();
    }
    void Note(const std::string& text) { calls.push_back(text); }
    std::vector<std::string> Take() { return std::exchange(calls, {}); }
    std::vector<int> Lengths() const
    {
        std::vector<int> out;
        for (int i = 0; i < Line(0)->CountChildren(); ++i)
        {
            out.push_back(Slot(i)->length);
            EXPECT_EQ(Slot(i)->chord.length, Slot(i)->length) << "both lengths stay equal";
        }
        return out;
    }
    std::vector<bool> Selected(SongFragment* line) const
    {
        std::vector<bool> out;
        for (int i = 0; i < line->CountChildren(); ++i)
            out.push_back(line->ChildAt(i)->selected);
        return out;
    }
    UIChordsBarBox* Box(int index) const { return bar->Boxes()[static_cast<size_t>(index)]; }
    // A press at x pixels into box index (Alt when asked), with the mouse then dragged through the points.
    void Press(int index, float x, int modifiers = 0, std::vector<float> drag = {})
    {
        const PRect frame = Box(index)->GetFrame();
        window.trackPoints.clear();
        for (float at : drag)
            window.trackPoints.push_back(PPoint(at, frame.top + 5));
        Box(index)->MouseDown(PPoint(frame.left + x, frame.top + 5), 1, 1, modifiers);
    }
    void ClickChord(int index, int modifiers, int buttons = 1, int clicks = 1)
    {
        // Past the labels: a press on a label opens its selector.
        UIChordController2* chord = Box(index)->Controller();
        float right = chord->GetFrame().left;
        for (auto part :
             {UIChordController2::kRootLabel, UIChordController2::kKindLabel, UIChordController2::kBassLabel})
            right = std::max(right, chord->LabelRect(part).right);
        ASSERT_LT(right + 4, chord->GetFrame().right);
        chord->MouseDown(PPoint(right + 4, chord->GetFrame().top + 5), buttons, clicks, modifiers);
    }

    static constexpr const char* kFirst[4] = {"C", "F", "G", "Am"};
    static constexpr const char* kSecond[2] = {"Dm", "G"};
    ThemeScope theme{"Dark V5"};
    std::unique_ptr<Song> song;
    TestWindow window;
    std::unique_ptr<UIElement> panel;
    UIChordsBar* bar = nullptr;
    std::vector<std::string> calls;
};

TEST_F(ChordsBar, FourOneBarChordsGiveFourBoxesWithGripsAtEachSide)
{
    ASSERT_EQ(bar->Boxes().size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(Box(i)->GetFrame().left, 160.0f * static_cast<float>(i));
        EXPECT_EQ(Box(i)->GetFrame().Width(), 160);
        EXPECT_EQ(Box(i)->Controller()->GetFrame().Width(), 144);
        EXPECT_EQ(Box(i)->Controller()->GetFrame().left, 160.0f * static_cast<float>(i) + 8);
        EXPECT_EQ(Box(i)->Slot(), Slot(i));
    }
    // Short names, compact major, bass, split/join help and the scale check.
    EXPECT_EQ(Box(0)->Controller()->flags, 376u);
    EXPECT_TRUE(Box(0)->Controller()->HasFlags(UI_FORWARD_MOUSE_MOVED_TO_PARENT));
    EXPECT_EQ(Box(0)->Controller()->sizeFactor, 1.5f);
    EXPECT_EQ(std::string(Box(3)->Controller()->LabelText(UIChordController2::kKindLabel).View()), "m");
    EXPECT_EQ(bar->GetFrame().Width(), 640);
    EXPECT_EQ(panel->GetFrame().right, 640) << "the parent is widened to the bar";
    PFont* font = PFontManager::Get()->GetChordFont();
    int32_t ascent = 0, descent = 0, gap = 0;
    font->GetAscentDescentGap(&ascent, &descent, &gap);
    font->Release();
    EXPECT_EQ(bar->BarHeight(), std::ceil(static_cast<float>(ascent + descent + std::max(gap, 2)) * 1.5f));
    Box(0)->CalculateGroupLimits();
    EXPECT_EQ(Box(0)->PreferredWidth(), 160);
    EXPECT_EQ(Box(0)->HelpText(),
              "[b]Chords[/b]\n\nMove the edges, or use Alt-click to split/join the chord boxes.");
}

// A damaged song's slot length or a zoom far past the view's gives a box no wider than the int32 range and
// never a negative width.
TEST_F(ChordsBar, AnyLengthAndZoomGiveABoxWidthInRange)
{
    struct row
    {
        int32_t length;
        float zoom;
        float width;
    };
    const row rows[] = {{-1024, 40, 0},
                        {INT32_MIN, 40, 0},
                        {INT32_MIN, 1e9f, 0},
                        {INT32_MAX, 1e9f, static_cast<float>(INT32_MAX)},
                        {1024, std::numeric_limits<float>::quiet_NaN(), 0},
                        {1024, std::numeric_limits<float>::infinity(), static_cast<float>(INT32_MAX)},
                        {1024, 40, 160}};
    for (const row& r : rows)
    {
        Slot(0)->length = r.length;
        bar->zoom = r.zoom;
        Box(0)->CalculateGroupLimits();
        EXPECT_EQ(Box(0)->PreferredWidth(), r.width) << r.length << " at " << r.zoom;
    }
}

TEST_F(ChordsBar, CtrlTogglesShiftSelectsARangeAndAPlainClickSelectsOne)
{
    Line(1)->ChildAt(1)->selected = true;
    ClickChord(1, 0);
    EXPECT_EQ(Selected(Line(0)), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(Selected(Line(1)), (std::vector<bool>{false, false}))
        << "the whole song's selection is cleared";
    ClickChord(3, key_modifier::kControl);
    EXPECT_EQ(Selected(Line(0)), (std::vector<bool>{false, true, false, true}));
    ClickChord(3, key_modifier::kControl);
    EXPECT_EQ(Selected(Line(0)), (std::vector<bool>{false, true, false, false}));
    ClickChord(3, key_modifier::kShift);
    EXPECT_EQ(Selected(Line(0)), (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(Take(), (std::vector<std::string>{"clicked F", "clicked Am", "clicked Am", "clicked Am"}));

    // The nearest selected chord anywhere in the song starts the range, across lines too.
    Song* s = song.get();
    s->GetRootFragment()->ClearSelection();
    Line(1)->ChildAt(0)->selected = true;
    ClickChord(2, key_modifier::kShift);
    EXPECT_EQ(Selected(Line(0)), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(Selected(Line(1)), (std::vector<bool>{true, false}));

    // With nothing selected a Shift-click selects nothing, and still tells the owner.
    s->GetRootFragment()->ClearSelection();
    ClickChord(0, key_modifier::kShift);
    EXPECT_EQ(Selected(Line(0)), (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(Take(), (std::vector<std::string>{"clicked G", "clicked C"}));
    EXPECT_GE(window.redrawAll, 6);

    ClickChord(2, 0, 2);
    ClickChord(3, 0, 1, 2);
    EXPECT_EQ(Take(), (std::vector<std::string>{"right G", "double Am"}));
}

TEST_F(ChordsBar, ABoundaryDragSharesTheLengthOnTheGrid)
{
    // A 1024-tick and a 512-tick chord: the first may become 256 ... 1280, the second gets the rest.
    Slot(1)->length = Slot(1)->chord.length = 512;
    song->UpdateStructure();
    bar->LayOutBoxes();
    struct row
    {
        float x;   // where the mouse is released, pixels from the bar's left
        int first; // the first chord's length after the drag
    };
    const row rows[] = {{40, 256},  {80, 512},   {120, 768},  {165, 1024}, {200, 1280},
                        {15, 1024}, {240, 1024}, {300, 1024}, {-40, 1024}};
    for (const row& r : rows)
    {
        Slot(0)->length = Slot(0)->chord.length = 1024;
        Slot(1)->length = Slot(1)->chord.length = 512;
        Slot(1)->start = 1024;
        bar->LayOutBoxes();
        Press(0, 155, 0, {r.x});
        EXPECT_EQ(Slot(0)->length, r.first) << r.x;
        EXPECT_EQ(Slot(1)->length, 1536 - r.first) << r.x;
        EXPECT_EQ(Slot(1)->start, Slot(0)->start + r.first) << r.x;
        EXPECT_EQ(Lengths()[2], 1024) << "the others stay";
        EXPECT_EQ(Take(), (std::vector<std::string>{"rearranged"})) << r.x;
    }
    // The left grip of a box drags the boundary before it; the first box has no left grip.
    Slot(0)->length = Slot(0)->chord.length = 1024;
    Slot(1)->length = Slot(1)->chord.length = 512;
    Slot(1)->start = 1024;
    bar->LayOutBoxes();
    Press(1, 3, 0, {120});
    EXPECT_EQ(Slot(0)->length, 768);
    EXPECT_EQ(Take(), (std::vector<std::string>{"rearranged"}));
    Press(0, 3, 0, {60});
    EXPECT_EQ(Slot(0)->length, 768);
    EXPECT_TRUE(Take().empty()) << "a press inside a box without Alt does nothing";
}

TEST_F(ChordsBar, AltClicksSplitAndJoin)
{
    // 300 ticks into the first chord (46.9 pixels) is 256 on the grid: 256 + 768.
    Press(0, 300.0f * 40 / 256, key_modifier::kAlt);
    EXPECT_EQ(Lengths(), (std::vector<int>{256, 768, 1024, 1024, 1024}));
    EXPECT_EQ(Slot(1)->start, 256);
    EXPECT_EQ(Name(Slot(1)), "C") << "the new slot copies the chord";
    EXPECT_EQ(Take(), (std::vector<std::string>{"rearranged"}));
    EXPECT_EQ(bar->Boxes().size(), 4u) << "the owner rebuilds the bar";
    song->UpdateStructure();
    bar->Regenerate();
    bar->LayOutBoxes();

    // The right grip joins with the next chord.
    Press(0, 38, key_modifier::kAlt); // 40 pixels wide now: the right grip
    EXPECT_EQ(Lengths(), (std::vector<int>{1024, 1024, 1024, 1024}));
    EXPECT_EQ(Name(Slot(1)), "F");
    EXPECT_EQ(bar->Boxes().size(), 4u) << "the joined slot's box is gone from the bar";
    EXPECT_EQ(Take(), (std::vector<std::string>{"rearranged"}));
    song->UpdateStructure();
    bar->Regenerate();
    bar->LayOutBoxes();

    // The left grip joins with the previous chord.
    Press(2, 3, key_modifier::kAlt);
    EXPECT_EQ(Lengths(), (std::vector<int>{1024, 2048, 1024}));
    EXPECT_EQ(Name(Slot(2)), "Am");
    EXPECT_EQ(Take(), (std::vector<std::string>{"rearranged"}));
    song->UpdateStructure();
    bar->Regenerate();
    bar->LayOutBoxes();

    // In the first box's left grip: inside it, but the nearest grid point is its start, so nothing.
    Press(0, 2, key_modifier::kAlt);
    EXPECT_EQ(Lengths(), (std::vector<int>{1024, 2048, 1024}));
    EXPECT_TRUE(Take().empty());
    // A point that rounds to the chord's end joins with the next chord.
    Press(0, 155, key_modifier::kAlt);
    EXPECT_EQ(Lengths(), (std::vector<int>{3072, 1024}));
    EXPECT_EQ(Take(), (std::vector<std::string>{"rearranged"}));
}

TEST_F(ChordsBar, TheLineEndResizeReportsItsTickChangeOnce)
{
    const int32_t oldLength = Line(0)->length;
    ASSERT_EQ(oldLength, 4096);
    Press(3, 156, 0, {700, 720});
    EXPECT_EQ(Take(), (std::vector<std::string>{"resized line 1 512"})); // 720 pixels: 4608 ticks
    EXPECT_EQ(bar->lineEndPreview, 0) << "the preview ends with the drag";
    EXPECT_EQ(Lengths(), (std::vector<int>{1024, 1024, 1024, 1024})) << "the owner changes the line";

    Press(3, 156, 0, {});
    EXPECT_EQ(Take(), (std::vector<std::string>{"resized line 1 0"})) << "released without moving";
    Press(3, 156, 0, {500, 0}); // 3200 ticks, 3328 on the grid; then 0, which is no length
    EXPECT_EQ(Take(), (std::vector<std::string>{"resized line 1 -768"})) << "a length below 1 is ignored";

    // While the end is dragged the boxes end at the preview.
    bar->lineEndPreview = 400;
    bar->LayOutBoxes();
    EXPECT_EQ(Box(2)->GetFrame().right, 400);
    EXPECT_EQ(Box(3)->GetFrame().left, 400);
    EXPECT_EQ(Box(3)->GetFrame().right, 400);
    bar->lineEndPreview = 0;
}

TEST_F(ChordsBar, TheGripsShowTheirResizeCursors)
{
    struct row
    {
        int box;
        float x; // pixels into the box
        CursorShape shape;
    };
    const row rows[] = {
        {3, 156, CURSOR_RESIZE_DESTRUCTIVE}, // the line end
        {1, 156, CURSOR_SIZE_WE},            // a boundary, from its left box
        {2, 3, CURSOR_SIZE_WE},              // the same kind of boundary, from its right box
        {0, 3, CURSOR_ARROW},                // the line's start is no grip
        {3, 80, CURSOR_ARROW},
    };
    for (const row& r : rows)
    {
        UICursor::SetTo(CURSOR_GRAB, &window);
        const PRect frame = Box(r.box)->GetFrame();
        Box(r.box)->MouseMoved(PPoint(frame.left + r.x, frame.top + 5), UI_TRANSIT_INSIDE, nullptr);
        EXPECT_EQ(UICursor::CurrentShape(), r.shape) << r.box << " at " << r.x;
    }
    // The line end's cursor is a picture of its own, not another tool's.
    cursor_image destructive;
    cursor_image pencil;
    ASSERT_TRUE(UICursor::GetImage(CURSOR_RESIZE_DESTRUCTIVE, &destructive));
    ASSERT_TRUE(UICursor::GetImage(CURSOR_PENCIL, &pencil));
    EXPECT_NE(destructive.pixels, pencil.pixels);
    UICursor::SetTo(CURSOR_ARROW, &window);
}

TEST_F(ChordsBar, HoverShowsThePlayButtonAndItPlaysThePart)
{
    UIChordsBarBox* box = Box(1);
    box->MouseMoved(PPoint(200, 5), UI_TRANSIT_ENTERED, nullptr);
    ASSERT_NE(box->PlayButton(), nullptr);
    EXPECT_TRUE(box->IsHovered());
    EXPECT_EQ(Take(), (std::vector<std::string>{"hovered F"}));
    box->MouseMoved(PPoint(210, 5), UI_TRANSIT_INSIDE, nullptr);
    EXPECT_TRUE(Take().empty()) << "told once per entry";

    PDrawSurface surface = WindowCanvas(640, static_cast<int>(bar->BarHeight()));
    DrawTree(&surface, panel.get(), surface.Bounds());
    const PRect play = box->PlayButton()->GetFrame();
    EXPECT_EQ(play.right, box->GetFrame().right - play.Width() / 2);
    box->MouseDown(PPoint((play.left + play.right) / 2, (play.top + play.bottom) / 2), 1, 1,
                   key_modifier::kControl);
    EXPECT_EQ(Take(), (std::vector<std::string>{"play F to end"}));
    // The button lies over the controller, which takes the press: it plays all the same.
    box->Controller()->MouseDown(PPoint((play.left + play.right) / 2, (play.top + play.bottom) / 2), 1, 1, 0);
    EXPECT_EQ(Take(), (std::vector<std::string>{"play F"}));
    EXPECT_FALSE(Slot(1)->selected);

    box->SetPlaying(true);
    EXPECT_TRUE(box->IsPlaying());
    box->SetPlaying(false);
    EXPECT_FALSE(box->IsHovered()) << "the mouse is not over the play button";
    box->MouseMoved(PPoint(200, 5), UI_TRANSIT_EXITED, nullptr);
    EXPECT_FALSE(box->IsHovered());

    // The controller hands its mouse moves to the box.
    Box(3)->Controller()->MouseMoved(PPoint(560, 5), UI_TRANSIT_ENTERED, nullptr);
    EXPECT_TRUE(Box(3)->IsHovered());
    EXPECT_EQ(Take(), (std::vector<std::string>{"hovered Am"}));

    // A chord picked in the controller is the slot's, with the slot's voicing pattern.
    Slot(0)->chord.voicingPattern = "Drop 2";
    const BasicChord minor("Cm");
    Box(0)->Controller()->SetChord(&minor, true);
    EXPECT_EQ(Name(Slot(0)), "Cm");
    EXPECT_EQ(Slot(0)->chord.voicingPattern, "Drop 2");
    EXPECT_EQ(Take(), (std::vector<std::string>{"changed Cm"}));

    // An edited chord keeps the slot's voicing pattern and tells the owner.
    Slot(2)->chord.voicingPattern = "Drop 2";
    BasicChord seventh("G7");
    Box(2)->ChordEdited(seventh);
    EXPECT_EQ(Name(Slot(2)), "G7");
    EXPECT_EQ(Slot(2)->chord.voicingPattern, "Drop 2");
    EXPECT_EQ(Take(), (std::vector<std::string>{"changed G7"}));
}

TEST_F(ChordsBar, TheAltTimerBringsTheArrowBackAndAsksForTheCursorAgain)
{
    EXPECT_FALSE(bar->AltTimerStep(false));
    EXPECT_TRUE(bar->AltTimerStep(true)) << "Alt pressed";
    EXPECT_FALSE(bar->AltTimerStep(true));
    EXPECT_TRUE(bar->AltTimerStep(false)) << "Alt let go: the arrow comes back";
}

TEST_F(ChordsBar, ThePictureWithASelectedAndAPlayingBox)
{
    Slot(1)->selected = true;
    Box(2)->SetPlaying(true);
    Box(3)->MouseMoved(PPoint(560, 5), UI_TRANSIT_ENTERED, nullptr);
    PDrawSurface surface = WindowCanvas(640, static_cast<int>(bar->BarHeight()));
    DrawTree(&surface, panel.get(), surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "chords_bar"));
}

} // namespace
