// Roman numerals are the language of the rule sets and of the chord buttons: every diatonic chord the program
// names by numeral must read back as the same chord, and the marks people write for diminished and
// half-diminished chords must read as those chords.
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"
#include "theory/ScaleKinds.h"

#include "TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace roman_numeral_test
{

namespace
{

std::string Str(const PString& text)
{
    return std::string(text.View());
}

std::string DefaultChordFile()
{
    return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" / "Chords" /
            "DefaultChords.vqCHRD")
        .string();
}

Scale ScaleOfKind(int kind, int root)
{
    const auto intervals = ScaleKindIntervals(kind);
    Scale scale(std::string(kScaleKinds[static_cast<size_t>(kind)].name).c_str(),
                static_cast<int>(intervals.size()), intervals.data());
    scale.root = static_cast<int16_t>(root);
    scale.UpdateDegreeTable();
    return scale;
}

std::set<int> PitchClasses(BasicChord chord, const Scale& scale)
{
    chord.CalculateNotes(&scale);
    std::set<int> classes;
    for (int i = 0; i < chord.notes.Count(); ++i)
        classes.insert(PitchClassOf(chord.notes[i]));
    return classes;
}

class RomanNumeralTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(db.LoadListFile(nullptr, DefaultChordFile().c_str(), 0), 0); }

    // The library chord with these intervals on the root; false when the library has none.
    bool LibraryChord(int root, const std::vector<int16_t>& intervals, BasicChord* out)
    {
        const bool found = GetChordLibrary()->CopyFirstChord(
            [&](const BasicChord& candidate)
            {
                if (candidate.intervals.Count() != static_cast<int>(intervals.size())) return false;
                for (size_t i = 0; i < intervals.size(); ++i)
                    if (candidate.intervals[static_cast<int>(i)] != intervals[i]) return false;
                return true;
            },
            out);
        out->root = static_cast<int16_t>(root);
        return found;
    }

    TheorySettingsForTest settings;
    ChordDB db;
};

// The chord stacked in thirds on a degree of the scale: a triad, or a seventh chord with four notes.
std::vector<int16_t> StackedThirds(const Scale& scale, int degree, int notes)
{
    const int count = scale.intervals.Count();
    std::vector<int16_t> intervals;
    const int base = scale.intervals[degree];
    for (int i = 0; i < notes; ++i)
    {
        const int step = degree + 2 * i;
        int semitones = scale.intervals[step % count] + 12 * (step / count) - base;
        intervals.push_back(static_cast<int16_t>(semitones));
    }
    return intervals;
}

TEST_F(RomanNumeralTest, EveryDiatonicChordOfEveryKeyAndModeReadsBackFromItsNumeral)
{
    int checked = 0;
    std::vector<std::string> failures;
    for (size_t kind = 0; kind < kScaleKinds.size(); ++kind)
        for (int key = 0; key < 12; ++key)
        {
            const Scale scale = ScaleOfKind(static_cast<int>(kind), key);
            for (int degree = 0; degree < 7; ++degree)
                for (int notes : {3, 4})
                {
                    BasicChord chord;
                    const int root = PitchClassOf(key + scale.intervals[degree]);
                    if (!LibraryChord(root, StackedThirds(scale, degree, notes), &chord)) continue;
                    for (uint32_t style : {1u, 2u})
                        for (bool unicode : {false, true})
                        {
                            BasicChord named = chord;
                            const PString text = named.GetDisplayName(style, &scale, false, false, nullptr,
                                                                      unicode, false, nullptr);
                            BasicChord read(text.String());
                            ++checked;
                            if (PitchClasses(read, scale) != PitchClasses(chord, scale) ||
                                !BasicChord::IsSameChord(read, chord, &scale))
                                failures.push_back(std::string(kScaleKinds[kind].name) + " on " +
                                                   std::to_string(key) + ": " + Str(text) + " (style " +
                                                   std::to_string(style) + ")");
                        }
                }
        }
    EXPECT_GT(checked, 11 * 12 * 7 * 4);
    EXPECT_TRUE(failures.empty()) << failures.size()
                                  << " failures, first: " << (failures.empty() ? "" : failures.front());
}

struct MarkRow
{
    const char* text;
    int scaleKind;
    int key;
    std::set<int> pitchClasses;
};

TEST_F(RomanNumeralTest, DiminishedAndHalfDiminishedMarksNameTheirChords)
{
    constexpr int C = 0, A = 9;
    const std::vector<MarkRow> rows = {
        // C major: B D F, B D F A, B D F Ab.
        {"vii\u00B0", kMajorKind, C, {11, 2, 5}},
        {"vii\u25E6", kMajorKind, C, {11, 2, 5}},
        {"viio", kMajorKind, C, {11, 2, 5}},
        {"viidim", kMajorKind, C, {11, 2, 5}},
        {"VIIdim", kMajorKind, C, {11, 2, 5}},
        {"vii\u00F8", kMajorKind, C, {11, 2, 5, 9}},
        {"vii\u00F87", kMajorKind, C, {11, 2, 5, 9}},
        {"vii\u00D87", kMajorKind, C, {11, 2, 5, 9}},
        {"viim7b5", kMajorKind, C, {11, 2, 5, 9}},
        {"VIIm7b5", kMajorKind, C, {11, 2, 5, 9}},
        {"vii\u00B07", kMajorKind, C, {11, 2, 5, 8}},
        {"vii\u25E67", kMajorKind, C, {11, 2, 5, 8}},
        {"viio7", kMajorKind, C, {11, 2, 5, 8}},
        {"viidim7", kMajorKind, C, {11, 2, 5, 8}},
        {"ii\u00B0", kMinorKind, A, {11, 2, 5}},
        {"ii\u00F87", kMinorKind, A, {11, 2, 5, 9}},
        // In a minor key the diminished chords on vii are the leading-tone chords: G# B D, G# B D F#, G# B D
        // F.
        {"vii\u00B0", kMinorKind, A, {8, 11, 2}},
        {"vii\u25E6", kMinorKind, A, {8, 11, 2}},
        {"viidim", kMinorKind, A, {8, 11, 2}},
        {"VIIdim", kMinorKind, A, {8, 11, 2}},
        {"vii\u00F87", kMinorKind, A, {8, 11, 2, 6}},
        {"vii\u00B07", kMinorKind, A, {8, 11, 2, 5}},
        {"#VIIdim7", kMinorKind, A, {8, 11, 2, 5}},
        {"#vii\u00B0", kMinorKind, A, {8, 11, 2}},
        // Harmonic minor already holds the leading tone; the major VII of natural minor stays on G.
        {"vii\u00B0", kHarmonicMinorKind, A, {8, 11, 2}},
        {"VII", kMinorKind, A, {7, 11, 2}},
        {"bVII", kMajorKind, C, {10, 2, 5}},
        // Lower-case numerals are minor chords: their 7 is a minor seventh chord.
        {"ii7", kMajorKind, C, {2, 5, 9, 0}},
        {"ii", kMajorKind, C, {2, 5, 9}},
        {"V7", kMajorKind, C, {7, 11, 2, 5}},
    };
    for (const MarkRow& row : rows)
    {
        SCOPED_TRACE(row.text);
        const Scale scale = ScaleOfKind(row.scaleKind, row.key);
        BasicChord chord(row.text);
        EXPECT_EQ(chord.degreeMode, 1);
        EXPECT_EQ(PitchClasses(chord, scale), row.pitchClasses);
    }
}

TEST_F(RomanNumeralTest, MinorKeysNameTheLeadingToneChordVii)
{
    const Scale aMinor = ScaleOfKind(kMinorKind, 9);
    struct Row
    {
        const char* chord;
        const char* style1;
        const char* style2;
    };
    // G# dim is the vii° of A minor; G dim, on the natural seventh, has no numeral that reads back as it and
    // keeps its letters.
    const std::vector<Row> rows = {
        {"G#dim", "VIIdim", "vii\u25E6"},
        {"G#m7b5", "VIIm7b5", "vii\u00F87"},
        {"G#dim7", "VIIdim7", "vii\u25E67"},
        {"Gdim", "Gdim", "Gdim"},
        {"G", "VII", "VII"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.chord);
        BasicChord chord(row.chord);
        EXPECT_EQ(Str(chord.GetDisplayNamePlain(1, &aMinor, false, false)), row.style1);
        EXPECT_EQ(Str(chord.GetDisplayNamePlain(2, &aMinor, false, false)), row.style2);
        BasicChord read(row.style2);
        EXPECT_EQ(PitchClasses(read, aMinor), PitchClasses(chord, aMinor));
    }
}

} // namespace
} // namespace roman_numeral_test
