// The editor of EditorFilesTest with its language-model requests running against our local chat test server:
// the AI commands are in the window's table, the requests go through a client of the test's own, and the
// composition is one part with one line of five chord slots, C F G Am E, in C major.
#pragma once

#include "tests/ai/ChatTestServer.h"
#include "tests/editor/EditorFilesFixture.h"
#include "tests/theory/TheoryTestSupport.h"

#include "ai/AIHelper.h"
#include "editor/EditorAIRequests.h"
#include "model/song/ProgressionAssignment.h"
#include "theory/ChordProgression.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"

#include <string>
#include <vector>

class EditorAIRequestsTest : public EditorFilesTest
{
protected:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        ASSERT_NE(server.Port(), 0);
        AddAICommands(table);
        server.SetJsonReply("models", chat_test::ModelList({"gpt-4"}));
        helper.fService = 10;
        helper.fBaseURL = server.BaseURL().c_str();
        helper.fAPIKey = "sk-test";
        helper.fTransport.totalTimeoutMs = 60000;
        editor->AI().SetAIHelper(&helper);
        editor->Preferences().enable_ai_functions = 10;
        OnWindow([&] { editor->ReplaceSong(MakeSong(), false, nullptr); });
    }

    void TearDown() override
    {
        OnWindow([&] { editor->AI().CancelAIRequest(); });
        WaitForRequest();
        EditorFilesTest::TearDown();
    }

    static Song* MakeSong()
    {
        auto* song = new Song;
        SongFragment* root = song->rootFragment;
        root->DeleteChildren();
        root->signature = TimeSignature::FourFour();
        root->scale.SetFromText("C Major");
        root->chordNaming = 0;
        auto* part = new SongFragment;
        part->name = "verse";
        part->level = 1;
        part->length = 5 * 1024;
        root->AddChild(part);
        auto* line = new SongFragment;
        line->name = "Line 1";
        line->level = 2;
        line->length = 5 * 1024;
        part->AddChild(line);
        ChordProgression progression(PString("C F G Am E"));
        AssignToPart(progression, line, line->length, true);
        song->SetStructureChanged(false);
        song->UpdateStructure();
        return song;
    }

    SongFragment* Line() { return Current()->rootFragment->ChildAt(0)->ChildAt(0); }

    std::vector<std::string> Chords()
    {
        std::vector<std::string> names;
        OnWindow(
            [&]
            {
                SongFragment* line = Line();
                for (int i = 0; i < line->CountChildren(); ++i)
                {
                    BasicChord chord = line->ChildAt(i)->chord;
                    names.emplace_back(
                        chord.GetDisplayName(0, nullptr, true, false, nullptr, false, false, nullptr).View());
                }
            });
        return names;
    }

    void Reply(const std::string& content)
    {
        server.SetJsonReply("completions", chat_test::ChatReply(content));
    }
    // One reply per chat request in turn: a text is a reply's content, an object a whole reply ("status",
    // "body").
    void Replies(const std::vector<nlohmann::json>& replies)
    {
        std::vector<nlohmann::json> answers;
        for (const nlohmann::json& reply : replies)
            answers.push_back(reply.is_string() ? nlohmann::json{{"status", 200},
                                                                 {"body", chat_test::ChatReply(reply).dump()}}
                                                : reply);
        server.SetReplySequence("completions", answers);
    }
    static nlohmann::json Failure(const char* message)
    {
        return {{"status", 400}, {"body", nlohmann::json{{"error", {{"message", message}}}}.dump()}};
    }

    // A button in a group of a layer of the window, as the panels place theirs.
    UIButton* PlaceButton()
    {
        UIButton* button = nullptr;
        OnWindow(
            [&]
            {
                auto* group = new UIElement(HORIZONTAL, "aigroup", 0, 0);
                button = new UIButton("AI", std::function<void(UIButton*)>());
                group->AddChild(button);
                PPoint at(100, 120);
                window->AddLayer(group, at, 1, 0, 0, true);
            });
        return button;
    }

    // Lets the window thread handle what the worker delivers until the request has ended, however long that
    // takes; the window keeps handling other messages meanwhile.
    void WaitForRequest()
    {
        for (bool running = true; running;)
        {
            OnWindow([&] { running = editor->AI().IsAIRequestRunning(); });
            if (running) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        Drain();
    }

    // The texts of the chat requests the server received, oldest first.
    std::vector<std::string> Prompts()
    {
        std::vector<std::string> prompts;
        for (const nlohmann::json& request : server.Requests())
            if (request["path"] == "/v1/chat/completions")
            {
                const nlohmann::json body = nlohmann::json::parse(request["body"].get<std::string>());
                prompts.push_back(body["messages"].back()["content"].get<std::string>());
            }
        return prompts;
    }

    bool ShowsTextContaining(const std::string& part)
    {
        for (const std::string& text : ShownTexts())
            if (text.find(part) != std::string::npos) return true;
        return false;
    }

    TestScaleLibrary scales;
    TestChordLibrary chords;
    chat_test::ChatTestServer server{scratch};
    AIHelper helper;
};
