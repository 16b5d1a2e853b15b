#include "theory/Scale.h"

#include "framework/TArray.h"
#include "theory/PitchClass.h"

#include "TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace scale_test
{

namespace
{

std::string Str(const PString& text)
{
    return std::string(text.String());
}

ScaleDegree Entry(const Scale& scale, int pitchClass)
{
    return scale.DegreeTable()[static_cast<size_t>(pitchClass)];
}

Scale MajorOn(int root)
{
    Scale scale;
    scale.SetMajorOrMinor(root, false);
    return scale;
}

Scale MinorOn(int root)
{
    Scale scale;
    scale.SetMajorOrMinor(root, true);
    return scale;
}

TEST(Scale, ConstructionByName)
{
    const Scale minor("Minor", 0, nullptr);
    EXPECT_EQ(ListOf(minor.intervals.Items()), (std::vector<int>{0, 2, 3, 5, 7, 8, 10}));
    const int16_t six[] = {0, 2, 4, 7, 9, 10};
    const Scale custom("Pentatonic Plus", 6, six);
    EXPECT_EQ(ListOf(custom.intervals.Items()), (std::vector<int>{0, 2, 4, 7, 9, 10}));
    EXPECT_EQ(Scale("tmp", 0, nullptr).intervals.Count(), 12);
    EXPECT_EQ(Scale("Chromatic", 3, six).intervals.Count(), 12);
    EXPECT_FALSE(custom.chord.valid) << "a scale never derived from a chord holds an invalid chord";

    const int16_t many[14] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    EXPECT_EQ(Scale("Too many", 14, many).intervals.Count(), 12) << "at most twelve notes";
    EXPECT_FALSE(Scale().IsValid());
    EXPECT_TRUE(minor.IsValid());
}

TEST(Scale, ModeConstructorUsesTheLibraryOrFallsBackToMajor)
{
    {
        TestScaleLibrary library;
        const Scale dorian(1);
        EXPECT_EQ(Str(dorian.name), "Dorian");
        EXPECT_EQ(ListOf(dorian.intervals.Items()), (std::vector<int>{0, 2, 3, 5, 7, 9, 10}));
        EXPECT_EQ(Str(Scale(99).name), "Locrian") << "clamped";
        EXPECT_EQ(Str(Scale(5).name), "Minor");
    }
    const Scale fallback(3);
    EXPECT_EQ(Str(fallback.name), "Major");
    EXPECT_EQ(ListOf(fallback.intervals.Items()), (std::vector<int>{0, 2, 4, 5, 7, 9, 11}));
}

TEST(Scale, CopyKeepsEverythingButAssignmentAlsoCopiesTheValidFlag)
{
    Scale source = MajorOn(2);
    source.valid = 0;
    source.start = 512;
    source.noChordBaseNotes.Add(11);
    const Scale copy(source);
    EXPECT_EQ(copy.valid, 1);
    EXPECT_EQ(copy.root, 2);
    EXPECT_EQ(copy.start, 512);
    EXPECT_TRUE(copy.noChordBaseNotes.Contains(11));
    Scale assigned;
    assigned = source;
    EXPECT_EQ(assigned.valid, 0);
    EXPECT_FALSE(assigned.chord.valid) << "the chord's cleared flag travels with it";
}

struct PrefersFlatsCase
{
    const char* name;
    int root;
    int flats;
};

TEST(Scale, PrefersFlats)
{
    const PrefersFlatsCase cases[] = {
        {"Major", 0, 0},
        {"Major", 5, 1},
        {"major", 10, 1},
        {"Ionian", 7, 0},
        {"Melodic Major", 14, 1},
        {"Minor", 9, 0},
        {"Minor", 0, 1},
        {"Aeolian", 4, 0},
        {"Harmonic Minor", 2, 1},
        // Modes spell like their relative major: C Dorian like B♭, D Dorian like C.
        {"Dorian", 0, 1},
        {"Dorian", 2, 0},
        {"Phrygian", 0, 1},
        {"Phrygian", 4, 0},
        {"Lydian", 0, 0},
        {"Lydian", 1, 1},
        {"Mixolydian", 0, 1},
        {"Mixolydian", 7, 0},
        {"Locrian", 0, 1},
        {"Locrian", 11, 0},
        {"Dorian", -11, 1},
        {"Blues", 0, -1},
        {"dorian", 0, -1},
    };
    for (const PrefersFlatsCase& c : cases)
    {
        Scale scale = ScaleOn(c.name, 0, {0, 2, 3, 5, 7, 9, 10});
        scale.root = static_cast<int16_t>(c.root);
        EXPECT_EQ(scale.PrefersFlats(), c.flats) << c.name << " on " << c.root;
    }
}

TEST(Scale, DegreeTables)
{
    struct Case
    {
        const char* label;
        Scale scale;
        int traditional;
        std::array<ScaleDegree, 12> table;
    };
    auto dorian = [] { return ScaleOn("Dorian", 0, {0, 2, 3, 5, 7, 9, 10}); };
    const Case cases[] = {
        {"C Major: sharps",
         MajorOn(0),
         0,
         {{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {3, 0}, {3, 1}, {4, 0}, {4, 1}, {5, 0}, {5, 1}, {6, 0}}}},
        {"F Major: flats",
         MajorOn(5),
         0,
         {{{4, 0},
           {5, -1},
           {5, 0},
           {6, -1},
           {6, 0},
           {0, 0},
           {1, -1},
           {1, 0},
           {2, -1},
           {2, 0},
           {3, 0},
           {4, -1}}}},
        {"C Minor, numbered against the minor scale",
         MinorOn(0),
         0,
         {{{0, 0},
           {1, -1},
           {1, 0},
           {2, 0},
           {3, -1},
           {3, 0},
           {4, -1},
           {4, 0},
           {5, 0},
           {6, -1},
           {6, 0},
           {0, -1}}}},
        {"C Minor, traditional: E♭ is ♭III",
         MinorOn(0),
         1,
         {{{0, 0},
           {1, -1},
           {1, 0},
           {2, -1},
           {2, 0},
           {3, 0},
           {4, -1},
           {4, 0},
           {5, -1},
           {5, 0},
           {6, -1},
           {6, 0}}}},
        {"A Minor, traditional: sharps, C is ♯II",
         MinorOn(9),
         1,
         {{{1, 1}, {2, 0}, {3, 0}, {3, 1}, {4, 0}, {4, 1}, {5, 0}, {5, 1}, {6, 0}, {0, 0}, {0, 1}, {1, 0}}}},
        {"C Dorian: flats",
         dorian(),
         0,
         {{{0, 0},
           {1, -1},
           {1, 0},
           {2, 0},
           {3, -1},
           {3, 0},
           {4, -1},
           {4, 0},
           {5, -1},
           {5, 0},
           {6, 0},
           {0, -1}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        TheorySettingsForTest settings;
        settings.Set(theory_settings::kTraditionalNotation, c.traditional);
        Scale scale(c.scale);
        EXPECT_EQ(scale.traditionalNotation, c.traditional);
        for (int p = 0; p < 12; ++p)
        {
            EXPECT_EQ(Entry(scale, p).degree, c.table[static_cast<size_t>(p)].degree) << "pitch class " << p;
            EXPECT_EQ(Entry(scale, p).alteration, c.table[static_cast<size_t>(p)].alteration)
                << "pitch class " << p;
        }
    }
}

TEST(Scale, DegreeTableOfAThinScaleReachesFarNotes)
{
    // A name without a spelling preference numbers notes outside the scale like a flat key.
    const Scale fifths = ScaleOn("Power", 0, {0, 7});
    EXPECT_EQ(Entry(fifths, 3), (ScaleDegree{1, -4})) << "E♭ is G lowered by four";
    const Scale single = ScaleOn("Drone", 0, {0});
    EXPECT_EQ(Entry(single, 6), (ScaleDegree{0, -6})) << "a tritone still reaches the root";
    const Scale lydian = ScaleOn("Lydian", 0, {0});
    EXPECT_EQ(Entry(lydian, 6), (ScaleDegree{0, 6})) << "with sharps the note below is raised";
}

TEST(Scale, NamingNotesNumberDegrees)
{
    // A blues scale named against major: its minor third reads as a lowered III.
    Scale blues = ScaleOn("Blues", 0, {0, 3, 5, 6, 7, 10});
    for (int16_t note : {0, 2, 4, 5, 7, 9, 11})
        blues.namingNotes.Add(note);
    blues.UpdateDegreeTable();
    EXPECT_EQ(Entry(blues, 3), (ScaleDegree{2, -1}));
    EXPECT_EQ(Str(blues.GetRomanNumeralOfNote(3)), "\u266DIII");
    EXPECT_EQ(blues.GetPitchClassOfDegree(4, 0), 7);
    EXPECT_EQ(blues.GetDegreeOfNote(3, nullptr), 2) << "a scale note answers its degree";
    EXPECT_EQ(blues.GetDegreeOfNote(2, nullptr), -1) << "D is not in the blues scale";
}

TEST(Scale, QueriesOnCMajor)
{
    const Scale c = MajorOn(0);
    EXPECT_TRUE(c.ContainsNote(-1)) << "B below C0";
    EXPECT_FALSE(c.ContainsNote(61));
    EXPECT_EQ(c.GetTonality(), 0);
    EXPECT_EQ(MinorOn(9).GetTonality(), 1);
    EXPECT_EQ(ScaleOn("Sus", 0, {0, 2, 5, 7}).GetTonality(), -1);
    EXPECT_EQ(Scale().GetTonality(), -1);

    int8_t alteration = 0;
    EXPECT_EQ(c.GetDegreeOfNote(63, &alteration), 1);
    EXPECT_EQ(alteration, 1);
    EXPECT_EQ(c.GetDegreeOfNote(63, nullptr), -1);
    EXPECT_EQ(c.GetDegreeOfNote(64, nullptr), 2);

    EXPECT_EQ(c.GetPitchClassOfDegree(4, 0), 7);
    EXPECT_EQ(c.GetPitchClassOfDegree(6, -1), 10);
    EXPECT_EQ(c.GetPitchClassOfDegree(20, 0), 11) << "degree clamped";
    EXPECT_EQ(c.GetPitchClassOfDegree(2, -1), 3) << "no entry (2, -1) in a sharp key: computed from the note";

    EXPECT_EQ(Str(c.GetRomanNumeralOfNote(66)), "\u266FIV");
    EXPECT_EQ(Str(MajorOn(5).GetRomanNumeralOfNote(1)), "\u266DVI");
    EXPECT_EQ(Str(Scale().GetRomanNumeralOfNote(0)), "");

    EXPECT_EQ(c.GetModeIndex(), 0);
    EXPECT_EQ(MinorOn(0).GetModeIndex(), 5);
    EXPECT_EQ(ScaleOn("Phrygian", 0, {0, 1, 3, 5, 7, 8, 10}).GetModeIndex(), 2);
    EXPECT_EQ(ScaleOn("phrygian", 0, {0, 1, 3, 5, 7, 8, 10}).GetModeIndex(), -1);
}

TEST(Scale, SameAs)
{
    const Scale c = MajorOn(0);
    EXPECT_FALSE(c.IsSameAs(nullptr));
    EXPECT_TRUE(c.IsSameAs(&c));
    const Scale d = MajorOn(2);
    EXPECT_FALSE(c.IsSameAs(&d));
    Scale named = c;
    named.name.SetTo("major");
    EXPECT_FALSE(c.IsSameAs(&named)) << "names compare case-sensitively";
    const Scale empty;
    Scale invalid = c;
    invalid.valid = 0;
    EXPECT_TRUE(empty.IsSameAs(&invalid)) << "two unusable scales are the same";
}

TEST(Scale, SupersetKind)
{
    EXPECT_EQ(MajorOn(0).GetSupersetKind(), 0) << "seven notes are no superset";
    EXPECT_EQ(ScaleOn("Bebop", 0, {0, 2, 4, 5, 7, 8, 9, 11, 14}).GetSupersetKind(), 1);
    EXPECT_EQ(ScaleOn("Minor Plus", 0, {0, 2, 3, 5, 6, 7, 8, 10, 11}).GetSupersetKind(), 2);
    EXPECT_EQ(Scale("Chromatic", 0, nullptr).GetSupersetKind(), 0);
}

TEST(Scale, FindNearestDegree)
{
    const Scale c = MajorOn(0);
    int8_t offset = 0;
    int8_t octave = 0;
    EXPECT_EQ(c.FindNearestDegree(61, &offset, &octave), 0) << "C and D tie: the note below wins";
    EXPECT_EQ(offset, 1);
    EXPECT_EQ(octave, 0);
    EXPECT_EQ(c.FindNearestDegree(38, &offset, &octave), 1);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(octave, -2);
    EXPECT_EQ(c.FindNearestDegree(85, &offset, &octave), 0) << "C# two octaves up";
    EXPECT_EQ(offset, 1);
    EXPECT_EQ(octave, 2);
    EXPECT_EQ(c.FindNearestDegree(64, nullptr, nullptr), 2);
    EXPECT_EQ(Scale().FindNearestDegree(60, &offset, &octave), -1);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(octave, 0);
    EXPECT_EQ(c.FindNearestDegree(2000000000, &offset, &octave), 4) << "a wild pitch answers at once";
    EXPECT_EQ(offset, 1);
    EXPECT_EQ(octave, 127) << "clipped to the output's range";
}

TEST(Scale, StepDistance)
{
    const Scale c = MajorOn(0);
    struct Case
    {
        int from;
        int to;
        int steps;
    };
    const Case cases[] = {{60, 72, 7},  {60, 64, 2},  {64, 60, -2},  {60, 60, 0},   {60, 61, 0},
                          {61, 60, -1}, {59, 84, 15}, {72, 48, -14}, {126, 130, 4}, {2, -3, -4}};
    for (const Case& c2 : cases)
    {
        int8_t steps = 99;
        EXPECT_TRUE(c.GetStepDistance(c2.from, c2.to, &steps, false)) << c2.from << "->" << c2.to;
        EXPECT_EQ(steps, c2.steps) << c2.from << "->" << c2.to;
    }
    int8_t untouched = 42;
    EXPECT_FALSE(c.GetStepDistance(60, 61, &untouched, true));
    EXPECT_EQ(untouched, 42);
}

TEST(Scale, TransposeByDegrees)
{
    const Scale c = MajorOn(0);
    EXPECT_EQ(c.TransposeByDegrees(64, 1), 65);
    EXPECT_EQ(c.TransposeByDegrees(60, -1), 59);
    EXPECT_EQ(c.TransposeByDegrees(60, 7), 60);
    EXPECT_EQ(c.TransposeByDegrees(60, 2), 64);
    EXPECT_EQ(c.TransposeByDegrees(61, 1), 61) << "not a scale note";
    EXPECT_EQ(c.TransposeByDegrees(60, 0), 60);
    EXPECT_EQ(c.TransposeByDegrees(60, 2147483647), 62)
        << "huge steps wrap without overflow (2^31 - 1 = 1 mod 7)";
}

TEST(Scale, SortRankAndFilters)
{
    EXPECT_EQ(ScaleOn("minor", 0, {0, 2, 3, 5, 7, 8, 10}).GetSortRank(), 1);
    EXPECT_EQ(ScaleOn("LOCRIAN", 0, {0, 1, 3, 5, 6, 8, 10}).GetSortRank(), 26);
    EXPECT_EQ(ScaleOn("Hungarian Minor", 0, {0, 2, 3, 6, 7, 8, 11}).GetSortRank(), 31);
    EXPECT_EQ(ScaleOn("hungarian minor", 0, {0, 2, 3, 6, 7, 8, 11}).GetSortRank(), 100)
        << "containment is exact";
    EXPECT_EQ(ScaleOn("Dorian b2", 0, {0, 1, 3, 5, 7, 9, 10}).GetSortRank(), 41);
    EXPECT_EQ(ScaleOn("Pentatonic", 0, {0, 2, 4, 7, 9}).GetSortRank(), 205);

    const Scale major = MajorOn(0);
    const Scale chromatic = ScaleOn("CHROMATIC", 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    const Scale dorian = ScaleOn("dorian", 0, {0, 2, 3, 5, 7, 9, 10});
    const Scale harmonic = ScaleOn("My harmonic minor", 0, {0, 2, 3, 5, 7, 8, 11});
    const Scale melodic = ScaleOn("Melodic Minor", 0, {0, 2, 3, 5, 7, 9, 11});
    const Scale none = ScaleOn("None", 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    const Scale pentatonic = ScaleOn("Pentatonic", 0, {0, 2, 4, 7, 9});
    struct Case
    {
        const Scale* scale;
        uint8_t flags;
        bool matches;
    };
    const Case cases[] = {
        {&major, 0x20, true},      {&chromatic, 0x20, false}, {&none, 0x20, false},
        {&chromatic, 0x10, true},  {&none, 0x10, true},       {&major, 0x01, true},
        {&dorian, 0x01, false},    {&dorian, 0x08, true},     {&harmonic, 0x02, true},
        {&harmonic, 0x04, false},  {&melodic, 0x04, true},    {&pentatonic, 0x80, false},
        {&harmonic, 0x80, true},   {&pentatonic, 0xFF, true}, {&pentatonic, 0x7F, true},
        {&chromatic, 0x0F, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.scale->MatchesFilter(c.flags), c.matches)
            << Str(c.scale->name) << " flags " << static_cast<int>(c.flags);
}

TEST(Scale, SetFromText)
{
    TestScaleLibrary library;
    Scale scale;
    scale.SetFromText("Eb Dorian");
    EXPECT_EQ(scale.root, 3);
    EXPECT_EQ(Str(scale.name), "Dorian");
    EXPECT_EQ(ListOf(scale.intervals.Items()), (std::vector<int>{0, 2, 3, 5, 7, 9, 10}));

    scale.SetFromText("Cb Major");
    EXPECT_EQ(scale.root, 11);
    EXPECT_EQ(Str(scale.name), "Major");

    scale.SetFromText("in the key of F# harmonic minor");
    EXPECT_EQ(scale.root, 6) << "words without a key letter are passed over";
    EXPECT_EQ(Str(scale.name), "Harmonic Minor");

    scale.SetFromText("B# Klingon");
    EXPECT_EQ(scale.root, 0) << "B raised wraps to C";
    EXPECT_EQ(Str(scale.name), "Harmonic Minor") << "an unknown name keeps the notes";

    const Scale before = scale;
    scale.SetFromText("xyz");
    EXPECT_TRUE(scale.IsSameAs(&before));
    scale.SetFromText(nullptr);
    EXPECT_TRUE(scale.IsSameAs(&before));
}

TEST(Scale, SetFromChord)
{
    TestScaleLibrary library;
    struct Case
    {
        std::vector<int16_t> intervals;
        int root;
        const char* name;
    };
    const Case cases[] = {
        {{0, 4, 7}, 0, "Major"},    {{0, 3, 7}, 9, "Minor"},  {{0, 3, 7, 11}, 2, "Harmonic Minor"},
        {{0, 1, 3}, 4, "Phrygian"}, {{0, 4, 14}, 0, "Major"},
    };
    for (const Case& c : cases)
    {
        BasicChord chord("x", static_cast<int>(c.intervals.size()), c.intervals.data());
        chord.root = static_cast<int16_t>(c.root);
        chord.start = 768;
        chord.length = 256;
        Scale scale;
        scale.SetFromChord(&chord);
        EXPECT_EQ(Str(scale.name), c.name);
        EXPECT_EQ(scale.root, c.root);
        EXPECT_EQ(scale.start, 768);
        EXPECT_EQ(scale.length, 256);
        EXPECT_TRUE(scale.chord.valid);
        EXPECT_TRUE(BasicChord::IsSameChord(scale.chord, chord, nullptr));
    }

    // Without the library the kind has no notes: the scale is unusable, its place in time still set.
    SetScaleLibrary(nullptr);
    BasicChord chord("tmp");
    chord.start = 5;
    Scale scale;
    scale.SetFromChord(&chord);
    EXPECT_FALSE(scale.IsValid());
    EXPECT_EQ(scale.start, 5);
}

TEST(Scale, DisplayNames)
{
    TestChordLibrary chords;
    Scale d = ScaleOn("Dorian", 2, {0, 2, 3, 5, 7, 9, 10});
    EXPECT_EQ(Str(d.GetName()), "D Dorian");
    EXPECT_EQ(Str(MinorOn(6).GetName()), "F\u266F Minor");
    EXPECT_EQ(Str(MajorOn(10).GetName()), "B\u266D Major");

    Scale automatic("Auto", 0, nullptr);
    EXPECT_EQ(Str(automatic.GetName()), "Auto") << "never derived from a chord";
    BasicChord dm("Dm");
    automatic.SetFromChord(&dm);
    automatic.name.SetTo("Auto");
    EXPECT_EQ(Str(automatic.GetName()), "Auto (D Minor)");
}

TEST(Scale, ContainsChord)
{
    TestChordLibrary chords;
    const Scale c = MajorOn(0);
    EXPECT_TRUE(c.ContainsChord(BasicChord("G7")));
    EXPECT_FALSE(c.ContainsChord(BasicChord("Gm")));
    BasicChord none;
    EXPECT_TRUE(c.ContainsChord(none)) << "nothing sounds, nothing is outside";
    BasicChord degree("V7");
    EXPECT_TRUE(c.ContainsChord(degree));
    EXPECT_FALSE(MinorOn(0).ContainsChord(BasicChord("V")));
}

TEST(Scale, TriadFlagsAndKinds)
{
    const Scale c = MajorOn(0);
    EXPECT_EQ(c.GetTriadFlags(0), 1);
    EXPECT_EQ(c.GetTriadFlags(1), 2);
    EXPECT_EQ(c.GetTriadFlags(6), 4);
    EXPECT_EQ(c.GetTriadFlags(7), 0);
    EXPECT_EQ(Scale().GetTriadFlags(0), 0);
    EXPECT_EQ(ScaleOn("Whole Tone", 0, {0, 2, 4, 6, 8, 10}).GetTriadFlags(0), 8);
    EXPECT_EQ(ScaleOn("Harmonic Minor", 0, {0, 2, 3, 5, 7, 8, 11}).GetTriadFlags(2), 8) << "E♭ augmented";

    char kinds[12] = {};
    c.GetTriadKinds(kinds);
    EXPECT_EQ(std::vector<int>(kinds, kinds + 7), (std::vector<int>{0, 1, 1, 0, 0, 1, 2}));
}

TEST(Scale, DiatonicChords)
{
    TestChordLibrary chords;
    Scale c = MajorOn(0);
    TArray<BasicChord> triads;
    c.GetDiatonicTriads(triads);
    ASSERT_EQ(triads.CountItems(), 7);
    const char* names[] = {"Major", "Minor", "Minor", "Major", "Major", "Minor", "Diminished"};
    for (int i = 0; i < 7; ++i)
    {
        const BasicChord& triad = *triads.ItemAt(i);
        EXPECT_EQ(Str(triad.name), names[i]) << i;
        EXPECT_EQ(triad.degreeMode, 1);
        EXPECT_EQ(triad.root, i);
        EXPECT_EQ(triad.bass, -1);
        EXPECT_EQ(triad.octave, -1);
    }

    // A no-chord-base note gets no chord; F major's degrees carry their alteration into the chords.
    c.noChordBaseNotes.Add(11);
    c.GetDiatonicTriads(triads);
    EXPECT_EQ(triads.CountItems(), 6);

    TArray<BasicChord> absolute;
    MajorOn(5).GetDiatonicChords(absolute);
    ASSERT_EQ(absolute.CountItems(), 7);
    const int roots[] = {5, 7, 9, 10, 0, 2, 4};
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(absolute.ItemAt(i)->degreeMode, 0);
        EXPECT_EQ(absolute.ItemAt(i)->root, roots[i]) << i;
    }
}

TEST(Scale, TriadForNoteAndTonicChord)
{
    TestChordLibrary chords;
    const Scale c = MajorOn(0);
    BasicChord triad;
    c.GetTriadForNote(62, &triad);
    EXPECT_EQ(Str(triad.name), "Minor");
    EXPECT_EQ(triad.root, 2);
    EXPECT_EQ(triad.octave, -1);
    EXPECT_EQ(triad.degreeMode, 0);
    c.GetTriadForNote(11, &triad);
    EXPECT_EQ(Str(triad.name), "Diminished");
    ScaleOn("Drone", 0, {0}).GetTriadForNote(1, &triad);
    EXPECT_EQ(Str(triad.name), "Major") << "nothing fits: the best base score";

    BasicChord tonic;
    MinorOn(9).GetTonicChord(&tonic);
    EXPECT_EQ(Str(tonic.name), "Minor");
    EXPECT_EQ(tonic.root, 9);

    // Neither major nor minor: the first library chord on the root that the scale holds.
    const Scale sus = ScaleOn("Suspended", 2, {0, 2, 5, 7, 10});
    sus.GetTonicChord(&tonic);
    EXPECT_EQ(Str(tonic.name), "5th");
    EXPECT_EQ(tonic.root, 2);

    const Scale cluster = ScaleOn("Cluster", 4, {0, 1});
    cluster.GetTonicChord(&tonic);
    EXPECT_EQ(Str(tonic.name), "Major") << "nothing fits: Major on C";
    EXPECT_EQ(tonic.root, 0);
}

} // namespace
} // namespace scale_test
