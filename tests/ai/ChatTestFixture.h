// A client of our own test server, for tests that send prompts and read what went out.
#pragma once

#include "ai/AIHelper.h"
#include "tests/ai/ChatTestServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chat_test
{

struct items_outcome
{
    int calls = 0;
    int code = 0;
    std::string reply;
    std::vector<std::string> items;
};

class ChatServiceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        ASSERT_NE(server.Port(), 0);
        server.SetJsonReply("models", ModelList({"gpt-4"}));
        helper.fService = 10;
        helper.fBaseURL = server.BaseURL().c_str();
        helper.fAPIKey = "sk-test";
        helper.fTransport.totalTimeoutMs = 5000;
    }

    void Reply(const std::string& content) { server.SetJsonReply("completions", ChatReply(content)); }

    // What a prompt method reported, collected from its callback.
    AIItemsCallback Collect(items_outcome* out)
    {
        return [out](int code, const PString& reply, TArray<PString>& items)
        {
            ++out->calls;
            out->code = code;
            out->reply = std::string(reply.View());
            out->items.clear();
            for (const PString& item : items)
                out->items.emplace_back(item.View());
        };
    }

    // The user message of the last chat request.
    std::string LastPrompt() const
    {
        std::string prompt;
        for (const nlohmann::json& request : server.Requests())
            if (request["path"] == "/v1/chat/completions")
            {
                const nlohmann::json body = nlohmann::json::parse(request["body"].get<std::string>());
                prompt = body["messages"].back()["content"].get<std::string>();
            }
        return prompt;
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch.Path()};
    ChatTestServer server{scratch};
    AIHelper helper;
};

} // namespace chat_test
