/*
 * Checks whole progressions generated from rule sets: their length, their path through the rules,
 * their result code and their name. Each test builds or copies a rule set, generates into a
 * progression, reads the chords back as numerals and holds them against the same rules. Generating
 * draws from the global random state, and consuming runs also use up the rules' counts, so tests
 * that compare or repeat runs set the state and take fresh rules for each one. Where an exact
 * chord list is expected, every chord has a single follower, so the draw cannot change the
 * outcome.
 */
#include "theory/ChordDB.h"
#include "theory/ChordProgression.h"
#include "theory/progression/BuiltInRuleSets.h"
#include "theory/progression/ChordProgressionRule.h"

#include "../TheoryTestSupport.h"
#include "RuleTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace generate_progression_test
{

namespace
{

// Converts to a standard string so that the expectations can compare and print the text.
std::string Str(const PString& text)
{
    return std::string(text.View());
}

// Chord texts come back from the progression through their numerals, so the tests need the chord library
// that names them.
class GenerateProgression : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(db.LoadListFile(nullptr, (SourceTree() / "data/Chords/DefaultChords.vqCHRD").c_str(), 0),
                  0);
        // Gives every test the same starting state, whatever ran before it.
        SetGlobalRandomState(kGlobalRandomStart);
    }

    // The numerals have the same form as the rule texts, so they can be passed straight to
    // FindTransition and GetRomanDegree.
    static std::vector<std::string> Numerals(const ChordProgression& progression)
    {
        std::vector<std::string> texts;
        for (int i = 0; i < progression.CountChords(); ++i)
            texts.push_back(Str(progression.GetChord(i)->GetDisplayNamePlain(1, nullptr, false, false)));
        return texts;
    }

    // Whether the chords follow the rules: a start (or the given previous chord's follower) first, each
    // chord a transition of the one before, and an end chord last.
    static void ExpectFollowsRules(ChordProgressionRule& rules, const std::vector<std::string>& chords,
                                   bool checkEnd)
    {
        // A fatal check only leaves this helper, not the calling test; it is needed because
        // front() and back() are undefined on an empty vector.
        ASSERT_FALSE(chords.empty());
        bool startFound = false;
        for (const cprule* rule : rules.start_rules)
            startFound = startFound || chords.front() == rule->next;
        EXPECT_TRUE(startFound) << chords.front() << " opens no progression";
        // Simplification is switched off, so the pair must exist as written. A chord reached
        // through a simplified rule would count as an error.
        for (size_t i = 1; i < chords.size(); ++i)
            EXPECT_TRUE(rules.FindTransition(chords[i - 1].c_str(), chords[i].c_str(), nullptr, false))
                << chords[i - 1] << " → " << chords[i];
        if (!checkEnd) return;
        bool endFound = false;
        for (const cprule* rule : rules.end_rules)
            endFound = endFound || chords.back() == rule->cur;
        EXPECT_TRUE(endFound) << chords.back() << " ends no progression";
    }

    // Members are built in this order and destroyed in reverse, so the guard is in place before
    // the settings and the library and outlives both.
    GlobalRandomGuard guard;
    TheorySettingsForTest settings;
    ChordDB db;
};

// Zero and negative lengths are valid requests: they give an empty progression, the complete code
// and the usual name. A single chord is checked as a start only, since it cannot be expected to be
// an end as well.
TEST_F(GenerateProgression, LengthsGiveThatManyChordsThatFollowTheRules)
{
    struct Row
    {
        int length;
        bool consume;
        float diversity;
        int chords;
    };
    const std::vector<Row> rows = {
        {0, false, 0.0f, 0}, {-3, false, 0.0f, 0},  {1, false, 0.0f, 1},  {4, false, 0.0f, 4},
        {4, true, 0.5f, 4},  {16, false, 1.0f, 16}, {16, true, 0.0f, 16},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE("length " + std::to_string(row.length) + (row.consume ? " consuming" : "") +
                     " diversity " + std::to_string(row.diversity));
        std::unique_ptr<ChordProgressionRule> rules(CreateDefaultMajorRules());
        ChordProgression progression;
        // A chord already there shows that generating replaces the content instead of adding to
        // it, even when the length is 0.
        progression.InsertChord(BasicChord("C"), -1);
        const int code = rules->GenerateProgression(progression, row.length, row.consume, 0.0f, row.diversity,
                                                    nullptr, nullptr, 0);
        EXPECT_EQ(code, rule_result::kComplete);
        ASSERT_EQ(progression.CountChords(), row.chords) << "the old chords go";
        EXPECT_EQ(Str(progression.name), "Generated from 'Default Major Scale Rules'");
        if (row.chords > 0) ExpectFollowsRules(*rules, Numerals(progression), row.chords > 1);
    }
}

TEST_F(GenerateProgression, TheSameStateGivesTheSameProgression)
{
    std::unique_ptr<ChordProgressionRule> rules(CreatePopMajorRules());
    std::vector<std::string> first;
    for (int run = 0; run < 2; ++run)
    {
        SetGlobalRandomState({0x1234, 0x5678});
        // The run consumes counts, so each one works on its own copy. Sharing the set would start
        // the second run from a partly emptied bag, and the same state could then give other
        // chords.
        ChordProgressionRule copy(*rules);
        ChordProgression progression;
        ASSERT_EQ(copy.GenerateProgression(progression, 8, true, 1.0f, 0.3f, nullptr, nullptr, 0), 0);
        if (run == 0)
            first = Numerals(progression);
        else
            EXPECT_EQ(Numerals(progression), first);
    }
}

TEST_F(GenerateProgression, AvoidingAReturnDrawsAgain)
{
    // I → V, then V goes back to I (weight 1) or on to IV (0.01).
    int returns[2] = {0, 0};
    constexpr int kRuns = 210;
    for (int avoid = 0; avoid < 2; ++avoid)
        for (int run = 0; run < kRuns; ++run)
        {
            // Each run gets its own state, and the same 210 states serve both settings, so the two
            // totals differ only by the avoidance.
            SetGlobalRandomState({static_cast<uint64_t>(run) * 0x9E3779B97F4A7C15ull + 1, 0xABCDEFull});
            ChordProgressionRule rules;
            rules.AddStartRule("I", 1.0f);
            rules.AddTransitionRule("I", "V", 1.0f);
            rules.AddTransitionRule("V", "I", 1.0f);
            rules.AddTransitionRule("V", "IV", 0.01f);
            // Both possible third chords are end chords; otherwise the ending rule would decide
            // the result instead of the avoidance.
            rules.AddEndRule("I", 1.0f);
            rules.AddEndRule("IV", 1.0f);
            ChordProgression progression;
            ASSERT_EQ(rules.GenerateProgression(progression, 3, false, static_cast<float>(avoid), 0.0f,
                                                nullptr, nullptr, 0),
                      0);
            ASSERT_EQ(progression.CountChords(), 3);
            returns[avoid] += Numerals(progression)[2] == "I";
        }
    EXPECT_EQ(returns[1], 0) << "never back to I";
    EXPECT_GT(returns[0], kRuns * 18 / 21) << "about 20 in 21 go back";
    EXPECT_LT(returns[0], kRuns);
}

TEST_F(GenerateProgression, ResultCodes)
{
    auto basic = []
    {
        auto rules = std::make_unique<ChordProgressionRule>();
        rules->name = "Basic";
        rules->AddStartRule("I", 1.0f);
        rules->AddTransitionRule("I", "IV", 1.0f);
        rules->AddTransitionRule("IV", "V", 1.0f);
        rules->AddTransitionRule("V", "I", 1.0f);
        rules->AddEndRule("V", 1.0f);
        return rules;
    };
    {
        SCOPED_TRACE("a previous chord nothing follows");
        auto rules = basic();
        ChordProgression progression;
        // This code is a notice rather than a failure: the progression falls back to a start rule
        // and is still filled and named.
        EXPECT_EQ(rules->GenerateProgression(progression, 3, false, 0.0f, 0.0f, "bVI", nullptr, 0),
                  rule_result::kNoFollowerOfPrevious);
        EXPECT_EQ(Numerals(progression), (std::vector<std::string>{"I", "IV", "V"}));
        EXPECT_EQ(Str(progression.name), "Generated from 'Basic'");
    }
    {
        SCOPED_TRACE("a previous chord the rules follow, simplified");
        auto rules = basic();
        ChordProgression progression;
        EXPECT_EQ(rules->GenerateProgression(progression, 3, false, 0.0f, 0.0f, "V7", nullptr, 0), 0);
        EXPECT_EQ(Numerals(progression), (std::vector<std::string>{"I", "IV", "V"}));
    }
    {
        SCOPED_TRACE("no start rule");
        auto rules = basic();
        rules->start_rules.MakeEmpty();
        ChordProgression progression;
        // An old name makes it visible whether the call renamed the progression. Here it empties
        // the chords but leaves the name.
        progression.SetName("Old");
        EXPECT_EQ(rules->GenerateProgression(progression, 3, false, 0.0f, 0.0f, nullptr, nullptr, 0),
                  rule_result::kNoStartRule);
        EXPECT_EQ(progression.CountChords(), 0);
        EXPECT_EQ(Str(progression.name), "Old");
        EXPECT_EQ(rules->GenerateProgression(progression, 4, false, 0.0f, 0.0f, "IV", nullptr, 0), 0)
            << "a previous chord the rules follow opens it instead";
        EXPECT_EQ(Numerals(progression), (std::vector<std::string>{"V", "I", "IV", "V"}));
        EXPECT_EQ(rules->GenerateProgression(progression, 3, false, 0.0f, 0.0f, nullptr, nullptr, 2),
                  rule_result::kNoStartRule)
            << "a tone row ignores the previous chord";
    }
    {
        SCOPED_TRACE("a next chord nothing leads to");
        auto rules = basic();
        ChordProgression progression;
        // Since bVII cannot be reached, the ending falls back to the end rules. The progression is
        // complete and named, and the code only reports that the wish was not met.
        EXPECT_EQ(rules->GenerateProgression(progression, 3, false, 0.0f, 0.0f, nullptr, "bVII", 0),
                  rule_result::kNextChordUnreachable);
        EXPECT_EQ(Numerals(progression), (std::vector<std::string>{"I", "IV", "V"}))
            << "ends on an end chord";
        EXPECT_EQ(Str(progression.name), "Generated from 'Basic'");
        EXPECT_EQ(rules->GenerateProgression(progression, 3, false, 0.0f, 0.0f, "bVI", "bVII", 0),
                  rule_result::kNoFollowerOfPrevious)
            << "-100 wins over -102";
    }
    {
        SCOPED_TRACE("a next chord to lead into");
        auto rules = basic();
        ChordProgression progression;
        // With a reachable next chord, the last chord has to lead into it and need not be an end
        // chord: IV is in no end rule, yet the progression may stop there.
        EXPECT_EQ(rules->GenerateProgression(progression, 2, false, 0.0f, 0.0f, nullptr, "V", 0), 0);
        EXPECT_EQ(Numerals(progression), (std::vector<std::string>{"I", "IV"})) << "IV leads into V";
    }
    {
        SCOPED_TRACE("an unassigned start chord");
        auto rules = basic();
        cprule::SetText(rules->start_rules.ItemAt(0)->next, "?");
        ChordProgression progression;
        EXPECT_EQ(rules->GenerateProgression(progression, 3, false, 0.0f, 0.0f, nullptr, nullptr, 0),
                  rule_result::kUnassignedOrMissing);
        EXPECT_EQ(progression.CountChords(), 0);
    }
    {
        SCOPED_TRACE("an unassigned chord on the way");
        auto rules = basic();
        // The first transition is I → IV, so the walk meets the unassigned chord right after its
        // first step and keeps only I.
        cprule::SetText(rules->transition_rules.ItemAt(0)->next, "?");
        ChordProgression progression;
        EXPECT_EQ(rules->GenerateProgression(progression, 3, false, 0.0f, 0.0f, nullptr, nullptr, 0),
                  rule_result::kUnassignedOrMissing);
        EXPECT_EQ(Numerals(progression), (std::vector<std::string>{"I"})) << "the chords so far stay";
    }
    {
        SCOPED_TRACE("no ending possible");
        auto rules = basic();
        rules->end_rules.MakeEmpty();
        // No transition leads to bVI, so no walk of four chords can end properly. The code is the
        // same as for an unreachable next chord, but here the progression stays short and unnamed;
        // a caller has to look at the chords or the name to tell the two apart.
        rules->AddEndRule("bVI", 1.0f);
        ChordProgression progression;
        progression.SetName("Old");
        EXPECT_EQ(rules->GenerateProgression(progression, 4, true, 0.0f, 0.0f, nullptr, nullptr, 0),
                  rule_result::kNextChordUnreachable);
        EXPECT_LT(progression.CountChords(), 4);
        EXPECT_EQ(Str(progression.name), "Old") << "not named";
    }
}

TEST_F(GenerateProgression, ToneRowsGiveEachPositionItsDegree)
{
    // Every degree leads to every other: the row alone decides.
    ChordProgressionRule rules;
    rules.name = "Full";
    const char* numerals[] = {"I", "IIm", "IIIm", "IV", "V", "VIm", "VIIdim"};
    for (const char* from : numerals)
    {
        rules.AddStartRule(from, 1.0f);
        rules.AddEndRule(from, 1.0f);
        // A chord never follows itself here, so a row has to move to another degree at each step.
        for (const char* to : numerals)
            if (std::strcmp(from, to) != 0) rules.AddTransitionRule(from, to, 1.0f);
    }
    for (uint64_t seed = 1; seed <= 20; ++seed)
    {
        SCOPED_TRACE("seed " + std::to_string(seed));
        SetGlobalRandomState({seed * 0x9E3779B97F4A7C15ull, seed});
        ChordProgression progression;
        // Seven chords on a row of three give two full rounds and one chord more. Positions 0 to 2
        // must differ, and from position 3 on each degree must equal the one three places earlier.
        ASSERT_EQ(rules.GenerateProgression(progression, 7, false, 0.0f, 0.0f, "I", "V", 3), 0);
        ASSERT_EQ(progression.CountChords(), 7);
        std::vector<int> degrees;
        for (const std::string& text : Numerals(progression))
            degrees.push_back(GetRomanDegree(text.c_str()));
        EXPECT_EQ(std::set<int>(degrees.begin(), degrees.begin() + 3).size(), 3u);
        for (size_t i = 3; i < degrees.size(); ++i)
            EXPECT_EQ(degrees[i], degrees[i - 3]) << "the row repeats";
    }
    // A row longer than the degrees is cut to them: seven different degrees, then the same again.
    ChordProgression progression;
    // There are only seven degrees, so a row of 40 becomes a row of 7, and 14 chords show it
    // exactly twice.
    ASSERT_EQ(rules.GenerateProgression(progression, 14, false, 0.0f, 0.0f, nullptr, nullptr, 40), 0);
    std::vector<int> degrees;
    for (const std::string& text : Numerals(progression))
        degrees.push_back(GetRomanDegree(text.c_str()));
    EXPECT_EQ(std::set<int>(degrees.begin(), degrees.begin() + 7).size(), 7u);
    for (size_t i = 7; i < degrees.size(); ++i)
        EXPECT_EQ(degrees[i], degrees[i - 7]);
}

TEST_F(GenerateProgression, EveryModalSetGivesProgressionsOfItsOwnChords)
{
    for (auto build : {CreateAeolianMinorRulesV1, CreateDorianRulesV1, CreateLydianRulesV1,
                       CreateMixolydianRulesV1, CreatePhrygianRulesV1})
    {
        std::unique_ptr<ChordProgressionRule> rules(build());
        SCOPED_TRACE(Str(rules->name));
        for (float diversity : {0.0f, 0.5f, 1.0f})
        {
            // Generating consumes the copy's counts, while the untouched set serves the next
            // diversity and the check below.
            ChordProgressionRule copy(*rules);
            ChordProgression progression;
            EXPECT_EQ(copy.GenerateProgression(progression, 16, true, 1.0f, diversity, nullptr, nullptr, 0),
                      0);
            EXPECT_EQ(progression.CountChords(), 16);
            ExpectFollowsRules(*rules, Numerals(progression), true);
        }
        // A row is kept where the rules allow: a row whose first degree opens no progression, or whose last
        // position falls on a degree without an end chord, may use up the passes and end with -102 and what
        // it found, unnamed. Whatever completes has every chord the rules allow.
        int complete = 0;
        for (uint64_t seed = 1; seed <= 30; ++seed)
        {
            SCOPED_TRACE("seed " + std::to_string(seed));
            SetGlobalRandomState({seed * 0x9E3779B97F4A7C15ull, seed});
            ChordProgressionRule copy(*rules);
            ChordProgression progression;
            const int code = copy.GenerateProgression(progression, 8, false, 0.0f, 0.0f, nullptr, nullptr, 4);
            // Only this code is tolerated, and only together with a short, unnamed progression;
            // any other code but 0 fails the test.
            if (code == rule_result::kNextChordUnreachable)
            {
                EXPECT_LT(progression.CountChords(), 8);
                EXPECT_TRUE(progression.name.IsEmpty());
                continue;
            }
            EXPECT_EQ(code, 0);
            ASSERT_EQ(progression.CountChords(), 8);
            ExpectFollowsRules(*rules, Numerals(progression), true);
            ++complete;
        }
        // Without this, a set whose rows all fail would pass, because the loop skips its checks
        // for each run that did not complete.
        EXPECT_GT(complete, 0);
    }
}

} // namespace
} // namespace generate_progression_test
