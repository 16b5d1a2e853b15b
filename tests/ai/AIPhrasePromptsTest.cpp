/*
 * Checks the phrase requests from both ends: the title and prompt text that go out, and the items
 * read from the reply that comes back. Reply sets the server's answer and stays in force for the
 * following calls, a helper call with Collect fills the outcome, and LastPrompt returns the prompt
 * just sent. The checks follow each call directly with no pumping, so the call must have finished
 * when it returns. Title and prompt belong to the latest call and have to be read before the next
 * one. The long strings are exact, so any change of wording or spacing in the prompts shows up
 * here.
 */
#include "ai/AIConditions.h"
#include "tests/ai/ChatTestFixture.h"

#include <gtest/gtest.h>

using chat_test::ChatServiceTest;
using chat_test::items_outcome;

namespace
{

using AIPhrasePromptsTest = ChatServiceTest;

TEST_F(AIPhrasePromptsTest, NewPhraseExampleAndItsParts)
{
    // Three kinds of bracket: a key without '|', which is passed over, the first phrase, which is
    // taken, and a second phrase, which is ignored.
    Reply("Sure: [C major] then [0 1 C4 | 1 1 E4 | 2 2 G4] and [0 1 D4 | 1 1 F4]");
    AIConditions conditions{"Rock", "", "", ""};
    items_outcome out;
    helper.GetPhrase(conditions, "Melody", "8/4", 6, false, "", Collect(&out));
    // The double space is real: the fixed part ends in "- " and each clause starts with its own
    // space. Empty conditions add no clause. The title keeps "8/4" where the prompt says
    // "8-quarter note".
    EXPECT_EQ(
        helper.fRequestTitle,
        "phrase suggestion -  for genre 'Rock' for phrase type 'Melody' for length 8/4 using absolute notes");
    EXPECT_EQ(
        LastPrompt(),
        "Create a 8-quarter note 'Melody' phrase for genre 'Rock'. Respond in the format \"[ note_position_1 "
        "note_duration_1 note_1 | note_position_2 note_duration_2 note_2 | ... ]\".\n - Use square bracket "
        "around the phrase and the '|' character to separate notes.\n - 'note' is the note name including "
        "the "
        "octave, e.g. C4 or F#5.\n - 'note_position' and 'note_duration' are in quarter notes and can be "
        "fractional, e.g. 1.5 means 6/4.\n - 'note_position' starts from 0. Avoid mentioning 'brackets' or "
        "'parenthesis' in your reply and refrain from adding comments. Don't give any explanation, just the "
        "results.");
    // The first phrase item's parts, and only those.
    EXPECT_EQ(out.items, (std::vector<std::string>{"0 1 C4 ", " 1 1 E4 ", " 2 2 G4"}));
}

TEST_F(AIPhrasePromptsTest, TypesKindsLengthsAndBends)
{
    Reply("[1 | 1 | 2]");
    AIConditions none;
    items_outcome out;
    // With chord-relative notes, 'Chords' asks for chord lengths only; the call with 6 further
    // down asks for the notes as well. "2 bars" turns into "2-bar" in the prompt but not in the
    // title.
    helper.GetPhrase(none, "Chords", "2 bars", 3, true, "Keep it simple", Collect(&out));
    EXPECT_EQ(helper.fRequestTitle,
              "phrase suggestion -  for phrase type 'Chords' for length 2 bars using chord-relative notes");
    const std::string rhythm = LastPrompt();
    // rfind with position 0 can match only at the start, so this is a starts-with check that
    // leaves the rest of the prompt open.
    EXPECT_EQ(rhythm.rfind(
                  "Create a 2-bar harmonic rhythm for chords by specifying only the chord lengths . Respond "
                  "in the format \"[ chord_duration_1 | chord_duration_2 | ... ]\".",
                  0),
              0u);
    // The extra instruction came without a final full stop and gets one. The true flag replaces
    // "Don't give any explanation" by the request to explain.
    EXPECT_NE(
        rhythm.find(
            "add up to the provided length. Avoid mentioning 'brackets' or 'parenthesis' in your reply "
            "and refrain from adding comments. Keep it simple. Explain your choices in a few sentences."),
        std::string::npos);

    // Only lengths in quarters are reworded: "6/8" goes into the prompt as it stands.
    helper.GetPhrase(none, "Chords", "6/8", 6, false, "", Collect(&out));
    EXPECT_EQ(LastPrompt().rfind("Create a 6/8 'Chords' phrase. Respond in the format \"[ chord_duration_1 ( "
                                 "chord_notes_list_1 ) |",
                                 0),
              0u);

    // An empty length drops out of the sentence, and 0 selects the scale-relative description of
    // notes.
    helper.GetPhrase(none, "Guitar solo (with bends)", "", 0, false, "", Collect(&out));
    const std::string bends = LastPrompt();
    EXPECT_EQ(
        bends.rfind("Create a 'Guitar solo (with bends)' phrase. Use scale relative notes: 0 is the root", 0),
        0u);
    EXPECT_NE(bends.find("e.g. [60 0 1] [BEND 2] You can use 'bend and release' for notes londer than 4/4"),
              std::string::npos);
    EXPECT_NE(bends.find("[BENDR 2]"), std::string::npos);
    // The bend instructions belong to the guitar solo type, so another type must not carry them
    // over.
    helper.GetPhrase(none, "Melody", "", 3, false, "", Collect(&out));
    EXPECT_EQ(LastPrompt().find("BEND"), std::string::npos);
    EXPECT_NE(LastPrompt().find(
                  "Use chord relative notes: 0 is the chord root note, 1 is the second chord note (E in "
                  "a C major chord), 2 is the 3rd chord note (G in a C major chord), 3 is typically "
                  "the 7th note, etc. You can create chord voicings by including an optional octave "
                  "offset: add a \"-1oct\" to have a note an octave lower, \"-2oct\" to have a note 2 "
                  "octaves lower.  E.g. \"1-2oct\" means the second chord note transposed 2 octaves "
                  "lower.  Respond in the format"),
              std::string::npos);
    // A reply without a phrase item gives an empty list.
    Reply("[C] [Am F]");
    helper.GetPhrase(none, "", "", 7, false, "", Collect(&out));
    // The shortest prompt: no type, no length, and 7 brings no description of a note format.
    EXPECT_EQ(LastPrompt(),
              "Create a phrase. Avoid mentioning 'brackets' or 'parenthesis' in your reply and refrain "
              "from adding comments. Don't give any explanation, just the results.");
    // The earlier calls left items in the same outcome, so an empty list also shows that Collect
    // replaces them instead of adding to them.
    EXPECT_TRUE(out.items.empty());
}

TEST_F(AIPhrasePromptsTest, VariationClauses)
{
    Reply("[0 1 C4 | 1 1 D4]");
    AIConditions both{"Jazz", "Dreamy", "", ""};
    items_outcome out;
    helper.GetPhraseVariation(both, "[0 1 C4 | 1 1 E4]", "", "4/4", 6, false, "", Collect(&out));
    // The empty phrase type adds no clause here, and below it is missing from the list of things
    // the variation should suit.
    EXPECT_EQ(helper.fRequestTitle, "phrase variation suggestion -  for genre 'Jazz' for mood 'Dreamy' for "
                                    "length 4/4 using absolute notes");
    const std::string prompt = LastPrompt();
    EXPECT_EQ(prompt.rfind(
                  "I give you a 4-quarter note phrase for genre 'Jazz' with a 'Dreamy' mood. Please modify "
                  "it to better suit the genre and mood .  The provided phrase is in the format",
                  0),
              0u);
    // The input phrase goes in unchanged, brackets included, after the format description and
    // before the closing instruction.
    EXPECT_NE(
        prompt.find("starts from 0. Avoid mentioning 'brackets' or 'parenthesis' in your reply and refrain "
                    "from adding comments.The input phrase:\n[0 1 C4 | 1 1 E4] Don't give any explanation, "
                    "just the results."),
        std::string::npos);
    EXPECT_EQ(out.items, (std::vector<std::string>{"0 1 C4 ", " 1 1 D4"}));

    // The list names only what is given: no genre here, but a mood and a type, joined by "and".
    AIConditions moodOnly{"", "Calm", "", ""};
    helper.GetPhraseVariation(moodOnly, "[0 1 0]", "Bass", "", 0, false, "", Collect(&out));
    EXPECT_NE(LastPrompt().find("better suit the mood and phrase type . "), std::string::npos);
    AIConditions none;
    // With no condition and no type the list is empty, and 9, like 7 above, adds no format
    // description, so the next sentence follows at once.
    helper.GetPhraseVariation(none, "[0 1 0]", "", "", 9, false, "", Collect(&out));
    EXPECT_NE(LastPrompt().find("better suit the .  Avoid mentioning"), std::string::npos);
}

} // namespace
