/*
 * Checks the chord lists of the palette, first as plain functions and then through the buttons of
 * a window. The function tests derive most expected results from the chord library itself instead
 * of fixed counts. The page tests build a palette on the headless platform, change it through
 * picks or by writing its fields, and read back its button groups: on the list page A holds the
 * roots, B the basses and C the types on the current root. After a field is written directly,
 * RebuildWindow has to run before the buttons are read.
 */
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chordpalette/PaletteBoxLayout.h"
#include "editor/chordpalette/PaletteChordLists.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordSettings.h"
#include "framework/Context.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/editor/chords/ChordWidgetFixture.h"
#include "tests/support/WindowLockHolder.h"
#include "theory/ChordDB.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// The root is a pitch class counted from C = 0, so Key(7, false) is G major and Key(9, true) is A
// minor.
Scale Key(int root, bool minor)
{
    Scale scale;
    scale.SetMajorOrMinor(root, minor);
    scale.UpdateDegreeTable();
    return scale;
}

// Pitch classes as the chord library's masks give them (C = 0x800 … B = 0x001).
bool Sounds(const BasicChord& chord, int pitchClass)
{
    // E is pitch class 4, so its bit is 0x800 >> 4 = 0x080. The argument has to lie in 0 to 11: 12
    // would shift the bit out and always give false.
    return (chord.GetPitchClassSet() & (0x800 >> pitchClass)) != 0;
}

// Returns every chord the library has on this root as values, the unfiltered reference that the
// filtered lists are counted against.
std::vector<BasicChord> Library(int root)
{
    TList<BasicChord*> found;
    CollectChordsForRoot(nullptr, root, &found);
    std::vector<BasicChord> chords;
    for (BasicChord* chord : found)
    {
        // CollectChordsForRoot leaves the caller owning the chords, so each one is copied before
        // it is deleted.
        chords.push_back(*chord);
        delete chord;
    }
    return chords;
}

class ChordList : public ::testing::Test
{
protected:
    void SetUp() override { LoadShippedChords(); }
};

TEST_F(ChordList, RootColumnsStartAtTheKeyAndKeepToItWhenConstrained)
{
    struct root_case
    {
        int root;
        bool minor;
        bool constrain;
        std::vector<int> columns;
    };
    // The constrained rows follow the scale's steps upwards from the root and wrap at 12: G major
    // gives 7, 9, 11, then 12 as 0, 2, 4, and F sharp as 6.
    const root_case cases[] = {
        {0, false, true, {0, 2, 4, 5, 7, 9, 11}},
        {7, false, true, {7, 9, 11, 0, 2, 4, 6}},
        {9, true, true, {9, 11, 0, 2, 4, 5, 7}},
        {0, false, false, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {7, false, false, {7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6}},
    };
    for (const root_case& c : cases)
        EXPECT_EQ(ListRootColumns(Key(c.root, c.minor), c.constrain), c.columns)
            << c.root << " " << c.constrain;
}

TEST_F(ChordList, EveryLibraryTypeIsListedFromSimpleToComplex)
{
    const Scale major = Key(0, false);
    const BasicChord d("Dm7");
    const std::vector<BasicChord> all = ListChordTypes(d, major, false, false, 1);
    ASSERT_EQ(all.size(), Library(2).size());
    // Keeps the loops below from passing on a nearly empty library.
    ASSERT_GT(all.size(), 10u);
    for (size_t i = 0; i + 1 < all.size(); ++i)
        EXPECT_LE(ChordComplexity(all[i]), ChordComplexity(all[i + 1])) << i;
    const auto at = [&](std::string_view name)
    {
        for (size_t i = 0; i < all.size(); ++i)
            if (name == all[i].name.String()) return static_cast<int>(i);
        // With -1 for a missing name, only "Major" needs its own check: a missing "Minor" or
        // "Dominant 7th" would fail the comparison in which it has to be the larger index.
        return -1;
    };
    ASSERT_GE(at("Major"), 0);
    EXPECT_LT(at("Major"), at("Minor"));
    EXPECT_LT(at("Minor"), at("Dominant 7th"));
    for (const BasicChord& chord : all)
        EXPECT_EQ(chord.root, 2) << chord.name.String();

    // Kept to the scale: exactly the library types on D that C major holds.
    const std::vector<BasicChord> fitting = ListChordTypes(d, major, true, false, 1);
    size_t expected = 0;
    for (BasicChord chord : Library(2))
        expected += major.ContainsChord(chord) ? 1 : 0;
    EXPECT_EQ(fitting.size(), expected);
    // Shows that the scale really dropped some types; equal counts alone would also hold if every
    // type fitted.
    EXPECT_LT(fitting.size(), all.size());
    for (const BasicChord& chord : fitting)
        EXPECT_TRUE(major.ContainsChord(chord)) << chord.name.String();
}

TEST_F(ChordList, TheNotesFilterKeepsChordsThatSoundEveryMarkedNote)
{
    const Scale major = Key(0, false);
    const BasicChord c("C");
    // The filter's mask counts upwards from bit 0 for C, giving 0x011 here, while GetPitchClassSet
    // counts down from 0x800. The two can't be compared directly, hence the Sounds helper. The
    // bits are absolute pitches: bit 0 means C on a D root too.
    constexpr uint16_t kCAndE = (1 << 0) | (1 << 4);
    const std::vector<BasicChord> filtered = ListChordTypes(c, major, false, true, kCAndE);
    size_t expected = 0;
    for (const BasicChord& chord : Library(0))
        expected += Sounds(chord, 0) && Sounds(chord, 4) ? 1 : 0;
    EXPECT_EQ(filtered.size(), expected);
    for (const BasicChord& chord : filtered)
        EXPECT_TRUE(Sounds(chord, 0) && Sounds(chord, 4)) << chord.name.String();
    // Only C (the default mask) on a D root: chords with a C in them.
    for (const BasicChord& chord : ListChordTypes(BasicChord("D"), major, false, true, 1))
        EXPECT_TRUE(Sounds(chord, 0)) << chord.name.String();
}

TEST_F(ChordList, ADegreeChordListsTheTypesOfItsResolvedRoot)
{
    const Scale g = Key(7, false);
    BasicChord five("V");
    // The fifth degree of G major, counted G A B C D, is D, pitch class 2.
    EXPECT_EQ(ListRootOf(five, g), 2);
    // A chord with nothing set resolves to 0, not to the key's root 7.
    BasicChord empty;
    EXPECT_EQ(ListRootOf(empty, g), 0);
}

// The page in a window on the headless platform, without a looper: the test is the window's thread.
class ChordListPage : public ChordList
{
protected:
    void SetUp() override
    {
        ChordList::SetUp();
        root = std::make_unique<Context>(nullptr, "listpageroot");
        palette = std::make_unique<ChordPaletteContext>(root.get(), nullptr);
        // The platform and the looper choice are set before EnsureWindow, which creates the
        // window. The platform is a fixture member, so it outlives the palette that points to it.
        palette->platform = &platform;
        palette->runLooper = false;
        // A fatal failure in SetUp keeps the test body from running without a window.
        ASSERT_TRUE(palette->EnsureWindow());
    }
    void TearDown() override
    {
        // The palette was constructed with a pointer to root, so it goes first.
        palette.reset();
        root.reset();
    }
    std::vector<std::string> Labels(UIChordGroup& group)
    {
        std::vector<std::string> labels;
        for (UIChordButton* button : group.buttons)
            labels.emplace_back(
                button->chord.GetDisplayNamePlain(0, &palette->currentScale, true, false).String());
        return labels;
    }
    HeadlessPlatform platform;
    std::unique_ptr<Context> root;
    std::unique_ptr<ChordPaletteContext> palette;
};

TEST_F(ChordListPage, APickedTypeMovesToEveryRootAndARootPickListsItsTypes)
{
    palette->currentChord.SetFromName("C");
    palette->RebuildWindow();
    // The scale limits the roots, not the type put on them: the second column is D major, although
    // C major holds only D minor.
    EXPECT_EQ(Labels(palette->GroupA()), (std::vector<std::string>{"C", "D", "E", "F", "G", "A", "B"}));
    EXPECT_EQ(palette->GroupB().buttons.CountItems(), 7);
    EXPECT_EQ(palette->GroupC().buttons.CountItems(),
              static_cast<int>(
                  ListChordTypes(palette->currentChord, palette->currentScale, true, false, 1).size()));

    BasicChord minorSeventh("Cm7");
    // False marks a pick from the type list: its type goes to every root column. True, as used
    // below, marks a pick from the root columns.
    palette->PickListChord(minorSeventh, false);
    EXPECT_EQ(Labels(palette->GroupA()),
              (std::vector<std::string>{"Cm7", "Dm7", "Em7", "Fm7", "Gm7", "Am7", "Bm7"}));
    EXPECT_STREQ(palette->currentChord.name.String(), minorSeventh.name.String());

    palette->PickListChord(palette->GroupA().buttons.ItemAt(1)->chord, true);
    EXPECT_EQ(palette->currentChord.root, 2);
    for (UIChordButton* type : palette->GroupC().buttons)
        EXPECT_EQ(type->chord.root, 2);

    // A pick made while another of the window's threads holds the window's lock for a moment waits for it:
    // the buttons still follow it.
    const struct
    {
        const char* what;
        BasicChord picked;
        bool fromRoots;
        // Both picks leave the same labels, as the first has already made every column a major
        // seventh. The second pick therefore shows only in the bass buttons' root, and the order
        // of the rows matters.
        std::vector<std::string> roots;
    } picks[] = {
        {"type", BasicChord("Dmaj7"), false, {"Cmaj7", "Dmaj7", "Emaj7", "Fmaj7", "Gmaj7", "Amaj7", "Bmaj7"}},
        {"root", BasicChord("Emaj7"), true, {"Cmaj7", "Dmaj7", "Emaj7", "Fmaj7", "Gmaj7", "Amaj7", "Bmaj7"}},
    };
    for (const auto& pick : picks)
    {
        SCOPED_TRACE(pick.what);
        const window_lock_hold hold = GestureWhileAnotherThreadHoldsTheWindowLock(
            *palette->Window(), [&] { palette->PickListChord(pick.picked, pick.fromRoots); });
        // If the lock was never held, the checks below would prove nothing about waiting.
        ASSERT_TRUE(hold.held) << "the other thread could not take the window's lock";
        EXPECT_TRUE(hold.waited) << "the pick did not wait for the window's lock";
        EXPECT_EQ(Labels(palette->GroupA()), pick.roots);
        for (UIChordButton* bass : palette->GroupB().buttons)
            EXPECT_EQ(bass->chord.root, pick.picked.root) << "the bass buttons show the picked chord";
    }

    // Twelve columns without the scale, the black keys' root buttons grey.
    palette->listConstrain = 0;
    palette->RebuildWindow();
    ASSERT_EQ(palette->GroupA().buttons.CountItems(), 12);
    for (UIChordButton* button : palette->GroupA().buttons)
    {
        const int pitch = button->chord.root % 12;
        const bool black = pitch == 1 || pitch == 3 || pitch == 6 || pitch == 8 || pitch == 10;
        // Compares both ways: a black key has to be grey and a white key must not be.
        EXPECT_EQ((button->flags & CB_GREY) != 0, black) << pitch;
    }
}
} // namespace

namespace
{
TEST_F(ChordListPage, ThePalettePageShowsAButtonPerPlacedChordAndAPickBecomesCurrent)
{
    palette->SwitchView(palette_view::kPalette);
    const PaletteBoxItem* page = palette->PaletteItems().Page();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->children.size(), 7u);
    int placed = 0;
    for (const PaletteBoxItem* box : page->children)
        for (size_t j = 1; j < box->children.size(); ++j)
        {
            const PaletteBoxItem* strip = box->children[j];
            int inStrip = 0;
            for (const PaletteBoxItem* item : strip->children)
                inStrip += item->placed ? 1 : 0;
            // A positive shownCount overrides the count of placed items: a strip with five placed
            // chords and a shownCount of 3 adds 3.
            placed += strip->shownCount > 0 ? strip->shownCount : inStrip;
        }
    EXPECT_EQ(palette->GroupC().buttons.CountItems(), placed);
    EXPECT_EQ(palette->GroupA().buttons.CountItems(), 7);

    // A pick on the G box becomes the current chord, as letters.
    UIChordButton* g = nullptr;
    // Box 4 is G because the boxes follow C major from C. Items without a button are passed over,
    // and the interval count leaves out larger chords built on a major triad, such as a seventh.
    for (const PaletteBoxItem* item : page->children[4]->children[1]->children)
        if (item->button != nullptr && item->chord.GetTriadKind() == kTriadMajor &&
            item->chord.intervals.Count() == 3)
            g = item->button;
    ASSERT_NE(g, nullptr);
    // Calls the handler directly, so the test needs no mouse events or hit testing.
    g->onClick(g);
    EXPECT_EQ(palette->currentChord.degreeMode, 0);
    EXPECT_EQ(palette->currentChord.root, 7);
    EXPECT_EQ(palette->currentChord.GetTriadKind(), kTriadMajor);
}
} // namespace
