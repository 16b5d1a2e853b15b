// The AI settings menu's model list against our chat test server on loopback: a client not started yet is
// started on the editor's AI worker, so the menu is built at once and says "Loading..."; the list then holds
// the service's models, or the reason there are none.
#include "tests/editor/EditorAIRequestsFixture.h"

#include "ai/AIServiceClient.h"
#include "editor/EditorPreferences.h"
#include "editor/songview/AISettingsModelList.h"
#include "editor/songview/SongEditorContext.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr const char* kNoServiceEntry =
    "Navigate to Settings / Miscellaneous / AI Functions, select an API first, then enter your API key";
constexpr const char* kNoKeyEntry =
    "Navigate to Settings / Miscellaneous / AI Functions, then enter your API key";

// OPENAI_API_KEY taken away for the test's time, and given back.
class NoEnvironmentKey
{
public:
    NoEnvironmentKey()
    {
        if (const char* value = std::getenv("OPENAI_API_KEY")) fSaved = value;
        ::unsetenv("OPENAI_API_KEY");
    }
    ~NoEnvironmentKey()
    {
        if (fSaved) ::setenv("OPENAI_API_KEY", fSaved->c_str(), 1);
    }

private:
    std::optional<std::string> fSaved;
};

class AIModelList : public EditorAIRequestsTest
{
protected:
    void SetUp() override
    {
        EditorAIRequestsTest::SetUp();
        EditorPreferences& p = editor->Preferences();
        p.ai_api_key.SetTo("sk-test");
        p.ai_base_url.SetTo(server.BaseURL().c_str());
        p.ai_model.SetTo("");
        OnWindow(
            [&]
            {
                helper.Reset();
                songEditor = new SongEditorContext(editor.get(), editor->GetBusContext(), nullptr);
            });
    }
    void TearDown() override
    {
        OnWindow([&] { editor->AI().CancelAIRequest(); });
        WaitForRequest();
        OnWindow(
            [&]
            {
                menu.reset();
                songEditor->Release();
            });
        EditorAIRequestsTest::TearDown();
    }

    // Builds the menu on the window's thread, as its button does, and returns its model field.
    UIMenuField* BuildMenu()
    {
        UIMenuField* field = nullptr;
        OnWindow(
            [&]
            {
                menu.reset(songEditor->CreateAISettingsMenu());
                field = dynamic_cast<UIMenuField*>(menu->FindIf(
                    [](UIElement* e)
                    { return e->GetName() != nullptr && !std::strcmp(e->GetName(), "ai_models"); }));
            });
        return field;
    }
    // The entries the field's pop-up holds now, disabled ones in parentheses, the marked one with a "*".
    std::vector<std::string> Entries(UIMenuField* field)
    {
        std::vector<std::string> entries;
        OnWindow(
            [&]
            {
                for (UIMenuItem* item : field->GetPopUp()->Items())
                {
                    std::string label = item->Label().String();
                    if (!item->IsEnabled()) label = "(" + label + ")";
                    if (item->IsMarked()) label += " *";
                    entries.push_back(label);
                }
            });
        return entries;
    }
    // The pop-up opened again: filled anew.
    std::vector<std::string> Reopen(UIMenuField* field)
    {
        OnWindow([&] { FillAISettingsModelList(*editor, field); });
        return Entries(field);
    }
    size_t ModelRequests()
    {
        size_t count = 0;
        for (const nlohmann::json& request : server.Requests())
            if (request["path"] == "/v1/models") ++count;
        return count;
    }

    SongEditorContext* songEditor = nullptr;
    std::unique_ptr<UIElement> menu;
};

} // namespace

// A service that holds its answer: the menu is there at once with "Loading...", and the open pop-up's work
// takes the models once the service answered; the stored model is marked, a choice stores another.
TEST_F(AIModelList, SaysLoadingThenListsTheModelsOnceTheServiceAnswers)
{
    nlohmann::json held = {
        {"mode", "held"}, {"status", 200}, {"body", chat_test::ModelList({"zeta", "alpha", "mid"}).dump()}};
    server.SetReply("models", held);
    editor->Preferences().ai_model.SetTo("mid");
    UIMenuField* field = BuildMenu();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(Entries(field), (std::vector<std::string>{"(Loading...)"}));
    for (int i = 0; i < 1000 && ModelRequests() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(ModelRequests(), 1u);
    // Opened meanwhile: still loading, and nothing more is asked.
    EXPECT_EQ(Reopen(field), (std::vector<std::string>{"(Loading...)"}));
    // What the open pop-up's loop does about every 50 ms: it runs a copy of the work, which may replace
    // itself.
    const auto openLoopTurn = [&]
    {
        bool changed = false;
        OnWindow(
            [&]
            {
                UIPopUp* popUp = field->GetPopUp();
                if (const std::function<bool(UIPopUp*)> work = popUp->WhileOpen()) changed = work(popUp);
            });
        return changed;
    };
    EXPECT_FALSE(openLoopTurn());

    server.Release("models");
    bool changed = false;
    for (int i = 0; i < 2000 && !changed; ++i)
    {
        changed = openLoopTurn();
        if (!changed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(changed);
    EXPECT_EQ(Entries(field), (std::vector<std::string>{"alpha", "mid *", "zeta"}));
    EXPECT_EQ(Reopen(field), (std::vector<std::string>{"alpha", "mid *", "zeta"}));
    EXPECT_EQ(ModelRequests(), 1u) << "a started client is not asked again";

    OnWindow(
        [&]
        {
            UIMenuItem* zeta = field->GetPopUp()->ItemAt(2);
            zeta->Callback()(zeta);
        });
    EXPECT_EQ(std::string(editor->Preferences().ai_model.View()), "zeta");
    EXPECT_EQ(std::string(helper.fModel.View()), "zeta");
    EXPECT_EQ(std::string(field->Label().String()), "zeta");
    EXPECT_EQ(Reopen(field), (std::vector<std::string>{"alpha", "mid", "zeta *"}));
}

// A stored model the service does not list gives way to the first one listed, in the client too; an empty
// one takes the model the client picked when it started.
TEST_F(AIModelList, AModelTheServiceDoesNotListIsReplacedByTheFirst)
{
    server.SetJsonReply("models", chat_test::ModelList({"gpt-4", "b-model", "a-model"}));
    editor->Preferences().ai_model.SetTo("retired-model");
    UIMenuField* field = BuildMenu();
    ASSERT_NE(field, nullptr);
    WaitForRequest();
    EXPECT_EQ(Reopen(field), (std::vector<std::string>{"a-model *", "b-model", "gpt-4"}));
    EXPECT_EQ(std::string(editor->Preferences().ai_model.View()), "a-model");
    EXPECT_EQ(std::string(helper.fModel.View()), "a-model");

    OnWindow([&] { helper.Reset(); });
    editor->Preferences().ai_model.SetTo("");
    field = BuildMenu();
    WaitForRequest();
    const std::vector<std::string> entries = Reopen(field);
    // The client's preference list names "gpt-4" first of the three.
    EXPECT_EQ(entries, (std::vector<std::string>{"a-model", "b-model", "gpt-4 *"}));
    EXPECT_EQ(std::string(editor->Preferences().ai_model.View()), "gpt-4");
}

// What the list says when there is nothing to list: each case a single disabled entry, and no service
// asked where none may be.
TEST_F(AIModelList, SaysWhyNothingIsListed)
{
    NoEnvironmentKey noKey;
    struct Case
    {
        const char* what;
        int32_t service;
        const char* key;
        std::optional<nlohmann::json> reply; // the models reply; none: the service is not to be asked
        std::string entry;                   // empty: the client's failure text
    };
    const std::vector<Case> cases = {
        {"no service, a key stored", 0, "sk-test", std::nullopt, kNoServiceEntry},
        {"no key", 10, "", std::nullopt, kNoKeyEntry},
        {"no models", 10, "sk-test",
         nlohmann::json{{"status", 200}, {"body", chat_test::ModelList({}).dump()}}, "No models found?"},
        {"refused", 10, "sk-test",
         nlohmann::json{{"status", 401},
                        {"body", nlohmann::json{{"error", {{"message", "Invalid key"}}}}.dump()}},
         ""},
        {"not JSON", 10, "sk-test", nlohmann::json{{"status", 200}, {"body", "<html>busy</html>"}}, ""},
        {"not UTF-8 text", 10, "sk-test", chat_test::IllFormedReply(chat_test::ModelList({"gpt-BAD"})),
         kAIReplyNotTextText},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        OnWindow([&] { helper.Reset(); });
        const size_t asked = ModelRequests();
        editor->Preferences().enable_ai_functions = c.service;
        editor->Preferences().ai_api_key.SetTo(c.key);
        if (c.reply) server.SetReply("models", *c.reply);
        UIMenuField* field = BuildMenu();
        ASSERT_NE(field, nullptr);
        WaitForRequest();
        const std::vector<std::string> entries = Reopen(field);
        ASSERT_EQ(entries.size(), 1u);
        if (!c.entry.empty())
        {
            EXPECT_EQ(entries[0], "(" + c.entry + ")");
        }
        else
        {
            std::string failure;
            int32_t status = ai_status::kRunning;
            OnWindow(
                [&]
                {
                    failure = helper.GetStatusText().String();
                    status = helper.fStatus;
                });
            EXPECT_NE(status, ai_status::kRunning);
            EXPECT_EQ(entries[0],
                      "(" + (failure.empty() ? std::string("Initialization error") : failure) + ")");
            EXPECT_EQ(entries[0].find("sk-test"), std::string::npos) << "the key never shows";
        }
        EXPECT_EQ(ModelRequests() - asked, c.reply ? 1u : 0u);
    }
}
