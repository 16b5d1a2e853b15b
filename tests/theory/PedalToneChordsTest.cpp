#include "theory/PedalToneChords.h"

#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"

#include "TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pedal_tone_chords_test
{

namespace
{

std::string DefaultChordFile()
{
    if (const char* source = std::getenv("VQ_SOURCE_DIR"); source != nullptr && *source != 0)
        return std::string(source) + "/data/Chords/DefaultChords.vqCHRD";
    return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" / "Chords" /
            "DefaultChords.vqCHRD")
        .string();
}

struct Proposal
{
    std::string chord; // letters, bass aside
    std::string label;
    int lowestPitchClass;
    int complexity;
    int intervals;
};

class PedalToneChords : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(db.LoadListFile(nullptr, DefaultChordFile().c_str(), 0), 0);
        cMajor = Scale("Major", 0, nullptr);
    }

    static std::vector<Proposal> Drain(TList<FullChordInfo*>& list, const Scale& scale)
    {
        std::vector<Proposal> proposals;
        for (int i = 0; i < list.CountItems(); ++i)
        {
            std::unique_ptr<FullChordInfo> info(list.ItemAt(i));
            EXPECT_EQ(info->score, 1.0f);
            EXPECT_EQ(info->label, info->description);
            BasicChord& chord = info->chord;
            proposals.push_back({std::string(chord.GetDisplayNamePlain(0, &scale, false, false).View()),
                                 std::string(info->label.View()),
                                 chord.voicedNotes.Count() > 0 ? PitchClassOf(chord.voicedNotes[0]) : -1,
                                 chord.GetComplexity(), chord.intervals.Count()});
        }
        list.MakeEmpty();
        return proposals;
    }

    static bool Lists(const std::vector<Proposal>& proposals, const std::string& chord,
                      const std::string& label)
    {
        return std::any_of(proposals.begin(), proposals.end(),
                           [&](const Proposal& p) { return p.chord == chord && p.label == label; });
    }

    // Every proposal has the pedal at the bottom, three notes at least, and the list runs from simple to
    // complex.
    static void ExpectWellFormed(const std::vector<Proposal>& proposals, int pedal)
    {
        ASSERT_FALSE(proposals.empty());
        for (size_t i = 0; i < proposals.size(); ++i)
        {
            EXPECT_EQ(proposals[i].lowestPitchClass, pedal)
                << proposals[i].chord << " " << proposals[i].label;
            EXPECT_GE(proposals[i].intervals, 3) << proposals[i].chord;
            if (i > 0)
            {
                EXPECT_LE(proposals[i - 1].complexity, proposals[i].complexity) << proposals[i].chord;
            }
        }
    }

    TheorySettingsForTest settings;
    ChordDB db;
    Scale cMajor;
};

TEST_F(PedalToneChords, MelodyNoteEInCMajor)
{
    TList<FullChordInfo*> list;
    GetPedalChords(64, 0, &cMajor, list);
    const std::vector<Proposal> all = Drain(list, cMajor);
    ExpectWellFormed(all, 4);
    EXPECT_TRUE(Lists(all, "C", "1st inversion"));
    EXPECT_TRUE(Lists(all, "Em", "No inversion"));
    EXPECT_TRUE(Lists(all, "Am", "2nd inversion"));

    GetPedalChords(64, 1, &cMajor, list);
    const std::vector<Proposal> skipping = Drain(list, cMajor);
    ExpectWellFormed(skipping, 4);
    EXPECT_TRUE(Lists(skipping, "C", "1st inversion"));
    EXPECT_TRUE(Lists(skipping, "Am", "2nd inversion"));
    EXPECT_FALSE(Lists(skipping, "Em", "No inversion")) << "E is already its bass in root position";
}

TEST_F(PedalToneChords, BassOfCMajorLeavesTheChordItselfOut)
{
    BasicChord c("C");
    c.CalculateNotes(&cMajor);
    TList<FullChordInfo*> list;
    GetBassPedalChords(&c, &cMajor, list);
    const std::vector<Proposal> proposals = Drain(list, cMajor);
    ExpectWellFormed(proposals, 0);
    EXPECT_TRUE(Lists(proposals, "F", "2nd inversion"));
    EXPECT_TRUE(Lists(proposals, "Am", "1st inversion"));
    EXPECT_FALSE(Lists(proposals, "C", "No inversion"));
    EXPECT_TRUE(std::is_sorted(proposals.begin(), proposals.end(),
                               [](const Proposal& a, const Proposal& b)
                               { return a.complexity < b.complexity; }));
}

TEST_F(PedalToneChords, NothingWithoutAScaleOrCalculatedNotes)
{
    TList<FullChordInfo*> list;
    GetPedalChords(64, 0, nullptr, list);
    BasicChord c("C");
    c.CalculateNotes(&cMajor);
    GetBassPedalChords(&c, nullptr, list);
    BasicChord uncalculated("G");
    GetBassPedalChords(&uncalculated, &cMajor, list);
    EXPECT_EQ(list.CountItems(), 0);
}

} // namespace
} // namespace pedal_tone_chords_test
