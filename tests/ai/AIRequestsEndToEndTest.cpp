// Canned replies of the test server through the prompts into the song and the rule set.
#include "ai/AIChordReplacement.h"
#include "ai/AIChordRules.h"
#include "ai/AISongSetup.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "tests/ai/ChatTestFixture.h"
#include "tests/theory/TheoryTestSupport.h"
#include "theory/ChordProgression.h"
#include "theory/progression/ChordProgressionRule.h"

#include <gtest/gtest.h>

using chat_test::ChatServiceTest;
using chat_test::items_outcome;

namespace
{

// The base fixture brings the test server and a helper pointed at it. The two libraries are
// members, so they last until the test's checks are done.
class AIRequestsEndToEndTest : public ChatServiceTest
{
protected:
    TestScaleLibrary scales;
    TestChordLibrary chords;
};

TEST_F(AIRequestsEndToEndTest, ChordRulesReplyBecomesTheRuleSet)
{
    // Rule lines and prose are mixed on purpose: the rules have to be found on both sides of a
    // line that also contains a colon but is no rule.
    Reply("I : I(0.5), IV(0.3), V(0.6)\nHere are the rules:\nV7 : I (1)\nThe [V7] resolves <home>.");
    ChordProgressionRule rules;
    PString explanation;
    helper.GetChordRules("Major", 1, "",
                         [&](int code, const PString& reply, TArray<PString>& items)
                         {
                             // ASSERT leaves just the callback. If the code is not 0, rules and
                             // explanation stay empty and the checks below fail as well.
                             ASSERT_EQ(code, 0);
                             // The parsed items feed the rule set, while the explanation is taken
                             // from the raw reply, so both come from one answer.
                             FillChordRulesFromReply(items, "Major", rules);
                             explanation = ExplanationBubbleMarkup(ChordRulesExplanation(reply));
                         });
    EXPECT_EQ(rules.start_rules.CountItems(), 2);
    EXPECT_EQ(rules.end_rules.CountItems(), 2);
    ASSERT_EQ(rules.transition_rules.CountItems(), 4);
    EXPECT_STREQ(rules.transition_rules.ItemAt(3)->cur, "V7");
    EXPECT_STREQ(rules.transition_rules.ItemAt(3)->next, "I");
    // The rule lines are gone from the explanation; [V7] has become bold and <home> italic.
    EXPECT_EQ(explanation, "Here are the rules:\nThe [b]V7[/b] resolves [i]home[/i].");
}

TEST_F(AIRequestsEndToEndTest, GenreStructureAndVersesBuildTheSong)
{
    Song song;
    // Filled by the structure step and then passed to the second prompt and to
    // ApplyAIVerseProgressions, so the two requests can't be swapped.
    TArray<PString> units;
    Reply("<Intro, 4, 4/4>\n<Verse, 8, 4/4>\n<Chorus, 8, 4/4>");
    helper.GetStructureForGenre("Pop", 0,
                                [&](int code, const PString&, TArray<PString>& items)
                                {
                                    ASSERT_EQ(code, 0);
                                    ApplyAIStructure(song, items, units);
                                });
    // Replaces the structure answer for the same path, so it must come after the first request.
    Reply("<Intro> [C major] [C G]\n<Verse> [A minor] [Am F C G]\n<Chorus> [F major] [F C]");
    AIConditions conditions;
    helper.GetKeyAndChordProgressionForVerses(conditions, units,
                                              [&](int code, const PString&, TArray<PString>& items)
                                              {
                                                  ASSERT_EQ(code, 0);
                                                  ApplyAIVerseProgressions(song, items, units);
                                              });
    SongFragment* root = song.GetRootFragment();
    // Lines follow from the bars: 8 bars at 4 per line make 2 lines. Slots are the chords of a
    // part's progression, counted on its first line.
    const struct
    {
        const char* name;
        const char* scale;
        int lines;
        int slots;
    } expected[] = {{"Intro", "C Major", 1, 2}, {"Verse", "A Minor", 2, 4}, {"Chorus", "F Major", 2, 2}};
    // Before: the song's default part. After: one part per structure item, each with its key and chords.
    ASSERT_EQ(root->CountChildren(), 3);
    // The root has the key of the first part.
    EXPECT_EQ(root->scale.GetName(), "C Major");
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(expected[i].name);
        SongFragment* part = root->ChildAt(i);
        EXPECT_EQ(part->name, expected[i].name);
        EXPECT_EQ(part->CountChildren(), expected[i].lines);
        EXPECT_EQ(part->ChildAt(0)->CountChildren(), expected[i].slots);
        EXPECT_EQ(part->scale.GetName(), expected[i].scale);
    }
}

} // namespace
