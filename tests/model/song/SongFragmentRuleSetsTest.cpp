#include "model/song/SongFragment.h"

#include "theory/Scale.h"
#include "theory/progression/ChordProgressionRuleDB.h"

#include <gtest/gtest.h>

#include <string>

namespace song_fragment_rule_sets_test
{

namespace
{
// A root whose scale is named as a case says, holding the fragment under test; the rule library holds the
// thirteen built-in sets.
struct RuleSetCase
{
    const char* scaleName;
    const char* ruleSet;
    bool overridden;
    const char* expected;
    bool result;
};

Scale Named(const char* name)
{
    Scale scale("Major", 0, nullptr);
    scale.name = name;
    return scale;
}
} // namespace

TEST(SongFragmentRuleSets, EachFragmentMovesToTheVariantOfItsMode)
{
    const ChordProgressionRuleDB library(nullptr);
    const RuleSetCase cases[] = {
        {"Major", "Pop Minor Scale Rules", false, "Pop Major Scale Rules", true},
        {"Minor", "Pop Major Scale Rules", false, "Pop Minor Scale Rules", true},
        {"Major", "Pop Major Scale Rules", false, "Pop Major Scale Rules", true},
        // No set of the rebuilt name: the default set of the tonality.
        {"Major", "Galant Harmonic Minor Scale Rules", false, "Default Major Scale Rules", true},
        // No tonality word to swap: the name is emptied, then the default set is found.
        {"Major", "Verse Rules", false, "Default Major Scale Rules", true},
        {"Dorian", "Pop Major Scale Rules", false, "Dorian Scale Rules v1", true},
        {"Mixolydian", "Pop Major Scale Rules", false, "Mixolydian Scale Rules v1", true},
        {"Aeolian", "Pop Major Scale Rules", false, "Aeolian Minor Scale Rules v1", true},
        // No Locrian set and no mode word at all: the name stays.
        {"Locrian", "Pop Major Scale Rules", false, "Pop Major Scale Rules", false},
        {"Blues", "Pop Major Scale Rules", false, "Pop Major Scale Rules", false},
        {"Major", "", false, "", false},
        // A chosen set stays whatever the scale; one the library lacks is cleared.
        {"Minor", "Pop Major Scale Rules", true, "Pop Major Scale Rules", false},
        {"Minor", "Gone Rules", true, "", true},
    };
    for (const RuleSetCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.scaleName) + " / " + c.ruleSet);
        SongFragment root;
        root.scale = Named(c.scaleName);
        auto* part = new SongFragment;
        root.AddChild(part);
        part->ruleSetName = c.ruleSet;
        part->ruleSetOverride = c.overridden;
        EXPECT_EQ(root.AdaptRuleSetToScale(nullptr), c.result);
        EXPECT_EQ(std::string(part->ruleSetName.View()), c.expected);
    }
}

// Only the edited fragment's own move counts; the others still move.
TEST(SongFragmentRuleSets, TheResultReportsTheEditedFragmentOnly)
{
    const ChordProgressionRuleDB library(nullptr);
    SongFragment root;
    root.scale = Named("Minor");
    auto* first = new SongFragment;
    auto* second = new SongFragment;
    root.AddChild(first);
    root.AddChild(second);
    first->ruleSetName = "Pop Major Scale Rules";
    second->ruleSetName = "Pop Major Scale Rules";

    EXPECT_FALSE(root.AdaptRuleSetToScale(&root)) << "the root has no rule set of its own";
    EXPECT_EQ(std::string(first->ruleSetName.View()), "Pop Minor Scale Rules");
    EXPECT_EQ(std::string(second->ruleSetName.View()), "Pop Minor Scale Rules");

    first->ruleSetName = "Pop Major Scale Rules";
    EXPECT_TRUE(root.AdaptRuleSetToScale(second)) << "second's set is found again";
    EXPECT_EQ(std::string(first->ruleSetName.View()), "Pop Minor Scale Rules");
}
} // namespace song_fragment_rule_sets_test
