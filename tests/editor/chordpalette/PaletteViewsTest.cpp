/*
 * Drives the chord palette through its views on a headless platform and checks the chord, scale,
 * settings and widgets that result. The fixture builds a palette in C major with C as the current
 * chord, and Show switches the view and rebuilds the window, so widgets are looked up after it.
 * The tests mostly call the palette's handlers directly in place of mouse events, then compare the
 * palette's shared fields with what the page displays. Helpers at the top work out expected triads
 * and letter names from the scale.
 */
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chordpalette/PaletteBoxLayout.h"
#include "editor/chordpalette/PaletteParallels.h"
#include "editor/chords/ChordBuilderIntervals.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/chords/UICircleOfFifth.h"
#include "editor/chords/UIKeyboard.h"
#include "framework/Context.h"
#include "framework/PValue.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/editor/chords/ChordWidgetFixture.h"
#include "theory/PitchClass.h"
#include "theory/ScaleNameLists.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/widgets/UITonnetz.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Roots are pitch classes counted from 0 for C. The degree table is updated last, once the key is
// known.
Scale ViewsKey(int root, bool minor)
{
    Scale scale;
    scale.SetMajorOrMinor(root, minor);
    scale.UpdateDegreeTable();
    return scale;
}

// The triad kind a mode's degree must carry, worked out from its notes alone.
int ExpectedTriadKind(const Scale& mode, int degree)
{
    // The sums are absolute pitches and may pass the octave. In C major the last degree gives r =
    // 11: 14 (D) and 17 (F) are in the scale, 15 and 18 are not, so the triad is diminished.
    const int r = mode.root + mode.intervals[degree];
    const bool minor3 = mode.ContainsNote(r + 3);
    const bool major3 = mode.ContainsNote(r + 4);
    const bool fifth = mode.ContainsNote(r + 7);
    // The order decides when several triads fit: a perfect fifth is tried before a diminished one,
    // and major before minor. Augmented is what remains without a check of its own, which suits
    // the seven modes because none of their degrees gets that far.
    if (major3 && fifth) return kTriadMajor;
    if (minor3 && fifth) return kTriadMinor;
    if (minor3 && mode.ContainsNote(r + 6)) return kTriadDiminished;
    return kTriadAugmented;
}

std::string LetterName(const BasicChord& chord, const Scale& scale)
{
    // Resolving alters the chord, so it works on a copy. A chord in degree form holds a scale
    // position as its root, which would be misread as a pitch.
    BasicChord resolved(chord);
    if (resolved.degreeMode != 0) resolved.ResolveScaleDegree(&scale);
    return resolved.GetDisplayNamePlain(0, &scale, true, false).String();
}

// The row's own mode serves both to build and to name the chords, since it can differ from the
// scale the palette is in.
std::vector<std::string> RowNames(const Scale& mode, bool sevenths)
{
    std::vector<std::string> names;
    for (const BasicChord& chord : ParallelModeChords(mode, sevenths))
        names.push_back(LetterName(chord, mode));
    return names;
}

// Members are destroyed in reverse order, so the palette goes before the context and the platform
// whose addresses it was given.
class PaletteViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadShippedChords();
        LoadShippedScales();
        ChordPaletteSettings()->SetPreviewOptions(0);
        root = std::make_unique<Context>(nullptr, "paletteviewsroot");
        palette = std::make_unique<ChordPaletteContext>(root.get(), nullptr);
        palette->platform = &platform;
        palette->runLooper = false;
        // Scale and chord are set before EnsureWindow, so the first page is already built for
        // them. If that call fails, the fatal check in SetUp keeps the test body from running
        // without a window.
        palette->currentScale = ViewsKey(0, false);
        palette->currentChord.SetFromName("C");
        ASSERT_TRUE(palette->EnsureWindow());
    }
    void TearDown() override
    {
        // Held modifier keys are released first. The palette is then destroyed before the root
        // context it was created with.
        platform.SetModifiers(0);
        palette.reset();
        root.reset();
    }
    void Show(int32_t view)
    {
        palette->SwitchView(view);
        palette->RebuildWindow();
    }
    HeadlessPlatform platform;
    std::unique_ptr<Context> root;
    std::unique_ptr<ChordPaletteContext> palette;
};

TEST_F(PaletteViews, EveryModeRowHoldsItsDiatonicChords)
{
    // Four roots with seven modes of seven degrees make 196 triads, each compared with the kind
    // worked out from the notes. The loop's root hides the fixture member of the same name.
    for (int root : {0, 2, 4, 9})
        for (int index = 0; index < 7; ++index)
        {
            const Scale mode = ParallelModeScale(index, ViewsKey(root, false));
            // The index follows the order of kModeNames, on which the later rows rely: 0 is
            // Ionian, 1 Dorian, 5 Aeolian.
            ASSERT_STREQ(mode.name.String(), kModeNames[static_cast<size_t>(index)]);
            EXPECT_EQ(mode.root, root);
            const std::vector<BasicChord> triads = ParallelModeChords(mode, false);
            ASSERT_EQ(triads.size(), 7u) << mode.GetName().String();
            for (int d = 0; d < 7; ++d)
            {
                const BasicChord& chord = triads[static_cast<size_t>(d)];
                EXPECT_NE(chord.degreeMode, 0);
                EXPECT_EQ(chord.bass, -1);
                BasicChord resolved(chord);
                resolved.ResolveScaleDegree(&mode);
                // Compared within one octave, as the sum can pass 12: the last degree of A Ionian
                // is 9 + 11 = 20, which comes down to 8, G sharp.
                EXPECT_EQ(resolved.root % 12, (mode.root + mode.intervals[d]) % 12)
                    << mode.GetName().String();
                EXPECT_EQ(resolved.GetTriadKind(), ExpectedTriadKind(mode, d))
                    << mode.GetName().String() << d;
                EXPECT_TRUE(mode.ContainsChord(resolved)) << mode.GetName().String() << d;
            }
        }
    // The rows of C as a musician reads them.
    EXPECT_EQ(RowNames(ParallelModeScale(0, ViewsKey(0, false)), false),
              (std::vector<std::string>{"C", "Dm", "Em", "F", "G", "Am", "Bdim"}));
    const std::vector<std::string> aeolian = RowNames(ParallelModeScale(5, ViewsKey(0, false)), false);
    ASSERT_EQ(aeolian.size(), 7u);
    EXPECT_EQ(aeolian[0], "Cm");
    EXPECT_EQ(aeolian[1], "Ddim");
    EXPECT_EQ(aeolian[4], "Gm");
    // On D with sevenths: the major seventh first, the sixth is B minor with A added.
    const std::vector<BasicChord> sevenths =
        ParallelModeChords(ParallelModeScale(0, ViewsKey(2, false)), true);
    ASSERT_EQ(sevenths.size(), 7u);
    const Scale dIonian = ParallelModeScale(0, ViewsKey(2, false));
    // Each entry pairs a degree index with the pitch and intervals expected there. Index 5 on D is
    // 2 + 9 = 11, B, and its top interval of 10 reaches 21, which is A.
    for (const auto& [index, root, intervals] :
         {std::tuple{0, 2, std::vector<int>{0, 4, 7, 11}}, std::tuple{5, 11, std::vector<int>{0, 3, 7, 10}}})
    {
        BasicChord resolved(sevenths[static_cast<size_t>(index)]);
        resolved.ResolveScaleDegree(&dIonian);
        EXPECT_EQ(resolved.root, root);
        EXPECT_EQ(std::vector<int>(resolved.intervals.begin(), resolved.intervals.end()), intervals);
    }
    // On E every row starts on E.
    EXPECT_EQ(RowNames(ParallelModeScale(1, ViewsKey(4, false)), false)[0], "Em");
    EXPECT_EQ(RowNames(ParallelModeScale(3, ViewsKey(4, false)), false)[0], "E");
}

TEST_F(PaletteViews, AParallelPickIsTheAbsoluteChordOfItsRow)
{
    palette->currentScale = ViewsKey(0, true);
    palette->degreesUniversalNotation = 0;
    Show(palette_view::kParallels);
    ASSERT_EQ(palette->ParallelRows().size(), 7u);
    // The buttons lie row after row in one flat list, so the fourth chord of the second row is
    // item 7 + 3 = 10.
    const int perRow = palette->GroupA().buttons.CountItems() / 7;
    ASSERT_EQ(perRow, 7);
    // Dorian on C, fourth chord: F major, though the palette is in C minor.
    UIChordButton* fourth = palette->GroupA().buttons.ItemAt(perRow * 1 + 3);
    // The button's own scale goes along with its chord, because the fourth degree of the palette's
    // C minor would be F minor.
    palette->Parallels_Pick(fourth->chord, fourth->ownScale);
    EXPECT_EQ(palette->currentChord.degreeMode, 0);
    EXPECT_EQ(palette->currentChord.root, 5);
    EXPECT_EQ(palette->currentChord.GetTriadKind(), kTriadMajor);

    // Sevenths rebuild the rows only, in degree form when universal.
    UIElement* top = palette->PageRoot()->ChildAt(0);
    palette->parallelsDisplayOption = 1;
    palette->degreesUniversalNotation = 1;
    palette->Parallels_UpdateChords();
    EXPECT_EQ(palette->PageRoot()->ChildAt(0), top);
    // Still 49, so the new buttons replaced the old ones and were not added to them. Buttons
    // fetched before the update, such as fourth, are not used after it.
    ASSERT_EQ(palette->GroupA().buttons.CountItems(), 49);
    // The count includes the root: 0, 4, 7, 11 on the first Ionian degree.
    EXPECT_EQ(palette->GroupA().buttons.ItemAt(0)->chord.intervals.Count(), 4);
    EXPECT_NE(palette->GroupA().buttons.ItemAt(0)->chord.degreeMode, 0);
    // The chord in force is marked in the rows that hold it: F major in the Ionian, Dorian and Mixolydian
    // rows of C (as triads only: with sevenths nothing matches F).
    palette->parallelsDisplayOption = 0;
    palette->Parallels_UpdateChords();
    // F major needs F, A and C. The Lydian row on C has F sharp, while the Phrygian, Aeolian and
    // Locrian rows have A flat, which leaves three of the seven.
    int marked = 0;
    for (UIChordButton* button : palette->GroupA().buttons)
        marked += button->IsSelected() ? 1 : 0;
    EXPECT_EQ(marked, 3);
}

TEST_F(PaletteViews, TheCircleSetsTheScaleOnlyWhenAskedTo)
{
    Show(palette_view::kCircleOfFifths);
    UICircleOfFifth* circle = palette->CircleWidget();
    ASSERT_NE(circle, nullptr);
    EXPECT_FLOAT_EQ(circle->radius, 200);
    EXPECT_TRUE(circle->useFlats);
    EXPECT_TRUE(circle->showParallelMinor);
    EXPECT_EQ(circle->colourScheme, 1);

    BasicChord d;
    d.SetFromName("D");
    const Scale dMajor = ViewsKey(2, false);
    struct click_case
    {
        int32_t option;
        int modifiers;
        bool setsScale;
    };
    // With option 0 the scale changes only while modifier bit 0x2 or 0x4 is held; with option 1 it
    // changes without a modifier. The chord becomes D in all four cases.
    for (const click_case& c : {click_case{0, 0, false}, click_case{0, 0x2, true}, click_case{0, 0x4, true},
                                click_case{1, 0, true}})
    {
        // Reset for each case, or the D major set by one case would still be there when the next
        // one expects C.
        palette->currentScale = ViewsKey(0, false);
        palette->co5thSetScaleOption = c.option;
        palette->CircleOfFifths_PickSector(d, dMajor, c.modifiers, 1);
        EXPECT_EQ(palette->currentChord.root, 2) << c.option << " " << c.modifiers;
        EXPECT_EQ(palette->currentScale.root, c.setsScale ? 2 : 0) << c.option << " " << c.modifiers;
    }

    // Lydian: the palette's scale with the option, only the circle's mode without it.
    palette->currentScale = ViewsKey(0, false);
    palette->co5thSetScaleOption = 0;
    palette->CircleOfFifths_PickMode(3, 0);
    EXPECT_EQ(circle->mode, 3);
    EXPECT_STREQ(palette->currentScale.name.String(), "Major");
    palette->co5thSetScaleOption = 1;
    palette->CircleOfFifths_PickMode(3, 0);
    EXPECT_STREQ(palette->currentScale.name.String(), "Lydian");
    // Only the mode was picked, so the new scale takes its root from the circle.
    EXPECT_EQ(palette->currentScale.root, circle->root);
}

TEST_F(PaletteViews, TheCircleMenuFollowsTheKeys)
{
    Show(palette_view::kCircleOfFifths);
    const auto marked = [this]()
    {
        // A fresh menu for each call, because the marks are set from the palette's fields while
        // the menu is built. The caller owns the menu, so the unique_ptr releases it after the
        // labels have been copied.
        std::unique_ptr<UIPopUp> menu(palette->CircleOfFifths_BuildMenu());
        std::vector<std::string> labels;
        for (UIMenuItem* item : menu->Items())
            if (item->IsMarked()) labels.emplace_back(item->Label().String());
        return labels;
    };
    palette->co5thColorScheme = 3;
    palette->co5thSetScaleOption = 1;
    EXPECT_EQ(marked(),
              (std::vector<std::string>{"Color Scheme: Distance From Tonal Center",
                                        "When clicking on a mode or chord: set scale (Ctrl-click)"}));
    // The fourth item is the rainbow (value 2); the sixth the "do not change" choice.
    palette->CircleOfFifths_MenuPick(3);
    palette->CircleOfFifths_MenuPick(5);
    EXPECT_EQ(palette->co5thColorScheme, 2);
    // The circle already on the page follows the pick; no new Show is needed.
    EXPECT_EQ(palette->CircleWidget()->colourScheme, 2);
    EXPECT_EQ(palette->co5thSetScaleOption, 0);
    EXPECT_EQ(marked(), (std::vector<std::string>{"Color Scheme: Rainbow",
                                                  "When clicking on a mode or chord: do not change scale"}));
}

TEST_F(PaletteViews, TonnetzNotesAndTriadsBuildTheChord)
{
    palette->degreesUniversalNotation = 0;
    Show(palette_view::kTonnetz);
    ASSERT_NE(palette->TonnetzWidget(), nullptr);
    UITonnetz* lattice = palette->TonnetzWidget();
    // The text holds the sounding notes, an arrow and then the chord name, read anew at each call.
    const auto Text = [this]() { return std::string(palette->TonnetzText().String()); };
    EXPECT_EQ(Text(), "C, E, G \xE2\xAF\x88 C");

    // Clicking a chord note removes it, clicking another adds it.
    palette->Tonnetz_ToggleNote(lattice, 7, false, false);
    EXPECT_EQ(Text(),
              std::string("C, E \xE2\xAF\x88 ") + LetterName(palette->currentChord, palette->currentScale));
    // The third argument is the state the note is to have: G comes back with 7, then 10 makes the
    // set 0, 4, 7, 10, which is C7.
    palette->Tonnetz_ToggleNote(lattice, 7, true, false);
    palette->Tonnetz_ToggleNote(lattice, 10, true, false);
    EXPECT_EQ(palette->currentChord.root, 0);
    EXPECT_EQ(
        std::vector<int>(palette->currentChord.intervals.begin(), palette->currentChord.intervals.end()),
        (std::vector<int>{0, 4, 7, 10}));
    // The name of pitch 10 is asked for and not written out, so the check does not depend on
    // whether it is spelled as a sharp or a flat.
    EXPECT_EQ(Text(), "C, E, G, " +
                          std::string(GetNoteName(10, false, &palette->currentScale, true).String()) +
                          " \xE2\xAF\x88 C7");

    // Ctrl starts a new set holding the clicked note alone.
    platform.SetModifiers(0x2);
    palette->Tonnetz_ToggleNote(lattice, 2, true, false);
    // Released before the next notes, or F and A would each start a set of their own and no triad
    // would come together.
    platform.SetModifiers(0);
    palette->Tonnetz_ToggleNote(lattice, 5, true, false);
    palette->Tonnetz_ToggleNote(lattice, 9, true, false);
    // The set is 2, 5 and 9. Counted from 2 that makes 0, 3 and 7, a minor triad on D.
    EXPECT_EQ(palette->currentChord.root, 2) << "the lowest pitch class of a set the library holds";
    EXPECT_EQ(LetterName(palette->currentChord, palette->currentScale), "Dm");

    // The secondary button clears to no chord: no notes before the arrow.
    palette->Tonnetz_ToggleNote(lattice, 4, false, true);
    EXPECT_EQ(palette->currentChord.intervals.Count(), 0);
    // The expected name comes from LetterName, so nothing is assumed about how an empty chord is
    // called.
    EXPECT_EQ(Text(),
              std::string(" \xE2\xAF\x88 ") + LetterName(palette->currentChord, palette->currentScale));

    // A triad click takes the triad; with scale degrees the text reads numerals with their letters.
    BasicChord g;
    g.SetFromName("G");
    palette->Tonnetz_PickTriad(g, false);
    palette->Tonnetz_SetNaming(1);
    // Notes are listed by pitch class and not from the chord's root: D is 2, G is 7 and B is 11,
    // so the fifth of G comes first.
    EXPECT_EQ(Text(), "II (D), V (G), VII (B) \xE2\xAF\x88 V (G)");
}

TEST_F(PaletteViews, TheTonnetzZoomLivesInThePalette)
{
    EXPECT_EQ(palette->tonnetzZoom, 3);
    Show(palette_view::kTonnetz);
    EXPECT_EQ(palette->TonnetzWidget()->fZoom, 3);
    palette->TonnetzWidget()->ZoomIn();
    palette->TonnetzWidget()->ZoomIn();
    Show(palette_view::kChordList);
    // The lattice is gone once another view is shown, so the zoom of 5 found on the next one, 3
    // plus two steps, must have been kept by the palette.
    EXPECT_EQ(palette->TonnetzWidget(), nullptr);
    Show(palette_view::kTonnetz);
    EXPECT_EQ(palette->TonnetzWidget()->fZoom, 5);
}

TEST_F(PaletteViews, BuilderTogglesShapeTheChord)
{
    Show(palette_view::kBuilder);
    std::vector<UIButton*> toggles;
    UIElement* row = palette->PageRoot()->FindChild("builderrow");
    ASSERT_NE(row, nullptr);
    // The buttons sit in columns below the row, hence the two loops. Their number must match the
    // interval table before they are looked up by value.
    for (int c = 0; c < row->CountChildren(); ++c)
        for (int b = 0; b < row->ChildAt(c)->CountChildren(); ++b)
            toggles.push_back(dynamic_cast<UIButton*>(row->ChildAt(c)->ChildAt(b)));
    ASSERT_EQ(toggles.size(), kChordBuilderIntervals.size());
    // Finds a button by the semitones it carries and not by its place, so the tests do not depend
    // on the column layout. An interval without a button gives null.
    const auto toggle = [&](int semitones) -> UIButton*
    {
        for (UIButton* button : toggles)
            if (button->Value().GetInt32() == semitones) return button;
        return nullptr;
    };
    const auto intervals = [this]() {
        return std::vector<int>(palette->currentChord.intervals.begin(),
                                palette->currentChord.intervals.end());
    };
    // The button is flipped first and the handler called second, so that ChordBuilder_Toggle
    // receives it in its new state.
    const auto click = [&](int semitones, int modifiers)
    {
        UIButton* button = toggle(semitones);
        button->SetState(button->GetState() != 0 ? 0 : 1);
        palette->ChordBuilder_Toggle(button, modifiers);
    };
    EXPECT_NE(toggle(4)->GetState(), 0);
    EXPECT_EQ(toggle(3)->GetState(), 0);
    // Out of C major: red; in it: green.
    EXPECT_EQ(toggle(3)->EdgeToken(), 0xFFFF0000u);
    EXPECT_EQ(toggle(4)->EdgeToken(), 0xFF00FF00u);

    click(3, 0);
    EXPECT_EQ(intervals(), (std::vector<int>{0, 3, 7}));
    EXPECT_EQ(palette->currentChord.GetTriadKind(), kTriadMinor);
    EXPECT_EQ(toggle(4)->GetState(), 0) << "the third's alternative went off";
    // Modifier 0x1 keeps the alternative on, so both thirds stand side by side. A plain click then
    // turns 3 off, and 8 pushes out 7 as the other fifth, which leaves 0, 4, 8.
    click(4, 0x1);
    EXPECT_EQ(intervals(), (std::vector<int>{0, 3, 4, 7}));
    click(3, 0);
    click(8, 0);
    EXPECT_EQ(intervals(), (std::vector<int>{0, 4, 8}));

    // The root stays on and says why.
    click(0, 0);
    // The click helper had switched this button off, so a state other than 0 shows that the
    // handler put it back on.
    EXPECT_NE(toggle(0)->GetState(), 0);
    EXPECT_EQ(intervals(), (std::vector<int>{0, 4, 8}));
    EXPECT_NE(palette->builderMessage.String(), std::string());
    // The voicing editor follows the chord.
    EXPECT_NE(palette->PageRoot()->FindChild("voicingeditor"), nullptr);
}
// The chord buttons of the palette page that are marked, as letter names.
std::vector<std::string> Highlighted(ChordPaletteContext& palette)
{
    // Items without a button of their own are passed over before the highlight is read. Names are
    // resolved in the palette's current scale.
    std::vector<std::string> names;
    for (const std::unique_ptr<PaletteBoxItem>& item : palette.PaletteItems().owned)
        if (item->kind == 5 && item->button != nullptr && item->button->highlighted != 0)
            names.push_back(LetterName(item->chord, palette.currentScale));
    return names;
}

TEST_F(PaletteViews, RootNotesAndScaleButtonsHighlightThePalette)
{
    palette->degreesUniversalNotation = 0;
    palette->currentChord.SetFromName("Dm");
    Show(palette_view::kPalette);
    ASSERT_NE(palette->ScaleHighlightButton(0), nullptr);
    EXPECT_TRUE(Highlighted(*palette).empty());

    // One root note: every marked chord sounds it, and a second click on it ends the note highlight.
    palette->Palette_PickRootNote(9, true);
    // The mode reads 2 for root notes, 1 for the scale buttons and 0 for no highlight, as the
    // checks in this test show.
    EXPECT_EQ(palette->paletteHighlightMode, 2);
    const std::vector<std::string> withA = Highlighted(*palette);
    ASSERT_FALSE(withA.empty());
    // Selected buttons are left out. For the rest the rule is tested both ways: a button is
    // highlighted exactly when its chord contains A.
    for (const std::unique_ptr<PaletteBoxItem>& item : palette->PaletteItems().owned)
        if (item->kind == 5 && item->button != nullptr && !item->button->IsSelected())
        {
            BasicChord chord(item->chord);
            EXPECT_EQ(item->button->highlighted != 0, chord.ContainsPitch(9, &palette->currentScale))
                << LetterName(chord, palette->currentScale);
        }
    palette->Palette_PickRootNote(4, true);
    // A chord must contain both notes to stay marked, so one like F major, with A but no E, drops
    // out.
    EXPECT_LT(Highlighted(*palette).size(), withA.size()) << "A and E together";
    palette->Palette_PickRootNote(4, false);
    palette->Palette_PickRootNote(9, false);
    EXPECT_EQ(palette->paletteHighlightMode, 0);
    EXPECT_TRUE(Highlighted(*palette).empty());

    // "Scale #1": the chords of the current scale; under the lock the marks go and the buttons stay.
    palette->Palette_PickScaleButtons({true, false, false});
    EXPECT_EQ(palette->paletteHighlightMode, 1);
    EXPECT_FALSE(Highlighted(*palette).empty());
    // The button's own state is checked apart from the chord marks, because the lock below clears
    // the marks and leaves the button on.
    EXPECT_NE(palette->ScaleHighlightButton(0)->GetState(), 0);
    palette->paletteLockHighlight = 1;
    palette->Palette_UpdateHighlight();
    EXPECT_TRUE(Highlighted(*palette).empty());
    EXPECT_NE(palette->ScaleHighlightButton(0)->GetState(), 0);
    // A new page highlights as if unlocked.
    palette->RebuildWindow();
    // The lock is still 1 here: building a page passes over it, while Palette_UpdateHighlight
    // obeys it.
    EXPECT_FALSE(Highlighted(*palette).empty());
    // The suggestion colouring marks nothing by scale or notes.
    palette->paletteLockHighlight = 0;
    palette->Settings().SetColorMode(4);
    palette->Palette_UpdateHighlight();
    EXPECT_TRUE(Highlighted(*palette).empty());
    // Puts the colour mode back, so that 4 does not stay behind in the settings.
    palette->Settings().SetColorMode(2);
}

// Every "+ N" field below element.
void CollectOverflowFields(UIElement* element, std::vector<UIMenuField*>& found)
{
    // A null element ends the walk, so the caller need not test the page root first. Parents are
    // visited before children and children in order, so the first entry is also the first field on
    // the page.
    if (element == nullptr) return;
    // The name is compared as well as the type, because a page can hold other menu fields. GetName
    // is reached only after the cast has succeeded.
    if (auto* field = dynamic_cast<UIMenuField*>(element);
        field != nullptr && std::strcmp(field->GetName(), "paletteoverflow") == 0)
        found.push_back(field);
    for (int i = 0; i < element->CountChildren(); ++i)
        CollectOverflowFields(element->ChildAt(i), found);
}

TEST_F(PaletteViews, AFullStripsPlusFieldListsTheChordsThatDidNotFitAndPicksThem)
{
    palette->degreesUniversalNotation = 0;
    // The limits are set before Show, as the layout is worked out while the page is built.
    palette->showAll = 5;
    palette->layoutMaxColumns = 2;
    palette->layoutMaxRowsPerBox = 2;
    Show(palette_view::kPalette);
    std::vector<UIMenuField*> fields;
    CollectOverflowFields(palette->PageRoot(), fields);
    ASSERT_FALSE(fields.empty()) << "a full palette with two columns of two rows overflows";
    // Each field names as many chords as its strip holds beyond its buttons, the chords themselves.
    int checked = 0;
    for (const std::unique_ptr<PaletteBoxItem>& strip : palette->PaletteItems().owned)
    {
        // Leaves out items that show no chords and strips that fit whole. A strip with 7 chords
        // and 4 shown goes on with a rest of 3.
        if (strip->shownCount <= 0 || static_cast<size_t>(strip->shownCount) >= strip->children.size())
            continue;
        const size_t rest = strip->children.size() - static_cast<size_t>(strip->shownCount);
        UIMenuField* field = nullptr;
        // The match is by item count alone. Two strips with the same rest may find the same field,
        // which is enough here because the label checked next depends only on that number.
        for (UIMenuField* each : fields)
            if (each->GetPopUp()->CountItems() == static_cast<int>(rest)) field = each;
        ASSERT_NE(field, nullptr) << rest;
        EXPECT_EQ(std::string(field->Label().String()), "+ " + std::to_string(rest) + "        ");
        ++checked;
    }
    // Without this the test would also pass if the loop had skipped every strip.
    EXPECT_GT(checked, 0);

    UIMenuItem* item = fields.front()->GetPopUp()->ItemAt(0);
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->Callback());
    // Copied before the callback runs, because the pick may rebuild the page and take the item
    // with it.
    const std::string label = item->Label().String();
    item->Callback()(item);
    EXPECT_EQ(palette->currentChord
                  .GetDisplayName(ChordPaletteContext::kChordNameStyle, &palette->currentScale, true, false,
                                  nullptr, false, false, nullptr)
                  .String(),
              label)
        << "the item's chord became the current chord";
}

TEST_F(PaletteViews, TheSmallNotesKeyboardOpensTheLargerOneThatSetsTheFilter)
{
    // Pointers to members let one loop body test both pages, each with its own mask and its own
    // switch.
    struct page_case
    {
        int32_t view;
        // One bit for each pitch class, starting with C at bit 0. E and G together are 16 + 128 =
        // 144.
        int16_t ChordPaletteContext::*mask;
        int32_t ChordPaletteContext::*on;
    };
    for (const page_case& c :
         {page_case{palette_view::kChordList, &ChordPaletteContext::listConstrainNoteMask,
                    &ChordPaletteContext::listConstrainNotes},
          page_case{palette_view::kScaleDegrees, &ChordPaletteContext::degreesConstrainNoteMask,
                    &ChordPaletteContext::degreesConstrainNotes}})
    {
        (*palette).*c.mask = 1;
        (*palette).*c.on = 1;
        Show(c.view);
        // Looked up again at each call, because a changed filter can rebuild the page and leave an
        // earlier pointer dangling.
        const auto small = [&]
        { return dynamic_cast<UIKeyboard*>(palette->PageRoot()->FindChild("notesfilter")); };
        ASSERT_NE(small(), nullptr) << c.view;
        EXPECT_FALSE(small()->selectable) << "a click opens the larger one instead";
        ASSERT_TRUE(small()->onClick);
        // Counted afresh for each page, since the test does not close the larger keyboard of the
        // pass before.
        const int32_t layers = palette->Window()->CountLayers();
        small()->onClick(small());
        ASSERT_EQ(palette->Window()->CountLayers(), layers + 1) << c.view;
        UIKeyboard* large = nullptr;
        // The larger keyboard opens in a layer of its own on top of the window, so it is sought
        // below the last layer and not below the page root.
        if (UIElement* element = palette->Window()->LayerAt(palette->Window()->CountLayers() - 1)->element)
            large = dynamic_cast<UIKeyboard*>(element->FindChild("notesfilterlarge"));
        ASSERT_NE(large, nullptr);
        EXPECT_TRUE(large->selectable);
        // It opens with the stored filter, which the test had set to C alone.
        EXPECT_EQ(large->GetSelectionMask(), 1);
        EXPECT_EQ(large->KeyLength(), 3 * small()->KeyLength());
        // E and G chosen there: stored, shown on the small one (also after the page was rebuilt).
        large->SetSelectionMask((1 << 4) | (1 << 7));
        ASSERT_TRUE(large->onChanged);
        // Setting the mask by code is followed by an explicit call of the handler, which carries
        // the choice into the palette.
        large->onChanged(large);
        EXPECT_EQ((*palette).*c.mask, (1 << 4) | (1 << 7)) << c.view;
        ASSERT_NE(small(), nullptr);
        EXPECT_EQ(small()->GetSelectionMask(), (1 << 4) | (1 << 7)) << c.view;
        (*palette).*c.on = 0;
    }
}

TEST_F(PaletteViews, TheLayoutMenuSetsTheLimits)
{
    Show(palette_view::kPalette);
    const auto marked = [this]()
    {
        // Built anew for each reading, so the marks show the limits as they are now.
        std::unique_ptr<UIPopUp> menu(palette->BuildLayoutMenu());
        std::vector<std::string> labels;
        for (UIMenuItem* item : menu->Items())
            if (item->IsMarked()) labels.emplace_back(item->Label().String());
        return labels;
    };
    EXPECT_EQ(marked(),
              (std::vector<std::string>{"Allow Maximum 10 Columns", "Allow Maximum 4 Rows Per Note"}));
    // Used only for the values its items carry, which LayoutMenuPick takes as its argument. One
    // menu therefore serves all three picks, although its marks date from before the first.
    std::unique_ptr<UIPopUp> menu(palette->BuildLayoutMenu());
    // Checked first because the picks go by position: 0 is the small buttons, 2 the limit of 6
    // columns and 14 the limit of 5 rows.
    ASSERT_EQ(menu->CountItems(), 16);
    for (int index : {0, 2, 14})
        palette->LayoutMenuPick(menu->ItemAt(index)->GetData()->GetInt32());
    EXPECT_EQ(palette->useSmallChordButtons, 1);
    EXPECT_EQ(palette->layoutMaxColumns, 6);
    EXPECT_EQ(palette->layoutMaxRowsPerBox, 5);
    EXPECT_EQ(marked(), (std::vector<std::string>{"Use Smaller Chord Buttons", "Allow Maximum 6 Columns",
                                                  "Allow Maximum 5 Rows Per Note"}));
    // The other chord pages carry the same menu.
    for (int32_t view : {palette_view::kChordList, palette_view::kScaleDegrees, palette_view::kParallels})
    {
        Show(view);
        EXPECT_NE(palette->PageRoot()->FindChild("layout"), nullptr) << view;
    }
}
} // namespace
