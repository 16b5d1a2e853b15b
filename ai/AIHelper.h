#pragma once

#include "framework/PBuffer.h"
#include "framework/PString.h"
#include "framework/TArray.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ai/AIConditions.h"

class AIServiceClient;
class PMessage;

// What a chat request reports: 0 and the reply's content, or a failure code and its text.
using AIChatCallback = std::function<void(int code, const PString& text)>;

namespace ai_status
{
constexpr int32_t kNotStarted = static_cast<int32_t>(0x8000000E);
constexpr int32_t kRunning = 0;
constexpr int32_t kFailed = -1;
} // namespace ai_status

// How requests reach the service. Not part of the settings the user edits, except the total time-out.
struct ai_transport_settings
{
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 120000;
    size_t bodyCap = 8 * 1024 * 1024;
    // Trusted certificates for https (tests); empty: the system's store.
    std::string caFile;
};

// The process's client of an OpenAI-compatible chat-completions service. It holds the connection settings,
// the running conversation (messages "role|content", oldest first), the service's model list, a status and
// the token counters. Every request blocks its thread until the service answered, failed or was cancelled,
// and calls its callback before it returns: the editor runs requests on a worker (AIRequestRunner) so that
// its window never waits. One request at a time per instance.
class AIHelper
{
public:
    AIHelper();
    ~AIHelper();
    AIHelper(const AIHelper&) = delete;
    AIHelper& operator=(const AIHelper&) = delete;

    // The process-wide instance; the first call removes the chat logs of an earlier run and initialises
    // libcurl.
    static AIHelper& Get();

    // Starts the connection: the model list is requested and a model chosen when none is set. The new
    // status, or -1 unchanged when the service does not allow a connection.
    int Init();
    // Back to "Not started": the client, the model list and the conversation go; the settings stay.
    void Reset();
    PString GetStatusText() const { return fStatusText; }
    // Appends the service's models (sorted, no vision models) to list; 0, or -1 with the status set.
    int GetModels(TArray<PString>& list);

    void SendChat(TArray<PString>& conversation, const AIChatCallback& callback);
    void SendSingleRequest(const char* prompt, const AIChatCallback& callback);
    void StartChat(const char* prompt, const AIChatCallback& callback);
    void ContinueChat(const char* prompt, const AIChatCallback& callback);

    // One-shot prompts: each sets the request title, sends one question and reports the items it asked for.
    void GetChordSuggestion(AIConditions& conditions, TArray<PString>& chords, bool chordBefore,
                            bool chordAfter, bool explain, const char* extra,
                            const AIItemsCallback& callback);
    void GetTracksForGenre(const char* genre, const AIItemsCallback& callback);
    void GetStructureForGenre(const char* genre, signed char complexity, const AIItemsCallback& callback);
    void GetChordProgression(AIConditions& conditions, bool explain, const AIItemsCallback& callback);
    void GetKeyAndChordProgressionForVerses(AIConditions& conditions, TArray<PString> units,
                                            const AIItemsCallback& callback);
    void GetChordRules(const char* scale, signed char explain, const char* extra,
                       const AIItemsCallback& callback);
    // The standalone's phrase prompts; noteKind 6 absolute, 3 chord-relative, 0 scale-relative.
    void GetPhrase(AIConditions& conditions, const char* type, const char* length, int noteKind, bool explain,
                   const char* extra, const AIItemsCallback& callback);
    void GetPhraseVariation(AIConditions& conditions, const PString& phrase, const char* type,
                            const char* length, int noteKind, bool explain, const char* extra,
                            const AIItemsCallback& callback);

    PBuffer SaveChat() const;
    void LoadChat(const PBuffer& buffer);
    void RestoreChat(const PMessage& settings);

    // Ends the request under way at once (from any thread); it then reports a transfer failure.
    void CancelRequest() { fCancel.store(true, std::memory_order_release); }
    void ClearCancel() { fCancel.store(false, std::memory_order_release); }
    bool IsCancelled() const { return fCancel.load(std::memory_order_acquire); }

    // Whether the service identifier allows a connection (1, 2, 3, 5, 10, 11).
    static bool AllowsConnection(int32_t service);
    // The key a request sends: the field, or OPENAI_API_KEY when it is empty.
    PString EffectiveAPIKey() const;
    // text with every occurrence of the key replaced, so that nothing the server echoes shows it.
    PString ScrubKey(const PString& text) const;

    int32_t fService = 0;
    uint32_t fUserNumber = 0;
    uint32_t fMachineId = 0;
    int32_t fStatus = ai_status::kNotStarted;
    PString fStatusText = "Not started";
    std::unique_ptr<AIServiceClient> fClient;
    PString fAPIKey;
    PString fModel = "gpt-3.5-turbo";
    PString fBaseURL;
    float fTemperature = 0.5f;
    int32_t fMaxTokens = 2000;
    uint32_t fTokensTotal = 0;
    uint32_t fTokensSent = 0;
    uint32_t fTokensReceived = 0;
    bool fUseMaxCompletionTokens = false;
    bool fSingleRequest = false;
    PString fRequestTitle;
    TArray<PString> fConversation;
    TArray<PString> fModels;

    ai_transport_settings fTransport;

private:
    std::atomic<bool> fCancel{false};
};

// The message of an error reply, "Error sending request to server (empty reply)" for an empty one and the
// empty text for a reply that is no error. The reply is JSON text; an unreadable one counts as empty.
PString GetReplyErrorText(const std::string& replyJson);

// The long system message of a free chat.
extern const char* const kAIChatSystemMessage;
// The short one of a single request.
inline constexpr const char* kAISingleSystemMessage = "system|You are a helpful music composer.";
