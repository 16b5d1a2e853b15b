/*
 * Builds the AI parameter panel from a client object and the stored preferences, moves its
 * controls by hand and reads the client's fields back. Controls are looked up by element name, so
 * their place in the layout does not matter. A panel takes its starting values while it is being
 * built, so a test sets the fields first and builds another panel to see later values.
 */
#include "editor/ai/AIParameterEditor.h"
#include "ai/AIHelper.h"
#include "editor/EditorPreferences.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
// Gives null both when no element has the name and when the element found is of another type, as
// the cast comes after the search.
template <typename T> T* Find(UIElement* root, const char* name)
{
    return dynamic_cast<T*>(root->FindIf(
        [name](UIElement* e) { return e->GetName() != nullptr && std::string(e->GetName()) == name; }));
}

// The texts of the counter rows, in order.
std::vector<std::string> CounterTexts(UIElement* root)
{
    std::vector<std::string> out;
    // The predicate answers false for each element, which turns the search into a walk through the
    // whole tree.
    root->FindIf(
        [&out](UIElement* e)
        {
            // Only direct children of an element named "tokens" count; captions and numbers are
            // both strings, so they alternate in the result.
            if (e->GetName() != nullptr && std::string(e->GetName()) == "tokens")
                for (int i = 0; i < e->CountChildren(); ++i)
                    if (auto* label = dynamic_cast<UIString*>(e->ChildAt(i)))
                        out.emplace_back(label->GetText().View());
            return false;
        });
    return out;
}

class AIParameterEditor : public testing::Test
{
protected:
    ThemeScope theme{"Dark V5"};
    // The panel's controls write into this object, so it has to outlive them; panels are locals of
    // the test bodies and go first.
    AIHelper helper;
    EditorPreferences preferences;
};

TEST_F(AIParameterEditor, ControlsWriteTheClientsFieldsAsTheyChange)
{
    helper.fBaseURL = "http://localhost:8080/v1/";
    helper.fTemperature = 0.5f;
    helper.fMaxTokens = 2000;
    std::unique_ptr<UIElement> editor(PrepareAIParameterEditor(helper, preferences));

    auto* url = Find<UITextControl>(editor.get(), "baseurl");
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(std::string(url->GetText()), "http://localhost:8080/v1/");
    EXPECT_EQ(url->placeholder, "Base URL");
    // The handler is called directly in place of typing. An emptied field has to clear the
    // address, not leave the former one.
    url->SetText("");
    url->onChange(url);
    EXPECT_TRUE(helper.fBaseURL.IsEmpty());

    auto* temperature = Find<UISliderControl2>(editor.get(), "temperature");
    ASSERT_NE(temperature, nullptr);
    EXPECT_FLOAT_EQ(temperature->GetValue(), 0.5f);
    temperature->SetValue(1.8f);
    temperature->changeCallback(temperature, UI_ACTION_CHANGED);
    EXPECT_FLOAT_EQ(helper.fTemperature, 1.8f);

    auto* tokens = Find<UISliderControl2>(editor.get(), "maxtokens");
    ASSERT_NE(tokens, nullptr);
    // The value is rounded, not cut off: 1234.6 becomes 1235.
    tokens->SetValue(1234.6f);
    tokens->changeCallback(tokens, UI_ACTION_CHANGED);
    EXPECT_EQ(helper.fMaxTokens, 1235);
    // The slider shows its range; the field keeps a value outside it until the slider moves.
    helper.fMaxTokens = 20000;
    // The first panel stays alive beside this one, as the check box below is taken from it.
    std::unique_ptr<UIElement> again(PrepareAIParameterEditor(helper, preferences));
    EXPECT_FLOAT_EQ(Find<UISliderControl2>(again.get(), "maxtokens")->GetValue(), 10000);
    EXPECT_EQ(helper.fMaxTokens, 20000);

    auto* limitKey = Find<UICheckBox>(editor.get(), "limitkey");
    ASSERT_NE(limitKey, nullptr);
    EXPECT_EQ(limitKey->GetState(), 0);
    // A full click is a press and a release inside the box. The second click has to take the flag
    // back.
    limitKey->MouseDown(PPoint(1, 1), 1, 1, 0);
    limitKey->MouseUp(PPoint(1, 1));
    EXPECT_TRUE(helper.fUseMaxCompletionTokens);
    limitKey->MouseDown(PPoint(1, 1), 1, 1, 0);
    limitKey->MouseUp(PPoint(1, 1));
    EXPECT_FALSE(helper.fUseMaxCompletionTokens);
}

TEST_F(AIParameterEditor, CountersShowThisRunAndTheEarlierOnes)
{
    std::unique_ptr<UIElement> fresh(PrepareAIParameterEditor(helper, preferences));
    EXPECT_EQ(CounterTexts(fresh.get()), (std::vector<std::string>{"Sent:", "0", "Recv:", "0", "All:", "0",
                                                                   "Sent:", "0", "Recv:", "0", "All:", "0"}));
    helper.fTokensSent = 20;
    helper.fTokensReceived = 10;
    helper.fTokensTotal = 30;
    preferences.all_sent_tokens_used = 4000;
    preferences.all_recv_tokens_used = 1000;
    preferences.all_tokens_used = 5000;
    std::unique_ptr<UIElement> used(PrepareAIParameterEditor(helper, preferences));
    // The first three pairs come from the client, the last three from the preferences. They are
    // not added together: 4000 stays 4000, not 4020.
    EXPECT_EQ(CounterTexts(used.get()),
              (std::vector<std::string>{"Sent:", "20", "Recv:", "10", "All:", "30", "Sent:", "4000",
                                        "Recv:", "1000", "All:", "5000"}));
}
} // namespace
