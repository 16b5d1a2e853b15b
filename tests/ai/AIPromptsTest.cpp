/*
 * Checks the chord, track, structure, progression and rule requests against a scripted server,
 * along with the rule line filter and the option lists. Each test sets a reply, calls the helper
 * with Collect, then compares the title, the last prompt and the items parsed from the reply. One
 * reply serves all calls up to the next Reply, and an outcome used again holds the results of the
 * latest call. Prompts are compared as exact text or by fragments, so a reworded prompt in the
 * helper needs the matching change here.
 */
#include "ai/AIConditions.h"
#include "ai/AIOptionLists.h"
#include "tests/ai/ChatTestFixture.h"

#include <gtest/gtest.h>

using chat_test::ChatServiceTest;
using chat_test::items_outcome;

namespace
{

using AIPromptsTest = ChatServiceTest;

// Keeps the order given, which matters: GetChordSuggestion decides by position which chords are
// context and which are replaced.
TArray<PString> Names(std::initializer_list<const char*> names)
{
    TArray<PString> list;
    for (const char* name : names)
        list.Add(PString(name));
    return list;
}

TEST_F(AIPromptsTest, ChordSuggestionExampleIsSentExactly)
{
    Reply("[Dm]\n");
    AIConditions conditions{"Rock", "", "", ""};
    TArray<PString> chords = Names({"C", "F", "G"});
    items_outcome out;
    // The first two flags mark the first and the last name as context, so of C, F, G only F goes
    // into parentheses and into the title. A null extra instruction adds nothing to the prompt.
    helper.GetChordSuggestion(conditions, chords, true, true, false, nullptr, Collect(&out));
    EXPECT_EQ(helper.fRequestTitle, "chord replacement - for [F]");
    EXPECT_EQ(LastPrompt(),
              "I have the following chords in my composition: C, (F), G. Suggest a replacement chord "
              "for the one in parenthesis for genre 'Rock'. Start your reply with a single suggested "
              "chord in square brackets, followed by newline. Avoid mentioning 'brackets' or "
              "'parenthesis' in your reply and refrain from adding comments. Don't give any "
              "explanation, just the results.");
    EXPECT_EQ(out.calls, 1);
    EXPECT_EQ(out.items, (std::vector<std::string>{"Dm"}));
    EXPECT_TRUE(helper.fSingleRequest);
    // One more than after a failed request in the transport test, which leaves 2.
    EXPECT_EQ(helper.fConversation.CountItems(), 3);
}

TEST_F(AIPromptsTest, ChordSuggestionPluralTextsConditionsAndExtraInstruction)
{
    // The last bracket is never closed; its item then runs to the end of the reply.
    Reply("[Am] [Dm] [Em] and [unclosed Bb");
    // A leading '!' marks an influence instead of a genre: the prompt says "in the influence of"
    // and drops the mark. The fields are genre, mood, complexity and key, in that order.
    AIConditions conditions{"!Miles Davis", "Joyful", "Extended Chords (9th, 11th, 13th chords)", "C major"};
    // Five names with both flags leave three to replace, which switches the prompt to its plural
    // wording.
    TArray<PString> chords = Names({"C", "F", "G", "Am", "E"});
    items_outcome out;
    helper.GetChordSuggestion(conditions, chords, true, true, true, "Use jazz voicings", Collect(&out));
    EXPECT_EQ(helper.fRequestTitle, "chord replacement - for [F, G, Am]");
    EXPECT_EQ(
        LastPrompt(),
        "I have the following chords in my composition: C, (F), (G), (Am), E. Suggest replacement chords for "
        "the ones in parenthesis in the influence of 'Miles Davis' with a 'Joyful' mood using harmonic "
        "complexity 'Extended Chords (9th, 11th, 13th chords)' for key 'C major'. Start your reply with the "
        "suggested chords, each chord in square brackets separated by spaces, followed by newline. Avoid "
        "mentioning 'brackets' or 'parenthesis' in your reply and refrain from adding comments. Use jazz "
        "voicings. Explain your choice in a few sentences.");
    EXPECT_EQ(out.items, (std::vector<std::string>{"Am", "Dm", "Em", "unclosed Bb"}));

    // Three names with both flags: one chord to replace, the singular texts; "!" ends the instruction.
    chords = Names({"C", "F", "G"});
    AIConditions none;
    helper.GetChordSuggestion(none, chords, true, true, false, "Be bold!", Collect(&out));
    EXPECT_NE(
        LastPrompt().find("Suggest a replacement chord for the one in parenthesis. Start your reply with a "
                          "single suggested chord"),
        std::string::npos);
    // "Be bold!" already ends a sentence and gets no full stop, unlike "Use jazz voicings" above.
    EXPECT_NE(LastPrompt().find("comments. Be bold! Don't give"), std::string::npos);
    // Without context flags every name is replaced.
    chords = Names({"C", "F"});
    helper.GetChordSuggestion(none, chords, false, false, false, "", Collect(&out));
    EXPECT_EQ(helper.fRequestTitle, "chord replacement - for [C, F]");
    // The literal is exactly 60 characters long, the same as the substr; change both together.
    EXPECT_EQ(LastPrompt().substr(0, 60), "I have the following chords in my composition: (C), (F). Sug");
}

TEST_F(AIPromptsTest, GenreQuestionsUseTheGenreWord)
{
    // As with square brackets, an unclosed "<drums" still counts as an item.
    Reply("A song has <melody>, <bass> and <drums");
    items_outcome out;
    // A null genre falls back to Pop, and so does an empty one in the structure question below.
    helper.GetTracksForGenre(nullptr, Collect(&out));
    EXPECT_EQ(helper.fRequestTitle, "setting up composition");
    EXPECT_EQ(LastPrompt(),
              "What tracks are in a simple Pop song? Reply shortly with the track function in angle "
              "brackets, e.g. <melody>, <bass>, etc.");
    EXPECT_EQ(out.items, (std::vector<std::string>{"melody", "bass", "drums"}));
    helper.GetTracksForGenre("!Queen", Collect(&out));
    // A genre goes in bare, as in "simple Pop song", but a name marked with '!' appears in quotes
    // and without the mark.
    EXPECT_EQ(LastPrompt().substr(0, 39), "What tracks are in a simple 'Queen' son");

    Reply("<intro, 4, 4/4> <verse, 16, 4/4>");
    helper.GetStructureForGenre("Jazz", 0, Collect(&out));
    EXPECT_EQ(helper.fRequestTitle, "setting up structure");
    EXPECT_EQ(LastPrompt(),
              "What is the structure of a simple Jazz song? Reply shortly with the structure item in "
              "angle brackets. Include number of bars after the name as an integer, as well as the "
              "time signature, e.g. <intro, 4, 4/4>.");
    // Only the angle brackets separate items. The commas inside stay, so name, bars and time
    // signature arrive as one text.
    EXPECT_EQ(out.items, (std::vector<std::string>{"intro, 4, 4/4", "verse, 16, 4/4"}));
    helper.GetStructureForGenre("", 1, Collect(&out));
    EXPECT_EQ(LastPrompt().substr(0, 45), "What is the structure of a typical Pop song? ");
    // The number picks the wording: 0 is simple, 1 typical, and 7 gives complex with "Be
    // creative." added.
    helper.GetStructureForGenre("Metal", 7, Collect(&out));
    EXPECT_EQ(LastPrompt(),
              "What is the structure of a complex Metal song? Be creative. Reply shortly with the "
              "structure item in angle brackets. Include number of bars after the name as an integer, "
              "as well as the time signature, e.g. <intro, 4, 4/4>.");
}

TEST_F(AIPromptsTest, ChordProgressionPromptTitleAndItems)
{
    // While the key is being asked for, the first bracket is the key and stays whole. The second
    // is split at spaces, except inside quotes, so "F maj" remains one item with its quotes.
    Reply("Key: [C major]\nChords: [C Am7 \"F maj\" G]\nEnjoy.");
    AIConditions empty;
    items_outcome out;
    helper.GetChordProgression(empty, false, Collect(&out));
    EXPECT_EQ(helper.fRequestTitle, "chord progression suggestion - ");
    // The call writes the default genre into the caller's conditions, so a later call with the
    // same object would name Pop in its title. The title of this call still has no genre clause.
    EXPECT_EQ(empty.genre, "Pop");
    EXPECT_EQ(LastPrompt(),
              "Suggest a key and a chord progression in that key for genre 'Pop'. Start with the key "
              "in square brackets then include the chords in square brackets separated by spaces, "
              "e.g. [C major] [C Am7].");
    EXPECT_EQ(out.items, (std::vector<std::string>{"C major", "C", "Am7", "\"F maj\"", "G"}));

    // A given key changes the question: the prompt asks for chords in that key, and the reply
    // holds a single bracket, read as chords from the start.
    AIConditions full{"Rock", "Joyful", "Minimalist (Repetitive, simple structures)", "C major"};
    Reply("[C  Am7]");
    helper.GetChordProgression(full, true, Collect(&out));
    EXPECT_EQ(helper.fRequestTitle,
              "chord progression suggestion -  for genre 'Rock' for mood 'Joyful' for "
              "complexity 'Minimalist (Repetitive, simple structures)' for key 'C major'");
    EXPECT_EQ(LastPrompt(),
              "Suggest a chord progression in 'C major' key for genre 'Rock' with a 'Joyful' mood "
              "using harmonic complexity 'Minimalist (Repetitive, simple structures)'. Include the "
              "chords in square brackets separated by spaces, e.g. [C Am7]. Below the results write a "
              "few sentences about the suggested progression.");
    // The two spaces in the reply produce no empty item between the chords.
    EXPECT_EQ(out.items, (std::vector<std::string>{"C", "Am7"}));

    Reply("No brackets at all");
    helper.GetChordProgression(full, false, Collect(&out));
    // Text without brackets is no failure, just an empty list, which replaces the items of the
    // call before.
    EXPECT_TRUE(out.items.empty());
}

TEST_F(AIPromptsTest, VersesAndRulesPrompts)
{
    Reply("<Intro> [C major] [C Am7]\n<Verse> [A minor] [Am F C G]");
    // The key given here must appear in neither title nor prompt, since the question itself asks
    // for a key for each unit.
    AIConditions conditions{"", "Somber", "", "ignored key"};
    items_outcome out;
    helper.GetKeyAndChordProgressionForVerses(conditions, Names({"Intro", "Verse"}), Collect(&out));
    EXPECT_EQ(helper.fRequestTitle, "chord progression suggestion -  for mood 'Somber'");
    EXPECT_EQ(LastPrompt(),
              "Suggest a key and chord progressions in that key with a 'Somber' mood for each "
              "structure units: Intro, Verse. Reply in the format <structure unit> [scale] [chords "
              "separated by spaces], e.g. <Intro> [C major] [C Am7].");
    // A flat list that alternates key and chords: unit n, counted from 0, has its key at 2n and
    // its chords at 2n + 1. The unit names are dropped and each chord bracket stays whole, unlike
    // in GetChordProgression.
    EXPECT_EQ(out.items, (std::vector<std::string>{"C major", "C Am7", "A minor", "Am F C G"}));

    // Each line tests one reason to keep or drop it. The heading and "vi : ii, IV" have a colon
    // but no weight, the last line has a weight but no colon. The mixed line ends check that no
    // '\r' is left in an item.
    Reply("I : I(0.5), IV(0.3)\r\nHere are the rules:\n\nV : I (1)\nvi : ii, IV\nNo colon (0.5)");
    helper.GetChordRules("C Major", 0, "", Collect(&out));
    EXPECT_EQ(helper.fRequestTitle, "chord rules suggestion -  for scale/key 'C Major'");
    EXPECT_EQ(out.items, (std::vector<std::string>{"I : I(0.5), IV(0.3)", "V : I (1)"}));
    const std::string prompt = LastPrompt();
    EXPECT_EQ(
        prompt.rfind("Set up chord rules to specify which chords can follow a single specific chord, with "
                     "weights/probabilities assigned to each 'next' chord. Use the universal notation",
                     0),
        0u);
    EXPECT_NE(
        prompt.find("is \"<source chord> : <target chord1> (weight1), <target chord2> (weight2) ...\", for "
                    "example \"I : I(0.5), IV(0.3), V(0.6)\"... Please generate rules for the 'C Major' "
                    "scale."),
        std::string::npos);
    // With 0 the prompt forbids an explanation; the call with 1 below asks for one after the
    // results.
    EXPECT_NE(
        prompt.find("strictly on the 'C Major' scale. For chord names don't use special UTF-8 characters for "
                    "diminished, use 'dim' instead. Avoid mentioning 'brackets' or 'parenthesis' in your "
                    "reply and refrain from adding comments. Don't give any explanation, just the results, "
                    "each source chords and its 'next' chords in a separate line."),
        std::string::npos);
    // An empty scale leaves the clause out of the title, and "More" gets its full stop.
    helper.GetChordRules("", 1, "More", Collect(&out));
    EXPECT_EQ(helper.fRequestTitle, "chord rules suggestion - ");
    EXPECT_NE(
        LastPrompt().find("comments. More. Respond with the results for each source chords and its 'next' "
                          "chords in a separate line, then explain your choices in a few sentences."),
        std::string::npos);
}

TEST_F(AIPromptsTest, FailuresReachTheCallbackWithAnEmptyList)
{
    // "length" is the finish reason of a reply cut off at the token limit. It counts as a failure,
    // so even the complete "[C]" is not handed out as an item, and the message takes the place of
    // the reply text.
    server.SetJsonReply("completions", chat_test::ChatReply("[C] cut", "length"));
    items_outcome out;
    AIConditions conditions;
    helper.GetChordProgression(conditions, false, Collect(&out));
    EXPECT_EQ(out.calls, 1);
    EXPECT_EQ(out.code, -1);
    EXPECT_EQ(out.reply, "Reply token limit reached, increase the maximum reply token count.");
    EXPECT_TRUE(out.items.empty());
    // Not running: the status first, then the request's own outcome.
    helper.fService = 0;
    helper.Reset();
    items_outcome twice;
    helper.GetTracksForGenre("Pop", Collect(&twice));
    // The callback must therefore cope with more than one call for a single request.
    EXPECT_EQ(twice.calls, 2);
}

TEST(AIRuleLines, WeightInParenthesesAndAColon)
{
    EXPECT_TRUE(IsAIRuleTextLine("I : I(0.5)"));
    // Whole numbers count as weights too, and the space before the parenthesis does not matter.
    EXPECT_TRUE(IsAIRuleTextLine("V: I (12)"));
    EXPECT_FALSE(IsAIRuleTextLine("I - I(0.5)"));
    // A digit has to follow the parenthesis directly, so ".5" is no weight although "0.5" is.
    EXPECT_FALSE(IsAIRuleTextLine("I : I(.5)"));
    EXPECT_FALSE(IsAIRuleTextLine("Here are the rules:"));
}

TEST(AIOptionLists, ListsHoldTheirEntriesOnce)
{
    // Comparing addresses shows that each call returns the same list, not a new copy.
    EXPECT_EQ(&GetAIMoods(), &GetAIMoods());
    // The count is fatal because the lines below dereference ItemAt: with 21 entries, 20 is the
    // last valid index. Count, first and last entry together reveal an entry added, lost or moved
    // at either end.
    ASSERT_EQ(GetAIMoods().CountItems(), 21);
    EXPECT_STREQ(*GetAIMoods().ItemAt(0), "Unspecified");
    EXPECT_STREQ(*GetAIMoods().ItemAt(20), "Bittersweet");
    ASSERT_EQ(GetAIComplexities().CountItems(), 16);
    // The same text serves as a condition in the chord progression test, where it goes into the
    // prompt word for word.
    EXPECT_STREQ(*GetAIComplexities().ItemAt(12), "Minimalist (Repetitive, simple structures)");
    ASSERT_EQ(GetAIGenres().CountItems(), 18);
    EXPECT_STREQ(*GetAIGenres().ItemAt(0), "Pop");
    EXPECT_STREQ(*GetAIGenres().ItemAt(17), "Gospel");
    ASSERT_EQ(GetAIPhraseTypes().CountItems(), 7);
    // This is the text for which GetPhrase adds its bend instructions in AIPhrasePromptsTest, so a
    // new label here has to be matched there.
    EXPECT_STREQ(*GetAIPhraseTypes().ItemAt(6), "Guitar solo (with bends)");
}

} // namespace
