#include "theory/GuitarFingering.h"

#include "framework/PBuffer.h"
#include "framework/TArray.h"
#include "theory/GuitarTuning.h"
#include "theory/PitchClass.h"

#include "tests/theory/GuitarFingeringReference.h"
#include "tests/theory/GuitarTestSupport.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <set>

namespace
{

constexpr int kStandard = 0, kBass = 1, kTwelveStringSteel = 12, kOpenG = 17, kDADGAD = 19;

guitar_tuning Tuning(int index)
{
    return *GetGuitarTunings().ItemAt(index);
}

// The global setup's limits, from fret 0 to 12.
guitar_error_t FindChord(const TArray<int>& notes, TArray<guitar_fingering>& out, const guitar_tuning& tuning,
                         guitar_fingering_sorting sorting = guitar_sort_by_position, int8_t minNotes = 3)
{
    return FindPossibleFingerings2(notes, out, tuning, 0, 12, 3, 4, sorting, minNotes, 2);
}

std::set<int> PitchClassesPlayed(const guitar_fingering& fingering, const guitar_tuning& tuning)
{
    std::set<int> classes;
    for (int i = 0; i < fingering.count; ++i)
        if (fingering.positions[i].fret >= 0)
            classes.insert(PitchClassOf(tuning.notes[i] + fingering.positions[i].fret));
    return classes;
}

bool Contains(const TArray<guitar_fingering>& list, const std::string& text)
{
    const std::vector<std::string> texts = Texts(list);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

} // namespace

// The chord search

TEST(GuitarFingering, CMajorInStandardTuningKeepsEveryRule)
{
    const guitar_tuning tuning;
    TArray<guitar_fingering> out;
    ASSERT_EQ(FindChord(Notes({60, 64, 67}), out, tuning), kGuitarFingeringFound);
    ASSERT_GT(out.CountItems(), 5);
    EXPECT_TRUE(Contains(out, "X 3 2 O 1 O ")) << "the open C chord";
    EXPECT_TRUE(Contains(out, "X 3 5 5 5 3 ")) << "the A-shape barre";
    EXPECT_TRUE(Contains(out, "8 10 10 9 8 8 ")) << "the E-shape barre";

    for (const guitar_fingering& f : out)
    {
        SCOPED_TRACE(Text(f));
        EXPECT_EQ(f.count, 6);
        EXPECT_EQ(f.result, 0);
        EXPECT_EQ(PitchClassesPlayed(f, tuning), (std::set<int>{0, 4, 7}));
        EXPECT_TRUE(f.positions[0].fret >= 0 || f.positions[5].fret >= 0) << "both outer strings muted";
        EXPECT_GE(CountPlayedStrings(f), 3);
        EXPECT_LE(f.fingers, 4);
        EXPECT_EQ(f.fingers, GetFingerCount(f));
        int first = -1, last = -1;
        for (int i = 0; i < 6; ++i)
        {
            const guitar_position& p = f.positions[i];
            EXPECT_EQ(p.string, i);
            EXPECT_EQ(p.reserved, -1);
            if (p.fret >= 0)
            {
                EXPECT_EQ(p.note, PitchClassOf(tuning.notes[i] + p.fret))
                    << "the note byte is the pitch class";
                if (first < 0) first = i;
                last = i;
            }
        }
        for (int i = first; i <= last; ++i)
            EXPECT_GE(f.positions[i].fret, 0) << "muted string between played strings";
        for (int i = 0; i < 6; ++i)
            for (int j = i + 1; j < 6; ++j)
            {
                if (f.positions[i].fret < 0 || f.positions[j].fret < 0) continue;
                EXPECT_GE(
                    std::abs(tuning.notes[i] + f.positions[i].fret - tuning.notes[j] - f.positions[j].fret),
                    2);
            }
    }
}

TEST(GuitarFingering, FirstFingeringByPositionOfCommonChords)
{
    // Sorted by position: lowest fret first, then the most strings, then the fewest fingers.
    struct Case
    {
        const char* chord;
        int tuning;
        std::initializer_list<int> notes;
        const char* first;
    } const cases[] = {
        {"C", kStandard, {60, 64, 67}, "O 3 2 O 1 O "},
        {"G", kStandard, {55, 59, 62}, "3 2 O O O 3 "},
        {"Em", kStandard, {52, 55, 59}, "O 2 2 O O O "},
        {"Am", kStandard, {57, 60, 64}, "O O 2 2 1 O "},
        {"D", kStandard, {62, 66, 69}, "2 O O 2 3 2 "},
        {"G7", kStandard, {55, 59, 62, 65}, "1 2 O O O 1 "},
        {"G in Open G", kOpenG, {55, 59, 62}, "O O O O O O "},
        {"D in DADGAD", kDADGAD, {62, 66, 69}, "X X 4 2 5 4 "}, // open A3 twice is a unison
        {"C on bass", kBass, {48, 52, 55}, "O 3 2 O "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chord);
        TArray<guitar_fingering> out;
        ASSERT_EQ(FindChord(TArray<int>(c.notes), out, Tuning(c.tuning)), kGuitarFingeringFound);
        EXPECT_EQ(Text(*out.ItemAt(0)), c.first);
    }
}

TEST(GuitarFingering, EachSortingRuleOrdersByItsKeys)
{
    using Before = bool (*)(const guitar_fingering&, const guitar_fingering&);
    struct Case
    {
        guitar_fingering_sorting sorting;
        Before before;
    } const cases[] = {
        {guitar_sort_by_position, FingeringBeforeByPosition},
        {guitar_sort_by_fingers, FingeringBeforeByFingers},
        {guitar_sort_by_strings, FingeringBeforeByStrings},
        {guitar_sort_by_score, FingeringBeforeByScore},
    };
    TArray<guitar_fingering> unsorted;
    ASSERT_EQ(FindChord(Notes({62, 65, 69, 72}), unsorted, guitar_tuning(), guitar_sort_none), 0);
    std::multiset<std::string> all;
    for (const guitar_fingering& f : unsorted)
        all.insert(Text(f));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sorting);
        TArray<guitar_fingering> out;
        ASSERT_EQ(FindChord(Notes({62, 65, 69, 72}), out, guitar_tuning(), c.sorting), 0);
        EXPECT_TRUE(std::is_sorted(out.begin(), out.end(), c.before));
        const std::vector<std::string> texts = Texts(out);
        EXPECT_EQ(std::multiset<std::string>(texts.begin(), texts.end()), all) << "sorting only reorders";
    }
    // Values outside 1 … 4 keep the search's own order.
    TArray<guitar_fingering> odd;
    FindChord(Notes({62, 65, 69, 72}), odd, guitar_tuning(), static_cast<guitar_fingering_sorting>(9));
    EXPECT_EQ(Texts(odd), Texts(unsorted));
    EXPECT_FALSE(std::is_sorted(unsorted.begin(), unsorted.end(), FingeringBeforeByPosition));
}

TEST(GuitarFingering, SortingKeysBreakTiesInOrder)
{
    guitar_fingering lowFret = FingeringFromFrets({-1, 3, 2, 0, 1, 0}); // lowest 0, 5 strings
    guitar_fingering allSix = FingeringFromFrets({0, 3, 2, 0, 1, 0});   // lowest 0, 6 strings
    guitar_fingering barre = FingeringFromFrets({-1, 3, 5, 5, 5, 3});   // lowest 3, 5 strings
    lowFret.fingers = 3;
    allSix.fingers = 3;
    barre.fingers = 2;
    EXPECT_TRUE(FingeringBeforeByPosition(allSix, lowFret)) << "same fret: more strings first";
    EXPECT_TRUE(FingeringBeforeByPosition(lowFret, barre));
    EXPECT_TRUE(FingeringBeforeByFingers(barre, allSix));
    EXPECT_TRUE(FingeringBeforeByFingers(allSix, lowFret)) << "same fingers: more strings first";
    EXPECT_TRUE(FingeringBeforeByStrings(allSix, barre));
    EXPECT_TRUE(FingeringBeforeByStrings(lowFret, barre)) << "same strings: lower fret first";
    // Scores: 3 + 3 + 0 = 6, 3 + 3 + 1 = 7, 2 + 2 + 1 = 5.
    EXPECT_FLOAT_EQ(GetFingeringScore(allSix), 6.0f);
    EXPECT_FLOAT_EQ(GetFingeringScore(lowFret), 7.0f);
    EXPECT_FLOAT_EQ(GetFingeringScore(barre), 5.0f);
    EXPECT_TRUE(FingeringBeforeByScore(barre, allSix));
    guitar_fingering sameScore = FingeringFromFrets({-1, 1, 3, 3, 3, -1}); // 2 + 3 + 2 = 7 at fret 1
    sameScore.fingers = 3;
    EXPECT_TRUE(FingeringBeforeByScore(lowFret, sameScore)) << "same score: lower fret first";
}

TEST(GuitarFingering, MinNotesOutsideThreeToSixMeansSix)
{
    const guitar_tuning tuning;
    TArray<guitar_fingering> six, two, zero;
    ASSERT_EQ(FindChord(Notes({60, 64, 67}), six, tuning, guitar_sort_by_position, 6), 0);
    FindChord(Notes({60, 64, 67}), two, tuning, guitar_sort_by_position, 2);
    FindChord(Notes({60, 64, 67}), zero, tuning, guitar_sort_by_position, 0);
    EXPECT_EQ(Texts(two), Texts(six));
    EXPECT_EQ(Texts(zero), Texts(six));
    for (const guitar_fingering& f : two)
        EXPECT_EQ(CountPlayedStrings(f), 6) << Text(f);

    TArray<guitar_fingering> four;
    FindChord(Notes({60, 64, 67}), four, tuning, guitar_sort_by_position, 4);
    EXPECT_GT(four.CountItems(), six.CountItems());
    for (const guitar_fingering& f : four)
        EXPECT_GE(CountPlayedStrings(f), 4) << Text(f);
}

TEST(GuitarFingering, MoreChordNotesThanStrings)
{
    TArray<guitar_fingering> out;
    // C D E F G A B: the search runs on C D E F G A, one on each string.
    const TArray<int> scale = Notes({60, 62, 64, 65, 67, 69, 71});
    ASSERT_EQ(
        FindPossibleFingerings2(scale, out, guitar_tuning(), 0, 12, 5, 5, guitar_sort_by_position, 3, 2),
        kGuitarTooManyNotes);
    for (const guitar_fingering& f : out)
        EXPECT_EQ(PitchClassesPlayed(f, guitar_tuning()), (std::set<int>{0, 2, 4, 5, 7, 9})) << Text(f);

    // On open strings alone C and F cannot sound: nothing, and the result says so.
    EXPECT_EQ(FindPossibleFingerings2(scale, out, guitar_tuning(), 0, 0, 3, 4, guitar_sort_by_position, 3, 2),
              kGuitarNoFingering);
    EXPECT_TRUE(out.IsEmpty());
}

TEST(GuitarFingering, CapoShiftsTheWindowAndCountsAsAFinger)
{
    guitar_tuning capo2;
    capo2.capo = 2;
    TArray<guitar_fingering> out;
    ASSERT_EQ(FindChord(Notes({62, 66, 69}), out, capo2), 0);
    // The C shape above the capo is D major, reported in absolute frets.
    const auto shape = std::find_if(out.begin(), out.end(),
                                    [](const guitar_fingering& f) { return Text(f) == "X 5 4 2 3 2 "; });
    ASSERT_NE(shape, out.end());
    EXPECT_EQ(shape->fingers, 4) << "capo, then frets 5, 4 and 3";
    for (const guitar_fingering& f : out)
    {
        EXPECT_GE(GetLowestPlayedFret(f), 2) << Text(f);
        EXPECT_GE(f.fingers, 1) << Text(f);
    }
    EXPECT_EQ(Text(*out.ItemAt(0)), "2 5 4 2 3 2 ") << "the open C shape, strings open at the capo";

    // fromFret below the capo starts at the capo; toFret stays absolute.
    TArray<guitar_fingering> narrow;
    FindPossibleFingerings2(Notes({62, 66, 69}), narrow, capo2, 0, 4, 3, 4, guitar_sort_by_position, 3, 2);
    for (const guitar_fingering& f : narrow)
        for (int i = 0; i < f.count; ++i)
            EXPECT_LE(f.positions[i].fret, 4) << Text(f);
}

TEST(GuitarFingering, EmptyOrImpossibleRequestsFindNothing)
{
    struct Case
    {
        const char* what;
        TArray<int> notes;
        guitar_tuning tuning;
        int8_t from, to, spread;
    };
    guitar_tuning noStrings;
    noStrings.stringCount = 0;
    const Case cases[] = {
        {"no notes", Notes({}), guitar_tuning(), 0, 12, 3},
        {"from above to", Notes({60, 64, 67}), guitar_tuning(), 7, 5, 3},
        {"no strings", Notes({60, 64, 67}), noStrings, 0, 12, 3},
        {"negative spread", Notes({60, 64, 67}), guitar_tuning(), 0, 12, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TArray<guitar_fingering> out;
        out.Add(guitar_fingering{});
        EXPECT_EQ(FindPossibleFingerings2(c.notes, out, c.tuning, c.from, c.to, c.spread, 4,
                                          guitar_sort_by_position, 3, 2),
                  kGuitarNoFingering);
        EXPECT_TRUE(out.IsEmpty()) << "out is replaced";
    }
}

TEST(GuitarFingering, ExtremeLimitsStayBoundedAndPlayable)
{
    // Settings a file may carry but no player uses: the widest window on every fret of twelve strings.
    const guitar_tuning steel = Tuning(kTwelveStringSteel);
    TArray<guitar_fingering> out;
    const guitar_error_t result =
        FindPossibleFingerings2(Notes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), out, steel, -128, 127, 127, 5,
                                guitar_sort_none, 3, -128);
    EXPECT_TRUE(result == 0 || result == -1);
    int unplayable = 0;
    for (const guitar_fingering& f : out)
    {
        unplayable += CountPlayedStrings(f) != 12;
        for (int i = 0; i < f.count; ++i)
            unplayable += steel.notes[i] + f.positions[i].fret > 127; // beyond the MIDI range
    }
    EXPECT_EQ(unplayable, 0);
    // Absolute frets beyond 127 would wrap in a fret byte: such frets are not played.
    guitar_tuning wrapping;
    wrapping.notes[0] = -100;
    wrapping.capo = 120;
    FindPossibleFingerings2(Notes({60}), out, wrapping, 0, 127, 127, 5, guitar_sort_by_position, 3, 0);
    for (const guitar_fingering& f : out)
        for (int i = 0; i < f.count; ++i)
            EXPECT_TRUE(f.positions[i].fret == -1 || f.positions[i].fret >= 120) << Text(f);

    // A string count beyond twelve plays as twelve strings.
    guitar_tuning tooMany = Tuning(kTwelveStringSteel), twelve = tooMany;
    tooMany.stringCount = 40;
    TArray<guitar_fingering> asTwelve;
    FindPossibleFingerings2(Notes({64, 68, 71}), out, tooMany, 0, 12, 3, 4, guitar_sort_by_position, 3, 0);
    FindPossibleFingerings2(Notes({64, 68, 71}), asTwelve, twelve, 0, 12, 3, 4, guitar_sort_by_position, 3,
                            0);
    ASSERT_FALSE(asTwelve.IsEmpty());
    EXPECT_EQ(Texts(out), Texts(asTwelve));
}

TEST(GuitarFingering, TheCallersNotesStayAsTheyWere)
{
    TArray<int> notes = Notes({67, 60, 64, 72, 60});
    TArray<guitar_fingering> out;
    FindChord(notes, out, guitar_tuning());
    EXPECT_EQ(std::vector<int>(notes.begin(), notes.end()), (std::vector<int>{67, 60, 64, 72, 60}));
}

// The search against its literal step-by-step form: same fingerings, same bytes, same order.
TEST(GuitarFingering, MatchesTheLiteralWalk)
{
    std::mt19937 random(20240611);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    const TArray<guitar_tuning>& tunings = GetGuitarTunings();
    int found = 0;
    for (int round = 0; round < 1500; ++round)
    {
        guitar_tuning tuning = *tunings.ItemAt(pick(0, tunings.CountItems() - 1));
        if (tuning.stringCount == 0) continue;
        tuning.capo = static_cast<int8_t>(pick(0, 4) == 0 ? pick(1, 3) : 0);
        const int strings = tuning.stringCount;
        const bool wide = strings > 8;
        // Mostly chords and limits a player would use, now and then anything.
        const bool wild = pick(0, 3) == 0;
        std::vector<int> notes;
        if (wild)
        {
            notes.resize(static_cast<size_t>(pick(0, wide ? 3 : 7)));
            for (int& n : notes)
                n = pick(28, 84);
        }
        else
        {
            static const std::vector<std::vector<int>> shapes = {
                {0, 4, 7}, {0, 3, 7}, {0, 4, 7, 10}, {0, 7}, {0}};
            const int root = pick(36, 72);
            for (int interval : shapes[static_cast<size_t>(pick(wide ? 3 : 0, 4))])
                notes.push_back(root + interval);
        }
        const int from = wild ? pick(-2, 5) : pick(0, 3),
                  to = from + (wild ? pick(-1, wide ? 5 : 9) : pick(4, 9));
        const int spread = wild ? pick(-1, wide ? 2 : 4) : pick(2, wide ? 2 : 4);
        const int fingers = wild ? pick(-1, 6) : pick(3, 5), sorting = pick(0, 5);
        const int minNotes = wild ? pick(0, 7) : pick(3, 4), minInterval = wild ? pick(-1, 4) : pick(0, 2);
        SCOPED_TRACE(testing::Message()
                     << "round " << round << " strings " << strings << " capo " << int(tuning.capo)
                     << " from " << from << " to " << to << " spread " << spread << " fingers " << fingers
                     << " sorting " << sorting << " min notes " << minNotes << " interval " << minInterval
                     << " notes " << notes.size());

        std::vector<guitar_fingering> expected;
        const guitar_error_t expectedResult = reference::Chord(notes, expected, tuning, from, to, spread,
                                                               fingers, sorting, minNotes, minInterval);
        TArray<guitar_fingering> out;
        const guitar_error_t result = FindPossibleFingerings2(
            TArray<int>(notes), out, tuning, static_cast<int8_t>(from), static_cast<int8_t>(to),
            static_cast<int8_t>(spread), static_cast<int8_t>(fingers),
            static_cast<guitar_fingering_sorting>(sorting), static_cast<int8_t>(minNotes),
            static_cast<int8_t>(minInterval));
        EXPECT_EQ(result, expectedResult);
        ASSERT_EQ(out.CountItems(), static_cast<int>(expected.size()));
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_TRUE(SameRecord(*out.ItemAt(static_cast<int>(i)), expected[i]))
                << i << "\n got  " << Dump(*out.ItemAt(static_cast<int>(i))) << "\n want "
                << Dump(expected[i]);
        found += out.IsEmpty() ? 0 : 1;

        if (notes.size() > static_cast<size_t>(strings > 8 ? 2 : 4)) notes.resize(strings > 8 ? 2 : 4);
        std::vector<int> absolute;
        for (int n : notes)
            absolute.push_back(pick(0, 3) == 0 && !absolute.empty() ? absolute.front() : n);
        std::vector<guitar_fingering> expectedAbsolute;
        reference::Absolute(absolute, expectedAbsolute, tuning, from, to, spread, fingers);
        FindPossibleFingeringsForAbsoluteNotes(TArray<int>(absolute), out, tuning, static_cast<int8_t>(from),
                                               static_cast<int8_t>(to), static_cast<int8_t>(spread),
                                               static_cast<int8_t>(fingers), guitar_sort_by_strings);
        ASSERT_EQ(out.CountItems(), static_cast<int>(expectedAbsolute.size())) << "absolute";
        for (size_t i = 0; i < expectedAbsolute.size(); ++i)
            ASSERT_TRUE(SameRecord(*out.ItemAt(static_cast<int>(i)), expectedAbsolute[i]))
                << "absolute " << i << "\n got  " << Dump(*out.ItemAt(static_cast<int>(i))) << "\n want "
                << Dump(expectedAbsolute[i]);
        found += out.IsEmpty() ? 0 : 1;
    }
    EXPECT_GT(found, 300) << "the cases should mostly find something";
}

// The absolute-note search

TEST(GuitarFingering, OneAbsoluteNoteOnEveryStringThatReachesIt)
{
    TArray<guitar_fingering> out;
    FindPossibleFingeringsForAbsoluteNotes(Notes({64}), out, guitar_tuning(), 0, 12, 3, 4,
                                           guitar_sort_by_fingers);
    EXPECT_EQ(Texts(out), (std::vector<std::string>{"X X X X X O ", "X X X X 5 X ", "X X X 9 X X "}));
    for (const guitar_fingering& f : out)
    {
        const auto played = std::find_if(std::begin(f.positions), std::end(f.positions),
                                         [](const guitar_position& p) { return p.fret >= 0; });
        EXPECT_EQ(played->note, 64) << "the note byte is the MIDI note";
        EXPECT_EQ(f.fingers, played->fret > 0 ? 1 : 0);
    }
}

TEST(GuitarFingering, AbsoluteNotesPlayExactPitches)
{
    TArray<guitar_fingering> out;
    FindPossibleFingeringsForAbsoluteNotes(Notes({45, 52}), out, guitar_tuning(), 0, 12, 3, 4,
                                           guitar_sort_none);
    EXPECT_EQ(Texts(out), (std::vector<std::string>{"X O 2 X X X ", "5 7 X X X X "}));

    FindPossibleFingeringsForAbsoluteNotes(Notes({64, 64}), out, guitar_tuning(), 0, 12, 3, 4,
                                           guitar_sort_none);
    EXPECT_TRUE(out.IsEmpty()) << "a note asked for twice";
    FindPossibleFingeringsForAbsoluteNotes(Notes({20}), out, guitar_tuning(), 0, 12, 3, 4, guitar_sort_none);
    EXPECT_TRUE(out.IsEmpty()) << "below the tuning";
    FindPossibleFingeringsForAbsoluteNotes(Notes({200}), out, guitar_tuning(), 0, 127, 127, 4,
                                           guitar_sort_none);
    EXPECT_TRUE(out.IsEmpty()) << "beyond MIDI";
    FindPossibleFingeringsForAbsoluteNotes(Notes({40, 45, 50, 55, 59, 64, 69}), out, guitar_tuning(), 0, 12,
                                           3, 4, guitar_sort_none);
    EXPECT_TRUE(out.IsEmpty()) << "more notes than strings";
}

TEST(GuitarFingering, AbsoluteNotesWithACapoPlayTheStringsOpenAtTheCapo)
{
    guitar_tuning capo2;
    capo2.capo = 2;
    TArray<guitar_fingering> out;
    // F#2 is the low string open at the capo. Frets count from the capo.
    FindPossibleFingeringsForAbsoluteNotes(Notes({42}), out, capo2, 0, 12, 3, 4, guitar_sort_none);
    ASSERT_EQ(Texts(out), (std::vector<std::string>{"O X X X X X "}));
    EXPECT_EQ(out.ItemAt(0)->fingers, 0);
    // toFret is absolute: with the capo at 2, fret 10 above it is fret 12.
    FindPossibleFingeringsForAbsoluteNotes(Notes({52}), out, capo2, 0, 12, 3, 4, guitar_sort_none);
    EXPECT_EQ(Texts(out), (std::vector<std::string>{"X X O X X X ", "X 5 X X X X ", "10 X X X X X "}));
}

// Records

TEST(GuitarFingering, FreshRecords)
{
    TArray<guitar_fingering> list;
    list.SetCount(1);
    list.Add(guitar_fingering{});
    for (const guitar_fingering& f : list)
    {
        EXPECT_EQ(f.count, 0);
        EXPECT_EQ(f.fingers, 0);
        EXPECT_EQ(f.result, 0);
        for (const guitar_position& p : f.positions)
        {
            EXPECT_EQ(p.string, -1);
            EXPECT_EQ(p.fret, -1);
            EXPECT_EQ(p.reserved, -1);
            EXPECT_EQ(p.note, 0);
        }
    }
    EXPECT_EQ(sizeof(guitar_position), 4u);
}

TEST(GuitarFingering, FingerCounts)
{
    struct Case
    {
        std::initializer_list<int> frets;
        int fingers;
        int lowest;
    } const cases[] = {
        {{-1, 3, 2, 0, 1, 0}, 3, 0},   // open position: no barre
        {{1, 3, 3, 2, 1, 1}, 4, 1},    // barre at 1, three strings above it
        {{-1, -1, 0, 0, 0, -1}, 0, 0}, // open strings only
        {{-1, -1, -1, -1, -1, -1}, 1, 100}, {{5, 5, 5, 5, 5, 5}, 1, 5},
    };
    for (const Case& c : cases)
    {
        const guitar_fingering f = FingeringFromFrets(c.frets);
        SCOPED_TRACE(Text(f));
        EXPECT_EQ(GetFingerCount(f), c.fingers);
        EXPECT_EQ(GetLowestPlayedFret(f), c.lowest);
    }
}

TEST(GuitarFingering, SetStringFretChangesOrAddsAString)
{
    guitar_fingering f = FingeringFromFrets({-1, 3, 2});
    f.positions[1].note = 5;
    SetStringFret(f, 1, 7);
    EXPECT_EQ(f.count, 3);
    EXPECT_EQ(f.positions[1].fret, 7);
    EXPECT_EQ(f.positions[1].note, 5) << "only the fret changes";

    guitar_fingering gap;
    gap.count = 3;
    gap.positions[0] = {0, 1, -1, 0};
    gap.positions[1] = {2, 2, -1, 0};
    gap.positions[2] = {4, 0, -1, 0};
    SetStringFret(gap, 3, 5);
    ASSERT_EQ(gap.count, 4);
    const int strings[] = {0, 2, 3, 4}, frets[] = {1, 2, 5, 0};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(gap.positions[i].string, strings[i]);
        EXPECT_EQ(gap.positions[i].fret, frets[i]);
    }
    EXPECT_EQ(gap.positions[2].reserved, -1);
    EXPECT_EQ(gap.positions[2].note, 0);

    guitar_fingering full;
    for (int i = 0; i < kGuitarMaxStrings; ++i)
        full.positions[i] = {static_cast<int8_t>(i), 0, -1, 0};
    full.count = kGuitarMaxStrings;
    SetStringFret(full, 20, 3);
    EXPECT_EQ(full.count, kGuitarMaxStrings) << "no room for a thirteenth string";
}

// Texts

TEST(GuitarFingering, ErrorTexts)
{
    const std::string low = "Some notes were too low for the tuning (notes were transposed up)";
    const std::string lowFrom =
        "Some notes were too low for the 'from fret' option (notes were transposed up). "
        "Decrease the 'from fret' setting.";
    const std::string high = "Some notes were too high for the tuning (notes were transposed down)";
    const std::string highTo =
        "Some notes were too high for the 'to fret' option (notes were transposed down). "
        "Increase the 'to fret' setting.";
    struct Case
    {
        int error;
        std::string text;
    } const cases[] = {
        {0, ""},
        {1, "The guitar notes/chord is found, but the constraints are not met"},
        {-2, "Too many chord notes"},
        {-1, "No fingering found for these constraints!"},
        {0x03, low},
        {0x05, lowFrom},
        {0x0F, low + lowFrom + high},
        {0x02, ""},
        {0x11, highTo},
        {0x1F, low + lowFrom + high + highTo},
        {0x18, ""}, // without bit 0x01 no mask is complete
        {0x19, high + highTo},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetGuitarErrorText(static_cast<guitar_error_t>(c.error)).String(), c.text) << c.error;
}

TEST(GuitarFingering, FingeringTexts)
{
    EXPECT_EQ(Text(FingeringFromFrets({-1, 3, 2, 0, 1, 0})), "X 3 2 O 1 O ");
    EXPECT_EQ(Text(FingeringFromFrets({-1, -1, -1, -1, -1, -1})), "X X X X X X ");
    EXPECT_EQ(Text(guitar_fingering{}), "X X X X X X");
    EXPECT_EQ(Text(FingeringFromFrets({12, 14, 0, -1})), "12 14 O X ");
    guitar_fingering corrupt = FingeringFromFrets({1, 2});
    corrupt.count = 100;
    EXPECT_EQ(Text(corrupt), "1 2 X X X X X X X X X X ") << "twelve marks at most";
}

// The "gfng" chunk

TEST(GuitarFingeringChunk, GoldenBytesReadBackAndAreWrittenAgain)
{
    const std::vector<uint8_t> golden = FileBytes(TheoryFixture("CMajorOpen.gfng"));
    ASSERT_EQ(golden.size(), 35u);
    EXPECT_EQ(std::string(golden.begin(), golden.begin() + 4), "gnfg");

    PBuffer in = PBuffer::Borrow(golden.data(), static_cast<int32_t>(golden.size()));
    guitar_fingering f;
    f.result = -2;
    ASSERT_EQ(UnflattenFingering(f, &in), 0);
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(Text(f), "X 3 2 O 1 O ");
    EXPECT_EQ(f.count, 6);
    EXPECT_EQ(f.fingers, 3);
    EXPECT_EQ(f.result, -2) << "not stored";
    const int notes[] = {7, 0, 4, 7, 0, 4};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(f.positions[i].string, i);
        EXPECT_EQ(f.positions[i].reserved, -1);
        EXPECT_EQ(f.positions[i].note, notes[i]);
    }

    PBuffer out;
    FlattenFingering(f, &out);
    EXPECT_EQ(WrittenBytes(out), golden);

    // The fixture is what the chord search gives for C major, muted string's note byte included.
    TArray<guitar_fingering> found;
    FindChord(Notes({60, 64, 67}), found, guitar_tuning());
    const auto same = std::find_if(found.begin(), found.end(),
                                   [&](const guitar_fingering& g)
                                   {
                                       guitar_fingering expected = f;
                                       expected.result = 0;
                                       return SameRecord(g, expected);
                                   });
    EXPECT_NE(same, found.end());
}

TEST(GuitarFingeringChunk, EveryFoundFingeringRoundTripsByteForByte)
{
    TArray<guitar_fingering> found;
    FindPossibleFingerings2(Notes({62, 65, 69, 72}), found, Tuning(kTwelveStringSteel), 0, 12, 3, 4,
                            guitar_sort_none, 3, 1);
    FindPossibleFingeringsForAbsoluteNotes(Notes({55, 59}), found, guitar_tuning(), 0, 12, 3, 4,
                                           guitar_sort_none);
    ASSERT_FALSE(found.IsEmpty());
    PBuffer all;
    for (const guitar_fingering& f : found)
        FlattenFingering(f, &all);

    PBuffer in = all.ReadingView();
    PBuffer again;
    for (const guitar_fingering& f : found)
    {
        guitar_fingering back;
        back.result = 5;
        ASSERT_EQ(UnflattenFingering(back, &in), 0);
        back.result = f.result;
        EXPECT_TRUE(SameRecord(back, f)) << Dump(back) << "\n" << Dump(f);
        FlattenFingering(back, &again);
    }
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(WrittenBytes(again), WrittenBytes(all));
}

TEST(GuitarFingeringChunk, TruncatedChunksReadWhatIsThere)
{
    const std::vector<uint8_t> golden = FileBytes(TheoryFixture("CMajorOpen.gfng"));
    ASSERT_EQ(golden.size(), 35u);
    for (size_t length = 0; length <= golden.size(); ++length)
    {
        SCOPED_TRACE(length);
        // An exact-size copy, so that a read past the end is a heap over-read the sanitizer reports.
        std::unique_ptr<uint8_t[]> bytes(new uint8_t[std::max<size_t>(length, 1)]);
        std::memcpy(bytes.get(), golden.data(), length);
        PBuffer in = PBuffer::Borrow(bytes.get(), static_cast<int32_t>(length));
        guitar_fingering f;
        f.fingers = 9;
        const int status = UnflattenFingering(f, &in);
        EXPECT_LE(in.Length(), in.Capacity());
        if (length <= 4)
        {
            EXPECT_EQ(status, -1) << "no byte after the tag";
            EXPECT_EQ(f.fingers, 9) << "unchanged";
            continue;
        }
        ASSERT_EQ(status, 0);
        EXPECT_TRUE(in.AtEnd());
        EXPECT_EQ(f.count, length == 5 ? 0 : 6);
        // Bytes that are there are read; each missing one reads as 0.
        for (size_t i = 0; length > 5 && i < 24; ++i)
        {
            const size_t at = 6 + i;
            const int8_t expected = at < length ? static_cast<int8_t>(golden[at]) : 0;
            const guitar_position& p = f.positions[i / 4];
            const int8_t got = i % 4 == 0 ? p.string : i % 4 == 1 ? p.fret : i % 4 == 2 ? p.reserved : p.note;
            EXPECT_EQ(got, expected) << "byte " << at;
        }
        EXPECT_EQ(f.fingers, length > 30 ? 3 : 0);
    }
}

TEST(GuitarFingeringChunk, WrongTagOrVersionLeavesTheFingering)
{
    std::vector<uint8_t> bytes = FileBytes(TheoryFixture("CMajorOpen.gfng"));
    ASSERT_FALSE(bytes.empty());
    const guitar_fingering before = FingeringFromFrets({1, 2, 3});
    for (int field : {0, 3, 4})
    {
        std::vector<uint8_t> broken = bytes;
        broken[static_cast<size_t>(field)] ^= 0x20; // "Gnfg", "gnfG", version 33
        PBuffer in = PBuffer::Borrow(broken.data(), static_cast<int32_t>(broken.size()));
        guitar_fingering f = before;
        EXPECT_EQ(UnflattenFingering(f, &in), -1) << field;
        EXPECT_TRUE(SameRecord(f, before)) << field;
    }
    guitar_fingering f;
    EXPECT_EQ(UnflattenFingering(f, nullptr), -1);
}

TEST(GuitarFingeringChunk, CountsBeyondTwelveAreClippedAndSkipped)
{
    // Fourteen stored positions: twelve are kept, two passed over, and fingers is found after them.
    PBuffer chunk;
    chunk.AddUInt32(kFingeringChunkTag);
    chunk.AddUInt8(1);
    chunk.AddInt8(14);
    for (int i = 0; i < 14; ++i)
    {
        chunk.AddInt8(static_cast<int8_t>(i));
        chunk.AddInt8(static_cast<int8_t>(i + 1));
        chunk.AddInt8(-1);
        chunk.AddInt8(static_cast<int8_t>(i % 12));
    }
    chunk.AddInt8(4);
    chunk.AddFloat(0.0f);
    chunk.AddUInt32(0xC0FFEE);
    PBuffer in = chunk.ReadingView();
    guitar_fingering f;
    ASSERT_EQ(UnflattenFingering(f, &in), 0);
    EXPECT_EQ(f.count, 12);
    EXPECT_EQ(f.positions[11].fret, 12);
    EXPECT_EQ(f.fingers, 4);
    uint32_t after = 0;
    EXPECT_TRUE(in.ReadUInt32(&after));
    EXPECT_EQ(after, 0xC0FFEEu) << "the reader stops at the chunk's end";

    // A negative count holds no positions.
    const uint8_t negative[] = {'g', 'n', 'f', 'g', 1, 0xF0, 2, 0, 0, 0, 0};
    PBuffer small = PBuffer::Borrow(negative, sizeof negative);
    guitar_fingering g;
    ASSERT_EQ(UnflattenFingering(g, &small), 0);
    EXPECT_EQ(g.count, 0);
    EXPECT_EQ(g.fingers, 2);
    EXPECT_TRUE(small.AtEnd());

    // A count beyond twelve in memory writes twelve positions.
    guitar_fingering wide = FingeringFromFrets({1, 2});
    wide.count = 50;
    PBuffer out;
    FlattenFingering(wide, &out);
    EXPECT_EQ(out.Length(), 4 + 1 + 1 + 48 + 1 + 4);
    EXPECT_EQ(out.Data()[5], 12);
}
