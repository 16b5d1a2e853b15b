#include "framework/OptionDescriptor.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace option_descriptor_test
{

namespace
{
std::string Text(const PString& text)
{
    return std::string(text.View());
}
} // namespace

TEST(OptionDescriptor, ChoiceFormsFillLabelWidthChoicesAndHelpOverTheDefaults)
{
    const OptionDescriptor reset(40, "Reset track sizes:", -2.0f, {{"No", 0}, {"Once", 1}, {"Always", 2}},
                                 "How track sizes follow the host");
    EXPECT_EQ(reset.kind, 40);
    EXPECT_EQ(Text(reset.label), "Reset track sizes:");
    EXPECT_EQ(reset.width, -2.0f);
    ASSERT_EQ(reset.choices.size(), 3u);
    EXPECT_EQ(Text(reset.choices[2].text), "Always");
    EXPECT_EQ(reset.choices[2].value, 2);
    EXPECT_EQ(Text(reset.helpText), "How track sizes follow the host");
    // Everything else stays as the default record has it.
    EXPECT_EQ(reset.sizes[4], -100.0f);
    EXPECT_TRUE(reset.valueFormat.IsEmpty());

    const OptionDescriptor unlabelled(
        41, {{"Keep length", 0}, {"Keep length+rest", 1}, {"Keep end position", 2}}, "Mode");
    EXPECT_TRUE(unlabelled.label.IsEmpty());
    EXPECT_EQ(unlabelled.width, -3.0f);

    const OptionDescriptor texts(50, "Octave:", -2.0f, {"Low", "Middle", "High"});
    ASSERT_EQ(texts.choices.size(), 3u);
    EXPECT_EQ(texts.choices[1].value, 1) << "a text stands for its position";
    EXPECT_TRUE(texts.helpText.IsEmpty());
}

TEST(OptionDescriptor, ChoicesOwnTheirTextsAndAMoveLeavesTheSourceWithoutChoices)
{
    std::string scratch = "Allow A > A";
    OptionDescriptor repetitions(
        51, "Repetitions allowed:", -2.0f,
        {{PString(scratch.c_str()), 1}, {"Allow AA > A", 2}, {"Allow ABA > B", 4}, {"Allow ABCAB > C", 8}},
        "");
    scratch.assign(scratch.size(), '#');
    EXPECT_EQ(Text(repetitions.choices[0].text), "Allow A > A");

    OptionDescriptor moved(std::move(repetitions));
    EXPECT_EQ(moved.choices.size(), 4u);
    EXPECT_EQ(moved.choices[3].value, 8);
    EXPECT_EQ(Text(moved.label), "Repetitions allowed:");
    EXPECT_TRUE(repetitions.choices.empty()); // NOLINT(bugprone-use-after-move): the move's promise
}
} // namespace option_descriptor_test
