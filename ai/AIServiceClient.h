#pragma once

#include "framework/PString.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <string>

struct ai_transport_settings;

// The REST side of the chat client: GET and POST below the base URL, answered as parsed JSON. Every
// failure (no connection, a time-out, a body past the cap, a reply that is no JSON, a streamed reply, an
// HTTP error without a JSON body) gives null, and a line "[OpenAI] error. Reason: ..." on stderr; nothing
// throws. A successful reply whose body is no UTF-8 text gives an error reply whose message says so
// (kAIReplyNotTextText): such a reply was not empty. The key goes out as a bearer token and is scrubbed from
// every text this client prints.
class AIServiceClient
{
public:
    // An empty key means OPENAI_API_KEY; an empty base URL means OPENAI_API_BASE with "/" appended, or the
    // OpenAI endpoint.
    AIServiceClient(const PString& apiKey, const PString& baseURL, const ai_transport_settings& transport,
                    const std::atomic<bool>* cancel);

    nlohmann::json Get(const char* path) const;
    nlohmann::json Post(const char* path, const nlohmann::json& body) const;

    const std::string& BaseURL() const { return fBaseURL; }

private:
    nlohmann::json Exchange(const char* path, const std::string* body) const;
    void ReportError(const std::string& reason) const;

    std::string fKey;
    std::string fBaseURL;
    const ai_transport_settings& fTransport;
    const std::atomic<bool>* fCancel;
};

inline constexpr const char* kOpenAIBaseURL = "https://api.openai.com/v1/";
inline constexpr const char* kAIReplyNotTextText = "Error reading reply from server (not UTF-8 text)";
inline constexpr int kMaxReplyJsonDepth = 256;

// Parses a reply body as JSON: null for text that is not JSON or nests deeper than kMaxReplyJsonDepth (the
// parser recurses, and a reply must not be able to exhaust the stack).
nlohmann::json ParseReplyJson(const std::string& text);
// Compact JSON text of a value; bytes that are no UTF-8 are replaced rather than thrown about.
std::string CompactJson(const nlohmann::json& value);
// A reply that holds nothing: null, an empty object or an empty array.
bool IsEmptyReply(const nlohmann::json& reply);
PString GetReplyErrorText(const nlohmann::json& reply);
inline constexpr size_t kMinScrubbedKeyLength = 6;
// key replaced by "***" in text; keys shorter than kMinScrubbedKeyLength are left alone.
std::string ScrubSecret(std::string text, const std::string& key);

// Whether a key given for this base URL would cross the network unencrypted: plain http to a host other than
// this computer (localhost, 127.x.x.x, ::1). The settings warn about it.
bool SendsKeyInClear(const std::string& baseURL);
