/*
 * Checks the built-in chord progression rule sets against a table of expected sizes, names and
 * scales. The tests build fresh sets and compare counts, sampled weights and the way transition
 * rules link chords. A start rule uses next, an end rule cur, a transition both. The last test
 * parses the chord texts into BasicChord, computes their pitch classes in the set's scale and
 * hands them as JSON to a node script that works with the tonal package.
 */
#include "theory/progression/BuiltInRuleSets.h"

#include "theory/ChordDB.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"
#include "theory/ScaleKinds.h"
#include "theory/progression/ChordProgressionRule.h"

#include "../TheoryTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace built_in_rule_sets_test
{

namespace
{

std::string Str(const PString& text)
{
    return std::string(text.View());
}

struct SetRow
{
    ChordProgressionRule* (*build)();
    const char* name;
    // currentChords counts the different cur texts of the transition rules, chordsUsed the
    // different chords over all three lists. For the pop major set they are 40 and 45, as five of
    // its chords have no transition leading away from them.
    int starts, transitions, ends, currentChords, chordsUsed;
    bool normalised;
    int scaleKind; // the scale whose degrees the numerals count
    // Goes into the facts beside pitch classes worked out with scaleKind, so the two fields must
    // mean the same scale.
    const char* tonalScale;
};

// The sizes of the thirteen sets, in the library's order of registration.
const std::vector<SetRow>& Sets()
{
    // Built once, on the first call, and shared by reference. The order matters: the first test
    // pairs row i with kBuiltInRuleSets[i].
    static const std::vector<SetRow> rows = {
        {CreateDefaultMajorRules, "Default Major Scale Rules", 8, 50, 5, 14, 15, true, kMajorKind, "C major"},
        {CreateDefaultMinorRules, "Default Minor Scale Rules", 4, 20, 3, 7, 7, true, kMinorKind, "C minor"},
        {CreatePopMajorRules, "Pop Major Scale Rules", 12, 167, 25, 40, 45, true, kMajorKind, "C major"},
        {CreatePopMinorRules, "Pop Minor Scale Rules", 8, 128, 19, 27, 30, true, kMinorKind, "C minor"},
        {CreateBaroqueMajorRules, "Baroque Major Scale Rules", 6, 25, 5, 7, 8, true, kMajorKind, "C major"},
        {CreateGalantMajorRules, "Galant Major Scale Rules", 6, 22, 5, 7, 8, true, kMajorKind, "C major"},
        {CreateBaroqueHarmonicMinorRules, "Baroque Harmonic Minor Scale Rules", 4, 26, 3, 7, 7, true,
         kHarmonicMinorKind, "C harmonic minor"},
        {CreateGalantHarmonicMinorRules, "Galant Harmonic Minor Scale Rules", 4, 22, 3, 7, 7, true,
         kHarmonicMinorKind, "C harmonic minor"},
        {CreateAeolianMinorRulesV1, "Aeolian Minor Scale Rules v1", 8, 143, 11, 14, 14, false, kMinorKind,
         "C aeolian"},
        {CreateDorianRulesV1, "Dorian Scale Rules v1", 6, 154, 9, 14, 14, false, 6, "C dorian"},
        {CreateLydianRulesV1, "Lydian Scale Rules v1", 4, 140, 8, 14, 14, false, 8, "C lydian"},
        {CreateMixolydianRulesV1, "Mixolydian Scale Rules v1", 4, 132, 8, 14, 14, false, 9, "C mixolydian"},
        {CreatePhrygianRulesV1, "Phrygian Scale Rules v1", 2, 156, 6, 14, 14, false, 7, "C phrygian"},
    };
    return rows;
}

// Takes next from start rules and cur from end rules, since their other side is empty text and
// would count as a chord. The set drops repeats and sorts the texts, which also fixes the order of
// the facts.
std::set<std::string> ChordsOf(const ChordProgressionRule& rules)
{
    std::set<std::string> chords;
    for (const cprule* rule : rules.start_rules)
        chords.insert(rule->next);
    for (const cprule* rule : rules.end_rules)
        chords.insert(rule->cur);
    for (const cprule* rule : rules.transition_rules)
    {
        chords.insert(rule->cur);
        chords.insert(rule->next);
    }
    return chords;
}

// Finds a rule by both texts, with empty text for the side a start or end rule lacks. With no
// match it records a failure and returns -1, which equals no expected weight, and the test goes on
// to its next check.
float Weight(const TObjectList<cprule*>& list, const char* cur, const char* next)
{
    for (const cprule* rule : list)
        if (std::strcmp(rule->cur, cur) == 0 && std::strcmp(rule->next, next) == 0) return rule->weight;
    ADD_FAILURE() << "no rule " << cur << " → " << next;
    return -1.0f;
}

TEST(BuiltInRuleSets, HoldTheirRulesAndNames)
{
    ASSERT_EQ(Sets().size(), kBuiltInRuleSets.size());
    for (size_t i = 0; i < Sets().size(); ++i)
    {
        const SetRow& row = Sets()[i];
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(kBuiltInRuleSets[i].name, row.name);
        std::unique_ptr<ChordProgressionRule> rules(row.build());
        EXPECT_EQ(Str(rules->name), row.name);
        EXPECT_EQ(rules->start_rules.CountItems(), row.starts);
        EXPECT_EQ(rules->transition_rules.CountItems(), row.transitions);
        EXPECT_EQ(rules->end_rules.CountItems(), row.ends);
        std::set<std::string> current;
        std::set<std::pair<std::string, std::string>> pairs;
        std::map<std::string, float> largest;
        for (const cprule* rule : rules->transition_rules)
        {
            current.insert(rule->cur);
            // emplace reports false for a pair already there, so a repeated transition fails even
            // if its weight differs.
            EXPECT_TRUE(pairs.emplace(rule->cur, rule->next).second)
                << rule->cur << " → " << rule->next << " twice";
            largest[rule->cur] = std::max(largest[rule->cur], rule->weight);
        }
        EXPECT_EQ(static_cast<int>(current.size()), row.currentChords);
        EXPECT_EQ(static_cast<int>(ChordsOf(*rules).size()), row.chordsUsed);
        for (const TObjectList<cprule*>* list :
             {&rules->start_rules, &rules->transition_rules, &rules->end_rules})
            for (const cprule* rule : *list)
            {
                EXPECT_GT(rule->weight, 0.0f);
                EXPECT_LE(rule->weight, 1.0f);
                EXPECT_STRNE(rule->cur, "?");
                EXPECT_STRNE(rule->next, "?");
                EXPECT_STREQ(rule->prev1, "");
                EXPECT_STREQ(rule->prev2, "");
                EXPECT_EQ(rule->initial_count, 0);
            }
        // Every group tops out at 1: the normalised sets by normalising, the modal ones as written, but for
        // the two Mixolydian rows below.
        for (const auto& [cur, top] : largest)
        {
            if (cur != "IIIdim" && cur != "IIIm7b5")
            {
                EXPECT_FLOAT_EQ(top, 1.0f) << cur;
            }
        }
    }
}

TEST(BuiltInRuleSets, NormalisedWeightsKeepTheirRatios)
{
    std::unique_ptr<ChordProgressionRule> galant(CreateGalantMajorRules());
    const std::vector<std::pair<const char*, float>> starts = {{"I", 1.0f}, {"IIm", 0.1f},    {"IV", 0.4f},
                                                               {"V", 0.5f}, {"VIIdim", 0.5f}, {"VIm", 0.6f}};
    for (const auto& [chord, weight] : starts)
        EXPECT_FLOAT_EQ(Weight(galant->start_rules, "", chord), weight) << chord;
    EXPECT_FLOAT_EQ(Weight(galant->transition_rules, "V", "VIm"), 4.0f / 94.0f);
    EXPECT_FLOAT_EQ(Weight(galant->transition_rules, "V", "I"), 1.0f);

    std::unique_ptr<ChordProgressionRule> harmonic(CreateGalantHarmonicMinorRules());
    EXPECT_FLOAT_EQ(Weight(harmonic->transition_rules, "III", "IVm"), 1.0f);
    std::unique_ptr<ChordProgressionRule> minor(CreateDefaultMinorRules());
    EXPECT_FLOAT_EQ(Weight(minor->transition_rules, "Im", "IIdim"), 0.1f);
    for (const char* next : {"III", "IVm", "Vm", "VI", "VII"})
        EXPECT_FLOAT_EQ(Weight(minor->transition_rules, "Im", next), 1.0f);

    std::unique_ptr<ChordProgressionRule> popMajor(CreatePopMajorRules());
    // The divisor belongs to the group, not to the set: 92 for the start rules, 16 for the
    // transitions from I. In the minor set it is 24 for the end rules, where 0.75 is 18 / 24, and
    // 27 from Im.
    EXPECT_FLOAT_EQ(Weight(popMajor->start_rules, "", "Imaj7"), 16.0f / 92.0f);
    EXPECT_FLOAT_EQ(Weight(popMajor->transition_rules, "I", "IIIm"), 13.0f / 16.0f);
    EXPECT_FLOAT_EQ(Weight(popMajor->transition_rules, "I", "IIIm7"), 10.0f / 16.0f);
    EXPECT_FLOAT_EQ(Weight(popMajor->transition_rules, "bII", "II"), 1.0f);
    std::unique_ptr<ChordProgressionRule> popMinor(CreatePopMinorRules());
    EXPECT_FLOAT_EQ(Weight(popMinor->end_rules, "#VIIdim7", ""), 0.75f);
    EXPECT_FLOAT_EQ(Weight(popMinor->end_rules, "VII", ""), 16.0f / 24.0f);
    EXPECT_FLOAT_EQ(Weight(popMinor->transition_rules, "Im", "VI"), 21.0f / 27.0f);

    // The galant and baroque sets of a scale share their start and end rules.
    std::unique_ptr<ChordProgressionRule> baroque(CreateBaroqueMajorRules());
    // Compares position by position, so the order of the rules has to agree too. The counts are
    // asserted first because one index reads both lists.
    for (auto [a, b] : {std::pair{&galant->start_rules, &baroque->start_rules},
                        std::pair{&galant->end_rules, &baroque->end_rules}})
    {
        ASSERT_EQ(a->CountItems(), b->CountItems());
        for (int i = 0; i < a->CountItems(); ++i)
        {
            EXPECT_STREQ(a->ItemAt(i)->next, b->ItemAt(i)->next);
            EXPECT_STREQ(a->ItemAt(i)->cur, b->ItemAt(i)->cur);
            EXPECT_FLOAT_EQ(a->ItemAt(i)->weight, b->ItemAt(i)->weight);
        }
    }
}

TEST(BuiltInRuleSets, ModalSetsKeepTheirWeightsAndReachEveryChord)
{
    std::unique_ptr<ChordProgressionRule> aeolian(CreateAeolianMinorRulesV1());
    const std::vector<float> starts = {1.0f, 1.0f, 0.1f, 0.1f, 0.4f, 0.2f, 0.33f, 0.33f};
    // These weights are not divided, so the comparison is exact: 0.33f must come back as the same
    // float.
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(aeolian->start_rules.ItemAt(static_cast<int>(i))->weight, starts[i]) << "exactly as built";
    std::unique_ptr<ChordProgressionRule> mixolydian(CreateMixolydianRulesV1());
    EXPECT_EQ(Weight(mixolydian->transition_rules, "IIIdim", "Vm"), 0.66f);
    EXPECT_EQ(Weight(mixolydian->transition_rules, "IIIm7b5", "Vm7"), 0.66f);
    EXPECT_EQ(Weight(mixolydian->start_rules, "", "Vm"), 0.38f);
    std::unique_ptr<ChordProgressionRule> phrygian(CreatePhrygianRulesV1());
    EXPECT_EQ(Weight(phrygian->transition_rules, "II", "IVm7"), 0.77f);
    EXPECT_EQ(Weight(phrygian->transition_rules, "IImaj7", "IVm7"), 0.73f);

    for (auto build : {CreateAeolianMinorRulesV1, CreateDorianRulesV1, CreateLydianRulesV1,
                       CreateMixolydianRulesV1, CreatePhrygianRulesV1})
    {
        std::unique_ptr<ChordProgressionRule> rules(build());
        SCOPED_TRACE(Str(rules->name));
        // rows gathers the chords that a transition leaves, reached those that one enters. When
        // both are the same 14, no chord lacks a way out and none lacks a way in.
        std::set<std::string> rows, reached;
        std::set<std::string> sameDegree;
        for (const cprule* rule : rules->transition_rules)
        {
            rows.insert(rule->cur);
            reached.insert(rule->next);
            EXPECT_STRNE(rule->cur, rule->next) << "no rule leads to its own chord";
            // Goes by the numeral alone, so Im and Im7 share degree 1 and the suffix plays no
            // part.
            if (GetRomanDegree(rule->cur) == GetRomanDegree(rule->next))
                sameDegree.insert(std::string(rule->cur) + " to " + rule->next);
        }
        EXPECT_EQ(rows.size(), 14u);
        EXPECT_EQ(reached, rows) << "every chord is reached and has a row";
        const bool tonicPair =
            Str(rules->name).starts_with("Aeolian") || Str(rules->name).starts_with("Dorian");
        const std::set<std::string> expected =
            tonicPair ? std::set<std::string>{"Im to Im7", "Im7 to Im"} : std::set<std::string>{};
        EXPECT_EQ(sameDegree, expected) << "the only rules within one degree";
    }
}

TEST(BuiltInRuleSets, PopChordsWithoutARowAreEndChords)
{
    for (auto build : {CreatePopMajorRules, CreatePopMinorRules})
    {
        std::unique_ptr<ChordProgressionRule> rules(build());
        SCOPED_TRACE(Str(rules->name));
        // rowless will hold the chords that some transition enters but none leaves. A progression
        // that gets there cannot go on, so each has to be an end chord; V13 in the pop major set
        // is one.
        std::set<std::string> rows, ends, rowless;
        for (const cprule* rule : rules->transition_rules)
            rows.insert(rule->cur);
        for (const cprule* rule : rules->end_rules)
            ends.insert(rule->cur);
        // Needs rows complete: filled in the same loop, a chord whose own transitions come later
        // would look rowless.
        for (const cprule* rule : rules->transition_rules)
            if (!rows.contains(rule->next)) rowless.insert(rule->next);
        for (const std::string& chord : rowless)
            EXPECT_TRUE(ends.contains(chord)) << chord;
        const std::set<std::string> expected =
            Str(rules->name).starts_with("Pop Major")
                ? std::set<std::string>{"bIIImaj7", "II", "II9", "IImaj7", "V13"}
                : std::set<std::string>{"I", "V", "VIImaj7"};
        EXPECT_EQ(rowless, expected);
        // Start weights are relative, not shares of 1: as the top is 1, a second positive weight
        // already takes the sum past 1.
        float startSum = 0.0f;
        for (const cprule* rule : rules->start_rules)
            startSum += rule->weight;
        EXPECT_GT(startSum, 1.0f);
    }
}

TEST(BuiltInRuleSets, EveryCallBuildsAnIndependentSet)
{
    for (const BuiltInRuleSet& builtIn : kBuiltInRuleSets)
    {
        std::unique_ptr<ChordProgressionRule> first(builtIn.build());
        std::unique_ptr<ChordProgressionRule> second(builtIn.build());
        ASSERT_NE(first->transition_rules.ItemAt(0), second->transition_rules.ItemAt(0));
        // Changes a weight and a text in the first set, then frees the set. If the builder drew on
        // data that the change reached, third, built afterwards, would differ from second. Reading
        // second after the reset also needs it to own its rules.
        first->transition_rules.ItemAt(0)->weight = 0.0f;
        cprule::SetText(first->transition_rules.ItemAt(0)->next, "X");
        first.reset();
        std::unique_ptr<ChordProgressionRule> third(builtIn.build());
        EXPECT_EQ(second->transition_rules.ItemAt(0)->weight, third->transition_rules.ItemAt(0)->weight);
        EXPECT_STREQ(second->transition_rules.ItemAt(0)->next, third->transition_rules.ItemAt(0)->next);
    }
}

// ---- every numeral of the sets read by our chord library, and its tones checked by tonal

class BuiltInRuleChords : public ::testing::Test
{
protected:
    // A fatal failure here keeps googletest from running the test body, so no chord is judged
    // without the loaded list.
    void SetUp() override
    {
        ASSERT_EQ(db.LoadListFile(nullptr, (SourceTree() / "data/Chords/DefaultChords.vqCHRD").c_str(), 0),
                  0);
    }
    TheorySettingsForTest settings;
    ChordDB db;
};

struct Numeral
{
    // Counts from 1, while BasicChord::root counts from 0, hence the degree - 1 in the test.
    int degree = 0;
    int alteration = 0;
    std::string suffix;
};

// The parts of a rule's chord text as the rule sets write it: an accidental, an upper-case numeral, a suffix.
Numeral Split(const std::string& text)
{
    Numeral numeral;
    size_t pos = 0;
    // For example, bIIImaj7 gives alteration -1, degree 3 and suffix maj7, and #VIIdim7 gives 1, 7
    // and dim7.
    if (text[0] == 'b' || text[0] == '#')
    {
        numeral.alteration = text[0] == 'b' ? -1 : 1;
        pos = 1;
    }
    numeral.degree = GetRomanDegree(text.c_str() + pos);
    // The size test comes first, as strchr would also find the null character that ends its
    // string. Whatever follows the capitals I, V and X is the suffix, so Im7 leaves m7.
    while (pos < text.size() && std::strchr("IVX", text[pos]) != nullptr)
        ++pos;
    numeral.suffix = text.substr(pos);
    return numeral;
}

Scale ScaleOfKind(int kind)
{
    const auto intervals = ScaleKindIntervals(kind);
    Scale scale("Rules", static_cast<int>(intervals.size()), intervals.data());
    // Root 0 puts the scale on C, in line with the tonalScale names.
    scale.root = 0;
    scale.UpdateDegreeTable();
    return scale;
}

TEST_F(BuiltInRuleChords, EveryChordReadsAsItsNumeralAndSuffix)
{
    std::string facts;
    for (const SetRow& row : Sets())
    {
        std::unique_ptr<ChordProgressionRule> rules(row.build());
        const Scale scale = ScaleOfKind(row.scaleKind);
        for (const std::string& text : ChordsOf(*rules))
        {
            SCOPED_TRACE(std::string(row.name) + ": " + text);
            const Numeral numeral = Split(text);
            BasicChord chord(text.c_str());
            // In this mode root is a degree and not a pitch: V gives 4, and an accidental is kept
            // apart in rootAlteration.
            EXPECT_EQ(chord.degreeMode, 1);
            EXPECT_EQ(chord.root, numeral.degree - 1);
            EXPECT_EQ(chord.rootAlteration, numeral.alteration);
            EXPECT_TRUE(numeral.suffix.empty() ? chord.name == "Major"
                                               : chord.MatchesShortName(numeral.suffix.c_str()))
                << "read as " << Str(chord.name);

            // The scale turns the degree into pitches: V in C major has the pitch classes 7, 11
            // and 2. PitchClassOf drops the octave, so the script compares tones without regard to
            // register.
            chord.CalculateNotes(&scale);
            std::string pcs;
            for (int i = 0; i < chord.notes.Count(); ++i)
                pcs += (i > 0 ? "," : "") + std::to_string(PitchClassOf(chord.notes[i]));
            facts += std::string(facts.empty() ? "" : ",\n") + "{\"set\":\"" + row.name + "\",\"text\":\"" +
                     text + "\",\"scale\":\"" + row.tonalScale +
                     "\",\"degree\":" + std::to_string(numeral.degree) +
                     ",\"alteration\":" + std::to_string(numeral.alteration) + ",\"suffix\":\"" +
                     numeral.suffix + "\",\"pcs\":[" + pcs + "]}";
        }
    }

    const std::filesystem::path source = SourceTree();
    const std::filesystem::path script =
        source / "tests" / "theory" / "progression" / "check_rule_chord_facts.mjs";
    const std::filesystem::path tonal = source / ".deps" / "node" / "node_modules" / "tonal";
    // The checks above have run by now. A missing tool is a failure on CI, where a skip could go
    // unnoticed, and a skip elsewhere; both leave the test here.
    if (!TonalAvailable(tonal))
    {
        if (std::getenv("CI") != nullptr) FAIL() << "node or the tonal package is missing at " << tonal;
        GTEST_SKIP() << "node or the tonal package is not installed";
    }
    // The process id keeps test processes running at the same time from writing the same file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("vq_rule_facts_" + std::to_string(::getpid()) + ".json");
    {
        // The inner block ends the stream's life, which flushes and closes the file before node
        // opens it.
        std::ofstream out(file);
        out << "[\n" << facts << "\n]\n";
    }
    const std::string command = "node " + script.string() + " " + file.string() + " " + tonal.string();
    const int status = std::system(command.c_str());
    // Deleted before the status is judged, so a failed check leaves no file behind.
    std::filesystem::remove(file);
    EXPECT_EQ(status, 0) << command;
}

} // namespace
} // namespace built_in_rule_sets_test
