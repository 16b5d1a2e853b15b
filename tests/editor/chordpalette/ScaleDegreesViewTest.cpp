/*
 * Checks which chords each degree of a scale offers, first in the functions that build the lists
 * and then on the palette page that shows them. DegreeChords turns a scale into triads in degree
 * form; DegreeRowChords takes that list and an index into it and returns the absolute chords of
 * one row, chosen by extension. The plain fixture needs only the chord library, while the page
 * fixture adds a palette with a window on a headless platform. Most checks compare intervals and
 * triad kinds, so they do not depend on chord names.
 */
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chordpalette/PaletteDegrees.h"
#include "editor/chords/UIChordButton.h"
#include "framework/Context.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/editor/chords/ChordWidgetFixture.h"
#include "theory/ChordDB.h"
#include "theory/Scale.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace
{
Scale CustomScale(const char* name, std::initializer_list<int16_t> notes)
{
    // The notes are semitones above the root. They are held in a vector because the constructor
    // takes a count and a pointer, and the degree table is updated once they are in place.
    const std::vector<int16_t> intervals(notes);
    Scale scale(name, static_cast<int>(intervals.size()), intervals.data());
    scale.UpdateDegreeTable();
    return scale;
}

Scale DegreesKey(int root, bool minor)
{
    Scale scale;
    scale.SetMajorOrMinor(root, minor);
    scale.UpdateDegreeTable();
    return scale;
}

std::vector<int> Kinds(const std::vector<palette_degree_chord>& chords)
{
    std::vector<int> kinds;
    for (const palette_degree_chord& entry : chords)
        kinds.push_back(entry.chord.GetTriadKind());
    return kinds;
}

bool Contains(const BasicChord& chord, std::initializer_list<int> intervals)
{
    // Further intervals in the chord do not matter: 0, 4, 7 is also found in 0, 4, 7, 10. Callers
    // that want one exact chord compare the interval count too.
    for (int wanted : intervals)
    {
        bool found = false;
        for (int16_t own : chord.intervals)
            found = found || own == wanted;
        if (!found) return false;
    }
    return true;
}

class ScaleDegrees : public ::testing::Test
{
protected:
    void SetUp() override { LoadShippedChords(); }
};

TEST_F(ScaleDegrees, EachDegreeOffersTheTriadsTheScaleAllows)
{
    constexpr int M = kTriadMajor;
    constexpr int m = kTriadMinor;
    constexpr int d = kTriadDiminished;
    constexpr int A = kTriadAugmented;
    struct degree_case
    {
        const char* what;
        Scale scale;
        std::vector<int> kinds;
    };
    // The last scale gives nine triads from eight notes, as only its first degree has both thirds
    // under a perfect fifth. The note at 4 has 7 and 10 above it but not 11, so it comes out
    // diminished. In the whole tone scale no note has a perfect fifth, which leaves six augmented
    // triads.
    const degree_case cases[] = {
        {"C major", DegreesKey(0, false), {M, m, m, M, M, m, d}},
        {"A minor", DegreesKey(9, true), {m, d, M, m, m, M, M}},
        {"whole tone", CustomScale("Whole Tone", {0, 2, 4, 6, 8, 10}), {A, A, A, A, A, A}},
        // Both thirds above the root: a major and a minor button on the first degree.
        {"both thirds", CustomScale("Both Thirds", {0, 2, 3, 4, 5, 7, 9, 10}), {M, m, m, M, d, M, m, m, M}},
    };
    for (const degree_case& c : cases)
    {
        const std::vector<palette_degree_chord> chords = DegreeChords(c.scale);
        EXPECT_EQ(Kinds(chords), c.kinds) << c.what;
        for (const palette_degree_chord& entry : chords)
        {
            EXPECT_NE(entry.chord.degreeMode, 0) << c.what;
            EXPECT_EQ(entry.chord.bass, -1) << c.what;
            // ContainsChord is asked about real pitches, so the degree is first resolved on a
            // copy.
            BasicChord resolved(entry.chord);
            resolved.ResolveScaleDegree(&c.scale);
            EXPECT_TRUE(c.scale.ContainsChord(resolved)) << c.what << " " << entry.chord.root;
        }
    }
    // C major's degrees run I to VII.
    const std::vector<palette_degree_chord> major = DegreeChords(DegreesKey(0, false));
    // List index and degree agree here because each degree of a major scale gives one triad. With
    // both thirds in the scale the index would run ahead.
    for (int i = 0; i < static_cast<int>(major.size()); ++i)
        EXPECT_EQ(major[static_cast<size_t>(i)].chord.root, i);
}

TEST_F(ScaleDegrees, TheFirstRowHoldsNoPlainTriadButTheSuspendedChords)
{
    const Scale major = DegreesKey(0, false);
    const std::vector<palette_degree_chord> degrees = DegreeChords(major);
    const std::vector<BasicChord> first = DegreeRowChords(degrees, 0, major, 0, false, 1, false);
    bool suspended = false;
    for (const BasicChord& chord : first)
    {
        // A kind of 0 or more with exactly three intervals is a plain triad. C E G is therefore
        // refused, a seventh chord passes by its fourth note, and C F G passes as it has no triad
        // kind.
        EXPECT_NE(chord.GetTriadKind() >= 0 && chord.intervals.Count() == 3, true) << chord.name.String();
        EXPECT_GT(chord.intervals.Count(), 2) << "no dyads without the preference";
        EXPECT_EQ(chord.root % 12, 0);
        EXPECT_TRUE(major.ContainsChord(chord)) << chord.name.String();
        suspended = suspended || (chord.intervals.Count() == 3 && Contains(chord, {0, 5, 7}));
    }
    EXPECT_TRUE(suspended);
    // Every row keeps to its span class.
    for (int extension : kDegreeRowExtensions)
        for (const BasicChord& chord : DegreeRowChords(degrees, 4, major, extension, false, 1, false))
        {
            // The row for extension 0 gathers two span classes, 5 and 8, while every other row
            // holds the one class equal to its extension.
            const int span = DegreeSpanClass(chord);
            if (extension == 0)
                EXPECT_TRUE(span == 5 || span == 8) << chord.name.String();
            else
                EXPECT_EQ(span, extension) << chord.name.String();
            // Index 4 is the fifth degree, G, so the root stays at pitch 7 whichever row is asked
            // for.
            EXPECT_EQ(chord.root % 12, 7);
        }
    // The dominant seventh is among the sevenths of V.
    bool dominant = false;
    // The count of four keeps a ninth chord, which can hold the same 0, 4, 7, 10, from passing as
    // the seventh.
    for (const BasicChord& chord : DegreeRowChords(degrees, 4, major, 7, false, 1, false))
        dominant = dominant || (chord.intervals.Count() == 4 && Contains(chord, {0, 4, 7, 10}));
    EXPECT_TRUE(dominant);
}

TEST_F(ScaleDegrees, ParallelTriadsShareTheirChordsByThird)
{
    const Scale both = CustomScale("Both Thirds", {0, 2, 3, 4, 5, 7, 9, 10});
    const std::vector<palette_degree_chord> degrees = DegreeChords(both);
    // These checks are fatal because the loops below take entry 0 for the major and entry 1 for
    // the minor triad on the same root.
    ASSERT_GE(degrees.size(), 2u);
    ASSERT_EQ(degrees[0].chord.GetTriadKind(), kTriadMajor);
    ASSERT_EQ(degrees[1].chord.GetTriadKind(), kTriadMinor);
    for (int extension : {6, 7, 9})
    {
        for (const BasicChord& chord : DegreeRowChords(degrees, 0, both, extension, false, 1, false))
            EXPECT_FALSE(Contains(chord, {0, 3, 7})) << chord.name.String();
        // Stricter than the loop above: each chord here must hold the minor third and the fifth,
        // so one with neither third may not appear under the minor triad.
        for (const BasicChord& chord : DegreeRowChords(degrees, 1, both, extension, false, 1, false))
            EXPECT_TRUE(Contains(chord, {0, 3, 7})) << chord.name.String();
    }
}

TEST_F(ScaleDegrees, DiminishedDegreesShowTheAugmentedTriadWhenItFitsToo)
{
    // On the root: minor third, diminished fifth, major third and augmented fifth, but no perfect fifth.
    const Scale odd = CustomScale("Odd", {0, 3, 4, 6, 8, 10});
    const std::vector<palette_degree_chord> degrees = DegreeChords(odd);
    ASSERT_FALSE(degrees.empty());
    // The 3 and 6 make the diminished triad, which takes the degree's entry. The 4 and 8 make the
    // augmented one, which is noted in augmentedToo and turns up in the first row.
    EXPECT_EQ(degrees[0].chord.GetTriadKind(), kTriadDiminished);
    EXPECT_TRUE(degrees[0].augmentedToo);
    bool augmented = false;
    for (const BasicChord& chord : DegreeRowChords(degrees, 0, odd, 0, false, 1, false))
        augmented = augmented || (chord.intervals.Count() == 3 && Contains(chord, {0, 4, 8}));
    EXPECT_TRUE(augmented);
}

class ScaleDegreesPage : public ScaleDegrees
{
protected:
    void SetUp() override
    {
        // The override hides the base version, so it is called by name, and it comes first so that
        // the chords are loaded before the page is built from them.
        ScaleDegrees::SetUp();
        root = std::make_unique<Context>(nullptr, "degreespageroot");
        palette = std::make_unique<ChordPaletteContext>(root.get(), nullptr);
        palette->platform = &platform;
        palette->runLooper = false;
        // Set before the window exists, so the first page built is already the scale degrees page
        // and no switch of view is needed.
        palette->viewMode = palette_view::kScaleDegrees;
        ASSERT_TRUE(palette->EnsureWindow());
    }
    void TearDown() override
    {
        // The palette was created with the root context as its parent, so it is released first.
        palette.reset();
        root.reset();
    }
    std::vector<std::string> DegreeLabels()
    {
        std::vector<std::string> labels;
        // Reads the chords held by the buttons and not those in the degree list, so a naming
        // change that failed to reach the buttons would show.
        for (int i = 0; i < static_cast<int>(palette->DegreeChordList().size()); ++i)
        {
            UIChordButton* button = palette->GroupA().buttons.ItemAt(i);
            labels.emplace_back(
                button->chord.GetDisplayNamePlain(0, &palette->currentScale, true, false).String());
        }
        return labels;
    }
    HeadlessPlatform platform;
    std::unique_ptr<Context> root;
    std::unique_ptr<ChordPaletteContext> palette;
};

TEST_F(ScaleDegreesPage, NamingSchemeRelabelsInPlaceAndOnlyTheFirstRowShows)
{
    ASSERT_EQ(palette->DegreeChordList().size(), 7u);
    EXPECT_EQ(palette->GroupB().buttons.CountItems(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_NE(palette->GroupA().buttons.ItemAt(i)->chord.degreeMode, 0) << "named as scale degrees";
    // Kept so that the labels after the change to letters and back can be compared with the first
    // ones.
    const std::vector<std::string> numerals = DegreeLabels();
    UIChordButton* first = palette->GroupA().buttons.ItemAt(0);
    palette->Degrees_SetNaming(0);
    EXPECT_EQ(palette->GroupA().buttons.ItemAt(0), first) << "relabelled, not rebuilt";
    EXPECT_EQ(DegreeLabels(), (std::vector<std::string>{"C", "Dm", "Em", "F", "G", "Am", "Bdim"}));
    palette->Degrees_SetNaming(1);
    EXPECT_EQ(DegreeLabels(), numerals);
    for (int i = 0; i < 7; ++i)
        EXPECT_NE(palette->GroupA().buttons.ItemAt(i)->chord.degreeMode, 0);

    // This size is checked fatally because the lines below index the rows directly. Only row 0 is
    // visible at the start; the five others exist but are hidden.
    ASSERT_EQ(palette->DegreeRows().size(), 6u);
    EXPECT_FALSE(palette->DegreeRows()[0]->IsHidden());
    for (size_t k = 1; k < 6; ++k)
        EXPECT_TRUE(palette->DegreeRows()[k]->IsHidden()) << k;

    // A degree pick becomes the absolute chord of the scale.
    palette->Degrees_Pick(palette->GroupA().buttons.ItemAt(4)->chord, true);
    // The button holds the fifth degree in degree form. The pick resolves it in the current scale,
    // C major, and stores G with root 7.
    EXPECT_EQ(palette->currentChord.degreeMode, 0);
    EXPECT_EQ(palette->currentChord.root, 7);
}
} // namespace
