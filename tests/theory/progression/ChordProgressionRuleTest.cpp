/*
 * Checks how a set of chord rules turns weights into draw counts, draws rules from those counts,
 * and looks up, sorts, copies and learns them. The Add calls return pointers to rules the set
 * holds, so a test reads or edits a rule directly. Counts must be prepared before a draw: rules
 * with the same current chord share one bag, and its total sits on the first of them. Tests whose
 * result depends on the draw set the global random state beforehand. The learning tests also need
 * a chord library and a scale, because they start from chord names instead of numerals.
 */
#include "theory/progression/ChordProgressionRule.h"

#include "framework/PRandom.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"

#include "../TheoryTestSupport.h"
#include "RuleTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

// ---- counts

struct CountRow
{
    // A normalised weight lies between 0 and 1; some rows leave that range on purpose to pin the
    // clamping.
    float weight;
    float diversity;
    int32_t count;       // PrepareCounts
    int32_t degreeCount; // PrepareCountsForDegree, the rule matching the degree
};

// The normalised rows fit (weight × (1 - diversity) + (1 - weight) × diversity) × 20, cut to a
// whole number. Weight 0.01 at diversity 1 gives 0.99 × 20 = 19.8, so 19. Weight 0.04 at diversity
// 0 gives 0.8, so 0: the degree filter keeps that 0, while the plain preparation raises it to 1 so
// that the rule can still be drawn.
TEST(RuleCounts, FollowWeightAndDiversity)
{
    // Ordered comparisons with not-a-number are false, so it can slip through a clamp; the last
    // row pins what must come out.
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    const std::vector<CountRow> rows = {
        // "Expected": the weights as they are; a small weight keeps 1 count, but none under the degree
        // filter.
        {1.0f, 0.0f, 20, 20},
        {0.5f, 0.0f, 10, 10},
        {0.01f, 0.0f, 1, 0},
        {0.04f, 0.0f, 1, 0},
        // Halfway: every rule alike.
        {1.0f, 0.5f, 10, 10},
        {0.01f, 0.5f, 10, 10},
        {0.37f, 0.5f, 10, 10},
        // "Unexpected": likely rules turn unlikely.
        {1.0f, 1.0f, 1, 0},
        {0.01f, 1.0f, 19, 19},
        {0.5f, 1.0f, 10, 10},
        // Beyond the normalised range: clamped to 20; below zero and not-a-number: the smallest count.
        {3.0f, 0.0f, 20, 20},
        {-0.5f, 0.0f, 1, 0},
        {kNaN, 0.0f, 1, 0},
    };
    for (const CountRow& row : rows)
    {
        SCOPED_TRACE("weight " + std::to_string(row.weight) + " diversity " + std::to_string(row.diversity));
        ChordProgressionRule rules;
        cprule* rule = rules.AddTransitionRule("I", "V", row.weight);
        // Added second, so `rule` stays the head of the group and carries the total. For weight
        // 0.5 at diversity 0 the head shows 10 + 20 = 30.
        cprule* other = rules.AddTransitionRule("I", "IV", 1.0f);
        rules.PrepareCounts(row.diversity);
        EXPECT_EQ(rule->initial_count, row.count);
        EXPECT_EQ(rule->remaining, row.count);
        EXPECT_EQ(rule->mark, -1);
        EXPECT_EQ(rule->bag_total, row.count + other->initial_count) << "the head holds the group's sum";

        // For a transition the filter looks at the degree of `next`, not of `cur`: both rules
        // start from I, yet only the one leading to V keeps its counts. The second preparation
        // replaces the counts of the first.
        rules.PrepareCountsForDegree(row.diversity, 5);
        EXPECT_EQ(rule->initial_count, row.degreeCount);
        EXPECT_EQ(other->initial_count, 0) << "IV is not of degree 5";
        EXPECT_EQ(rule->bag_total, row.degreeCount);
    }
}

TEST(RuleCounts, GroupsAreTheStartListTheEndListAndEachCurrentChord)
{
    ChordProgressionRule rules;
    cprule* s1 = rules.AddStartRule("I", 1.0f);
    cprule* s2 = rules.AddStartRule("bVII", 0.5f);
    cprule* e1 = rules.AddEndRule("V", 1.0f);
    cprule* e2 = rules.AddEndRule("I", 0.5f);
    cprule* a1 = rules.AddTransitionRule("I", "V", 1.0f);
    cprule* b1 = rules.AddTransitionRule("V", "I", 1.0f);
    cprule* a2 = rules.AddTransitionRule("I", "IV", 0.5f);
    rules.PrepareCounts(0.0f);
    EXPECT_EQ(s1->bag_total, 30);
    EXPECT_EQ(e1->bag_total, 30);
    EXPECT_EQ(a1->bag_total, 30) << "I's group spans V's rule";
    EXPECT_EQ(b1->bag_total, 20);
    // The average is (1.0 + 0.5) / 2, taken from the weights and not from the counts.
    EXPECT_FLOAT_EQ(a2->group_average, 0.75f);
    EXPECT_FLOAT_EQ(s2->group_average, 0.75f);

    // The degree filter leaves the end list as PrepareCounts fills it; "bVII" has no degree.
    rules.PrepareCountsForDegree(0.0f, 7);
    EXPECT_EQ(s2->initial_count, 0);
    EXPECT_EQ(s1->bag_total, 0);
    EXPECT_EQ(e2->initial_count, 10);
    EXPECT_EQ(e1->bag_total, 30);
    EXPECT_EQ(a1->bag_total, 0);
    EXPECT_EQ(b1->bag_total, 0);
}

// The largest weight is searched for in each group separately. The start rules are divided by 20,
// V's transitions by 94 and I's single transition by its own 3, so a rule alone in its group ends
// at 1 whatever it weighed.
TEST(RuleWeights, NormalizeDividesEachGroupByItsLargest)
{
    ChordProgressionRule rules;
    cprule* s = rules.AddStartRule("I", 20.0f);
    cprule* s2 = rules.AddStartRule("V", 10.0f);
    cprule* e = rules.AddEndRule("V", 4.0f);
    cprule* t1 = rules.AddTransitionRule("V", "I", 94.0f);
    cprule* t2 = rules.AddTransitionRule("V", "VIm", 4.0f);
    cprule* t3 = rules.AddTransitionRule("I", "V", 3.0f);
    rules.NormalizeWeights();
    EXPECT_FLOAT_EQ(s->weight, 1.0f);
    EXPECT_FLOAT_EQ(s2->weight, 0.5f);
    EXPECT_FLOAT_EQ(e->weight, 1.0f);
    EXPECT_FLOAT_EQ(t1->weight, 1.0f);
    EXPECT_FLOAT_EQ(t2->weight, 4.0f / 94.0f);
    EXPECT_FLOAT_EQ(t3->weight, 1.0f);

    // With a largest weight of 0 the division is 0 / 0. Preparation must cope with the result, and
    // gives the rule the smallest count of 1.
    ChordProgressionRule zero;
    cprule* z = zero.AddStartRule("I", 0.0f);
    zero.NormalizeWeights();
    EXPECT_TRUE(std::isnan(z->weight)) << "a largest weight of 0 leaves not-a-number";
    zero.PrepareCounts(0.0f);
    EXPECT_EQ(z->initial_count, 1);
}

// ---- draws

struct DrawRow
{
    const char* label;
    float low, high; // the draw's fraction
    std::vector<float> weights;
    std::vector<int32_t> remaining; // after preparation, before the draw; empty: as prepared
    int chosen;
};

// The draw's fraction e picks position e × T in a line of all remaining counts, and the rule whose
// range covers that position wins. With T = 31, e = 0.66 gives 20.46, just inside the second
// range. Above 0.99 the last position is taken directly, which also keeps e = 1.0 from landing on
// 31, one past the end.
TEST(RuleDraw, EachCandidateOwnsARangeOfTheBag)
{
    GlobalRandomGuard guard;
    const std::vector<DrawRow> rows = {
        // Counts 20, 10, 1: T = 31, ranges [0, 20), [20, 30), [30, 31).
        {"first range", 0.0f, 0.6f, {1.0f, 0.5f, 0.01f}, {}, 0},
        {"second range", 0.66f, 0.96f, {1.0f, 0.5f, 0.01f}, {}, 1},
        {"last count below 0.99", 0.97f, 0.99f, {1.0f, 0.5f, 0.01f}, {}, 2},
        {"e = 0.995 takes T - 1", 0.994f, 0.996f, {1.0f, 0.5f, 0.01f}, {}, 2},
        {"e = 1.0 takes T - 1", 1.0f, 1.01f, {1.0f, 0.5f, 0.01f}, {}, 2},
        // With the last candidate emptied, T - 1 falls to the last one that still has counts.
        {"e = 0.995, last empty", 0.994f, 0.996f, {1.0f, 0.5f, 0.01f}, {20, 10, 0}, 1},
        {"a rule without counts is never drawn", 0.0f, 0.6f, {1.0f, 0.5f, 0.01f}, {0, 10, 1}, 1},
    };
    for (const DrawRow& row : rows)
    {
        SCOPED_TRACE(row.label);
        ChordProgressionRule rules;
        std::vector<cprule*> group;
        const char* nexts[] = {"V", "IV", "VIm"};
        for (size_t i = 0; i < row.weights.size(); ++i)
            group.push_back(rules.AddTransitionRule("I", nexts[i], row.weights[i]));
        rules.PrepareCounts(0.0f);
        if (!row.remaining.empty())
        {
            // The counts are overwritten after the preparation, which would otherwise reset them.
            // The head's total has to be rewritten as well, because the draw relies on it: {20,
            // 10, 0} makes T = 30, so T - 1 = 29 falls into the second range.
            int32_t total = 0;
            for (size_t i = 0; i < group.size(); ++i)
                total += group[i]->remaining = row.remaining[i];
            group[0]->bag_total = total;
        }
        SetGlobalRandomState(StateDrawing(row.low, row.high));
        EXPECT_EQ(rules.GetNextRule("I", false), group[static_cast<size_t>(row.chosen)]);
    }
}

// Four draws without putting back take every count exactly once, so the split of 3 to 1 holds for
// any random state. Only the order in which the rules appear depends on it.
TEST(RuleDraw, ConsumingDrawsEmptyTheBagAndTheNextDrawRefillsIt)
{
    GlobalRandomGuard guard;
    SetGlobalRandomState(kGlobalRandomStart);
    ChordProgressionRule rules;
    cprule* a = rules.AddTransitionRule("I", "V", 0.15f);  // 3 counts
    cprule* b = rules.AddTransitionRule("I", "IV", 0.05f); // 1 count
    rules.PrepareCounts(0.0f);
    ASSERT_EQ(a->bag_total, 4);
    int drawnA = 0;
    int drawnB = 0;
    for (int i = 0; i < 4; ++i)
    {
        const cprule* drawn = rules.GetNextRule("I", true);
        drawnA += drawn == a;
        drawnB += drawn == b;
        EXPECT_EQ(a->bag_total, a->remaining + b->remaining);
    }
    EXPECT_EQ(drawnA, 3);
    EXPECT_EQ(drawnB, 1);
    EXPECT_EQ(a->bag_total, 0);
    // The fifth draw finds the bag at 0 and must refill it before choosing; without the refill a
    // consuming caller would run dry after four chords.
    ASSERT_NE(rules.GetNextRule("I", true), nullptr);
    EXPECT_EQ(a->bag_total, 3) << "refilled to 4, one drawn";

    // Without consume nothing changes.
    rules.PrepareCounts(0.0f);
    rules.GetNextRule("I", false);
    EXPECT_EQ(a->bag_total, 4);
}

// A candidate here is a rule of the wanted degree, even when its count was cut to 0. If candidates
// exist but the bag is empty, the draw still returns a rule: the first candidate above 0.99,
// otherwise a fallback that may have another degree, as V does for degree 1.
TEST(RuleDraw, AnEmptyFilteredGroupAnswersWithItsFirstCandidateOrItsFallback)
{
    GlobalRandomGuard guard;
    ChordProgressionRule rules;
    cprule* fifth = rules.AddStartRule("V", 1.0f);
    cprule* tonic = rules.AddStartRule("I", 0.04f); // degree 1, but 0 counts at diversity 0
    cprule* tonicToFour = rules.AddTransitionRule("I", "IV", 0.04f);
    rules.AddTransitionRule("I", "V", 1.0f);
    for (bool consume : {false, true})
    {
        SCOPED_TRACE(consume ? "consume" : "keep");
        // Prepared again in both passes, so the consuming pass starts from the same counts as the
        // first one.
        rules.PrepareCountsForDegree(0.0f, 1);
        SetGlobalRandomState(StateDrawing(0.995f, 1.01f));
        EXPECT_EQ(rules.GetNextRule2(nullptr, consume, 1), tonic) << "the first candidate above 0.99";
        SetGlobalRandomState(StateDrawing(0.0f, 0.9f));
        EXPECT_EQ(rules.GetNextRule2(nullptr, consume, 1), fifth) << "else the first start rule";
        EXPECT_EQ(tonic->remaining, 0);
        EXPECT_EQ(fifth->bag_total, 0) << "an empty bag stays empty, never below zero";

        // Both of I's rules end at 0 counts: IV has the right degree, but 0.04 × 20 is cut to 0,
        // and V is of degree 5.
        rules.PrepareCountsForDegree(0.0f, 4);
        SetGlobalRandomState(StateDrawing(0.0f, 0.9f));
        EXPECT_EQ(rules.GetNextRule2("I", consume, 4), tonicToFour) << "the group head";
        EXPECT_EQ(tonicToFour->bag_total, 0);
    }
    // With no candidate at all the fallback does not apply, and the caller has to handle a null
    // result.
    EXPECT_EQ(rules.GetNextRule2(nullptr, false, 3), nullptr) << "no start rule of degree 3";
    ChordProgressionRule empty;
    EXPECT_EQ(empty.GetNextRule(nullptr, false), nullptr);
    EXPECT_EQ(empty.GetNextRule2(nullptr, false, 1), nullptr);
}

TEST(RuleDraw, ChordsWithoutRulesAreSimplifiedUntilSomeFollow)
{
    GlobalRandomGuard guard;
    ChordProgressionRule rules;
    cprule* fromII = rules.AddTransitionRule("II", "V", 1.0f);
    rules.PrepareCounts(0.0f);
    EXPECT_EQ(rules.GetNextRule("IIm7", false), fromII) << "IIm7 → IIm → II";
    // The text ends in "b5", which is not a suffix that can be removed, so the search stops at
    // once and never gets to IIm or II.
    EXPECT_EQ(rules.GetNextRule("IIm7b5", false), nullptr);
    EXPECT_EQ(rules.GetNextRule("IV", false), nullptr);
    // The degree draw goes on without its filter once it has simplified.
    rules.PrepareCountsForDegree(0.0f, 3);
    // V is of degree 5, so the filter for degree 3 left this rule without counts. It still comes
    // out, because IIm had to be simplified to II first.
    EXPECT_EQ(rules.GetNextRule2("IIm", false, 3), fromII);
}

// A "7" or "maj7" is removed only when something stands before it: "maj7" alone loses just its
// "7", and "7" alone stays. An "m" may leave an empty text behind. Suffixes outside these, such as
// "dim", end the simplification, which is what lets the callers' loops stop.
TEST(RuleDraw, SimplificationRemovesOneSuffixAStep)
{
    const std::vector<std::pair<const char*, const char*>> rows = {
        {"IVmaj7", "IV"},    {"IIm7", "IIm"},     {"IIm", "II"},  {"V7", "V"},
        {"VIm", "VI"},       {"maj7", "maj"},     {"7", nullptr}, {"m", ""},
        {"VIIdim", nullptr}, {"IIm7b5", nullptr}, {"", nullptr},
    };
    for (const auto& [text, simpler] : rows)
    {
        SCOPED_TRACE(text);
        char out[64];
        EXPECT_EQ(SimplifyRuleChord(text, out), simpler != nullptr);
        if (simpler != nullptr)
        {
            EXPECT_STREQ(out, simpler);
        }
    }
    char out[64];
    // The output buffer has room for 63 characters and the closing zero. The "m" is character 201,
    // so it is cut off before the suffix is looked at, and nothing is left to remove.
    const std::string longText(200, 'I');
    EXPECT_FALSE(SimplifyRuleChord((longText + "m").c_str(), out)) << "only the first 63 characters count";
}

// ---- bookkeeping

TEST(RuleBag, ExcludeSetRemainingAndRemoveKeepTheHeadTotal)
{
    ChordProgressionRule rules;
    cprule* head = rules.AddTransitionRule("I", "V", 1.0f);
    cprule* second = rules.AddTransitionRule("I", "IV", 0.5f);
    cprule* start = rules.AddStartRule("I", 1.0f);
    rules.PrepareCounts(0.0f);
    rules.ExcludeRule(second);
    EXPECT_EQ(second->remaining, 0);
    EXPECT_EQ(head->bag_total, 20);
    rules.SetRemaining(second, 4);
    EXPECT_EQ(head->bag_total, 24);
    // Going from 4 to 2 must change the total by -2, from 24 to 22. Adding the new value without
    // taking off the old one would give 26.
    rules.SetRemaining(second, 2);
    EXPECT_EQ(head->bag_total, 22) << "the total follows the change also when counts were left";
    rules.ExcludeRule(start);
    EXPECT_EQ(start->bag_total, 0);

    // This rule lives on the stack and belongs to no set, so a call that touched a head total or
    // freed it would do damage.
    cprule stranger;
    stranger.remaining = 5;
    rules.ExcludeRule(&stranger);
    EXPECT_EQ(stranger.remaining, 5) << "a rule the set does not hold is left alone";
    rules.ExcludeRule(nullptr);

    // Removing only takes the rule out of its list and passes ownership to the caller, who must
    // delete it.
    rules.RemoveRule(second);
    EXPECT_EQ(rules.transition_rules.CountItems(), 1);
    delete second; // the caller's now
    rules.RemoveRule(&stranger);
    EXPECT_EQ(rules.transition_rules.CountItems(), 1);
}

TEST(RuleSetCopy, CopiesTextsWeightsAndBagButNotThePreparation)
{
    ChordProgressionRule rules;
    rules.name = "Set";
    cprule* rule = rules.AddTransitionRule("I", "V", 0.5f);
    cprule::SetText(rule->prev1, "IV");
    rules.PrepareCounts(0.0f);
    // Changed by hand without adjusting the total, which stays at 10. The copy must therefore show
    // 7 and 10: both are copied, and the total is not added up again.
    rule->remaining = 7;

    ChordProgressionRule copy(rules);
    ASSERT_EQ(copy.transition_rules.CountItems(), 1);
    const cprule* copied = copy.transition_rules.ItemAt(0);
    EXPECT_NE(copied, rule);
    EXPECT_STREQ(copied->prev1, "IV");
    EXPECT_STREQ(copied->next, "V");
    EXPECT_EQ(copied->remaining, 7);
    EXPECT_EQ(copied->bag_total, rule->bag_total);
    EXPECT_EQ(copied->initial_count, 0) << "a copy is prepared before it is drawn from";
    // Preparation sets the mark to -1, so 0 shows that the copy did not take over that state.
    EXPECT_EQ(copied->mark, 0);
    EXPECT_EQ(std::string(copy.name.View()), "Set");

    // Assigning a set to itself must keep its rules; emptying the target before reading the source
    // would lose them.
    ChordProgressionRule& same = copy;
    copy = same;
    EXPECT_EQ(copy.transition_rules.CountItems(), 1);
    copy.AddStartRule("I", 1.0f);
    ChordProgressionRule assigned;
    assigned.AddEndRule("V", 1.0f);
    // Assignment replaces everything the target held, so its own end rule goes. The source set
    // stays without start rules, since copies share no lists.
    assigned = copy;
    EXPECT_EQ(assigned.start_rules.CountItems(), 1);
    EXPECT_EQ(assigned.end_rules.CountItems(), 0);
    EXPECT_EQ(rules.start_rules.CountItems(), 0);
}

TEST(RuleText, FieldsHoldAtMost31Characters)
{
    cprule rule;
    const std::string longText(40, 'x');
    cprule::SetText(rule.cur, longText.c_str());
    EXPECT_EQ(std::string(rule.cur), longText.substr(0, 31));
    // Writing a short text over a long one must clear the whole field, or characters of the old
    // text would remain behind the closing zero.
    cprule::SetText(rule.cur, "V");
    for (int i = 1; i < kRuleTextSize; ++i)
        EXPECT_EQ(rule.cur[i], 0) << "the rest of the field is zero";
    cprule::SetText(rule.cur, nullptr);
    EXPECT_STREQ(rule.cur, "");
}

// ---- lookups and orders

TEST(RuleLookup, FindTransitionPrefersExactThenSimplifiedFromThenSimplifiedTo)
{
    ChordProgressionRule rules;
    cprule* both = rules.AddTransitionRule("IIm", "V", 1.0f);
    cprule* toSimple = rules.AddTransitionRule("IIm7", "V", 1.0f);
    cprule* fromSimple = rules.AddTransitionRule("IIm", "V7", 1.0f);
    cprule* found = nullptr;
    EXPECT_TRUE(rules.FindTransition("IIm7", "V7", &found, true));
    EXPECT_EQ(found, fromSimple);
    rules.RemoveRule(fromSimple);
    EXPECT_TRUE(rules.FindTransition("IIm7", "V7", &found, true));
    EXPECT_EQ(found, toSimple);
    rules.RemoveRule(toSimple);
    EXPECT_TRUE(rules.FindTransition("IIm7", "V7", &found, true));
    EXPECT_EQ(found, both);
    // Without simplification only the exact pair counts. A failed search also resets the output
    // pointer, so a result from an earlier call cannot linger.
    EXPECT_FALSE(rules.FindTransition("IIm7", "V7", &found, false));
    EXPECT_EQ(found, nullptr);
    EXPECT_TRUE(rules.FindTransition("IIm", "V", nullptr, false));
    EXPECT_FALSE(rules.FindTransition("IV", "V", &found, true));
    delete fromSimple;
    delete toSimple;
}

TEST(RuleOrder, CompareRulesSortsByNumeralAccidentalAndSuffix)
{
    ChordProgressionRule rules;
    const std::vector<std::string> sorted = {"I",  "i", "bII", "II",   "IIm", "#II", "III", "iii",
                                             "IV", "V", "V7",  "bVII", "VII", "IX",  "XII", "?"};
    // Added in reverse, so the expected order can only come from the sort.
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        rules.AddStartRule(it->c_str(), 1.0f);
    rules.AddTransitionRule("V", "I", 1.0f);
    rules.AddTransitionRule("I", "V", 1.0f);
    rules.AddTransitionRule("I", "IV", 1.0f);
    rules.SortRules();
    EXPECT_EQ(NextTexts(rules.start_rules), sorted);
    EXPECT_STREQ(rules.transition_rules.ItemAt(0)->next, "IV") << "equal `cur` compares `next`";
    EXPECT_STREQ(rules.transition_rules.ItemAt(2)->cur, "V");

    cprule plain, flat;
    cprule::SetText(plain.cur, "Z");
    cprule::SetText(flat.cur, "bZ");
    EXPECT_EQ(CompareRules(&plain, &flat), 0) << "no numeral: rank 0, the accidental does not count";
}

// Weight comes first: V7 at 0.6 beats the plain V at 0.5. Among equal weights the chord kind
// decides, from the plain triad down to the ninth. The rules are added in reverse order so that
// insertion order cannot pass for sorting.
TEST(RuleOrder, CompareByWeightPutsHeavierAndSimplerChordsFirst)
{
    ChordProgressionRule rules;
    const std::vector<std::string> expected = {"V7", "V", "Vm", "Vsus4", "Vdim", "V6", "V7", "V9"};
    rules.AddTransitionRule("I", "V9", 0.5f);
    rules.AddTransitionRule("I", "V7", 0.5f);
    rules.AddTransitionRule("I", "V6", 0.5f);
    rules.AddTransitionRule("I", "Vdim", 0.5f);
    rules.AddTransitionRule("I", "Vsus4", 0.5f);
    rules.AddTransitionRule("I", "Vm", 0.5f);
    rules.AddTransitionRule("I", "V", 0.5f);
    rules.AddTransitionRule("I", "V7", 0.6f);
    // The heaviest transition of all, but it starts from II, so collecting I's followers must
    // leave it out.
    rules.AddTransitionRule("II", "V", 1.0f);
    TList<cprule*> next;
    rules.CollectNextRules("I", next);
    std::vector<std::string> texts;
    for (const cprule* rule : next)
        texts.emplace_back(rule->next);
    EXPECT_EQ(texts, expected);

    rules.AddStartRule("IV", 0.2f);
    rules.AddStartRule("I", 1.0f);
    TList<cprule*> starts;
    rules.CollectStartRules(starts);
    ASSERT_EQ(starts.CountItems(), 2);
    EXPECT_STREQ(starts.ItemAt(0)->next, "I");
}

// ---- learning

class RuleLearning : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, so no test runs on a library that did not
        // load.
        ASSERT_EQ(db.LoadListFile(nullptr, (SourceTree() / "data/Chords/DefaultChords.vqCHRD").c_str(), 0),
                  0);
    }
    TheorySettingsForTest settings;
    ChordDB db;
    Scale cMajor = ScaleOn("Major", 0, {0, 2, 4, 5, 7, 9, 11});
};

// In C major the chords C F G C read as I IV V I: one start, one end and three transitions. With
// the last argument true the weights are normalised, so rules learnt at 0.1 end at 1.
TEST_F(RuleLearning, AddProgressionLearnsStartEndAndTransitions)
{
    ChordProgressionRule rules;
    ChordProgression progression(PString("C F G C"));
    rules.AddProgression(progression, cMajor, true);
    ASSERT_EQ(rules.start_rules.CountItems(), 1);
    EXPECT_STREQ(rules.start_rules.ItemAt(0)->next, "I");
    ASSERT_EQ(rules.end_rules.CountItems(), 1);
    EXPECT_STREQ(rules.end_rules.ItemAt(0)->cur, "I");
    ASSERT_EQ(rules.transition_rules.CountItems(), 3);
    const char* pairs[][2] = {{"I", "IV"}, {"IV", "V"}, {"V", "I"}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_STREQ(rules.transition_rules.ItemAt(i)->cur, pairs[i][0]);
        EXPECT_STREQ(rules.transition_rules.ItemAt(i)->next, pairs[i][1]);
        EXPECT_FLOAT_EQ(rules.transition_rules.ItemAt(i)->weight, 1.0f) << "0.1, normalised";
    }

    // Learnt again: the rules grow rather than repeat; a pair seen twice in one pass is reinforced.
    ChordProgression again(PString("C F C F Dm7"));
    rules.AddProgression(again, cMajor, false);
    EXPECT_EQ(rules.start_rules.CountItems(), 1);
    EXPECT_EQ(rules.end_rules.CountItems(), 2);
    EXPECT_STREQ(rules.end_rules.ItemAt(1)->cur, "IIm7");
    EXPECT_FLOAT_EQ(rules.end_rules.ItemAt(1)->weight, 0.5f) << "without reinforcement new rules weigh 0.5";
    ASSERT_EQ(rules.transition_rules.CountItems(), 5);
    EXPECT_STREQ(rules.transition_rules.ItemAt(3)->cur, "IV");
    EXPECT_STREQ(rules.transition_rules.ItemAt(3)->next, "I");
    EXPECT_STREQ(rules.transition_rules.ItemAt(4)->next, "IIm7");
}

} // namespace
