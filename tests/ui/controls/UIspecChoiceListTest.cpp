// The choice-list form of a descriptor: choices put together in code become an option controller.
#include "ui/controls/CreateUIElementFor.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/controls/UIspec.h"
#include "ui/toolkit/UIButton.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Filling the case list copies each UIspec out of an initializer list into the vector, so the
// checks read copied descriptors and depend on a full copy.
struct ChoiceListCase
{
    const char* name;
    UIspec spec;
    std::vector<std::pair<std::string, int64_t>> choices;
    const char* help;
};

// Flattens the choices into pairs, so that one comparison of vectors covers count, order, labels
// and values. Each choice has to be an integer, as that is the only value member read here.
std::vector<std::pair<std::string, int64_t>> ChoiceListChoices(const UIspec& spec)
{
    std::vector<std::pair<std::string, int64_t>> out;
    for (int32_t i = 0; i < spec.choices.CountItems(); ++i)
    {
        const uispec_value& choice = *spec.choices.ItemAt(i);
        EXPECT_EQ(choice.type, uispec_value::kInteger);
        out.emplace_back(choice.label.String(), choice.integer);
    }
    return out;
}

// The first two entries are always choices; from the third a null label or a help entry ends the list.
TEST(UIspecChoiceList, EntriesBecomeChoicesUntilTheListEnds)
{
    // The entry that ends the list may still supply the help: ":Pick one" is stored as "Pick one",
    // and "c" after it is dropped. A text of the same form in second place, ":odd", is a choice
    // and keeps its colon.
    const std::vector<ChoiceListCase> cases = {
        {"two pairs and a null", UIspec(2, {{"No", 0}, {"Yes", 1}, nullptr}), {{"No", 0}, {"Yes", 1}}, ""},
        {"null and colon labels among the first two are kept",
         UIspec(0, {{nullptr, 5}, {":odd", 6}, {"third", 7}, {nullptr}}),
         {{"", 5}, {":odd", 6}, {"third", 7}},
         ""},
        {"a help entry ends the list; later pairs are not read",
         UIspec(4, {{"a", 1}, {"b", 2}, {":Pick one", 0}, {"c", 3}}),
         {{"a", 1}, {"b", 2}},
         "Pick one"},
        {"a colon alone leaves the help empty",
         UIspec(4, {{"a", 1}, {"b", 2}, {":"}}),
         {{"a", 1}, {"b", 2}},
         ""},
        {"a negative value keeps its sign",
         UIspec(4, {{"down", -3}, {"up", 3}, {"min", INT32_MIN}, {nullptr}}),
         {{"down", -3}, {"up", 3}, {"min", INT32_MIN}},
         ""},
        {"a label without a value ends the list",
         UIspec(4, {{"a", 1}, {"b", 2}, {"c"}, {"d", 4}}),
         {{"a", 1}, {"b", 2}},
         ""},
    };
    for (const ChoiceListCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The kind does not depend on the first argument: 0, 2 and 4 all give a button row.
        EXPECT_EQ(c.spec.kind, SPEC_BUTTON_ROW);
        EXPECT_EQ(ChoiceListChoices(c.spec), c.choices);
        EXPECT_STREQ(c.spec.help.String(), c.help);
        // Nothing else of the descriptor is touched.
        EXPECT_EQ(c.spec.labelWidth, -3);
        EXPECT_TRUE(c.spec.label.IsEmpty());
    }
    EXPECT_EQ(UIspec(4, {{"a", 1}, {"b", 2}, {nullptr}}).style, 4);
}

// The labels outlive the texts they were made from.
TEST(UIspecChoiceList, LabelsAreCopied)
{
    std::string first = "first";
    std::string help = ":help";
    const UIspec spec(4, {{first.c_str(), 1}, {"second", 2}, {help.c_str()}});
    // Both sources are overwritten with as many characters as they held, so a descriptor that kept
    // pointers would now show x or y.
    first.assign("xxxxx");
    help.assign("yyyyy");
    EXPECT_STREQ(spec.choices.ItemAt(0)->label.String(), "first");
    EXPECT_STREQ(spec.help.String(), "help");
}

// The factory makes a row of one toggle button per choice, bound to the variable.
TEST(UIspecChoiceList, TheFactoryBuildsARowOfToggleButtons)
{
    // C has the value 3 at index 2 and D the value 2 at index 3, so mixing up value and position
    // would show.
    const UIspec spec(STYLE_BUTTONGROUP, {{"A", 0}, {"B", 1}, {"C", 3}, {"D", 2}, {":Choose"}});
    signed char value = 0;
    int changes = 0;
    std::unique_ptr<UIElement> built(CreateUIElementFor(value, spec, [&] { ++changes; }));
    auto* control = dynamic_cast<UIUniversalControllerT<signed char>*>(built.get());
    ASSERT_NE(control, nullptr);
    control->CalculateGroupLimits();
    std::vector<std::string> labels;
    std::vector<UIButton*> buttons;
    std::vector<UIElement*> pending{control};
    while (!pending.empty())
    {
        UIElement* element = pending.back();
        pending.pop_back();
        if (auto* button = dynamic_cast<UIButton*>(element)) buttons.push_back(button);
        // Children are pushed last to first and so popped first to last, which gives the labels in
        // the order of the row.
        for (int i = element->CountChildren() - 1; i >= 0; --i)
            pending.push_back(element->ChildAt(i));
    }
    for (UIButton* button : buttons)
        labels.emplace_back(button->Label().String());
    EXPECT_EQ(labels, (std::vector<std::string>{"A", "B", "C", "D"}));
    control->SetValue(3);
    // No click takes place, so the action callback is called by hand before the variable and the
    // count are checked.
    control->fOnAction(control, ui_action{});
    EXPECT_EQ(value, 3);
    EXPECT_EQ(changes, 1);
}
} // namespace
