#include "library/FilterExpression.h"
#include "library/ContainsNoCase.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

struct ConditionCase
{
    const char* label;
    const char* text;
    const char* digit; // null: not a comparison
};

const ConditionCase kConditions[] = {
    {"equal texts", "jazz=jazz", "1"},
    {"leading blanks are passed", "  jazz==JAZZ", "1"},
    {"a blank before the operator belongs to the left operand", "jazz =jazz", "0"},
    {"blank after the operator is passed", "jazz= jazz", "1"},
    {"a number with a trailing blank is a text", "1 < 2", nullptr},
    {"not equal, both spellings", "a!=b", "1"},
    {"not equal, angle spelling", "a<>A", "0"},
    {"less or equal", "3<=2", "0"},
    {"greater or equal", "3>=3", "1"},
    {"less", "-4<3", "1"},
    {"greater with a signed right operand", "0>-1", "1"},
    {"octal on the left", "010=8", "1"},
    {"octal with a sign", "-010=-8", "1"},
    {"bitwise and of numbers", "5&2", "0"},
    {"bitwise and, doubled spelling", "5&&4", "1"},
    {"or of numbers", "0|0", "0"},
    {"or, doubled spelling", "0||3", "1"},
    {"contains without case", "Bebop$BOP", "1"},
    {"does not contain", "Bebop!$bop", "0"},
    {"contains is no comparison for numbers", "123$2", nullptr},
    {"ordering is no comparison for texts", "abc<abd", nullptr},
    {"and is no comparison for texts", "a&b", nullptr},
    {"quoted operands", "\"a b\" = \"A B\"", "1"},
    {"quoted number is still a number", "\"010\"=8", "1"},
    {"left quote never closed", "\"open = x", nullptr},
    {"right quote never closed", "x = \"open", nullptr},
    {"nothing after the left operand", "plain text", nullptr},
    {"an unknown operator", "a=>b", nullptr},
    {"past int64 is a text", "9223372036854775808>1", nullptr},
    {"past int64 compares as text", "9223372036854775808=9223372036854775808", "1"},
    {"int64 maximum is a number", "9223372036854775807>1", "1"},
    {"chain left to right", "1==1&2==2", "0"},
    {"chain of texts", "a=a=1", "1"},
    {"chain whose next step is no comparison", "1=1 x", nullptr},
    {"the digit joins the next left operand", "a=b 5>3", "1"},
};

struct ParenthesesCase
{
    const char* label;
    std::string text;
    std::string display;
    std::string evaluated;
};

std::string Nested(int levels, const std::string& inner)
{
    return std::string(levels, '(') + inner + std::string(levels, ')');
}

const ParenthesesCase kParentheses[] = {
    {"a comparison in parentheses", "(1=1)", "1", "1"},
    {"text around a comparison", "x (a=b) y", "x 0 y", "x 0 y"},
    {"parentheses of a non-comparison", "(a) b", "(a) b", "a b"},
    {"inner group first", "((a=a)=1)", "(1=1)", "1"},
    {"two groups joined", "(a=a)|(b=c)", "1|0", "1"},
    {"whole text evaluated without parentheses", "a=a", "a=a", "1"},
    {"unmatched parenthesis", "(a)(b", "(a)<error: no closing parenthesis>",
     "a<error: no closing parenthesis>"},
    // Evaluating, the enclosing pair turns ")(" into "()()", two empty groups.
    {"closing before opening", ")(", ")<error: no closing parenthesis>", ""},
    {"empty parentheses", "()", "()", ""},
    {"sixty levels reduce", Nested(60, "1=1"), Nested(59, "1"), "1"},
    // Every pass removes one level; the passes stop before a deeper text is reduced.
    {"seventy levels stop after the pass limit", Nested(70, "1=1"), Nested(69, "1"), Nested(6, "1")},
};

} // namespace

TEST(FilterExpression, ReadsComparisons)
{
    for (const ConditionCase& row : kConditions)
    {
        SCOPED_TRACE(row.label);
        PString out("unchanged");
        const bool comparison = EvaluateCondition(row.text, &out);
        EXPECT_EQ(comparison, row.digit != nullptr);
        EXPECT_EQ(out.View(), row.digit != nullptr ? row.digit : "unchanged");
    }
}

TEST(FilterExpression, ReducesParentheses)
{
    for (const ParenthesesCase& row : kParentheses)
    {
        SCOPED_TRACE(row.label);
        PString out;
        EvaluateParentheses(row.text, &out, false);
        EXPECT_EQ(out.View(), row.display);
        EvaluateParentheses(row.text, &out, true);
        EXPECT_EQ(out.View(), row.evaluated);
    }
}

TEST(ContainsNoCase, FindsThePartWithoutRegardToCase)
{
    const char* text = "aXbxC";
    EXPECT_EQ(ContainsNoCase(text, "xc"), text + 3);
    EXPECT_EQ(ContainsNoCase(text, "AXBXC"), text);     // equal lengths compare the whole texts
    EXPECT_EQ(ContainsNoCase(text, "aXbxCd"), nullptr); // longer than the text
    EXPECT_EQ(ContainsNoCase(text, "xd"), nullptr);
    EXPECT_EQ(ContainsNoCase(text, ""), text);
    EXPECT_EQ(ContainsNoCase(nullptr, "a"), nullptr);
}
