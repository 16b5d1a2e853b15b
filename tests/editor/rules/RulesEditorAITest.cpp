// The rules editor's AI button against our local chat server: the dialog's choices decide what is asked,
// and the set the reply makes is shown on the page.
#include "tests/editor/EditorAIRequestsFixture.h"
#include "tests/support/ElementSearch.h"

#include "editor/rules/ProgressionRulesEditorContext.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIKitWindow.h"

#include <memory>
#include <string>
#include <vector>

// Puts the chord rules page on the window of the base fixture, as a layer of its own, together
// with a rule library in the scratch folder. The page and its dialogs are touched inside OnWindow
// steps, while prompts and replies go through the base's helpers.
class RulesAIRequestTest : public EditorAIRequestsTest
{
protected:
    void SetUp() override
    {
        EditorAIRequestsTest::SetUp();
        library = std::make_unique<ChordProgressionRuleDB>((scratch.Path() + "/ProgressionRules").c_str());
        OnWindow(
            [&]
            {
                page = new ProgressionRulesEditorContext(editor.get(), editor->GetBusContext());
                PPoint at(0, 0);
                window->AddLayer(page->CreatePanel(nullptr), at, 1, 0, 0, true);
            });
    }
    void TearDown() override
    {
        // The base is torn down while the library still exists, because the page may still be
        // showing one of its sets. The library goes last.
        EditorAIRequestsTest::TearDown();
        library.reset();
    }
    // Opens the dialog, picks the scale button, and presses OK or Cancel.
    void Ask(const char* scaleButton, const char* press)
    {
        OnWindow(
            [&]
            {
                page->OpenAIRulesDialog();
                // The dialog just opened is taken to be the topmost layer. A label that is not
                // found is passed over silently, so a misspelt one shows up as a missing prompt or
                // a wrong scale in the checks afterwards.
                UIElement* dialog = window->LayerAt(window->CountLayers() - 1)->element;
                if (UIButton* scale = FindButtonLabelled(dialog, scaleButton)) scale->Invoke(1);
                if (UIButton* button = FindButtonLabelled(dialog, press)) button->Invoke(1);
            });
        WaitForRequest();
    }
    std::string Shown()
    {
        std::string name;
        // The name is copied into a string inside the window step, so nothing of the set is read
        // after the step has ended. With no set shown the result is empty.
        OnWindow([&]
                 { name = page->ShownSet() != nullptr ? std::string(page->ShownSet()->name.View()) : ""; });
        return name;
    }

    std::unique_ptr<ChordProgressionRuleDB> library;
    ProgressionRulesEditorContext* page = nullptr;
};

TEST_F(RulesAIRequestTest, CancelSendsNothingAndOKShowsTheSetTheReplyMade)
{
    // A baseline count, since the library need not start empty: the checks below compare against
    // it rather than against fixed numbers.
    const int32_t sets = library->CountRecords();
    Ask("Dorian", "Cancel");
    EXPECT_TRUE(Prompts().empty());
    EXPECT_EQ(library->CountRecords(), sets);
    EXPECT_EQ(std::string(page->AIScale().name.View()), "Dorian") << "only the scale may have changed";

    // Instructions are sent only while their check box is on.
    editor->Preferences().ai_rules_additional_input = "Only triads.";
    editor->Preferences().ai_rules_allow_additional_input = 0;
    Reply("I : IV(1), V(0.5)\nIIm : V(1)");
    Ask("Dorian", "OK");
    ASSERT_EQ(Prompts().size(), 1u);
    EXPECT_NE(Prompts().back().find("Dorian"), std::string::npos);
    EXPECT_EQ(Prompts().back().find("Only triads."), std::string::npos);
    EXPECT_EQ(Shown(), "AI 'Dorian' rules");
    ChordProgressionRule* first = page->ShownSet();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->transition_rules.CountItems(), 3);
    EXPECT_EQ(library->CountRecords(), sets + 1);

    // The same scale again replaces the rules of the set the first request made.
    editor->Preferences().ai_rules_allow_additional_input = 1;
    // One rule where the earlier reply gave three: the count falls to 1 while the set's pointer
    // and the number of records stay as they were.
    Reply("V : I(1)");
    Ask("Dorian", "OK");
    ASSERT_EQ(Prompts().size(), 2u);
    EXPECT_NE(Prompts().back().find("Only triads."), std::string::npos);
    EXPECT_EQ(page->ShownSet(), first);
    EXPECT_EQ(first->transition_rules.CountItems(), 1);
    EXPECT_EQ(library->CountRecords(), sets + 1);
}

TEST_F(RulesAIRequestTest, AnOversizedReplyIsRefusedAndKeepsTheSetAnEarlierReplyMade)
{
    Reply("I : IV(1), V(0.5)");
    Ask("Lydian", "OK");
    ChordProgressionRule* first = page->ShownSet();
    ASSERT_NE(first, nullptr);
    const int32_t sets = library->CountRecords();

    // The 10000 lines name just 97 different next chords, V0 to V96, and the reply is still
    // refused as more than 2048 rules.
    std::string reply;
    for (int i = 0; i < 10000; ++i)
        reply += "I : V" + std::to_string(i % 97) + "(0.5)\n";
    Reply(reply);
    Ask("Lydian", "OK");
    EXPECT_TRUE(ShowsTextContaining("more than 2048 chord rules"));
    EXPECT_EQ(library->CountRecords(), sets);
    int transitions = -1;
    OnWindow([&] { transitions = first->transition_rules.CountItems(); });
    EXPECT_EQ(transitions, 2) << "the set of the first reply keeps its rules";

    // A reply of deep nesting but few rules is taken, and the page rebuilds on it.
    Reply("I : V(" + std::string(2000, '(') + "0.5" + std::string(2000, ')') + ")");
    // The weight sits inside 2000 further pairs of brackets, but the reply is a single line, so
    // the limit on rules does not apply to it.
    Ask("Lydian", "OK");
    OnWindow([&] { page->ShowRuleSet(page->ShownSet()); });
    EXPECT_EQ(Shown(), "AI 'Lydian' rules");
    OnWindow([&] { transitions = page->ShownSet()->transition_rules.CountItems(); });
    EXPECT_GT(transitions, 0);
}
