// The chat service's start from the settings rows, against our own chat test server on loopback: the service
// is asked on the editor's AI worker, so the window keeps answering however long the service takes.
#include "tests/editor/EditorAIRequestsFixture.h"

#include "editor/EditorPreferences.h"
#include "editor/settings/AISettingsRows.h"
#include "editor/settings/SettingsListPage.h"
#include "framework/Preferences.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitEvent.h"
#include "platform/kit/KitMenu.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{

class AIServiceStartTest : public EditorAIRequestsTest
{
protected:
    void SetUp() override
    {
        EditorAIRequestsTest::SetUp();
        // The page's colours as the other settings tests hold them.
        UIColorManager::Acquire(nullptr);
        EditorPreferences& p = editor->Preferences();
        p.enable_ai_functions = 10;
        p.ai_api_key.SetTo("sk-test");
        p.ai_base_url.SetTo(server.BaseURL().c_str());
        p.ai_model.SetTo("");
        OnWindow(
            [&]
            {
                helper.Reset();
                page = new SettingsListPage("Miscellaneous");
                AddAIServiceRows(*editor, *page, page->AddHeading("AI Functions", nullptr), 300);
                status = static_cast<UIString*>(page->FindChild("ai_status"));
            });
        ASSERT_NE(status, nullptr);
    }
    void TearDown() override
    {
        OnWindow([&] { editor->AI().CancelAIRequest(); });
        WaitForRequest();
        OnWindow([&] { delete page; });
        EditorAIRequestsTest::TearDown();
        UIColorManager::Release(nullptr);
    }

    std::string StatusText()
    {
        std::string text;
        OnWindow([&] { text = status->GetText().String(); });
        return text;
    }
    // The model menu as it opens now: its labels, a sub-menu's as "provider: model, model".
    std::vector<std::string> OpenModelMenu()
    {
        std::vector<std::string> labels;
        OnWindow(
            [&]
            {
                UIPopUp menu;
                FillAIModelMenu(*editor, &menu);
                for (UIMenuItem* item : menu.Items())
                {
                    std::string label = item->Label().String();
                    if (UIPopUp* sub = item->SubMenu())
                    {
                        label += ":";
                        for (UIMenuItem* inner : sub->Items())
                            label += std::string(" ") + inner->Label().String();
                    }
                    labels.push_back(label);
                }
            });
        return labels;
    }

    SettingsListPage* page = nullptr;
    UIString* status = nullptr;
};

} // namespace

// A service that never answers: "Start" and the model menu come back at once and say that they connect.
TEST_F(AIServiceStartTest, TheWindowDoesNotWaitForTheService)
{
    server.SetReply("models", {{"mode", "never"}});
    OnWindow([&] { StartAIServices(*editor); });
    EXPECT_EQ(StatusText(), "Connecting...");
    EXPECT_EQ(OpenModelMenu(), (std::vector<std::string>{"Connecting..."}));
    // A second start while the first one waits asks nothing more.
    for (int i = 0; i < 400 && server.Requests().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    OnWindow([&] { StartAIServices(*editor); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(server.Requests().size(), 1u);
}

// Opening the menu of a service not started yet starts it; once it answered, the menu lists its models in
// the menu's grouping and the status says it runs.
TEST_F(AIServiceStartTest, TheMenuListsTheModelsOnceTheServiceAnswered)
{
    server.SetJsonReply("models", chat_test::ModelList({"plain", "b/two", "a/solo", "b/one"}));
    EXPECT_EQ(OpenModelMenu(), (std::vector<std::string>{"Connecting..."}));
    WaitForRequest();
    Drain();
    EXPECT_EQ(StatusText(), "Service is running");
    EXPECT_FALSE(editor->Preferences().ai_model.IsEmpty()) << "the client picked a model";
    EXPECT_EQ(OpenModelMenu(), (std::vector<std::string>{"a/solo", "b: b/one b/two", "plain"}));

    // A service that refuses: its failure text is the status and the menu's single entry.
    server.SetJsonReply("models", {{"error", {{"message", "Invalid key"}}}}, 401);
    OnWindow([&] { StartAIServices(*editor); });
    WaitForRequest();
    Drain();
    const std::string failure = StatusText();
    EXPECT_NE(failure, "Service is running");
    EXPECT_NE(failure, "Connecting...");
    EXPECT_EQ(OpenModelMenu(), (std::vector<std::string>{failure}));
}

// The menu opened while the service connects: it says so, takes the models while it is still open once the
// service answered, and a key then chooses one of them.
TEST_F(AIServiceStartTest, TheOpenMenuTakesTheModelsWhenTheServiceAnswers)
{
    nlohmann::json held = {{"mode", "held"},
                           {"status", 200},
                           {"body", chat_test::ModelList({"plain", "b/two", "a/solo", "b/one"}).dump()}};
    server.SetReply("models", held);
    editor->Preferences().ai_model.SetTo("earlier");
    UIPopUp menu;
    std::atomic<bool> closed{false};
    window->PostLambda(
        [&](PMessage*, void*)
        {
            FillAIModelMenu(*editor, &menu);
            menu.Go(PPoint(20, 30), window, nullptr);
            closed = true;
            return true;
        });
    // The labels the open menu's service entries hold now, a sub-menu's as "provider:".
    const auto shown = [&]
    {
        std::vector<std::string> labels;
        for (const kit_menu_entry& entry : kit_menus::Entries(menu.NativeMenu()))
            labels.push_back(entry.subMenu != 0 ? entry.text + ":" : entry.text);
        return labels;
    };
    const auto waitFor = [&](const std::vector<std::string>& want)
    {
        for (int i = 0; i < 1000 && shown() != want; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return shown();
    };
    std::thread user(
        [&]
        {
            EXPECT_EQ(waitFor({"Connecting..."}), (std::vector<std::string>{"Connecting..."}));
            for (int i = 0; i < 1000 && server.Requests().empty(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            server.Release("models");
            EXPECT_EQ(waitFor({"a/solo", "b:", "plain"}),
                      (std::vector<std::string>{"a/solo", "b:", "plain"}));
            // Up from nothing starts at the bottom: the last model, which only the refilled menu holds.
            for (int32_t key : {key_code::kUp, key_code::kReturn})
            {
                kit_event event;
                event.type = KitEventType::KeyDown;
                event.window = window->GetNativeWindow();
                event.key = key;
                platform.Post(event);
            }
        });
    while (!closed)
        platform.RunMainThreadJobs();
    user.join();
    Drain();
    EXPECT_EQ(std::string(editor->Preferences().ai_model.View()), "plain");
    EXPECT_EQ(StatusText(), "Service is running");
}

// "Use Ollama" chosen in its row and started: the client asks the local server on port 11434 for its models.
TEST_F(AIServiceStartTest, UseOllamaStartsOnItsLocalPort)
{
    chat_test::ChatTestServer ollama(scratch, 11434);
    if (ollama.Port() == 0) GTEST_SKIP() << "port 11434 is taken on this machine";
    ollama.SetJsonReply("models", chat_test::ModelList({"llama3"}));
    OnWindow(
        [&]
        {
            PreferenceCollectionItem* service = nullptr;
            for (int n = 0; (service = editor->PreferenceRows().Collection().ItemAt(n, "AI Functions")); ++n)
                if (std::string(service->label.View()) == "['AI!!'] AI LLM functions and suggestions:") break;
            ASSERT_NE(service, nullptr);
            ASSERT_TRUE(service->changed);
            service->changed(11);
        });
    EXPECT_EQ(std::string(editor->Preferences().ai_base_url.View()), "http://localhost:11434/v1/");
    OnWindow([&] { StartAIServices(*editor); });
    WaitForRequest();
    Drain();
    EXPECT_EQ(StatusText(), "Service is running");
    ASSERT_FALSE(ollama.Requests().empty());
    EXPECT_EQ(ollama.Requests().front()["path"], "/v1/models");
    EXPECT_TRUE(server.Requests().empty()) << "the fixture's own server was asked";
}

// The model row's 'gear' opens the client's expert parameters in a layer of the window.
TEST_F(AIServiceStartTest, TheGearOpensTheExpertOptions)
{
    int32_t before = 0;
    int32_t after = 0;
    OnWindow(
        [&]
        {
            auto* gear = static_cast<UIButton*>(page->FindChild("ai_expert_options"));
            ASSERT_NE(gear, nullptr);
            before = window->CountLayers();
            gear->Invoke(1);
            after = window->CountLayers();
        });
    EXPECT_EQ(after, before + 1);
}
