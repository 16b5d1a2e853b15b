#include "ai/AIChordRules.h"

#include "tests/theory/TheoryTestSupport.h"
#include "theory/progression/ChordProgressionRule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

const std::vector<std::string> kMajorDegrees = {"I", "IIm", "IIIm", "IV", "V", "VIm", "VIIdim"};

TEST(AIChordRules, ChordTextsOfRuleLines)
{
    const struct
    {
        const char* written;
        const char* read;
    } cases[] = {
        {"I", "I"},         {"ii7", "IIm7"},      {"vii\xC2\xB0", "VIIdim"},
        {"V7", "V7"},       {"II", "IIm"},        {"bVII", "VIIdim"},
        {"#iv", "IVm"},     {"viiø7", "VIIm7b5"}, {"IV+", "IVaug"},
        {"iimin7", "IIm7"}, {"Imaj7", "Imaj7"},   {"vi", "VIm"},
        {"Vsus4", "Vsus4"}, {"X", "VIIdim"},      {"xyz", "Xyz"},
        {"Qyz", "IQyz"},    {"iio7", "IIdim7"},   {"Imin(maj7)", "Iminmaj7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(ReadRuleChordText(c.written, kMajorDegrees).View()), c.read) << c.written;

    const char* text = "VIIIx";
    bool minor = true;
    EXPECT_EQ(ParseRomanNumeralDegree(text, &minor), 8);
    EXPECT_STREQ(text, "x");
    EXPECT_FALSE(minor);
    text = "Q";
    EXPECT_EQ(ParseRomanNumeralDegree(text, &minor), 0);
    EXPECT_STREQ(text, "Q");
}

struct rule_row
{
    std::string cur;
    std::string next;
    float weight;
    bool operator==(const rule_row&) const = default;
};

std::ostream& operator<<(std::ostream& out, const rule_row& r)
{
    return out << "{" << r.cur << " -> " << r.next << " " << r.weight << "}";
}

std::vector<rule_row> Rows(const TObjectList<cprule*>& rules)
{
    std::vector<rule_row> rows;
    for (int i = 0; i < rules.CountItems(); ++i)
        rows.push_back({rules.ItemAt(i)->cur, rules.ItemAt(i)->next, rules.ItemAt(i)->weight});
    return rows;
}

TEST(AIChordRules, RuleLinesFillTheRuleSet)
{
    TestScaleLibrary scales;
    ChordProgressionRule rules;
    rules.AddStartRule("old", 1.0f);
    TArray<PString> lines;
    lines.Add(PString("I : I(0.5), IV(0.3), V(0.6)"));
    lines.Add(PString("ii7: V7 (1), vi"));
    lines.Add(PString("I : vi(2)"));
    lines.Add(PString("nothing"));
    FillChordRulesFromReply(lines, "Major", rules);
    EXPECT_EQ(Rows(rules.start_rules), (std::vector<rule_row>{{"", "I", 1}, {"", "IIm7", 1}, {"", "I", 1}}));
    EXPECT_EQ(Rows(rules.end_rules), (std::vector<rule_row>{{"I", "", 1}, {"IIm7", "", 1}, {"I", "", 1}}));
    EXPECT_EQ(Rows(rules.transition_rules), (std::vector<rule_row>{{"I", "I", 0.5f},
                                                                   {"I", "IV", 0.3f},
                                                                   {"I", "V", 0.6f},
                                                                   {"IIm7", "V7", 1.0f},
                                                                   {"IIm7", "VIm", 0.0f},
                                                                   {"I", "VIm", 2.0f}}));
    // On a minor scale the degree chords differ.
    TArray<PString> minor;
    minor.Add(PString("i : III(1), iv(1), VII(1)"));
    FillChordRulesFromReply(minor, "Minor", rules);
    EXPECT_EQ(Rows(rules.transition_rules),
              (std::vector<rule_row>{{"Im", "III", 1.0f}, {"Im", "IVm", 1.0f}, {"Im", "VII", 1.0f}}));
}

TEST(AIChordRules, AReplyOfMoreRulesThanTheCapIsRefusedWhole)
{
    TestScaleLibrary scales;
    // Each line gives a start rule, an end rule and one transition per next chord.
    struct Case
    {
        int lines;
        int nextChords;
        bool taken;
    };
    const int atCap = kMaxAIChordRules / 4; // 2 + 2 rules a line
    for (const Case& c : {Case{atCap, 2, true}, Case{atCap + 1, 2, false}, Case{10000, 1, false}})
    {
        SCOPED_TRACE(std::to_string(c.lines) + " lines");
        TArray<PString> lines;
        for (int i = 0; i < c.lines; ++i)
            lines.Add(PString(c.nextChords == 2 ? "I : IV(0.5), V(0.5)" : "I : V(0.5)"));
        ChordProgressionRule rules;
        rules.AddStartRule("old", 1.0f);
        EXPECT_EQ(FillChordRulesFromReply(lines, "Major", rules), c.taken);
        EXPECT_EQ(rules.transition_rules.CountItems(), c.taken ? c.lines * c.nextChords : 0);
        EXPECT_EQ(rules.start_rules.CountItems(), c.taken ? c.lines : 0)
            << "a refused reply leaves the set empty";
    }
}

TEST(AIChordRules, ExplanationAndBubbleMarkup)
{
    EXPECT_EQ(ChordRulesExplanation("I : I(0.5), IV(0.3)\r\nThe [IV] chord\n\nis <warm>.\nV : I (1)"),
              "The [IV] chord\nis <warm>.");
    EXPECT_EQ(ExplanationBubbleMarkup("The [IV] chord is <warm> [ and <open"),
              "The [b]IV[/b] chord is [i]warm[/i] [\u200B and <open");
    // A tag written by the reply stays text.
    EXPECT_EQ(ExplanationBubbleMarkup("[[c:FF0000]x]").View().find("[c:"), std::string_view::npos);
}

} // namespace
