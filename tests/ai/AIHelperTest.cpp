#include "ai/AIHelper.h"
#include "ai/AIServiceClient.h"

#include "framework/DebugLog.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "tests/ai/ChatTestServer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

using chat_test::ChatReply;
using chat_test::ChatTestServer;
using chat_test::ModelList;
using nlohmann::json;

namespace
{

constexpr const char* kKey = "sk-test-K3Y-0123456789abcdef";

struct callback_record
{
    int code;
    std::string text;
};

class AIHelperTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        ASSERT_NE(server.Port(), 0);
        server.SetJsonReply("models", ModelList({"gpt-4", "gpt-3.5-turbo"}));
        helper.fService = 10;
        helper.fBaseURL = server.BaseURL().c_str();
        helper.fAPIKey = kKey;
        helper.fTransport.totalTimeoutMs = 5000;
    }

    std::vector<callback_record> Send(const char* prompt = "Hello")
    {
        std::vector<callback_record> calls;
        helper.SendSingleRequest(prompt,
                                 [&](int code, const PString& text) {
                                     calls.push_back({code, std::string(text.View())});
                                 });
        return calls;
    }

    json LastChatRequest() const
    {
        json last;
        for (const json& request : server.Requests())
            if (request["path"] == "/v1/chat/completions") last = request;
        return last;
    }

    std::string ChatLog() const { return ReadTextFile(scratch / "VelquorV6/Logs/chatlogjson.txt"); }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch.Path()};
    ScopedEnv envKey{"OPENAI_API_KEY", std::nullopt};
    ScopedEnv envBase{"OPENAI_API_BASE", std::nullopt};
    ChatTestServer server{scratch};
    AIHelper helper;
};

TEST_F(AIHelperTest, RequestBodyCarriesEveryFieldInSortedCompactForm)
{
    server.SetJsonReply("completions", ChatReply("[Am7]"));
    helper.fTemperature = 0.7f;
    helper.fMaxTokens = 1234;
    helper.fModel = "my-model";
    helper.fMachineId = 0x1A2B;
    helper.fSingleRequest = false;
    const auto calls = Send("a|b|c");
    ASSERT_EQ(calls.size(), 1u);

    const json request = LastChatRequest();
    EXPECT_EQ(request["method"], "POST");
    EXPECT_EQ(request["headers"]["authorization"], std::string("Bearer ") + kKey);
    EXPECT_EQ(request["headers"]["content-type"], "application/json");
    EXPECT_FALSE(request["headers"].contains("openai-organization"));
    EXPECT_EQ(
        request["body"],
        "{\"max_tokens\":1234,\"messages\":[{\"content\":\"You are a helpful music composer.\",\"role\":"
        "\"system\"},{\"content\":\"a|b|c\",\"role\":\"user\"}],\"model\":\"my-model\",\"temperature\":"
        "0.699999988079071,\"user\":\"HW1A2B\"}");
    EXPECT_TRUE(helper.fSingleRequest);

    // The models request came first, as a GET with the key.
    const json first = server.Requests().front();
    EXPECT_EQ(first["method"], "GET");
    EXPECT_EQ(first["path"], "/v1/models");
    EXPECT_EQ(first["headers"]["authorization"], std::string("Bearer ") + kKey);
}

TEST_F(AIHelperTest, LimitKeyUserNumberAndEmptyModelAreSentAsSwitched)
{
    server.SetJsonReply("completions", ChatReply("ok"));
    helper.fUseMaxCompletionTokens = true;
    helper.fUserNumber = 42;
    helper.Init();
    helper.fModel = "";
    Send();
    const json body = json::parse(LastChatRequest()["body"].get<std::string>());
    EXPECT_EQ(body["max_completion_tokens"], 2000);
    EXPECT_FALSE(body.contains("max_tokens"));
    EXPECT_EQ(body["user"], "42");
    EXPECT_EQ(body["model"], "gpt-3.5-turbo");
}

TEST_F(AIHelperTest, InitChoosesTheModelByTheFallbackChain)
{
    const struct
    {
        const char* label;
        std::vector<std::string> offered;
        const char* chosen;
        std::vector<std::string> listed;
    } cases[] = {
        {"gpt-4 before gpt-3.5", {"gpt-3.5-turbo", "gpt-4"}, "gpt-4", {"gpt-3.5-turbo", "gpt-4"}},
        {"preview first",
         {"gpt-4", "gpt-4-1106-preview", "gpt-4-turbo"},
         "gpt-4-1106-preview",
         {"gpt-4", "gpt-4-1106-preview", "gpt-4-turbo"}},
        {"empty list", {}, "gpt-3.5-turbo", {}},
        {"others: the first in byte order", {"zeta", "Alpha", "beta"}, "Alpha", {"Alpha", "beta", "zeta"}},
        {"vision models left out", {"gpt-4-vision", "Vision-x", "llama"}, "llama", {"llama"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        server.SetJsonReply("models", ModelList(c.offered));
        helper.Reset();
        helper.fModel = "";
        EXPECT_EQ(helper.Init(), 0);
        EXPECT_EQ(helper.fModel, c.chosen);
        std::vector<std::string> listed;
        for (const PString& model : helper.fModels)
            listed.emplace_back(model.View());
        EXPECT_EQ(listed, c.listed);
    }
}

TEST_F(AIHelperTest, ServiceZeroOrUnknownRefusesToStart)
{
    helper.fService = 0;
    EXPECT_EQ(helper.Init(), -1);
    EXPECT_EQ(helper.fStatusText, "AI not initizalized?");
    EXPECT_EQ(helper.fStatus, ai_status::kNotStarted);
    const auto calls = Send();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].code, ai_status::kNotStarted);
    EXPECT_EQ(calls[0].text, "AI not initizalized?");
    EXPECT_EQ(calls[1].code, -1);
    EXPECT_EQ(calls[1].text, "Internal error: AI not initialized");

    helper.Reset();
    helper.fService = 4;
    EXPECT_EQ(helper.Init(), -1);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(AIHelperTest, FailedModelRequestIsReportedBeforeEveryChat)
{
    server.SetJsonReply("models", {{"error", {{"message", "Invalid key"}}}}, 401);
    server.SetJsonReply("completions", ChatReply("[C]"));
    const auto calls = Send();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].code, -1);
    EXPECT_EQ(calls[0].text, "Invalid key");
    EXPECT_EQ(calls[1].code, 0);
    EXPECT_EQ(calls[1].text, "[C]");
    EXPECT_EQ(helper.fStatus, -1);
    // Not started again until reset.
    const auto again = Send();
    ASSERT_EQ(again.size(), 2u);
    int modelRequests = 0;
    for (const json& request : server.Requests())
        modelRequests += request["path"] == "/v1/models" ? 1 : 0;
    EXPECT_EQ(modelRequests, 1);
}

TEST_F(AIHelperTest, OneMessageIsRefused)
{
    TArray<PString> conversation;
    conversation.Add(PString("user|hi"));
    std::vector<callback_record> calls;
    helper.SendChat(conversation,
                    [&](int code, const PString& text) {
                        calls.push_back({code, std::string(text.View())});
                    });
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "Internal error: wrong number of messages");
}

struct reply_case
{
    const char* label;
    json reply; // {"status":..., "body":..., ...} for the server
    int code;
    const char* text;
    const char* appended; // null: the conversation stays as it was
    bool logged;          // "chatlogjson.txt" written
};

TEST_F(AIHelperTest, ReplyTable)
{
    const auto jsonReply = [](const json& body, int status = 200) {
        return json{{"status", status}, {"body", body.dump()}};
    };
    json noFinish = ChatReply("[Dm]");
    noFinish["choices"][0].erase("finish_reason");
    json noContent = ChatReply("x");
    noContent["choices"][0]["message"].erase("content");
    json numberRole = ChatReply("x");
    numberRole["choices"][0]["message"]["role"] = 7;

    const std::vector<reply_case> cases = {
        {"stop", jsonReply(ChatReply("[Am7]")), 0, "[Am7]", "assistant|[Am7]", false},
        {"other finish reason", jsonReply(ChatReply("hi", "eos")), 0, "hi", "assistant|hi", false},
        {"length", jsonReply(ChatReply("cut", "length")), -1,
         "Reply token limit reached, increase the maximum reply token count.",
         "assistant|Reply token limit reached, increase the maximum reply token count.", true},
        {"content_filter", jsonReply(ChatReply("x", "content_filter")), -1,
         "Reply refused because of content filtering.",
         "assistant|Reply refused because of content filtering.", true},
        {"tool_calls", jsonReply(ChatReply("x", "tool_calls")), -1,
         "finish_reason is 'tool_calls'? This is unexpected.",
         "assistant|finish_reason is 'tool_calls'? This is unexpected.", true},
        {"function_call", jsonReply(ChatReply("x", "function_call")), -1,
         "finish_reason is 'function_call'? This is unexpected.",
         "assistant|finish_reason is 'function_call'? This is unexpected.", true},
        {"no choices", jsonReply({{"id", "x"}, {"choices", json::array()}}), 0, "reply not found",
         "unknown|reply not found", true},
        {"no finish_reason", jsonReply(noFinish), 0, "[Dm]", "assistant|[Dm]", true},
        {"no content", jsonReply(noContent), 0, "reply not found", "assistant|reply not found", true},
        {"role of a wrong type", jsonReply(numberRole), 0, "x", "unknown|x", true},
        {"error with message and raw",
         jsonReply({{"error", {{"message", "Bad"}, {"metadata", {{"raw", "detail"}}}}}}, 400), -1,
         "Bad\ndetail", nullptr, false},
        {"error with only a code", jsonReply(json::array({{{"error", {{"code", "rate_limited"}}}}}), 429), -1,
         "rate_limited", nullptr, false},
        {"error as a plain string", jsonReply({{"error", "nope"}}), -1, "\"nope\"", nullptr, false},
        {"error message of a wrong type", jsonReply({{"error", {{"message", 12}}}}), -1, "12", nullptr,
         false},
        {"not JSON",
         {{"status", 200}, {"body", "Hello there"}},
         -1,
         "Error sending request to server (empty reply)",
         nullptr,
         false},
        // Not empty, and said so: the bytes that arrived are no UTF-8 text.
        {"ill-formed UTF-8", chat_test::IllFormedReply(ChatReply("[DBADm]")), -1, kAIReplyNotTextText,
         nullptr, false},
        {"empty body",
         {{"status", 200}, {"body", ""}},
         -1,
         "Error sending request to server (empty reply)",
         nullptr,
         false},
        {"empty object", jsonReply(json::object()), -1, "Error sending request to server (empty reply)",
         nullptr, false},
        {"HTTP 500 with HTML",
         {{"status", 500}, {"type", "text/html"}, {"body", "<html>oops</html>"}},
         -1,
         "Error sending request to server (empty reply)",
         nullptr,
         false},
        {"HTTP 500 with JSON that is no error", jsonReply({{"detail", "x"}}, 500), -1,
         "Error sending request to server (empty reply)", nullptr, false},
        {"streamed anyway",
         {{"status", 200},
          {"type", "text/event-stream"},
          {"body", "data: " + ChatReply("x").dump() + "\n\n"}},
         -1,
         "Error sending request to server (empty reply)",
         nullptr,
         false},
        {"nested 100000 deep",
         {{"status", 200}, {"body", std::string(100000, '[')}},
         -1,
         "Error sending request to server (empty reply)",
         nullptr,
         false},
    };
    for (const reply_case& c : cases)
    {
        SCOPED_TRACE(c.label);
        DeleteDebugLog("chatlogjson.txt");
        server.SetReply("completions", c.reply);
        helper.fConversation.MakeEmpty();
        const auto calls = Send("q");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].code, c.code);
        EXPECT_EQ(calls[0].text, c.text);
        if (c.appended != nullptr)
        {
            ASSERT_EQ(helper.fConversation.CountItems(), 3);
            EXPECT_EQ(*helper.fConversation.ItemAt(2), c.appended);
        }
        else
            EXPECT_EQ(helper.fConversation.CountItems(), 2);
        const std::string log = ChatLog();
        if (c.logged)
        {
            EXPECT_NE(log.find(" Response: {"), std::string::npos) << log;
            EXPECT_EQ(log.find('\n'), log.size() - 1) << "one line only";
        }
        else
            EXPECT_TRUE(log.empty()) << log;
    }
}

TEST_F(AIHelperTest, TokenCountersAddUpIntegerUsageOnly)
{
    json reply = ChatReply("x");
    server.SetJsonReply("completions", reply);
    Send();
    reply["usage"]["prompt_tokens"] = "many";
    server.SetJsonReply("completions", reply);
    Send();
    EXPECT_EQ(helper.fTokensTotal, 60u);
    EXPECT_EQ(helper.fTokensSent, 20u);
    EXPECT_EQ(helper.fTokensReceived, 20u);
}

TEST_F(AIHelperTest, ConnectionRefusedIsAnEmptyReply)
{
    helper.fBaseURL = "http://127.0.0.1:1/v1/";
    // A client exists only after Init; start it against a closed port.
    EXPECT_EQ(helper.Init(), -1);
    EXPECT_EQ(helper.fStatusText, "Error sending request to server (empty reply)");
    const auto calls = Send();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].code, -1);
    EXPECT_EQ(calls[1].text, "Error sending request to server (empty reply)");
}

TEST_F(AIHelperTest, ChatContinuesFromTheLastRequest)
{
    server.SetJsonReply("completions", ChatReply("[C F G]"));
    helper.fRequestTitle = "chord progression suggestion - ";
    Send("first");
    std::vector<callback_record> calls;
    helper.ContinueChat("more",
                        [&](int code, const PString& text) {
                            calls.push_back({code, std::string(text.View())});
                        });
    EXPECT_TRUE(helper.fSingleRequest);
    EXPECT_EQ(helper.fRequestTitle, "chord progression suggestion - ");
    ASSERT_EQ(helper.fConversation.CountItems(), 5);
    EXPECT_EQ(*helper.fConversation.ItemAt(3), "user|more");

    helper.fConversation.MakeEmpty();
    helper.ContinueChat("fresh", [](int, const PString&) {});
    EXPECT_FALSE(helper.fSingleRequest);
    EXPECT_EQ(helper.fRequestTitle, "custom request");
    EXPECT_EQ(*helper.fConversation.ItemAt(0), kAIChatSystemMessage);
    const json body = json::parse(LastChatRequest()["body"].get<std::string>());
    EXPECT_EQ(body["messages"][0]["role"], "system");
    EXPECT_EQ(body["messages"][0]["content"].get<std::string>().substr(0, 31),
              "You are a helpful music compose");
}

TEST(AIHelperChatStore, SavesAndLoadsTheStoredForm)
{
    AIHelper helper;
    const PBuffer empty = helper.SaveChat();
    ASSERT_EQ(empty.Length(), 12);
    EXPECT_EQ(std::memcmp(empty.Data(), "tahc\x01\0\0\0\0\0\0\0", 12), 0);

    helper.fConversation.Add(PString("system|a"));
    helper.fConversation.Add(PString("user|b|c"));
    helper.fConversation.Add(PString("no bar"));
    const PBuffer saved = helper.SaveChat();
    AIHelper other;
    other.LoadChat(saved);
    ASSERT_EQ(other.fConversation.CountItems(), 3);
    EXPECT_EQ(*other.fConversation.ItemAt(1), "user|b|c");

    PMessage settings;
    settings.AddData("AIChatMessages", FourCC("PBUF"), saved.Data(), saved.Length());
    AIHelper restored;
    restored.RestoreChat(settings);
    EXPECT_EQ(restored.fConversation.CountItems(), 3);
    PMessage without;
    restored.RestoreChat(without);
    EXPECT_EQ(restored.fConversation.CountItems(), 3);
}

TEST(AIHelperChatStore, DamagedBuffersLeaveAnEmptyConversation)
{
    const auto load = [](std::string bytes)
    {
        AIHelper helper;
        helper.fConversation.Add(PString("old|x"));
        helper.LoadChat(PBuffer::Borrow(bytes.data(), static_cast<int32_t>(bytes.size())));
        std::vector<std::string> messages;
        for (const PString& m : helper.fConversation)
            messages.emplace_back(m.View());
        return messages;
    };
    const std::string header("tahc\x01\0\0\0", 8);
    const auto count = [](int32_t n) { return std::string(reinterpret_cast<const char*>(&n), 4); };
    EXPECT_TRUE(load("tahc").empty());
    EXPECT_TRUE(load(std::string("chat\x01\0\0\0", 8) + count(1) + "a|b").empty());
    EXPECT_TRUE(load(std::string("tahc\x02\0\0\0", 8) + count(1) + "a|b").empty());
    EXPECT_TRUE(load(header + count(0)).empty());
    EXPECT_TRUE(load(header + count(-5)).empty());
    // A count far past the bytes left is refused rather than read as a million empty strings.
    EXPECT_TRUE(load(header + count(1000000) + std::string("a|b\0", 4)).empty());
    // A count within the bytes reads past the end as empty strings; an unterminated last one is kept.
    EXPECT_EQ(load(header + count(3) + std::string("a|b\0c|d", 7)),
              (std::vector<std::string>{"a|b", "c|d", ""}));
}

TEST(AIHelperKeyInClear, ScrubbingLeavesPlaceholderKeysAlone)
{
    EXPECT_EQ(ScrubSecret("[Am7] x", "x"), "[Am7] x");
    EXPECT_EQ(ScrubSecret("key sk-abcdef and sk-abcdef", "sk-abcdef"), "key *** and ***");
}

TEST(AIHelperKeyInClear, OnlyPlainHttpToAnotherComputerIsFlagged)
{
    EXPECT_FALSE(SendsKeyInClear("https://api.openai.com/v1/"));
    EXPECT_FALSE(SendsKeyInClear("http://localhost:11434/v1/"));
    EXPECT_FALSE(SendsKeyInClear("http://127.0.0.1:8080/v1/"));
    EXPECT_FALSE(SendsKeyInClear("http://[::1]:8080/v1/"));
    EXPECT_TRUE(SendsKeyInClear("http://192.168.1.5:1234/v1/"));
    EXPECT_TRUE(SendsKeyInClear("http://localhost.evil.example/v1/"));
    EXPECT_TRUE(SendsKeyInClear("http://127.0.0.1@evil.example/v1/"));
}

TEST(AIHelperReplyErrors, ErrorTextOfEachShape)
{
    const auto ErrorText = [](const char* reply) { return GetReplyErrorText(std::string(reply)); };
    EXPECT_EQ(ErrorText("null"), "Error sending request to server (empty reply)");
    EXPECT_EQ(ErrorText("[]"), "Error sending request to server (empty reply)");
    EXPECT_EQ(ErrorText("{\"choices\":[]}"), "");
    EXPECT_EQ(ErrorText("{\"error\":{\"message\":\"m\",\"metadata\":{\"raw\":\"r\"}}}"), "m\nr");
    EXPECT_EQ(ErrorText("{\"error\":{\"message\":\"m\",\"metadata\":\"flat\"}}"), "m");
    EXPECT_EQ(ErrorText("{\"error\":{\"code\":429}}"), "429");
    EXPECT_EQ(ErrorText("{\"error\":{\"type\":\"x\"}}"), "{\"type\":\"x\"}");
    EXPECT_EQ(ErrorText("{\"error\":\"plain\"}"), "\"plain\"");
    EXPECT_EQ(ErrorText("not json"), "Error sending request to server (empty reply)");
}

} // namespace
