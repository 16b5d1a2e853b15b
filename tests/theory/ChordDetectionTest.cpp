/*
 * Checks chord detection over timed notes, from the weights gathered for one section up to the
 * list of chords for a whole piece. Most tests build notes as start, end and pitch, run them
 * through the fixture's Detect, and compare the resulting Found values. Times are in ticks, with
 * 256 to a quarter and 1024 to a 4/4 bar. The detection calls take no library, so they work on the
 * ChordDB that the fixture holds, which registers itself when constructed. Further tests look up
 * bare pitch-class sets and feed in empty or malformed notes.
 */
#include "theory/ChordDetection.h"

#include "framework/TArray.h"
#include "framework/TList.h"
#include "theory/ChordDB.h"

#include "TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace chord_detection_test
{

namespace
{

std::string DefaultChordFile()
{
    // An empty variable counts as unset. The fallback climbs three levels from this source path,
    // past theory and tests to the project root, so moving the source to another depth breaks it.
    if (const char* source = std::getenv("VQ_SOURCE_DIR"); source != nullptr && *source != 0)
        return std::string(source) + "/data/Chords/DefaultChords.vqCHRD";
    return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" / "Chords" /
            "DefaultChords.vqCHRD")
        .string();
}

// A detected chord reduced to what the tests compare.
struct Found
{
    std::string name;
    int root;
    int start;
    int length;
    // All four fields are compared, so a right chord at a wrong place or length still fails.
    bool operator==(const Found&) const = default;
};

// Lets a failed comparison print readable chords; it has to stay in the namespace of Found for the
// test library to find it.
std::ostream& operator<<(std::ostream& os, const Found& f)
{
    return os << "{" << f.name << " on " << f.root << " @" << f.start << "+" << f.length << "}";
}

using Counts = std::array<int64_t, 12>;

// Builds how often each pitch class occurs in an imagined piece. A class listed twice counts
// twice, and each must lie in 0 to 11 because it indexes the array directly.
Counts CountsOf(std::initializer_list<int> pitchClasses)
{
    Counts counts{};
    for (int pc : pitchClasses)
        counts[static_cast<size_t>(pc)] += 1;
    return counts;
}

class ChordDetectionTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(db.LoadListFile(nullptr, DefaultChordFile().c_str(), 0), 0); }

    // Runs detection and turns its output into plain values. With end left at 0 the notes
    // themselves decide how far it goes; a nonzero end caps it. A null counts means nothing is
    // known about the rest of the piece.
    static std::vector<Found> Detect(std::vector<noteinfo> notes, Signature signature, uint32_t options,
                                     const int64_t* counts, int start = 0, int end = 0)
    {
        TArray<noteinfo> list;
        for (const noteinfo& n : notes)
            list.Add(n);
        TList<BasicChord*> out;
        BasicChord::DetectChords(list, start, end, out, signature, options, counts);
        std::vector<Found> found;
        for (int i = 0; i < out.CountItems(); ++i)
        {
            const BasicChord* chord = out.ItemAt(i);
            // The name is copied into a string before the chord is deleted; the caller of
            // DetectChords owns the chords in the list.
            found.push_back({std::string(chord->name.View()), chord->root, chord->start, chord->length});
            delete chord;
        }
        return found;
    }

    // Notes one after another, each lasting ticks.
    static std::vector<noteinfo> Line(std::initializer_list<int> pitches, int ticks, int from = 0)
    {
        std::vector<noteinfo> notes;
        int t = from;
        for (int pitch : pitches)
        {
            notes.push_back({t, t + ticks, pitch});
            t += ticks;
        }
        return notes;
    }

    // Constructed before db and destroyed after it, so the library never outlives its settings.
    TheorySettingsForTest settings;
    ChordDB db;
};

TEST_F(ChordDetectionTest, ArpeggioWeightsOverOneBar)
{
    TArray<noteinfo> notes;
    for (const noteinfo& n : Line({60, 64, 67, 72}, 256))
        notes.Add(n);
    chordsection cut;
    PrepareChordSection(notes, cut, 0, 1024);
    ASSERT_EQ(cut.notes.size(), 3u);
    EXPECT_EQ(cut.notes[0].pitchClass, 0);
    // Notes are summed by pitch class: 60 and 72 are both C, so C weighs 256 + 256 and comes
    // first, ahead of the lighter E and G.
    EXPECT_FLOAT_EQ(cut.notes[0].weight, 512.0f);
    EXPECT_FLOAT_EQ(cut.notes[1].weight, 256.0f);
    EXPECT_FLOAT_EQ(cut.notes[2].weight, 256.0f);
    EXPECT_FLOAT_EQ(cut.weight, 1024.0f);
    EXPECT_EQ(cut.lowest, 60);

    // Crossing the boundary counts half the overlap; ending at the start is listed with weight 0.
    PrepareChordSection(notes, cut, 128, 512);
    ASSERT_EQ(cut.notes.size(), 3u);
    EXPECT_FLOAT_EQ(cut.notes[0].weight, 256.0f); // E inside
    EXPECT_FLOAT_EQ(cut.notes[1].weight, 64.0f);  // C from 128 to 256, halved
    EXPECT_FLOAT_EQ(cut.notes[2].weight, 64.0f);  // G from 512 to 640, halved
    PrepareChordSection(notes, cut, 1024, 256);
    // Only the 72, which ends exactly at 1024, touches this section; the earlier notes are not
    // listed at all.
    ASSERT_EQ(cut.notes.size(), 1u);
    EXPECT_FLOAT_EQ(cut.notes[0].weight, 0.0f);
}

TEST_F(ChordDetectionTest, CasesOverBars)
{
    const Signature fourFour{4, 4};
    struct Case
    {
        const char* what;
        std::vector<noteinfo> notes;
        Signature signature;
        uint32_t options;
        std::vector<Found> expected;
    };
    std::vector<noteinfo> twoBars = Line({60, 64, 67, 72}, 256);
    for (const noteinfo& n : Line({57, 60, 64, 69}, 256, 1024))
        twoBars.push_back(n);
    // Three notes of 85 ticks end at 255, one short of the quarter, so none of them touches the
    // next section.
    std::vector<noteinfo> beats = Line({60, 64, 67}, 85);
    for (const noteinfo& n : Line({62, 65, 69}, 85, 256))
        beats.push_back(n);
    // Four notes of 128 fill half a bar. The whole bar would mix C, E, G, F and A, while each half
    // is a plain triad, on C and then on F.
    std::vector<noteinfo> twoChordsInABar = Line({60, 64, 67, 64}, 128);
    for (const noteinfo& n : Line({65, 69, 72, 69}, 128, 512))
        twoChordsInABar.push_back(n);

    // Equal neighbours merge by name and root, not by pitch: the repeated chord has 48 in place of
    // 60 and still joins. Only adjacent chords merge, so the C major after the A minor run stays
    // separate. A section's length can exceed its notes: the triad held until 1000 is reported as
    // 1024.
    const std::vector<Case> cases = {
        {"block triad held a bar",
         {{0, 1000, 60}, {0, 1000, 64}, {0, 1000, 67}},
         fourFour,
         5,
         {{"Major", 0, 0, 1024}}},
        {"block chords change",
         {{0, 512, 60}, {0, 512, 64}, {0, 512, 67}, {512, 1024, 57}, {512, 1024, 60}, {512, 1024, 64}},
         fourFour,
         5,
         {{"Major", 0, 0, 512}, {"Minor", 9, 512, 512}}},
        {"repeated block chord merges",
         {{0, 512, 60}, {0, 512, 64}, {0, 512, 67}, {512, 1024, 48}, {512, 1024, 64}, {512, 1024, 67}},
         fourFour,
         5,
         {{"Major", 0, 0, 1024}}},
        {"runs of repeated block chords merge each",
         {{0, 512, 60},
          {0, 512, 64},
          {0, 512, 67},
          {512, 1024, 60},
          {512, 1024, 64},
          {512, 1024, 67},
          {1024, 1536, 57},
          {1024, 1536, 60},
          {1024, 1536, 64},
          {1536, 2048, 57},
          {1536, 2048, 60},
          {1536, 2048, 64},
          {2048, 2560, 60},
          {2048, 2560, 64},
          {2048, 2560, 67}},
         fourFour,
         5,
         {{"Major", 0, 0, 1024}, {"Minor", 9, 1024, 1024}, {"Major", 0, 2048, 512}}},
        {"arpeggio", Line({60, 64, 67, 72}, 256), fourFour, 5, {{"Major", 0, 0, 1024}}},
        // Voices entering one after another while others sound: cut on the bar, not at the onsets.
        {"staggered voices",
         {{0, 600, 60}, {256, 1024, 64}, {512, 1024, 67}},
         fourFour,
         5,
         {{"Major", 0, 0, 1024}}},
        {"arpeggios over two bars", twoBars, fourFour, 5, {{"Major", 0, 0, 1024}, {"Minor", 9, 1024, 1024}}},
        {"invalid signature cuts quarters",
         beats,
         Signature{5, 0},
         0,
         {{"Major", 0, 0, 256}, {"Minor", 2, 256, 256}}},
        {"beats subdivide a crowded bar",
         twoChordsInABar,
         fourFour,
         5,
         {{"Major", 0, 0, 512}, {"Major", 5, 512, 512}}},
        {"melody bar joins its neighbour",
         []
         {
             // A note ending exactly at the bar line would still be listed in the next bar.
             auto notes = Line({60, 64, 67}, 256);
             // The second bar has only C and G. Both fit the C major before it, so one chord
             // covers 2048 ticks.
             for (const noteinfo& n : Line({60, 67}, 512, 1024))
                 notes.push_back(n);
             return notes;
         }(),
         fourFour,
         0,
         {{"Major", 0, 0, 2048}}},
        {"melody bar that joins nothing", Line({62, 64}, 512), fourFour, 0, {{"Sus 2", 2, 0, 1024}}},
        {"two-note bars join each other",
         []
         {
             // A and C in one bar, E and A in the next: neither bar has a full triad, but together
             // they make A minor.
             auto notes = Line({57, 60}, 512);
             for (const noteinfo& n : Line({64, 69}, 512, 1024))
                 notes.push_back(n);
             return notes;
         }(),
         fourFour,
         0,
         {{"Minor", 9, 0, 2048}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Detect(c.notes, c.signature, c.options, nullptr), c.expected) << c.what;
}

TEST_F(ChordDetectionTest, FifthOnlyBarBecomesATriadFromThePiece)
{
    const auto fifth = Line({60, 67}, 512);
    struct Case
    {
        Counts counts;
        Found expected;
    };
    // The piece decides the third: E gives Major, Eb gives Minor, and Major wins when both are
    // equally frequent. With neither, the fifth stays as it is.
    const Case cases[] = {
        {CountsOf({0, 4, 7}), {"Major", 0, 0, 1024}},
        {CountsOf({0, 3, 7}), {"Minor", 0, 0, 1024}},
        {CountsOf({0, 3, 4, 7}), {"Major", 0, 0, 1024}},
        {CountsOf({0, 7}), {"5th", 0, 0, 1024}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Detect(fifth, {4, 4}, 0x10, c.counts.data()), std::vector<Found>{c.expected});
    // Two-note chords accepted but kept as they are.
    const Counts withThird = CountsOf({0, 4, 7});
    // E is present in the counts, yet with this option the fifth must not be filled in.
    EXPECT_EQ(Detect(fifth, {4, 4}, 0x08, withThird.data()), (std::vector<Found>{{"5th", 0, 0, 1024}}));
}

TEST_F(ChordDetectionTest, BlockOfOnePitchClassTakesTheTriadOfThePiece)
{
    // All three pitches are D, as 38, 50 and 62 each leave 2 modulo 12, so the notes give a root
    // but no quality.
    const std::vector<noteinfo> octaves = {{0, 1024, 38}, {0, 1024, 50}, {0, 1024, 62}};
    struct Case
    {
        Counts counts;
        Found expected;
    };
    // Read each set from D: {2, 6, 10} is 0, 4, 8 and so Augmented, {2, 7, 9} is 0, 5, 7 and so
    // Sus 4. When the counts hold D alone, Major is the fallback, as it is with no counts.
    const Case cases[] = {
        {CountsOf({2, 5, 9}), {"Minor", 2, 0, 1024}},
        {CountsOf({2, 6, 9}), {"Major", 2, 0, 1024}},
        {CountsOf({2, 6, 10}), {"Augmented", 2, 0, 1024}},
        {CountsOf({2, 5, 8}), {"Diminished", 2, 0, 1024}},
        {CountsOf({2, 7, 9}), {"Sus 4", 2, 0, 1024}},
        {CountsOf({2, 4, 9}), {"Sus 2", 2, 0, 1024}},
        {CountsOf({2}), {"Major", 2, 0, 1024}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Detect(octaves, {4, 4}, 5, c.counts.data()), std::vector<Found>{c.expected});
    EXPECT_EQ(Detect(octaves, {4, 4}, 5, nullptr), (std::vector<Found>{{"Major", 2, 0, 1024}}));
}

TEST_F(ChordDetectionTest, LookupsOfPitchClassSets)
{
    auto pcs = [](std::initializer_list<int> classes)
    {
        std::vector<notequality> notes;
        for (int pc : classes)
            notes.push_back({pc, 1.0f});
        return notes;
    };
    BasicChord chord;
    auto exact = pcs({0, 4, 7});
    // The lowest pitch, 64, is an E, but the exact set still leads to C as root.
    ASSERT_TRUE(FindChordForNotes(exact.data(), 3, 64, &chord));
    EXPECT_EQ(std::string(chord.name.View()), "Major");
    EXPECT_EQ(chord.root, 0);
    auto minorSeventh = pcs({9, 0, 4, 7});
    ASSERT_TRUE(FindChordForNotes(minorSeventh.data(), 4, 57, &chord));
    // A, C, E and G also spell a 6th chord on C; the lowest pitch, 57, is an A and the expected
    // root is 9.
    EXPECT_EQ(chord.root, 9);
    EXPECT_EQ(chord.intervals.Count(), 4);

    auto none = pcs({});
    EXPECT_FALSE(FindChordForNotes(none.data(), 0, -1, &chord));
    // Even the forcing lookup reports failure when there are no notes to build on.
    EXPECT_FALSE(FindChordForNotesForce(none.data(), 0, -1, nullptr, &chord));

    // C and D alone: some chord on C holding both, the simpler the better.
    auto second = pcs({0, 2});
    const Counts counts = CountsOf({0, 2, 7});
    ASSERT_TRUE(FindChordForNotesForce(second.data(), 2, 60, counts.data(), &chord));
    EXPECT_EQ(chord.root, 0);
    EXPECT_NE(chord.GetPitchClassSet() & 0xA00, 0);
    // C is bit 11 and D is bit 9, so 0xA00 demands that the chosen chord hold both.
    EXPECT_EQ(chord.GetPitchClassSet() & 0xA00, 0xA00);
}

TEST_F(ChordDetectionTest, BadInputGivesNeutralResults)
{
    // No notes: one bar at the start with the simplest chord.
    EXPECT_EQ(Detect({}, {4, 4}, 5, nullptr, 512), (std::vector<Found>{{"Major", 0, 512, 1024}}));
    // A zero or invalid denominator cuts quarters; no division by zero.
    EXPECT_EQ(Detect({}, {4, 0}, 5, nullptr), (std::vector<Found>{{"Major", 0, 0, 256}}));
    EXPECT_EQ(Detect({}, {0, 0}, 5, nullptr), (std::vector<Found>{{"Major", 0, 0, 256}}));
    // Pitches outside 0 … 127 and notes ending before they start take no part.
    const std::vector<noteinfo> bad = {{0, 1024, -3}, {0, 1024, 200}, {0, 1024, 128}, {512, 0, 61}};
    // With every note rejected, the result is the same as for an empty list: a single bar of Major
    // on 0.
    EXPECT_EQ(Detect(bad, {4, 4}, 5, nullptr), (std::vector<Found>{{"Major", 0, 0, 1024}}));
    auto withBad = Line({60, 64, 67, 72}, 256);
    withBad.push_back({0, 1024, 300});
    EXPECT_EQ(Detect(withBad, {4, 4}, 5, nullptr), (std::vector<Found>{{"Major", 0, 0, 1024}}));
    // Zero-length notes struck together.
    const std::vector<noteinfo> zero = {{0, 0, 60}, {0, 0, 64}, {0, 0, 67}};
    // Only completion is checked here; which chords come out is left open.
    EXPECT_NO_FATAL_FAILURE(Detect(zero, {4, 4}, 5, nullptr));
    // A long held note over many bars, in one end-capped run.
    EXPECT_EQ(Detect({{0, 64 * 1024, 60}}, {4, 4}, 5, nullptr, 0, 8 * 1024).size(), 8u);
}

TEST_F(ChordDetectionTest, BlockStrategyReplacesTheOutputList)
{
    TArray<noteinfo> notes;
    for (const noteinfo& n : std::vector<noteinfo>{{0, 1024, 60}, {0, 1024, 64}, {0, 1024, 67}})
        notes.Add(n);
    TList<BasicChord*> out;
    // The list arrives with a chord already in it and must afterwards hold just the detected one.
    out.AddItem(new BasicChord());
    BasicChord::DetectChords(notes, 0, 0, out, {4, 4}, 5, nullptr);
    // Stops the test on a wrong count, so ItemAt(0) below is reached only when there is an item.
    ASSERT_EQ(out.CountItems(), 1);
    EXPECT_EQ(out.ItemAt(0)->length, 1024);
    delete out.ItemAt(0);
}

} // namespace
} // namespace chord_detection_test
