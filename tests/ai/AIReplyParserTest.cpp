/*
 * Checks how a chat reply is split into text, chords, scales, progressions, phrases, commands and
 * error lines. The tests work outwards: first how one bracketed item is classified, then how
 * single words are told apart as durations, pitches or note names, then whole replies through
 * ParseAIReply. A whole reply gives two results that belong together: the ordered blocks, and an
 * AIReplyObjects that collects the musical objects found. ExpectLayout reduces the blocks to kind,
 * text and number of inline objects, so that a test can state a layout as a small table.
 */
#include "ai/AIReplyParser.h"

#include "model/phrase/PhraseDef.h"
#include "tests/theory/TheoryTestSupport.h"
#include "theory/ChordProgression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Copies the list into standard strings, so that EXPECT_EQ can compare it with a case's word list
// in one step and print both when they differ.
std::vector<std::string> Texts(const TArray<PString>& list)
{
    std::vector<std::string> out;
    for (const PString& item : list)
        out.emplace_back(item.View());
    return out;
}

// googletest builds a new fixture for each test, so the scale library lives as long as one test.
// The token checks further down are a plain TEST and run without it.
class AIReplyParserTest : public testing::Test
{
protected:
    TestScaleLibrary scales;
};

TEST_F(AIReplyParserTest, ClassifiesItems)
{
    // Small differences decide the kind. "[C, Major]" and "[C,Major]" give the same two words, yet
    // the first is a scale and the second a progression. "[0 60]" is a phrase of duration and
    // pitch, while "[0 0]" is a progression because 0 is no pitch. A phrase is split at "|" with
    // its spaces kept, so its "words" are whole segments; the other kinds are split into single
    // words. "[1 ( 0 2 )]" becomes a phrase once a second segment follows.
    const struct
    {
        const char* item;
        uint8_t kind;
        const char* content;
        std::vector<std::string> words;
    } cases[] = {
        {"[Am7]", reply_item::kChord, "Am7", {"Am7"}},
        {"[hello]", reply_item::kChord, "hello", {"hello"}},
        {"[60]", reply_item::kChord, "60", {"60"}},
        {"[  IV]", reply_item::kChord, "IV", {"IV"}},
        {"[this is text]", reply_item::kProgression, "this is text", {"this", "is", "text"}},
        {"[C Am F G]", reply_item::kProgression, "C Am F G", {"C", "Am", "F", "G"}},
        {"[C Major]", reply_item::kScale, "C Major", {"C", "Major"}},
        {"[d dorian]", reply_item::kScale, "d dorian", {"d", "dorian"}},
        {"[C, Major]", reply_item::kScale, "C, Major", {"C", "Major"}},
        {"[C,Major]", reply_item::kProgression, "C,Major", {"C", "Major"}},
        {"[C Bebop Nonsense]", reply_item::kProgression, "C Bebop Nonsense", {"C", "Bebop", "Nonsense"}},
        {"[BEND 2]", reply_item::kProgression, "BEND 2", {"BEND", "2"}},
        {"[0 1 C4]", reply_item::kPhrase, "0 1 C4", {"0 1 C4"}},
        {"[1/4 60]", reply_item::kPhrase, "1/4 60", {"1/4 60"}},
        {"[0 60]", reply_item::kPhrase, "0 60", {"0 60"}},
        {"[0 0]", reply_item::kProgression, "0 0", {"0", "0"}},
        {"[1 ( 0 2 )]", reply_item::kProgression, "1 ( 0 2 )", {"1", "(", "0", "2", ")"}},
        {"[1 ( 0 2 ) | 1 ( 4 )]", reply_item::kPhrase, "1 ( 0 2 ) | 1 ( 4 )", {"1 ( 0 2 ) ", " 1 ( 4 )"}},
        {"[0 1 C4 | BEND 2]", reply_item::kPhrase, "0 1 C4 | BEND 2", {"0 1 C4 ", " BEND 2"}},
        {"[a [b] c]", reply_item::kProgression, "a [b", {"a", "[b"}},
        {"[]", reply_item::kEmpty, "", {}},
        {"[   ]", reply_item::kEmpty, "", {}},
        {"{do this now}", reply_item::kCommand, "do this now", {"do", "this", "now"}},
        {"Am7]", reply_item::kInvalid, "", {}},
        {"[Am7", reply_item::kInvalid, "", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.item);
        PString content;
        TArray<PString> words;
        EXPECT_EQ(ClassifyReplyItem(c.item, &content, &words), c.kind);
        // For an invalid item the returned kind is what counts; the test leaves open what content
        // and words then hold.
        if (c.kind == reply_item::kInvalid) continue;
        EXPECT_EQ(content, c.content);
        EXPECT_EQ(Texts(words), c.words);
    }
}

TEST(AIReplyTokens, DurationsPitchesAndNoteNames)
{
    // A plain 0 is a duration, but a fraction needs a numerator above zero: "0/4" fails.
    // Denominators pass up to 256, so "1/256" is read and "1/257" is not.
    for (const char* word : {"0", "1.5", "+2", "1/4", "3/8", "1/256", "1/3"})
        EXPECT_TRUE(IsReplyDurationToken(word)) << word;
    for (const char* word : {"-1", "1/0", "1/257", "0/4", "1/2/3", "C4", "1..5", "x/4"})
        EXPECT_FALSE(IsReplyDurationToken(word)) << word;
    // Plain numbers are decimal from 1 to 127: "010" passes, while "0", "128" and "0x10" fail. A
    // note name may come without an octave, and a number may carry an octave shift as in "2+1oct",
    // but the shift alone is no pitch.
    for (const char* word : {"1", "127", "010", "C4", "c#4", "Bb3", "H2", "G9", "2+1oct", "0-1oct", "C"})
        EXPECT_TRUE(IsReplyPitchToken(word)) << word;
    for (const char* word :
         {"0", "128", "-5", "0x10", "oct", "+1oct", "G10", "C-1", "X4", "(", "C4x", "hello"})
        EXPECT_FALSE(IsReplyPitchToken(word)) << word;
    // This looks at the start of the word and not at the whole of it, so "bogus" passes for its b.
    // It can't replace a full chord or pitch check.
    for (const char* word : {"C", "db", "E♭", "hb", "Am7", "bogus"})
        EXPECT_TRUE(StartsWithNoteName(word)) << word;
    for (const char* word : {"I", "x", "", "1"})
        EXPECT_FALSE(StartsWithNoteName(word)) << word;
}

// Holds the number of inline objects and not their kinds, so a test that cares about the kind has
// to look at the block itself.
struct layout_row
{
    AIReplyBlockKind kind;
    std::string text;
    size_t inlines;
};

std::vector<layout_row> Layout(const std::vector<ai_reply_block>& blocks)
{
    std::vector<layout_row> rows;
    for (const ai_reply_block& block : blocks)
        rows.push_back({block.kind, std::string(block.text.View()), block.inlines.size()});
    return rows;
}

void ExpectLayout(const std::vector<ai_reply_block>& blocks, const std::vector<layout_row>& expected)
{
    const auto rows = Layout(blocks);
    // The sizes must match before the loop indexes both lists. ASSERT leaves just this helper, so
    // the calling test goes on after a mismatch.
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].kind, expected[i].kind);
        EXPECT_EQ(rows[i].text, expected[i].text);
        EXPECT_EQ(rows[i].inlines, expected[i].inlines);
    }
}

using K = AIReplyBlockKind;

TEST_F(AIReplyParserTest, ReplyWithoutItemsIsOneLabelAsReceived)
{
    AIReplyObjects objects;
    // Without an item in the reply, the think tags and code fences stay visible. The tags turn
    // into bold text, and the lone bracket gets a zero-width space after it, which keeps it from
    // reading as the start of a markup tag.
    ExpectLayout(
        ParseAIReply("<think>hm</think> Just words ```x``` and a [ lone bracket", kAbsoluteNotes, objects),
        {{K::Text, "[b]think[/b]hm[b]/think[/b] Just words ```x``` and a [\u200B lone bracket", 0}});
}

TEST_F(AIReplyParserTest, ChordsInlineProgressionsAsBlocks)
{
    AIReplyObjects objects;
    // A chord stays within its text block as the placeholder [uc0], whereas a progression ends
    // that block and stands as a block of its own. That makes three blocks here, with the spaces
    // around the progression kept in the text on either side.
    const auto blocks = ParseAIReply("Try [Am] here, then [C Am F G] to end.", kAbsoluteNotes, objects);
    ExpectLayout(blocks,
                 {{K::Text, "Try [uc0] here, then ", 1}, {K::Progression, "", 0}, {K::Text, " to end.", 0}});
    EXPECT_EQ(objects.chords.CountItems(), 1);
    ASSERT_EQ(objects.progressions.CountItems(), 1);
    EXPECT_EQ(objects.progressions.ItemAt(0)->CountChords(), 4);
    EXPECT_EQ(blocks[0].inlines[0].kind, reply_item::kChord);
}

TEST_F(AIReplyParserTest, CommandsErrorsScalesAndThinking)
{
    // The three replies share one AIReplyObjects, so its counts add up: one chord from the first
    // reply and two from the last give the 3 checked at the end.
    AIReplyObjects objects;
    ExpectLayout(
        ParseAIReply("Text [Am] more {cmd} last", kAbsoluteNotes, objects),
        {{K::Text, "Text [uc0] more ", 1}, {K::Command, "Command not executed", 0}, {K::Text, " last", 0}});
    // A scale is placed inline like a chord. "[]" and "[ ]" give the same error line, since the
    // blank content is trimmed, and an empty text block follows the last one.
    ExpectLayout(ParseAIReply("Key <b>[D Dorian]</b> and [] and [ ]", kAbsoluteNotes, objects),
                 {{K::Text, "Key [b]b[/b][uc0][b]/b[/b] and ", 1},
                  {K::Error, "[c:FF0000]ERROR[/c]: Cannot interpret ''", 0},
                  {K::Text, " and ", 0},
                  {K::Error, "[c:FF0000]ERROR[/c]: Cannot interpret ''", 0},
                  {K::Text, "", 0}});
    EXPECT_EQ(objects.scales.CountItems(), 1);
    // With items in the reply, the think tags and fences are dropped. The placeholders start at
    // uc0 again although objects already holds a chord, so their numbers are not positions in
    // objects.chords.
    ExpectLayout(ParseAIReply("<think>maybe [G7]</think>```[C]```", kAbsoluteNotes, objects),
                 {{K::Text, "maybe [uc0][uc1]", 2}});
    EXPECT_EQ(objects.chords.CountItems(), 3);
}

TEST_F(AIReplyParserTest, PhrasesAndNestedBrackets)
{
    AIReplyObjects objects;
    ExpectLayout(ParseAIReply("Here: [0 1 C4 | 1 1 E4] and [a [b] c]", kAbsoluteNotes, objects),
                 {{K::Text, "Here: ", 0},
                  {K::Phrase, "", 0},
                  {K::Text, " and ", 0},
                  {K::Progression, "", 0},
                  {K::Text, "", 0}});
    ASSERT_EQ(objects.phrases.CountItems(), 1);
    EXPECT_EQ(objects.phrases.ItemAt(0)->notes.CountEvents(), 2);
    // [a [b] c] is one item (content "a [b"), closed by its matching bracket.
    EXPECT_EQ(objects.progressions.ItemAt(0)->CountChords(), 2);
}

TEST_F(AIReplyParserTest, HostileRepliesStayBounded)
{
    AIReplyObjects objects;
    // Notes out of range, zero lengths and absurd starts are left out with an error line.
    const auto blocks = ParseAIReply("[0 1 C4 | 0 1 200 | 0 0 E4 | 99999999 1 G4]", kAbsoluteNotes, objects);
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].kind, K::Phrase);
    EXPECT_EQ(objects.phrases.ItemAt(0)->notes.CountEvents(), 1);
    EXPECT_EQ(blocks[2].kind, K::Error);
    EXPECT_NE(blocks[2].text.View().find("3 notes of the phrase left out"), std::string_view::npos);

    // 10^5 items: the first 256 are read, panels stop at 64 with one line, the rest is left out with another.
    std::string many;
    for (int i = 0; i < 100000; ++i)
        many += "[C] ";
    AIReplyObjects lots;
    const auto capped = ParseAIReply(many.c_str(), kAbsoluteNotes, lots);
    EXPECT_EQ(lots.chords.CountItems(), kMaxReplyPanels);
    EXPECT_EQ(capped.back().kind, K::Error);
    EXPECT_NE(capped.back().text.View().find("more than 256 items"), std::string_view::npos);
    // The chords are inline and share text blocks, and the limits add a line each and not one per
    // dropped item, so the list stays short for 100000 items.
    EXPECT_LT(capped.size(), 8u);

    // Unclosed and deeply nested brackets are plain text, read in linear time.
    const std::string open(200000, '[');
    AIReplyObjects none;
    const auto text = ParseAIReply((open + "]").c_str(), kAbsoluteNotes, none);
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].kind, K::Text);
    // No tag can be forged from the reply's own text: "[[c:FF0000]" stays two harmless brackets.
    AIReplyObjects forged;
    // The parser's own error lines use the [c:FF0000] tag, so reply text must not be able to
    // produce it.
    const auto colour = ParseAIReply("x [[c:FF0000]red", kAbsoluteNotes, forged);
    ASSERT_EQ(colour.size(), 1u);
    EXPECT_EQ(colour[0].text.View().find("[c:"), std::string_view::npos);

    // JSON in place of text: the braces make one command, the rest is text.
    AIReplyObjects json;
    // The outer braces are matched first, so "[1, 2]" inside them doesn't become an item of its
    // own.
    ExpectLayout(ParseAIReply("{\"notes\": [1, 2]}", kAbsoluteNotes, json),
                 {{K::Command, "Command not executed", 0}, {K::Text, "", 0}});
}

} // namespace
