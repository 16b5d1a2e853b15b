/*
 * Exercises an editable chord progression that keeps an insertion point, a selection and toggled
 * chords next to its chord list. The tests drive it through inserts, replacements, deletions and
 * naming conversions, then read the chord list back as names and lengths. Insertion point and
 * selection exclude each other, and -1 means that there is none. The fixture loads the chord
 * library before each test and starts from an empty progression.
 */
#include "editor/chordpalette/PaletteProgressionEdit.h"
#include "tests/editor/chords/ChordWidgetFixture.h"
#include "tests/support/ScratchFolder.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
BasicChord Named(const char* name, int32_t length = 0)
{
    BasicChord chord(name);
    chord.length = length;
    return chord;
}

// Style 0 gives letter names and style 1 numerals counted in the given scale, so in G major the
// same chords read G C D Em or I IV V VIm.
std::vector<std::string> Names(PaletteProgressionEdit& edit, const Scale& scale, uint32_t style = 0)
{
    std::vector<std::string> names;
    for (int i = 0; i < edit.Count(); ++i)
        names.emplace_back(
            edit.Chords().GetChord(i)->GetDisplayNamePlain(style, &scale, true, false).String());
    return names;
}

std::vector<int32_t> Lengths(PaletteProgressionEdit& edit)
{
    std::vector<int32_t> lengths;
    for (int i = 0; i < edit.Count(); ++i)
        lengths.push_back(edit.Chords().GetChord(i)->length);
    return lengths;
}

class ProgressionEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadShippedChords();
        scale.SetMajor();
    }
    Scale scale;
    PaletteProgressionEdit edit;
    static constexpr int32_t kLetters = PaletteProgressionEdit::kLetters;
};

TEST_F(ProgressionEdit, RepeatedInsertsAtTheLastPointAppendInPickOrder)
{
    edit.ActivateInsertion(0);
    // Each insert moves the active point on by one, so C lands at 0, Am at 1 and F at 2. Inserting
    // at a fixed 0 would build the list backwards.
    for (const char* name : {"C", "Am", "F"})
        edit.InsertAt(edit.ActiveInsertion(), Named(name), kLetters, &scale);
    EXPECT_EQ(Names(edit, scale), (std::vector<std::string>{"C", "Am", "F"}));
    EXPECT_EQ(edit.ActiveInsertion(), 3);
}

TEST_F(ProgressionEdit, InsertedChordsTakeTheLengthOfTheirNeighbour)
{
    // The list is still empty, so C has no neighbour and keeps its own 256; G then takes 256 in
    // place of its 1024.
    edit.InsertAt(0, Named("C", 256), kLetters, &scale);
    edit.InsertAt(1, Named("G", 1024), kLetters, &scale);
    // At the first point: the first chord's length; elsewhere the one before.
    edit.InsertAt(0, Named("F", 64), kLetters, &scale);
    // Three chords stand here, so 3 is the point after G, whose length Dm takes over.
    edit.InsertAt(3, Named("Dm", 64), kLetters, &scale);
    EXPECT_EQ(Names(edit, scale), (std::vector<std::string>{"F", "C", "G", "Dm"}));
    EXPECT_EQ(Lengths(edit), (std::vector<int32_t>{256, 256, 256, 256}));
    // Four chords give the points 0 to 4; 9 lies beyond them and is refused with -1.
    EXPECT_EQ(edit.InsertAt(9, Named("C"), kLetters, &scale), -1);
}

TEST_F(ProgressionEdit, APickReplacesTheSelectedChordKeepingItsLength)
{
    ChordProgression start(PString("C F G"));
    start.GetChord(1)->length = 768;
    edit.Load(&start);
    edit.Select(1);
    EXPECT_EQ(edit.ActiveInsertion(), -1);
    // Dm7 brings a length of 128, but the 768 of the F it replaces stays.
    ASSERT_TRUE(edit.ReplaceSelected(Named("Dm7", 128), kLetters, &scale));
    EXPECT_EQ(Names(edit, scale), (std::vector<std::string>{"C", "Dm7", "G"}));
    EXPECT_EQ(edit.Chords().GetChord(1)->length, 768);
    // Choosing an insertion point ends the selection: a pick then inserts.
    edit.ActivateInsertion(3);
    EXPECT_EQ(edit.Selected(), -1);
    EXPECT_FALSE(edit.ReplaceSelected(Named("E"), kLetters, &scale));
}

TEST_F(ProgressionEdit, DeletingTheToggledChordsKeepsTheOthersAndTheirPoints)
{
    ChordProgression start(PString("C Dm Em F G"));
    edit.Load(&start);
    edit.SetToggled(1, true);
    edit.SetToggled(3, true);
    edit.ActivateInsertion(5);
    // Toggled again after the point was chosen, so that both chords are marked for the deletion
    // whatever choosing a point does to the marks.
    edit.SetToggled(1, true);
    edit.SetToggled(3, true);
    // An index of -1 names no single chord, so the toggled Dm and F go. Both lie before point 5,
    // which therefore drops by two to 3.
    EXPECT_EQ(edit.Delete(-1), 2);
    EXPECT_EQ(Names(edit, scale), (std::vector<std::string>{"C", "Em", "G"}));
    // The last point followed the chords down.
    EXPECT_EQ(edit.ActiveInsertion(), 3);
    EXPECT_EQ(edit.Delete(0), 1);
    EXPECT_EQ(Names(edit, scale), (std::vector<std::string>{"Em", "G"}));
    EXPECT_EQ(edit.Delete(7), 0);
}

TEST_F(ProgressionEdit, NamingSchemeConvertsThroughTheActiveScale)
{
    struct scheme_case
    {
        const char* scale;
        int root;
        bool minor;
        const char* chords;
        std::vector<std::string> numerals;
    };
    // E major is not diatonic in A minor because of its G sharp; the numeral must still keep its
    // major quality, V and not Vm.
    const scheme_case cases[] = {
        {"C Major", 0, false, "C F G Am", {"I", "IV", "V", "VIm"}},
        {"G Major", 7, false, "G C D Em", {"I", "IV", "V", "VIm"}},
        {"A Minor", 9, true, "Am Dm E C", {"Im", "IVm", "V", "III"}},
    };
    for (const scheme_case& c : cases)
    {
        Scale active;
        active.SetMajorOrMinor(c.root, c.minor);
        active.UpdateDegreeTable();
        ChordProgression start{PString(c.chords)};
        edit.Load(&start);
        // Selected only so that the check after the conversion can show that converting drops the
        // selection.
        edit.Select(2);
        // Taken before the conversion, so the way to degrees and back is compared with the exact
        // spelling.
        const std::vector<std::string> letters = Names(edit, active);
        edit.ConvertAll(PaletteProgressionEdit::kDegrees, &active);
        EXPECT_EQ(edit.Selected(), -1) << c.scale;
        for (int i = 0; i < edit.Count(); ++i)
        {
            EXPECT_NE(edit.Chords().GetChord(i)->degreeMode, 0) << c.scale << " " << i;
            EXPECT_FALSE(edit.IsToggled(i));
        }
        EXPECT_EQ(Names(edit, active, 1), c.numerals) << c.scale;
        edit.ConvertAll(kLetters, &active);
        EXPECT_EQ(Names(edit, active), letters) << c.scale;
    }
}
} // namespace
