#include "editor/settings/AISettingsRows.h"

#include "editor/EditorPreferences.h"
#include "editor/settings/MiscellaneousSettingsPage.h"
#include "tests/editor/settings/SettingsPageFixture.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
// The key the tests type: never to be seen in a field or a status text.
constexpr const char* kAIRowsSecret = "sk-test-0123456789abcdef";

// OPENAI_API_KEY unset for the test, as it was afterwards.
class AIRowsEnvironment
{
public:
    AIRowsEnvironment()
    {
        if (const char* value = std::getenv("OPENAI_API_KEY")) fSaved = value;
        ::unsetenv("OPENAI_API_KEY");
    }
    ~AIRowsEnvironment()
    {
        if (fSaved) ::setenv("OPENAI_API_KEY", fSaved->c_str(), 1);
    }
    AIRowsEnvironment(const AIRowsEnvironment&) = delete;
    AIRowsEnvironment& operator=(const AIRowsEnvironment&) = delete;

private:
    std::optional<std::string> fSaved;
};

class AIRowsPage : public SettingsPageFixture
{
protected:
    AIRowsEnvironment environment;
};

std::vector<std::string> AIGroupRows(SettingsListPage* list)
{
    std::vector<std::string> rows;
    for (int i = 0; i < list->List()->CountItems(); ++i)
    {
        UIListItem* item = list->List()->ItemAt(i);
        if (item->parent != nullptr && std::string(item->parent->searchText.View()) == "AI Functions")
            rows.emplace_back(item->searchText.View());
    }
    return rows;
}

std::vector<std::string> AIMenuLabels(UIPopUp* menu)
{
    std::vector<std::string> labels;
    for (UIMenuItem* item : menu->Items())
        labels.emplace_back(item->Label().View());
    return labels;
}
} // namespace

TEST(AIModelMenu, GroupsModelsByProvider)
{
    struct Case
    {
        std::vector<std::string> names;
        std::vector<ai_model_menu_group> groups;
    };
    const Case cases[] = {
        {{"gpt-4o", "gpt-3.5-turbo"}, {{"", {"gpt-3.5-turbo"}}, {"", {"gpt-4o"}}}},
        // Sorted first; a provider of one model gets no sub-menu, also at the end.
        {{"openai/gpt-4o", "anthropic/claude", "anthropic/claude-mini", "mistral/large"},
         {{"anthropic", {"anthropic/claude", "anthropic/claude-mini"}},
          {"", {"mistral/large"}},
          {"", {"openai/gpt-4o"}}}},
        // A run of slashes is one separator; a quoted stretch is not split.
        {{"meta//llama", "meta/llama-2", "\"a/b\"", "\"a/b\"/x", "\"a/b\"/y"},
         {{"", {"\"a/b\""}},
          {"\"a/b\"", {"\"a/b\"/x", "\"a/b\"/y"}},
          {"meta", {"meta//llama", "meta/llama-2"}}}},
        // A trailing slash leaves one part: no provider.
        {{"local/"}, {{"", {"local/"}}}},
    };
    for (const Case& c : cases)
    {
        const std::vector<ai_model_menu_group> groups = GroupModelNames(c.names);
        ASSERT_EQ(groups.size(), c.groups.size()) << c.names.front();
        for (size_t i = 0; i < groups.size(); ++i)
        {
            EXPECT_EQ(groups[i].provider, c.groups[i].provider) << i;
            EXPECT_EQ(groups[i].models, c.groups[i].models) << i;
        }
    }
}

// The group's rows in their order; the key is taken from the field and never shown there again; the status
// follows it.
TEST_F(AIRowsPage, TheKeyIsTakenAndNeverShown)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    editor->Preferences().enable_ai_functions = 2;
    editor->Preferences().ai_api_key.SetTo("");
    SettingsListPage* misc = GenerateUISettingsPanel(*editor, SettingsDeliverable::Standalone);
    Place(misc, 900, 700);
    EXPECT_EQ(AIGroupRows(misc),
              (std::vector<std::string>{"Talvek Phrase Engine model", "Talvek Phrase Engine RAM usage",
                                        "AI LLM chat services state",
                                        "['AI!!'] AI LLM functions and suggestions:", "AI LLM API key",
                                        "['AI!!'] AI LLM Model:", "['AI!!'] AI LLM keep chat history:"}));
    auto* status = static_cast<UIString*>(misc->FindChild("ai_status"));
    ASSERT_NE(status, nullptr);
    EXPECT_STREQ(status->GetText().String(), "Fill the API key");

    auto* key = static_cast<UITextControl*>(misc->FindChild("ai_api_key"));
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(key->GetText(), "");
    key->SetText(kAIRowsSecret);
    key->lastEditAccepted = true;
    key->onEnter(key);
    EXPECT_EQ(std::string(editor->Preferences().ai_api_key.View()), kAIRowsSecret);
    EXPECT_STREQ(key->GetText(), "");
    EXPECT_EQ(std::string(key->placeholder.View()), kAIKeyStoredHint);
    EXPECT_STREQ(status->GetText().String(), "Not started");

    // An empty entry keeps the key; "Remove key" drops it.
    key->SetText("");
    key->onEnter(key);
    EXPECT_EQ(std::string(editor->Preferences().ai_api_key.View()), kAIRowsSecret);
    Click(static_cast<UIButton*>(misc->FindChild("ai_remove_key")));
    EXPECT_TRUE(editor->Preferences().ai_api_key.IsEmpty());
    EXPECT_STREQ(status->GetText().String(), "Fill the API key");

    // A page built with a stored key shows only that there is one.
    editor->Preferences().ai_api_key.SetTo(kAIRowsSecret);
    SettingsListPage* again = GenerateUISettingsPanel(*editor, SettingsDeliverable::Standalone);
    Place(again, 900, 700);
    auto* shown = static_cast<UITextControl*>(again->FindChild("ai_api_key"));
    EXPECT_STREQ(shown->GetText(), "");
    EXPECT_EQ(std::string(shown->placeholder.View()), kAIKeyStoredHint);
}

// Without a service or a key the model menu says what is missing instead of connecting anywhere.
TEST_F(AIRowsPage, ModelMenuAsksForWhatIsMissing)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    UIPopUp menu;
    editor->Preferences().enable_ai_functions = 0;
    FillAIModelMenu(*editor, &menu);
    EXPECT_EQ(AIMenuLabels(&menu),
              (std::vector<std::string>{"Please select an API first, then enter your API key"}));
    EXPECT_FALSE(menu.ItemAt(0)->IsEnabled());

    editor->Preferences().enable_ai_functions = 11;
    editor->Preferences().ai_api_key.SetTo("");
    FillAIModelMenu(*editor, &menu);
    EXPECT_EQ(AIMenuLabels(&menu), (std::vector<std::string>{"Please enter your API key first"}));
}

// The group's rows as drawn: the local model's state, download and RAM rows above the chat service's.
TEST_F(AIRowsPage, TheGroupsRowsInTwoThemes)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    editor->Preferences().enable_ai_functions = 1;
    editor->Preferences().ai_api_key.SetTo("");
    auto* group = new SettingsListPage("Miscellaneous");
    UIListItem* heading = group->AddHeading("AI Functions", nullptr);
    AddAIServiceRows(*editor, *group, heading, 300);
    Place(group, 900, 330);
    auto* state = static_cast<UIString*>(group->FindChild("local_model_state"));
    ASSERT_NE(state, nullptr);
    EXPECT_STREQ(state->GetText().String(), "Not installed");
    ASSERT_NE(group->FindChild("ai_expert_options"), nullptr);
    {
        ThemeScope dark("Dark V5");
        EXPECT_TRUE(MatchesGolden(Draw(), "settings_ai_functions_dark_v5"));
    }
    {
        ThemeScope light("OS Y Light");
        EXPECT_TRUE(MatchesGolden(Draw(), "settings_ai_functions_os_y_light"));
    }
}
