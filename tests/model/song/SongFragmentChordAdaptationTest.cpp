#include "TrackTestSupport.h"

#include "theory/ChordDB.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace song_fragment_chord_adaptation_test
{

namespace
{
Scale ScaleOf(const char* name, int root, std::vector<int16_t> intervals)
{
    Scale scale(name, static_cast<int>(intervals.size()), intervals.data());
    scale.root = static_cast<int16_t>(root);
    scale.UpdateDegreeTable();
    return scale;
}

std::vector<int> Intervals(const BasicChord& chord)
{
    return std::vector<int>(chord.intervals.begin(), chord.intervals.end());
}

class ChordAdaptationTest : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        const char* source = std::getenv("VQ_SOURCE_DIR");
        const std::filesystem::path root =
            source != nullptr && *source != 0
                ? std::filesystem::path(source)
                : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
        ASSERT_EQ(db.LoadListFile(nullptr, (root / "data/Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
    }
    // One part of two lines of two slots each.
    void BuildTwoLines()
    {
        SongFragment* root = song.rootFragment;
        root->signature = TimeSignature::FourFour();
        auto* part = new SongFragment;
        root->AddChild(part);
        for (int l = 0; l < 2; ++l)
        {
            auto* line = new SongFragment;
            part->AddChild(line);
            for (int i = 0; i < 2; ++i)
            {
                auto* slot = new SongFragment;
                slot->length = 1024;
                line->AddChild(slot);
            }
        }
        song.SetStructureChanged(true);
    }
    SongFragment* Slot(int line, int i) { return song.rootFragment->ChildAt(0)->ChildAt(line)->ChildAt(i); }

    ChordDB db;
};

// Chords rebuilt from their degree groups in the forms the new scale holds.
TEST_F(ChordAdaptationTest, ChordsFollowTheScale)
{
    struct Case
    {
        const char* what;
        std::vector<int16_t> chord;
        Scale scale;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"major triad in C minor", {0, 4, 7}, ScaleOf("Minor", 0, {0, 2, 3, 5, 7, 8, 10}), {0, 3, 7}},
        {"major seventh in C Dorian",
         {0, 4, 7, 11},
         ScaleOf("Dorian", 0, {0, 2, 3, 5, 7, 9, 10}),
         {0, 3, 7, 10}},
        {"both thirds in the chromatic scale keep the minor one",
         {0, 4, 7},
         ScaleOf("Chromatic", 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}),
         {0, 3, 7}},
        {"sus4 without the fourth takes the third",
         {0, 5, 7},
         ScaleOf("Lydian", 0, {0, 2, 4, 6, 7, 9, 11}),
         {0, 4, 7}},
        {"a fifth the scale lacks becomes the first it has",
         {0, 4, 7},
         ScaleOf("Locrian", 0, {0, 1, 3, 5, 6, 8, 10}),
         {0, 3, 6}},
        {"a ninth without any form is dropped", {0, 4, 7, 14}, ScaleOf("Odd", 0, {0, 4, 7}), {0, 4, 7}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SongFragment root;
        root.scale = c.scale;
        auto* slot = new SongFragment;
        root.AddChild(slot);
        slot->chord = BasicChord("Test", static_cast<int>(c.chord.size()), c.chord.data());
        EXPECT_EQ(root.AdaptChordToScale(&root.scale), 0);
        EXPECT_EQ(Intervals(slot->chord), c.expected);
        EXPECT_EQ(slot->chord.degreeMode, 1);
        EXPECT_EQ(slot->chord.root, 0);
    }

    // An absolute root becomes its degree (A is VI of C major); a fragment with its own scale keeps its
    // chord.
    SongFragment root;
    root.scale.SetMajorOrMinor(0, false);
    auto* a = new SongFragment;
    root.AddChild(a);
    a->chord = BasicChord("Am");
    auto* own = new SongFragment;
    root.AddChild(own);
    own->scale.SetMajorOrMinor(2, true);
    own->chord = BasicChord("Bb");
    root.AdaptChordToScale(&root.scale);
    EXPECT_EQ(a->chord.root, 5);
    EXPECT_EQ(Intervals(a->chord), (std::vector<int>{0, 3, 7}));
    EXPECT_EQ(own->chord.degreeMode, 0);
    EXPECT_EQ(own->chord.root, 10);
}

TEST_F(ChordAdaptationTest, Transpose)
{
    SongFragment root;
    root.scale.SetMajorOrMinor(11, false);
    struct Case
    {
        int root;
        int octave;
        bool degree;
        int expectedRoot;
        int expectedOctave;
    };
    const Case cases[] = {
        {11, 4, false, 0, 5},
        {11, -1, false, 0, -1},
        {3, 5, false, 4, 5},
        {4, 3, true, 4, 3},
    };
    for (const Case& c : cases)
    {
        auto* slot = new SongFragment;
        root.AddChild(slot);
        slot->chord = BasicChord("Test", 3, std::vector<int16_t>{0, 4, 7}.data());
        slot->chord.SetRoot(c.root);
        slot->chord.octave = c.octave;
        slot->chord.degreeMode = c.degree ? 1 : 0;
        slot->chord.bass = 11;
    }
    root.Transpose(1, true);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const BasicChord& chord = root.ChildAt(static_cast<int>(i))->chord;
        SCOPED_TRACE(i);
        EXPECT_EQ(chord.root, cases[i].expectedRoot);
        EXPECT_EQ(chord.octave, cases[i].expectedOctave);
    }
    EXPECT_EQ(root.ChildAt(0)->chord.bass, 0);
    EXPECT_EQ(root.ChildAt(3)->chord.bass, 11);
    EXPECT_EQ(root.scale.root, 0);

    // Down across C: the octave is carried the other way.
    root.Transpose(-1, false);
    EXPECT_EQ(root.ChildAt(0)->chord.root, 11);
    EXPECT_EQ(root.ChildAt(0)->chord.octave, 4);
    EXPECT_EQ(root.scale.root, 0);
}

} // namespace
} // namespace song_fragment_chord_adaptation_test
