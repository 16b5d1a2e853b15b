#include "theory/BasicChord.h"

#include "theory/GuitarSetup.h"
#include "theory/Scale.h"

#include "TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace basic_chord_test
{

namespace
{

std::string Str(const PString& text)
{
    return std::string(text.String());
}

BasicChord ChordOf(std::initializer_list<int16_t> intervals, int root = 0)
{
    std::vector<int16_t> values(intervals);
    BasicChord chord("test", static_cast<int>(values.size()), values.data());
    chord.root = static_cast<int16_t>(root);
    return chord;
}

Scale CMajor()
{
    Scale scale;
    scale.SetMajor();
    return scale;
}

TEST(BasicChord, TemporaryNameIsCMajorWithoutALibrary)
{
    const BasicChord chord("tmp");
    EXPECT_EQ(Str(chord.name), "Major");
    EXPECT_EQ(Str(chord.shortNames), ",M,Maj");
    EXPECT_EQ(ListOf(chord.intervals.Items()), (std::vector<int>{0, 4, 7}));
    EXPECT_EQ(chord.bass, -1);
    EXPECT_GT(chord.consonance, 0.0f);

    const BasicChord listed("tmp", 2, std::array<short, 2>{0, 5}.data());
    EXPECT_EQ(ListOf(listed.intervals.Items()), (std::vector<int>{0, 4, 7}));
}

TEST(BasicChord, FirstValueAsAbsolutePitch)
{
    const short pitches[] = {62, 66, 69};
    const BasicChord chord("D", 3, pitches, true);
    EXPECT_EQ(chord.root, 2);
    EXPECT_EQ(chord.octave, 5);
    EXPECT_EQ(ListOf(chord.intervals.Items()), (std::vector<int>{0, 4, 7}));

    std::vector<short> many(40, 0);
    EXPECT_EQ(BasicChord("x", 40, many.data()).intervals.Count(), 32);
}

TEST(BasicChord, SetRoot)
{
    BasicChord chord("tmp");
    chord.SetRoot(15);
    EXPECT_EQ(chord.root, 3);
    EXPECT_EQ(chord.octave, -1);
    chord.SetRoot(62);
    EXPECT_EQ(chord.root, 2);
    EXPECT_EQ(chord.octave, 5);
    chord.SetRoot(23);
    EXPECT_EQ(chord.root, 11);
    EXPECT_EQ(chord.octave, 5) << "12 … 23 change only the pitch class";
}

TEST(BasicChord, CopyingAssigningAndClearing)
{
    BasicChord source("tmp");
    source.valid = 0;
    source.start = 100;
    source.length = 200;
    source.savedVoicingPattern.SetTo("kept?");
    source.voicedEntries[0] = 1234;
    source.fingeringNotes.Add(60);

    const BasicChord copy(source);
    EXPECT_EQ(copy.valid, 1) << "a copy is valid";
    EXPECT_EQ(copy.start, 100);
    EXPECT_EQ(Str(copy.savedVoicingPattern), "");
    EXPECT_EQ(copy.voicedEntries[0], 0);
    EXPECT_TRUE(copy.fingeringNotes.IsEmpty());

    BasicChord assigned;
    assigned = source;
    EXPECT_EQ(assigned.valid, 0);
    EXPECT_EQ(Str(assigned.savedVoicingPattern), "kept?");
    EXPECT_EQ(assigned.voicedEntries[0], 1234);

    BasicChord placed;
    placed.start = 7;
    placed.length = 8;
    placed.SetVoicing(PString("Mine@1;0;0"));
    placed.Assign(source, true);
    EXPECT_EQ(placed.start, 7);
    EXPECT_EQ(placed.length, 8);
    EXPECT_EQ(Str(placed.name), "Major");
    EXPECT_EQ(Str(placed.voicingPattern), "Mine@1;0;0");
    EXPECT_EQ(placed.savedOctave, kNoSavedOctave);
    placed.Assign(source, false);
    EXPECT_EQ(Str(placed.voicingPattern), "");

    placed.Clear();
    EXPECT_EQ(placed.length, 8) << "Clear keeps the length";
    EXPECT_EQ(placed.start, 0);
    EXPECT_TRUE(placed.intervals.IsEmpty());
    EXPECT_EQ(placed.extraPlacements[0], 127);
    EXPECT_EQ(placed.fingering.positions[0].note, -1) << "reset fingering";
    EXPECT_EQ(placed.fingering.positions[6].note, 0);
}

// A velocity pattern gives each tone the chord's velocity times its share, wrapping over the tones; copies,
// moves and a voicing taken along carry it, a voicing pattern or Clear takes it off, and a chord velocity of
// 127 or a chord without notes is no pattern.
TEST(BasicChord, VelocityPattern)
{
    BasicChord chord("tmp");
    const uint8_t shares[] = {127, 64, 200};
    chord.SetVelocityPattern(100, shares);
    EXPECT_FALSE(chord.HasVelocityPattern()) << "no notes computed yet";
    chord.CalculateNotes(nullptr);
    ASSERT_TRUE(chord.HasVelocityPattern());
    EXPECT_EQ(chord.ToneVelocity(0), 100);
    EXPECT_EQ(chord.ToneVelocity(1), 50);
    EXPECT_EQ(chord.ToneVelocity(2), 100) << "a share above 127 is the whole";
    EXPECT_EQ(chord.ToneVelocity(3), 100) << "the root an octave up";
    EXPECT_EQ(chord.ToneVelocity(-2), 50) << "counted from the top";

    BasicChord copy(chord);
    BasicChord assigned;
    assigned = chord;
    BasicChord moved;
    moved = BasicChord(chord);
    BasicChord taken;
    taken.Assign(chord, false);
    BasicChord keeping("tmp");
    keeping.Assign(chord, true);
    keeping.CalculateNotes(nullptr);
    for (const BasicChord* c : {&copy, &assigned, &moved, &taken})
        EXPECT_EQ(c->ToneVelocity(1), 50);
    EXPECT_FALSE(keeping.HasVelocityPattern()) << "keeps its own voicing and velocities";

    chord.SetVoicing(PString("Mine@1;0;0"));
    EXPECT_TRUE(chord.HasVelocityPattern());
    chord.SetVoicingPattern(PString("Mine@1;0;0"));
    EXPECT_FALSE(chord.HasVelocityPattern());
    copy.SetVelocityPattern(127, shares);
    EXPECT_FALSE(copy.HasVelocityPattern());
    assigned.Clear();
    EXPECT_EQ(assigned.velocity, kNoChordVelocity);
    assigned.velocity = 90;
    EXPECT_FALSE(assigned.HasVelocityPattern()) << "no notes";
}

TEST(BasicChord, SettersOfContent)
{
    BasicChord chord;
    chord.SetTriad(9, true);
    EXPECT_EQ(Str(chord.name), "Minor");
    EXPECT_EQ(Str(chord.shortNames), "m");
    EXPECT_EQ(chord.root, 9);
    EXPECT_EQ(ListOf(chord.intervals.Items()), (std::vector<int>{0, 3, 7}));

    chord.SetNoChord();
    EXPECT_EQ(Str(chord.name), "-");
    EXPECT_EQ(Str(chord.shortNames), "m") << "short names stay";
    EXPECT_TRUE(chord.intervals.IsEmpty());

    chord.SetMajor();
    chord.AddInterval(10);
    chord.AddInterval(2);
    chord.AddInterval(7);
    EXPECT_EQ(ListOf(chord.intervals.Items()), (std::vector<int>{0, 2, 4, 7, 10}));
}

TEST(BasicChord, CalculateNotes)
{
    BasicChord c("tmp");
    c.CalculateNotes(nullptr);
    EXPECT_EQ(ListOf(c.notes.Items()), (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(ListOf(c.voicedNotes.Items()), (std::vector<int>{60, 64, 67}));
    // Extension slots past the count: 7th, 9th, 11th, 13th.
    EXPECT_EQ((std::vector<int>{c.notes[3], c.notes[4], c.notes[5], c.notes[6]}),
              (std::vector<int>{71, 74, 77, 81}));

    c.octave = 3;
    c.CalculateNotes(nullptr);
    EXPECT_EQ(ListOf(c.notes.Items()), (std::vector<int>{36, 40, 43}));

    // D minor against C major takes the scale's extensions: C, E, G and A.
    BasicChord dm = ChordOf({0, 3, 7}, 2);
    const Scale scale = CMajor();
    dm.CalculateNotes(&scale);
    EXPECT_EQ((std::vector<int>{dm.notes[3], dm.notes[4], dm.notes[5], dm.notes[6]}),
              (std::vector<int>{72, 76, 79, 81}));

    // A degree chord needs a scale.
    BasicChord five = ChordOf({0, 4, 7, 10}, 4);
    five.degreeMode = 1;
    five.CalculateNotes(&scale);
    EXPECT_EQ(ListOf(five.notes.Items()), (std::vector<int>{67, 71, 74, 77}));
    five.rootAlteration = -1;
    five.root = 40;
    five.CalculateNotes(&scale);
    EXPECT_EQ(five.root, 6) << "clamped into the scale's degrees";
    EXPECT_EQ(five.notes[0], 70);
    five.CalculateNotes(nullptr);
    EXPECT_TRUE(five.notes.IsEmpty());
    EXPECT_TRUE(five.voicedNotes.IsEmpty());

    BasicChord guitar = ChordOf({40, 47, 52}, 4);
    guitar.kind = 1;
    guitar.CalculateNotes(nullptr);
    EXPECT_EQ(ListOf(guitar.notes.Items()), (std::vector<int>{40, 47, 52}));

    BasicChord wild = ChordOf({0, 4, 7});
    wild.octave = 2000000000;
    wild.CalculateNotes(nullptr); // a file's octave must not overflow anything
    EXPECT_EQ(wild.notes.Count(), 3);
}

TEST(BasicChord, NoteAndBassPitches)
{
    BasicChord c("tmp");
    EXPECT_EQ(c.GetNotePitch(-1, nullptr), 55) << "the fifth an octave down";
    EXPECT_EQ(c.GetNotePitch(5, nullptr), 60) << "past the end";
    EXPECT_EQ(c.GetNotePitch(1, nullptr), 64);
    EXPECT_EQ(c.GetNotePitch(-4, nullptr), 43);
    EXPECT_EQ(c.GetNotePitch(-2147483647 - 1, nullptr), c.GetNotePitch(-2147483647 - 1, nullptr));
    EXPECT_EQ(BasicChord().GetNotePitch(0, nullptr), 60);

    c.bass = 4;
    EXPECT_EQ(c.GetBassPitch(nullptr), 64);
    c.bass = -1;
    c.octave = 4;
    EXPECT_EQ(c.GetBassPitch(nullptr), 48);

    const Scale scale = CMajor();
    BasicChord degree = ChordOf({0, 4, 7}, 4);
    degree.degreeMode = 1;
    degree.bass = 2;
    degree.bassAlteration = -1;
    EXPECT_EQ(degree.GetBassPitch(&scale), 63) << "♭III under V";
}

TEST(BasicChord, SameIdenticalAndContained)
{
    TestChordLibrary library;
    BasicChord c("tmp");
    BasicChord overE("tmp");
    overE.bass = 4;
    EXPECT_TRUE(BasicChord::IsSameChord(c, overE, nullptr));
    EXPECT_FALSE(c.IsIdentical(overE));
    EXPECT_TRUE(c.IsIdentical(BasicChord("tmp")));
    BasicChord voiced("tmp");
    voiced.SetVoicing(PString("1ST INV@1;0;0"));
    EXPECT_FALSE(c.IsIdentical(voiced));
    BasicChord noChord("tmp");
    noChord.SetNoChord();
    EXPECT_TRUE(BasicChord().IsIdentical(noChord)) << "two empty chords";
    EXPECT_FALSE(noChord.IsIdentical(c));

    const Scale scale = CMajor();
    BasicChord one("I");
    EXPECT_TRUE(BasicChord::IsSameChord(one, c, &scale));
    BasicChord five("V");
    EXPECT_FALSE(BasicChord::IsSameChord(five, c, &scale));

    BasicChord cmaj7("Cmaj7");
    EXPECT_TRUE(cmaj7.ContainsChord(BasicChord("Em"), nullptr));
    EXPECT_TRUE(cmaj7.ContainsChord(c, nullptr));
    EXPECT_FALSE(cmaj7.ContainsChord(BasicChord("G"), nullptr));
    EXPECT_FALSE(c.ContainsChord(cmaj7, nullptr)) << "fewer intervals";

    int index = -1;
    EXPECT_TRUE(c.ContainsPitch(76, nullptr, &index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(c.ContainsPitch(-3, nullptr));
}

TEST(BasicChord, NearestChordPitch)
{
    BasicChord c("tmp");
    EXPECT_EQ(c.GetNearestChordPitch(61, nullptr), 60);
    EXPECT_EQ(c.GetNearestChordPitch(63, nullptr), 64) << "upward first at equal distance";
    EXPECT_EQ(c.GetNearestChordPitch(67, nullptr), 67);
    EXPECT_EQ(BasicChord().GetNearestChordPitch(60, nullptr), -1);
}

TEST(BasicChord, TriadKindsAndDegrees)
{
    EXPECT_EQ(ChordOf({0, 4, 7}).GetTriadKind(), kTriadMajor);
    EXPECT_EQ(ChordOf({0, 3, 7, 10}).GetTriadKind(), kTriadMinor);
    EXPECT_EQ(ChordOf({0, 3, 6}).GetTriadKind(), kTriadDiminished);
    EXPECT_EQ(ChordOf({0, 4, 8}).GetTriadKind(), kTriadAugmented);
    EXPECT_EQ(ChordOf({0, 5, 7}).GetTriadKind(), -1);
    EXPECT_EQ(ChordOf({0, 7}).GetTriadKind(), -1);

    struct Case
    {
        std::vector<int16_t> intervals;
        int degree;
        bool has;
        int found; // -1: nothing reported
    };
    const Case cases[] = {
        {{0, 3, 4, 7}, 3, true, 4},    {{0, 3, 7}, 3, true, 3},          {{0, 6, 7, 8}, 5, true, 7},
        {{0, 4, 8}, 5, true, 8},       {{0, 4, 7, 10, 11}, 7, true, 11}, {{0, 4, 7, 14, 15}, 9, true, 14},
        {{0, 4, 7, 9}, 6, true, -1},   {{0, 2, 7}, 2, true, -1},         {{0, 4, 7}, 7, false, -1},
        {{0, 4, 7, 21}, 13, true, 21}, {{0, 4, 7, 17}, 11, true, 17},    {{0, 4, 7}, 8, false, -1},
    };
    for (const Case& c : cases)
    {
        BasicChord chord("x", static_cast<int>(c.intervals.size()), c.intervals.data());
        int found = -1;
        EXPECT_EQ(chord.HasDegree(c.degree, &found), c.has) << "degree " << c.degree;
        EXPECT_EQ(found, c.found) << "degree " << c.degree;
    }
}

TEST(BasicChord, ConsonanceAndItsColour)
{
    BasicChord major = ChordOf({0, 4, 7});
    EXPECT_NEAR(major.consonance, (0.6 + 0.85 + 0.5) / 3, 1e-6);
    EXPECT_EQ(major.GetConsonanceColor(), 0xFF5BEF71u) << "harmonic";

    BasicChord diminished = ChordOf({0, 3, 6});
    EXPECT_NEAR(diminished.consonance, 0.4, 1e-6);
    EXPECT_EQ(diminished.GetConsonanceColor(), 0xFFFF8A00u) << "between dissonant and medium";

    BasicChord third = ChordOf({0, 3});
    EXPECT_EQ(third.GetConsonanceColor(), 0xFFDEE916u) << "between medium and harmonic";

    BasicChord single = ChordOf({0});
    EXPECT_EQ(single.consonance, 0.0f) << "no pairs";
    EXPECT_EQ(single.GetConsonanceColor(), 0xFFFF0000u);
    single.consonance = std::nanf("");
    EXPECT_EQ(single.GetConsonanceColor(), 0xFFFF0000u);

    TheorySettingsForTest settings;
    settings.Set(theory_settings::kHarmonyHarmonic, 0x12345678);
    EXPECT_EQ(major.GetConsonanceColor(), 0x12345678u) << "colours are settings read at each call";
}

TEST(BasicChord, ResolveScaleDegree)
{
    TestChordLibrary library;
    const Scale c = CMajor();
    struct Case
    {
        const char* text;
        int root;
        int bass;
    };
    const Case cases[] = {
        {"bVII", 10, -1}, {"V/iii", 7, 4}, {"ii/bVI", 2, 8}, {"#iv", 6, -1}, {"vii/XII", 11, 11}};
    for (const Case& k : cases)
    {
        BasicChord chord(k.text);
        chord.ResolveScaleDegree(&c, false);
        EXPECT_EQ(chord.degreeMode, 0) << k.text;
        EXPECT_EQ(chord.root, k.root) << k.text;
        EXPECT_EQ(chord.bass, k.bass) << k.text;
        EXPECT_EQ(chord.rootAlteration, 0) << k.text;
        EXPECT_EQ(chord.bassAlteration, 0) << k.text;
    }

    BasicChord sharpSeven("#VII");
    BasicChord withOctave(sharpSeven);
    sharpSeven.ResolveScaleDegree(&c, false);
    EXPECT_EQ(sharpSeven.root, 0);
    EXPECT_EQ(sharpSeven.octave, -1);
    BasicChord fromDegree("#VII");
    fromDegree.ResolveScaleDegree(&c, true);
    EXPECT_EQ(fromDegree.octave, 6) << "B♯ lies an octave above C";
    withOctave.octave = 4;
    withOctave.ResolveScaleDegree(&c, false);
    EXPECT_EQ(withOctave.octave, -1) << "octave 5 is the default octave";

    BasicChord absolute("G");
    absolute.ResolveScaleDegree(&c, false);
    EXPECT_EQ(absolute.root, 7);
    BasicChord unresolved("V");
    unresolved.ResolveScaleDegree(nullptr, false);
    EXPECT_EQ(unresolved.degreeMode, 1);
}

TEST(BasicChord, ConvertToScaleDegree)
{
    TestChordLibrary library;
    const Scale c = CMajor();
    BasicChord g7("G7/B");
    EXPECT_TRUE(g7.ConvertToScaleDegree(&c));
    EXPECT_EQ(g7.degreeMode, 1);
    EXPECT_EQ(g7.root, 4);
    EXPECT_EQ(g7.bass, 6);
    EXPECT_EQ(g7.status, 0);
    EXPECT_TRUE(g7.ConvertToScaleDegree(&c)) << "already in degree mode";

    BasicChord gm("Gm");
    EXPECT_FALSE(gm.ConvertToScaleDegree(&c));
    EXPECT_EQ(gm.degreeMode, 1) << "converted but not contained";
    EXPECT_EQ(gm.status, 1);

    BasicChord sharp("C#");
    EXPECT_TRUE(!sharp.ConvertToScaleDegree(&c));
    EXPECT_EQ(sharp.root, 0);
    EXPECT_EQ(sharp.rootAlteration, 1);

    BasicChord lost("F");
    const Scale empty;
    EXPECT_FALSE(lost.ConvertToScaleDegree(&empty));
    EXPECT_EQ(lost.degreeMode, 0);
    EXPECT_EQ(lost.root, 5);
    EXPECT_EQ(lost.status, 1);
    EXPECT_FALSE(lost.ConvertToScaleDegree(nullptr));
}

TEST(BasicChord, SlashBassFollowsTheVoicing)
{
    TestChordLibrary library;
    BasicChord c("tmp");
    c.SetVoicing(PString("1ST INV@1;0;0"));
    c.UpdateSlashBassFromVoicing(nullptr);
    EXPECT_EQ(c.bass, 4);
    EXPECT_EQ(ListOf(c.voicedNotes.Items()), (std::vector<int>{64, 67, 72}));
    c.SetVoicing(PString());
    c.UpdateSlashBassFromVoicing(nullptr);
    EXPECT_EQ(c.bass, -1) << "the root in the bass is no slash";

    const Scale scale = CMajor();
    BasicChord one("I");
    one.SetVoicing(PString("2ND INV@1;1;0"));
    one.UpdateSlashBassFromVoicing(&scale);
    EXPECT_EQ(one.bass, 4);
    EXPECT_EQ(one.bassAlteration, 0);

    TheorySettingsForTest settings;
    settings.Set(theory_settings::kUseSlashNoteForVoicings, 0);
    BasicChord untouched("tmp");
    untouched.SetVoicing(PString("1ST INV@1;0;0"));
    untouched.UpdateSlashBassFromVoicing(nullptr);
    EXPECT_EQ(untouched.bass, -1);
}

class BasicChordGuitar : public ::testing::Test
{
protected:
    void TearDown() override { GetGlobalGuitarSetup() = fSaved; }
    guitar_setup fSaved = GetGlobalGuitarSetup();
};

TEST_F(BasicChordGuitar, FingeringIsCachedForItsNotes)
{
    BasicChord c("tmp");
    const guitar_fingering& first = c.GetGuitarFingering(false);
    EXPECT_EQ(first.count, 6);
    EXPECT_EQ(first.result, 0);
    EXPECT_EQ(ListOf(c.fingeringNotes.Items()), (std::vector<int>{60, 64, 67}));
    for (int i = 0; i < first.count; ++i)
    {
        const guitar_position& position = first.positions[i];
        if (position.fret >= 0)
        {
            EXPECT_TRUE(position.note == 0 || position.note == 4 || position.note == 7) << i;
        }
    }

    c.fingering.fingers = 42; // marks the cached record
    EXPECT_EQ(c.GetGuitarFingering(false).fingers, 42) << "same notes: the cache answers";
    c.root = 2;
    c.CalculateNotes(nullptr);
    EXPECT_NE(c.GetGuitarFingering(false).fingers, 42) << "other notes: searched again";
    EXPECT_EQ(c.fingeringNotes[0], 62);
}

TEST_F(BasicChordGuitar, RelaxedAndFailedSearches)
{
    guitar_setup& setup = GetGlobalGuitarSetup();
    setup.maxSpread = 0; // nothing but open strings and one-fret windows
    setup.minNotes = 6;
    BasicChord c("tmp");
    const guitar_fingering& relaxed = c.GetGuitarFingering(true);
    EXPECT_EQ(relaxed.result, 1) << "found only with wider limits";
    EXPECT_GT(relaxed.count, 0);

    setup.tuning.stringCount = 0;
    BasicChord none("tmp");
    const guitar_fingering& failed = none.GetGuitarFingering(true);
    EXPECT_EQ(failed.result, -1);
    EXPECT_EQ(failed.count, 0);

    BasicChord degree("tmp");
    degree.degreeMode = 1;
    EXPECT_EQ(degree.GetGuitarFingering(false).count, 0) << "a degree chord without notes is not searched";
}

TEST(BasicChord, LongNames)
{
    TestChordLibrary library;
    const Scale c = CMajor();
    BasicChord g7("G7/B");
    EXPECT_EQ(Str(g7.GetName(0, nullptr)), "G Dominant 7th/B");
    EXPECT_EQ(Str(g7.GetName(1, &c)), "V Dominant 7th/VII");
    BasicChord two("ii");
    EXPECT_EQ(Str(two.GetName(0, &c)), "D Minor");
    EXPECT_EQ(Str(two.GetName(2, &c)), "ii Minor");
    EXPECT_EQ(Str(two.GetName(3, &c)), "Sp Minor");
    EXPECT_EQ(Str(two.GetName(5, &c)), "Minor");
    BasicChord flatSeven("bVII");
    EXPECT_EQ(Str(flatSeven.GetName(1, &c)), "bVII Major");
    BasicChord voiced("C4[1ST INV@1;0;0]");
    EXPECT_EQ(Str(voiced.GetName(0, nullptr)), "C4 Major [1STINV]");
    BasicChord empty;
    empty.name.SetTo("-");
    EXPECT_EQ(Str(empty.GetName(0, nullptr)), "-");
}

// Moving a prepared chord into place (the audio thread does) gives what a copy gives, and the texts change
// hands: the moved-from chord leaves with the old ones, so nothing is allocated or freed.
TEST(BasicChord, MoveAssignmentEqualsTheCopyAndSwapsTheTexts)
{
    const short intervals[] = {0, 3, 7, 10};
    BasicChord source("minor seventh with a long name", 4, intervals);
    source.SetRoot(2);
    source.voicingPattern.SetTo("a voicing pattern longer than the inline room");
    source.octave = 4;
    BasicChord copied;
    copied = source;

    BasicChord target("major with another long name", 3, intervals);
    target.voicingPattern.SetTo("the old voicing pattern, also long");
    const char* oldName = target.name.String();
    BasicChord moved(source);
    target = std::move(moved);

    EXPECT_TRUE(target.IsIdentical(copied));
    EXPECT_EQ(Str(target.name), Str(copied.name));
    EXPECT_EQ(Str(target.voicingPattern), Str(copied.voicingPattern));
    EXPECT_EQ(target.octave, 4);
    EXPECT_EQ(moved.name.String(), oldName); // the same block, not a copy
    EXPECT_EQ(Str(moved.voicingPattern), "the old voicing pattern, also long");
}

} // namespace
} // namespace basic_chord_test
