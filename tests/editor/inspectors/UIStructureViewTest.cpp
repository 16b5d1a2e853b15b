/*
 * Checks the view that stands for one fragment of the song, from its length and override texts to
 * its selector, colour, renaming and hover buttons, and compares pictures of the inspector's bar,
 * menus and diagram with stored ones. The base fixture builds a song of three parts whose
 * signatures and tempos differ, and the other two fixtures add either a window with two views or
 * an editor with an inspector. Most view tests need no window: they build a view on the stack,
 * call its handlers directly and read its labels or callbacks. Lengths are in ticks, 256 to a
 * quarter note.
 */
#include "editor/inspectors/UIStructureView.h"

#include "editor/TESKEditor.h"
#include "editor/inspectors/UIStructureInspector.h"
#include "framework/LCHColor.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UIColorControl.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// A composition of three parts (4/4 at 120): "Intro" of one 4-bar line, "Verse" of two lines, the second in
// 3/4, and "Chorus" at 97.5 BPM of one line.
class StructureViewTest : public ::testing::Test
{
protected:
    // The verse's second line has slots of 768 ticks, one 3/4 bar each (3 * 256). Signatures and
    // tempos are set before InvalidateAll() and UpdateStructure(), so the derived values already
    // take them into account.
    void SetUp() override
    {
        SongFragment* root = song.rootFragment;
        root->tempo = 120.0f;
        root->signature = TimeSignature::FourFour();
        AddPart("Intro", {{4096}});
        SongFragment* verse = AddPart("Verse", {{1024, 1024}, {768, 768, 768}});
        verse->ChildAt(1)->signature = TimeSignature(3, 4);
        SongFragment* chorus = AddPart("Chorus", {{2048, 2048}});
        chorus->tempo = 97.5f;
        song.InvalidateAll();
        song.UpdateStructure();
    }
    // Each inner list is one line and each number in it the length of one chord slot: {{1024,
    // 1024}, {768, 768, 768}} gives two lines with two and three slots. The new part is returned
    // so that the caller can set a tempo or signature on it or its lines.
    SongFragment* AddPart(const char* name, const std::vector<std::vector<int32_t>>& lines)
    {
        auto* part = new SongFragment;
        part->name = name;
        song.rootFragment->AddChild(part);
        for (const auto& slots : lines)
        {
            auto* line = new SongFragment;
            part->AddChild(line);
            for (int32_t length : slots)
            {
                auto* slot = new SongFragment;
                slot->length = length;
                line->AddChild(slot);
            }
        }
        return part;
    }
    SongFragment* Part(int index) { return song.rootFragment->ChildAt(index); }

    Song song;
};

// `beatsOnly` asks for the whole length in beats, even where it would divide into full bars.
struct FragmentLengthCase
{
    int32_t length;
    TimeSignature signature;
    bool beatsOnly;
    const char* text;
};
} // namespace

TEST(StructureLengthTextTest, BarsAndBeatsByTheSignatureInForce)
{
    // A 4/4 bar is 4 * 256 = 1024 ticks, so 2304 ticks are two bars with 256 left, one beat. In
    // 6/8 a beat is 128 ticks and a bar 768, so 1536 gives exactly two bars and the beats are left
    // out. The text expected for 3/5 is the one quarter-note beats give: 768 for the bar and 256
    // for one beat more. One of a kind is written in the singular.
    const std::vector<FragmentLengthCase> cases = {
        {9 * 256, TimeSignature::FourFour(), false, "(2 bars 1 beat)"},
        {9 * 256, TimeSignature::FourFour(), true, "(9 beats)"},
        {1536, TimeSignature(6, 8), false, "(2 bars)"},
        {1024, TimeSignature::FourFour(), false, "(1 bar)"},
        {1280, TimeSignature::FourFour(), false, "(1 bar 1 beat)"},
        {1536, TimeSignature::FourFour(), false, "(1 bar 2 beats)"},
        {3584, TimeSignature::FourFour(), false, "(3 bars 2 beats)"},
        {256, TimeSignature::FourFour(), true, "(1 beat)"},
        {1024, TimeSignature(2, 2), false, "(1 bar)"},
        // No signature of its own: quarter-note beats, never a division by a numerator of 0.
        {1024, TimeSignature::ExternalMarker(), false, "(4 beats)"},
        {1024, TimeSignature(3, 5), false, "(1 bar 1 beat)"},
    };
    for (const FragmentLengthCase& c : cases)
        EXPECT_STREQ(FormatFragmentLength(c.length, c.signature, c.beatsOnly).String(), c.text)
            << c.length << " in " << int(c.signature.numerator) << "/" << int(c.signature.denominator);
}

TEST_F(StructureViewTest, LengthsOverridesAndTooltipsReadTheSettingsInForce)
{
    UIStructureView intro(Part(0), nullptr);
    EXPECT_STREQ(intro.LengthLabel()->GetText().String(), "(4 bars)");
    EXPECT_EQ(intro.OverrideLine(), nullptr) << "nothing of its own to show";
    // The lines hold 2048 and 2304 ticks, together 4352, which is 17 * 256. Bars of two different
    // sizes have no common count, so the part is given in beats.
    UIStructureView verse(Part(1), nullptr);
    EXPECT_STREQ(verse.LengthLabel()->GetText().String(), "(17 beats)") << "a line in 3/4 counts beats only";
    UIStructureView chorus(Part(2), nullptr);
    ASSERT_NE(chorus.OverrideLine(), nullptr);
    // The label writes a fractional tempo with two decimals and a whole one with none, as "120
    // BPM" below; the tooltip writes two decimals in both cases.
    EXPECT_STREQ(chorus.OverrideLine()->GetText().String(), "97.50 BPM");
    UIStructureView composition(song.rootFragment, nullptr);
    ASSERT_NE(composition.OverrideLine(), nullptr);
    EXPECT_STREQ(composition.OverrideLine()->GetText().String(), "120 BPM, 4/4");

    UIStructureView line(Part(1)->ChildAt(1), nullptr);
    // The tooltip is composed on this call, so it has to come before HelpText() is read.
    line.UpdateHelpText(PPoint(0, 0));
    const std::string tip(line.HelpText().String());
    EXPECT_NE(tip.find("[b]Length[/b]: 9 quarter notes"), std::string::npos) << tip;
    EXPECT_NE(tip.find("[b]Tempo[/b]: 120.00 BPM (inherited from "), std::string::npos) << tip;
    // The line break right after the value is part of the check: a source note would stand between
    // them, as it does for the inherited tempo.
    EXPECT_NE(tip.find("[b]Signature[/b]: 3/4\n"), std::string::npos)
        << "its own signature has no source note";
    chorus.UpdateHelpText(PPoint(0, 0));
    EXPECT_NE(std::string(chorus.HelpText().String()).find("[b]Tempo[/b]: 97.50 BPM\n"), std::string::npos);
}

TEST_F(StructureViewTest, TheLengthSelectorKeepsTheRemainderAndRefusesZero)
{
    SongFragment* line = Part(0)->ChildAt(0);
    // 1000 = 3 * 256 + 232, so the selector shows 3 whole beats and 232 ticks remain that it
    // cannot show.
    line->length = 1000;
    UIStructureView view(line, nullptr);
    ASSERT_NE(view.LengthSelector(), nullptr);
    EXPECT_EQ(view.LengthSelector()->GetValue(), 3);
    std::vector<int32_t> asked;
    // The callback only notes the request and leaves the line as it is, so the following choices
    // are still measured against the length set by the test.
    view.onLength = [&asked](SongFragment*, int32_t length) { asked.push_back(length); };
    // 5 * 256 + 232 = 1512 is asked for. Choosing 3 next gives 1000 again, the length the line
    // already has, so nothing is asked.
    view.LengthChosen(5);
    view.LengthChosen(3);
    line->length = 200;
    // With 200 ticks there is no whole beat, so choosing 0 gives 0 + 200, again no change. With
    // 256 there is no remainder to keep the line alive and the same choice would make it 0; that
    // one is turned down and the selector returns to 1.
    view.LengthChosen(0);
    EXPECT_EQ(asked, std::vector<int32_t>{1512}) << "the remainder stays; an unchanged length asks nothing";
    line->length = 256;
    view.LengthChosen(0);
    EXPECT_EQ(view.LengthSelector()->GetValue(), 1) << "a length of 0 is refused";
    EXPECT_EQ(asked.size(), 1u);
}

TEST_F(StructureViewTest, APartsColourRecoloursItsLinesAndRenamingTheCompositionRenamesTheSong)
{
    SongFragment* verse = Part(1);
    // A colour of the line's own, there to show that the part's new colour replaces it.
    verse->ChildAt(0)->colour = 0xFF123456;
    UIStructureView view(verse, nullptr);
    view.Swatch()->hcl.hue = 30;
    view.ColourChosen();
    // Only the hue comes from the choice made above. The alpha bits are set in any case, so the
    // stored colour is opaque.
    const uint32_t expected = LCHColor{30, 0.22f, 0.65f, 1}.ToARGB() | 0xFF000000u;
    EXPECT_EQ(verse->colour, expected);
    EXPECT_EQ(verse->ChildAt(0)->colour, expected) << "a line's own colour gives way to the new part colour";

    UIStructureView composition(song.rootFragment, nullptr);
    std::vector<SongFragment*> renamed;
    composition.onRename = [&renamed](SongFragment* fragment) { renamed.push_back(fragment); };
    // An empty name and an entry that was not confirmed (false) both leave the name alone and call
    // nobody.
    composition.RenameDone("", true);
    composition.RenameDone("Ignored", false);
    EXPECT_TRUE(renamed.empty());
    composition.RenameDone("Night Drive", true);
    // For the composition the new name goes to the song itself.
    EXPECT_STREQ(song.GetName().String(), "Night Drive");
    EXPECT_STREQ(composition.NameLabel()->GetText().String(), "Night Drive");
    EXPECT_EQ(renamed.size(), 1u);

    // The setting is static, shared by all fragments, and has to be in place before the line's
    // view is built, since the handler is looked at right after that.
    SongFragment::SetLinesCanBeRenamed(false);
    UIStructureView line(verse->ChildAt(1), nullptr);
    EXPECT_FALSE(static_cast<bool>(line.NameLabel()->onMultiPress)) << "lines keep their automatic names";
    int clicks = 0;
    line.onClick = [&clicks](SongFragment*, UIStructureView*, bool) { ++clicks; };
    // A single press on the name still counts as a click on the view, even where renaming is off.
    line.NameLabel()->onPress(line.NameLabel(), false);
    EXPECT_EQ(clicks, 1);
}

// Hovering shows one view's buttons at a time; leaving the window's root hides them.
class StructureViewHoverTest : public StructureViewTest
{
protected:
    // Both views go into one window, since a view entered by the pointer only tells another view
    // in the same window to hide its buttons.
    void SetUp() override
    {
        StructureViewTest::SetUp();
        window = new UIKitWindow(&platform, PRect(0, 0, 600, 400), "structureview", "Structure");
        root = new UIElement(VERTICAL, "root", 0, 0);
        a = new UIStructureView(Part(0), nullptr);
        b = new UIStructureView(Part(1), nullptr);
        root->AddChildren(a, b);
        window->SetRootElement(root, nullptr, true, false);
        window->RecalculateLayout2(true);
    }
    // Runs before the fixture's members are destroyed, so the window is ended while the song its
    // views show still exists.
    void TearDown() override { window->Quit(); }

    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    UIElement* root = nullptr;
    UIStructureView* a = nullptr;
    UIStructureView* b = nullptr;
};

TEST_F(StructureViewHoverTest, EnteringAnotherViewMovesTheButtons)
{
    // The handler is called directly with its transit code; no pointer event goes through the
    // window. The buttons and the length label take turns: whenever the one is shown the other is
    // hidden.
    a->MouseMoved(PPoint(5, 5), UI_TRANSIT_ENTERED, nullptr);
    EXPECT_TRUE(a->IsHovered());
    EXPECT_FALSE(a->RemoveButton()->IsHidden());
    EXPECT_TRUE(a->LengthLabel()->IsHidden());
    EXPECT_EQ(UIStructureView::Hovered(), a);

    // No exit is sent to the first view. Entering the second one alone has to clear it, through
    // the shared Hovered() pointer.
    b->MouseMoved(PPoint(5, 50), UI_TRANSIT_ENTERED, nullptr);
    EXPECT_FALSE(a->IsHovered());
    EXPECT_TRUE(a->RemoveButton()->IsHidden());
    EXPECT_FALSE(a->LengthLabel()->IsHidden());
    EXPECT_FALSE(b->ActionsButton()->IsHidden());
    EXPECT_TRUE(b->LengthLabel()->IsHidden());

    // Still inside the window's root: the buttons stay; outside it they go.
    b->MouseMoved(PPoint(5, 60), UI_TRANSIT_EXITED, nullptr);
    EXPECT_TRUE(b->IsHovered());
    // The root is 600 by 400, so this point is outside it, and the exit now clears the view and
    // the shared pointer.
    b->MouseMoved(PPoint(5000, 5000), UI_TRANSIT_EXITED, nullptr);
    EXPECT_FALSE(b->IsHovered());
    EXPECT_FALSE(b->LengthLabel()->IsHidden());
    EXPECT_EQ(UIStructureView::Hovered(), nullptr);
}

TEST_F(StructureViewHoverTest, AViewGoneFromTheWindowIsNotSentAnything)
{
    // Never added to the window, so it is reached through the static Hovered() pointer but not
    // found in the tree of the view entered next. Such a view must not be called, because the
    // pointer alone does not tell whether it still exists.
    auto* detached = new UIStructureView(Part(2), nullptr);
    detached->MouseMoved(PPoint(0, 0), UI_TRANSIT_ENTERED, nullptr);
    EXPECT_EQ(UIStructureView::Hovered(), detached);
    a->MouseMoved(PPoint(5, 5), UI_TRANSIT_ENTERED, nullptr);
    EXPECT_TRUE(detached->IsHovered()) << "not in this window: left alone";
    EXPECT_EQ(UIStructureView::Hovered(), a);
    delete detached;
    // Deleting a view that is no longer the hovered one must leave the pointer to the current one
    // alone.
    EXPECT_EQ(UIStructureView::Hovered(), a);
}

// The bar per level and the diagram of three parts, as the window draws them.
class StructurePictureTest : public StructureViewTest
{
protected:
    void SetUp() override
    {
        StructureViewTest::SetUp();
        editor.SetSong(&song);
        inspector = new UIStructureInspector(editor.GetBusContext(), &editor);
        // A fixed answer, so that the pictures do not depend on a host.
        inspector->hostTempoMode = [] { return false; };
    }
    void TearDown() override
    {
        // The inspector uses the editor's bus context and the editor holds a pointer to the song,
        // so both ties are cut before the members are destroyed.
        inspector->Release();
        editor.SetSong(nullptr);
    }
    // Gives the element a frame, lays it out and draws its tree onto a fresh canvas, so it needs
    // no window. The same element can be drawn again after its content changed, since the layout
    // is redone on every call.
    PDrawSurface Picture(UIElement* element, int width, int height)
    {
        element->SetFrame(PRect(0, 0, static_cast<float>(width), static_cast<float>(height)));
        element->RecalculateLayout(static_cast<float>(width), static_cast<float>(height));
        PDrawSurface surface = WindowCanvas(width, height);
        DrawElementTree(&surface, element, surface.Bounds());
        return surface;
    }

    // Declared first, so it is constructed before the editor and outlives it.
    ThemeScope theme{"Dark V5"};
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    UIStructureInspector* inspector = nullptr;
};

TEST_F(StructurePictureTest, TheBarPerLevelAndTheDiagramLookAsTheyDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    std::unique_ptr<UIElement> bar(inspector->CreateStructureBar());
    // One fragment from each level of the tree: composition, part, line and chord slot.
    const std::vector<std::pair<SongFragment*, const char*>> levels = {
        {song.rootFragment, "structure_bar_composition"},
        {Part(1), "structure_bar_part"},
        {Part(1)->ChildAt(1), "structure_bar_line"},
        {Part(1)->ChildAt(1)->ChildAt(2), "structure_bar_chord"}};
    for (const auto& [fragment, golden] : levels)
    {
        // The one bar is switched from level to level, so the pictures also show that nothing of
        // the level before stays behind.
        inspector->ShowFragment(fragment);
        EXPECT_TRUE(MatchesGolden(Picture(bar.get(), 720, 60), golden));
    }
    // The chord slots of a line and the panel of a part, as the bar's pop-ups hold them.
    Part(1)->ChildAt(0)->ChildAt(0)->chord.SetTriad(2, true);
    // The chords are set only after the bar's pictures were taken; those are drawn with no chord
    // set.
    Part(1)->ChildAt(0)->ChildAt(1)->chord.SetTriad(7, false);
    // The Prepare methods take no fragment and build for the one being inspected, so
    // ShowFragment() has to come first each time.
    inspector->ShowFragment(Part(1)->ChildAt(0));
    std::unique_ptr<UIElement> chords(inspector->PrepareChordsMenu());
    EXPECT_TRUE(MatchesGolden(Picture(chords.get(), 160, 48), "structure_bar_chords_list"));
    inspector->ShowFragment(Part(1));
    std::unique_ptr<UIElement> part(inspector->PrepareOtherOptionsMenu());
    EXPECT_TRUE(MatchesGolden(Picture(part.get(), 360, 90), "structure_bar_more_properties_part"));
    inspector->ShowFragment(song.rootFragment);
    std::unique_ptr<UIElement> composition(inspector->PrepareOtherOptionsMenu());
    EXPECT_TRUE(
        MatchesGolden(Picture(composition.get(), 360, 200), "structure_bar_more_properties_composition"));
    // The views alone: the scroll bar's colours depend on what other windows drew before.
    std::unique_ptr<UIScrollGroup> diagram(inspector->PrepareStructureDiagram());
    // The container belongs to the scroll group, so `diagram` has to stay alive while it is drawn.
    EXPECT_TRUE(
        MatchesGolden(Picture(inspector->DiagramContainer(), 420, 300), "structure_diagram_three_parts"));
}
