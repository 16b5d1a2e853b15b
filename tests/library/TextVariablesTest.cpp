/*
 * Stores named values in a table that outlives a single call, then expands {name} marks in texts
 * from it. Clearing the table first and last keeps entries from leaking between tests.
 */
#include "library/TextVariables.h"

#include <gtest/gtest.h>

TEST(TextVariables, ExpandsKnownNamesAndKeepsTheRest)
{
    TextVariables::Clear();
    TextVariables::Set("a", "1");
    TextVariables::Set("b", "");
    TextVariables::Set("a", "2"); // replaced in place
    const struct
    {
        const char* text;
        const char* expected;
    } cases[] = {
        {"{a}{b}{c}", "2{c}"}, {"x{a", "x{a"}, {"{{a}}", "{2}"}, {"}{a}{", "}2{"}, {"", ""}, {"{}", "{}"},
    };
    // In "{{a}}" the inner "{a}" becomes 2 and the outer braces stay, giving "{2}".
    for (const auto& c : cases)
        EXPECT_EQ(ExpandVariables(c.text).View(), c.expected) << c.text;
    EXPECT_EQ(ExpandVariables(nullptr).View(), "");

    TextVariables::Set("a", std::nullopt);
    EXPECT_FALSE(TextVariables::Get("a").has_value());
    EXPECT_EQ(ExpandVariables("{a}").View(), "{a}");
    TextVariables::Clear();
}
