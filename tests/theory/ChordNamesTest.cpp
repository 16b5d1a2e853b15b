/*
 * Checks how a chord text is read into a BasicChord, through SetFromName and through the
 * constructor that takes a text. A reading splits the text into root, quality, bass and voicing
 * and looks the quality up in a chord library, so most tests create a TestChordLibrary before
 * their first chord. Text that matches nothing is shortened until something does, and C major is
 * the last resort. MatchesShortName, which compares a quality with a comma-separated list, is
 * tested on its own.
 */
#include "theory/BasicChord.h"

#include "TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace chord_names_test
{

namespace
{

std::string Str(const PString& text)
{
    return std::string(text.String());
}

struct NameCase
{
    const char* text;
    const char* name; // the library chord it reads as
    int degreeMode;
    // With degreeMode 1 this is a degree counted from 0, so "V" is 4. With degreeMode 0 it is a
    // pitch class, so "G" is 7.
    int root;
    // Used for numerals: "bbVII" gives -2 and "##iv" gives 2. A letter's accidental goes into root
    // instead, so "Bb" is root 10 with alteration 0 and "Cb" wraps to 11.
    int rootAlteration;
    // -1 means that no bass was written. Otherwise it counts like root, as a degree or a pitch
    // class.
    int bass;
    int bassAlteration;
};

// Read against a small chord table; every row would read the same with the delivered library.
const NameCase kNames[] = {
    {"C", "Major", 0, 0, 0, -1, 0},
    {"ii", "Minor", 1, 1, 0, -1, 0},
    {"II", "Major", 1, 1, 0, -1, 0},
    {"bVII", "Major", 1, 6, -1, -1, 0},
    {"bbVII", "Major", 1, 6, -2, -1, 0},
    {"##iv", "Minor", 1, 3, 2, -1, 0},
    {"V/iii", "Major", 1, 4, 0, 2, 0},
    {"V/bVI", "Major", 1, 4, 0, 5, -1},
    {"IV7", "Dominant 7th", 1, 3, 0, -1, 0},
    {"viim7b5", "Minor 7th Flat 5th", 1, 6, 0, -1, 0},
    {"vii", "Minor", 1, 6, 0, -1, 0},
    {"IVmaj7/V", "Major 7th", 1, 3, 0, 4, 0},
    {"5", "Major", 1, 4, 0, -1, 0},
    {"b3m", "Minor", 1, 2, -1, -1, 0},
    {"12", "Major", 1, 11, 0, -1, 0},
    {"10m/#3", "Minor", 1, 9, 0, 2, 1},
    {"b7/5", "Major", 1, 6, -1, 4, 0},
    {"C6/9", "6/9", 0, 0, 0, -1, 0},
    {"C/E", "Major", 0, 0, 0, 4, 0},
    {"Cmaj7/Bb", "Major 7th", 0, 0, 0, 10, 0},
    {"CM7", "Major 7th", 0, 0, 0, -1, 0},
    {"C(add9)", "Add 9th", 0, 0, 0, -1, 0},
    {"C \u266Fm", "Minor", 0, 1, 0, -1, 0},
    {"E\u266Dm7", "Minor 7th", 0, 3, 0, -1, 0},
    {"Cmaj7xyz", "Major 7th", 0, 0, 0, -1, 0},
    {"C7 played softly", "Dominant 7th", 0, 0, 0, -1, 0},
    {"F#m7b5", "Minor 7th Flat 5th", 0, 6, 0, -1, 0},
    {"Am/C", "Minor", 0, 9, 0, 0, 0},
    {"Gsus4/F#", "Sus 4", 0, 7, 0, 6, 0},
    {"Bb", "Major", 0, 10, 0, -1, 0},
    {"Cb", "Major", 0, 11, 0, -1, 0},
    {"B#m", "Minor", 0, 0, 0, -1, 0},
    {"bE", "Major", 0, 4, 0, -1, 0},
    {"Hm", "Minor", 0, 11, 0, -1, 0},
    {"dm", "Minor", 0, 2, 0, -1, 0},
    // "MAJ7" becomes "Maj7", which no short name holds; shortened, "CM" reads as the major triad.
    {"CMAJ7", "Major", 0, 0, 0, -1, 0},
    {"Cmin7", "Minor 7th", 0, 0, 0, -1, 0},
    {"Augmented", "Augmented", 0, 9, 0, -1, 0},
    {"Dim", "Diminished", 0, 2, 0, -1, 0},
    {"C5", "5th", 0, 0, 0, -1, 0},
    {"qqq", "Major", 0, 0, 0, -1, 0},
    {"", "Major", 0, 0, 0, -1, 0},
    {"  \t", "Major", 0, 0, 0, -1, 0},
};

TEST(ChordNames, ReadChordTexts)
{
    TestChordLibrary library;
    for (const NameCase& c : kNames)
    {
        SCOPED_TRACE(c.text);
        BasicChord chord;
        chord.SetFromName(c.text);
        EXPECT_EQ(Str(chord.name), c.name);
        EXPECT_EQ(chord.degreeMode, c.degreeMode);
        EXPECT_EQ(chord.root, c.root);
        EXPECT_EQ(chord.rootAlteration, c.rootAlteration);
        EXPECT_EQ(chord.bass, c.bass);
        EXPECT_EQ(chord.bassAlteration, c.bassAlteration);
        EXPECT_EQ(chord.kind, 0);
        // Holds for the unreadable and empty rows too, because the fallback is a complete chord
        // with intervals.
        EXPECT_EQ(chord.valid, 1);
        EXPECT_FALSE(chord.intervals.IsEmpty());
    }
}

TEST(ChordNames, NullAndUnreadableTextsGiveCMajor)
{
    BasicChord chord("tmp");
    // A root other than 0 shows that a null text resets the chord, unlike a bare quality, which
    // keeps the root.
    chord.root = 7;
    chord.SetFromName(nullptr);
    EXPECT_EQ(Str(chord.name), "Major");
    EXPECT_EQ(chord.root, 0);

    // Without any library nothing reads, and the fallback still holds.
    BasicChord alone("Cm7");
    EXPECT_EQ(Str(alone.name), "Major");
    EXPECT_EQ(ListOf(alone.intervals.Items()), (std::vector<int>{0, 4, 7}));
}

TEST(ChordNames, VoicingAfterTheBass)
{
    TestChordLibrary library;
    BasicChord chord("I/V[1ST INV@1;0;0]");
    EXPECT_EQ(chord.degreeMode, 1);
    EXPECT_EQ(chord.root, 0);
    EXPECT_EQ(chord.bass, 4);
    EXPECT_EQ(Str(chord.voicingPattern), "1STINV@1;0;0") << "spaces go before anything is read";
    chord.octave = -1;
    Scale c;
    c.SetMajor();
    chord.CalculateNotes(&c);
    // The root position is 60, 64, 67. The 1 in the pattern lifts the first note by an octave to
    // 72, which then sorts last.
    EXPECT_EQ(ListOf(chord.voicedNotes.Items()), (std::vector<int>{64, 67, 72}));

    BasicChord letters("Am/E[X@0;0;-1]");
    // Here 4 is the pitch class of E, while in the numeral text above the same number was the
    // degree V.
    EXPECT_EQ(letters.bass, 4);
    EXPECT_EQ(Str(letters.voicingPattern), "X@0;0;-1");
    BasicChord unclosed("C[1;0;0");
    // A missing closing bracket is accepted, and so is a pattern without a name before it.
    EXPECT_EQ(Str(unclosed.voicingPattern), "1;0;0");
}

TEST(ChordNames, OctaveDigitsAfterTheRoot)
{
    TestChordLibrary library;
    TheorySettingsForTest settings;
    // With a base octave of -2 a written 3 is stored as 3 + 2 = 5, and the fifth octave starts at
    // note 5 * 12 = 60.
    settings.Set(theory_settings::kBaseOctave, -2);
    BasicChord chord("C3");
    EXPECT_EQ(Str(chord.name), "Major");
    EXPECT_EQ(chord.octave, 5);
    chord.CalculateNotes(nullptr);
    EXPECT_EQ(chord.notes[0], 60);

    BasicChord seventh("G4m7");
    EXPECT_EQ(Str(seventh.name), "Minor 7th");
    // The digit is taken out from between root and quality, so "m7" is still recognised and 4 is
    // stored as 6.
    EXPECT_EQ(seventh.octave, 6);

    BasicChord power("C5");
    EXPECT_EQ(Str(power.name), "5th") << "5 is a quality, not an octave";
    // -1 stands for a chord whose text named no octave.
    EXPECT_EQ(power.octave, -1);
}

TEST(ChordNames, QualityAloneKeepsTheRoot)
{
    TestChordLibrary library;
    BasicChord chord("D");
    // "m7" names no root, so the D from the first reading stays and just the quality and its
    // intervals change.
    chord.SetFromName("m7");
    EXPECT_EQ(chord.root, 2);
    EXPECT_EQ(Str(chord.name), "Minor 7th");
    EXPECT_EQ(ListOf(chord.intervals.Items()), (std::vector<int>{0, 3, 7, 10}));
}

TEST(ChordNames, ReadingReplacesTheWholeChord)
{
    TestChordLibrary library;
    BasicChord chord;
    // The voicing, start and kind are set to unusual values first, so anything that survives the
    // reading shows up below.
    chord.SetVoicing(PString("X@1;0;0"));
    chord.start = 512;
    chord.kind = 1;
    chord.SetFromName("Dm");
    EXPECT_EQ(Str(chord.voicingPattern), "") << "the library chord's voicing";
    EXPECT_EQ(chord.start, 0);
    EXPECT_EQ(chord.kind, 0);
    EXPECT_GT(chord.consonance, 0.0f);
}

TEST(ChordNames, InvalidLibraryChordsDoNotCount)
{
    std::vector<TestChordRow> rows = DefaultTestChords();
    TestChordLibrary library(rows);
    // A library whose only "m" chord is marked invalid: the text falls back, shortened, to its root alone.
    struct InvalidMinor : TestChordLibrary
    {
        // Marks the copy handed out and leaves the table as it is. It still reports the chord as
        // found, so the reader has to look at valid itself.
        bool CopyFirstChord(const std::function<bool(const BasicChord&)>& match, BasicChord* out) override
        {
            const bool found = TestChordLibrary::CopyFirstChord(match, out);
            if (found && out->name == "Minor") out->valid = 0;
            return found;
        }
    } invalid;
    BasicChord chord("Dm");
    // Without a usable "m" the text is shortened to "D", which reads as the major triad on 2.
    EXPECT_EQ(Str(chord.name), "Major");
    EXPECT_EQ(chord.root, 2);
}

TEST(ChordNames, MatchesShortName)
{
    BasicChord chord("tmp");
    // The leading comma makes the first element empty, which is why an empty or null text matches.
    chord.shortNames.SetTo(",M,Maj");
    EXPECT_TRUE(chord.MatchesShortName(""));
    EXPECT_TRUE(chord.MatchesShortName("M"));
    EXPECT_TRUE(chord.MatchesShortName("MAJ")) << "letters but M are lowered: Maj";
    EXPECT_FALSE(chord.MatchesShortName("maj"));
    EXPECT_TRUE(chord.MatchesShortName(nullptr));

    // The space after the comma is dropped before comparing, so "min7" matches " min7".
    chord.shortNames.SetTo("m7, min7,-7");
    EXPECT_TRUE(chord.MatchesShortName("min7"));
    EXPECT_TRUE(chord.MatchesShortName("-7"));
    EXPECT_FALSE(chord.MatchesShortName("MIN7")) << "M stays upper case";
    EXPECT_FALSE(chord.MatchesShortName(""));

    chord.shortNames.SetTo(" x");
    EXPECT_FALSE(chord.MatchesShortName("x")) << "the first element keeps its spaces";
    chord.shortNames.SetTo("y,");
    EXPECT_TRUE(chord.MatchesShortName("")) << "a trailing comma holds the empty element";
}

TEST(ChordNames, LongTextsAreReadWithoutRecursion)
{
    TestChordLibrary library;
    std::string text = "Cmaj7";
    // The text is cut back until "Cmaj7" is left. One nested call per dropped character would go
    // 20000 levels deep and could exhaust the stack.
    text.append(20000, 'x');
    BasicChord chord(text.c_str());
    EXPECT_EQ(Str(chord.name), "Major 7th");
    std::string words = "Am7 is the chord";
    for (int i = 0; i < 2000; ++i)
        words += " again";
    // The same for a text of some two thousand words, where the chord stands in front of ordinary
    // prose.
    BasicChord worded(words.c_str());
    EXPECT_EQ(Str(worded.name), "Minor 7th");
    EXPECT_EQ(worded.root, 9);
}

} // namespace
} // namespace chord_names_test
