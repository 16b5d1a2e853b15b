/*
 * Sends GET and POST requests to an OpenAI-style service and returns the replies as JSON. Get and
 * Post both go through Exchange, which builds the request, decides whether the key may travel, and
 * checks transport, encoding, JSON and HTTP status in that order. Most failures come back as null
 * and are written to stderr, but a reply that carries an error object is returned whole, so that
 * GetReplyErrorText can read the message from it.
 */
#include "ai/AIServiceClient.h"

#include "ai/AIHelper.h"
#include "framework/UnicodeConvert.h"
#include "platform/net/HttpTransfer.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace
{

std::string ResolveKey(const PString& key)
{
    // The configured key wins over the environment. With neither, the key is empty.
    if (!key.IsEmpty()) return key.String();
    const char* env = std::getenv("OPENAI_API_KEY");
    return env != nullptr ? env : "";
}

std::string ResolveBaseURL(const PString& baseURL)
{
    if (!baseURL.IsEmpty()) return baseURL.String();
    const char* env = std::getenv("OPENAI_API_BASE");
    // Exchange joins base and path without a separator, so the value from the environment gets a
    // slash. The configured URL is used as it stands.
    if (env != nullptr && *env != '\0') return std::string(env) + "/";
    return kOpenAIBaseURL;
}

// Only the scheme of the base URL may be used, by the request and by any redirect.
std::string SchemeOf(const std::string& url)
{
    if (url.rfind("https://", 0) == 0) return "https";
    if (url.rfind("http://", 0) == 0) return "http";
    return "";
}

bool IsEventStream(const std::string& contentType)
{
    return contentType.find("text/event-stream") != std::string::npos;
}

} // namespace

nlohmann::json ParseReplyJson(const std::string& text)
{
    // Measures the nesting before the parser builds anything, so a reply nested too deeply costs
    // only this scan. Brackets inside strings do not count.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            // Skips the escaped character, so the quote in \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > kMaxReplyJsonDepth) return nullptr;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    // With exceptions turned off, broken input gives a discarded value. It becomes null here,
    // which callers cannot tell from a reply that is literally null.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) return nullptr;
    return value;
}

std::string CompactJson(const nlohmann::json& value)
{
    // The replace handler puts a replacement character where a string is not valid UTF-8; the
    // default one would throw.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool IsEmptyReply(const nlohmann::json& reply)
{
    // Null, {} and [] count as empty; a bare false, 0 or "" does not.
    return reply.is_null() || ((reply.is_object() || reply.is_array()) && reply.empty());
}

PString GetReplyErrorText(const nlohmann::json& reply)
{
    if (IsEmptyReply(reply)) return "Error sending request to server (empty reply)";
    // Empty text means that the reply reports no error.
    if (!reply.is_object()) return PString();
    const auto found = reply.find("error");
    if (found == reply.end()) return PString();
    const nlohmann::json& error = *found;
    std::string text;
    const auto textOf = [](const nlohmann::json& v)
    { return v.is_string() ? v.get<std::string>() : CompactJson(v); };
    if (error.is_object() && error.contains("message"))
    {
        // The raw text in the metadata goes on a line of its own: message "Bad" with raw "x" gives
        // "Bad", a line break and "x". Without a message the code is used, and failing that the
        // whole error value.
        text = textOf(error["message"]);
        const auto metadata = error.find("metadata");
        if (metadata != error.end() && metadata->is_object() && metadata->contains("raw"))
            text += "\n" + textOf((*metadata)["raw"]);
    }
    else if (error.is_object() && error.contains("code"))
        text = textOf(error["code"]);
    else
        text = CompactJson(error);
    return PString(text.c_str(), static_cast<int>(text.size()));
}

std::string ScrubSecret(std::string text, const std::string& key)
{
    // A placeholder key of a local server ("x", "none") is no secret, and scrubbing it would cut every such
    // letter out of the replies.
    if (key.size() < kMinScrubbedKeyLength) return text;
    // Goes on behind the three asterisks, so the replacement is never searched again and the loop
    // moves forward.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 3))
        text.replace(at, key.size(), "***");
    return text;
}

AIServiceClient::AIServiceClient(const PString& apiKey, const PString& baseURL,
                                 const ai_transport_settings& transport, const std::atomic<bool>* cancel)
    : fKey(ResolveKey(apiKey)), fBaseURL(ResolveBaseURL(baseURL)), fTransport(transport), fCancel(cancel)
{
}

nlohmann::json AIServiceClient::Get(const char* path) const
{
    // The null body makes this a GET. Post passes a pointer even for an empty object, so its
    // request remains a POST.
    return Exchange(path, nullptr);
}

nlohmann::json AIServiceClient::Post(const char* path, const nlohmann::json& body) const
{
    const std::string text = CompactJson(body);
    return Exchange(path, &text);
}

void AIServiceClient::ReportError(const std::string& reason) const
{
    // The whole line is scrubbed, since a server's error text may repeat the key.
    const std::string line = ScrubSecret("[OpenAI] error. Reason: " + reason + "\n", fKey);
    std::fputs(line.c_str(), stderr);
}

nlohmann::json AIServiceClient::Exchange(const char* path, const std::string* body) const
{
    const std::string scheme = SchemeOf(fBaseURL);
    if (scheme.empty())
    {
        ReportError("the base URL is neither http nor https");
        return nullptr;
    }
    vq::net::http_request request;
    request.url = fBaseURL + path;
    request.protocols = scheme;
    request.maxRedirects = 5;
    request.caFile = fTransport.caFile;
    request.connectTimeoutMs = fTransport.connectTimeoutMs;
    request.totalTimeoutMs = fTransport.totalTimeoutMs;
    request.bodyCap = fTransport.bodyCap;
    // Lets the body of a 4xx or 5xx reply through, as it may hold the error object that explains
    // the failure.
    request.failOnHttpError = false;
    request.cancel = fCancel;
    // The key crosses the network only encrypted: a plain-http service on another computer gets the request
    // without it (one that needs a key then refuses, and says so), never the key in the clear.
    if (!SendsKeyInClear(fBaseURL)) request.headers.push_back("Authorization: Bearer " + fKey);
    if (body != nullptr)
    {
        request.post = true;
        request.body = *body;
        request.headers.emplace_back("Content-Type: application/json");
    }
    const vq::net::http_response response = vq::net::PerformHttpRequest(request);
    if (response.error != vq::net::http_error::kNone)
    {
        ReportError(response.error == vq::net::http_error::kCancelled ? "cancelled" : response.errorText);
        return nullptr;
    }
    // A streamed reply is not what was asked for and is read as no JSON at all.
    nlohmann::json reply =
        IsEventStream(response.contentType) ? nlohmann::json() : ParseReplyJson(response.body);
    // Shaped like a service error, so GetReplyErrorText finds this message the same way.
    if (reply.is_null() && response.status < 400 && !IsWellFormedUTF8(response.body))
    {
        ReportError("the reply is not UTF-8 text");
        return nlohmann::json{{"error", {{"message", kAIReplyNotTextText}}}};
    }
    if (reply.is_null())
    {
        ReportError(response.status >= 400 ? "HTTP status " + std::to_string(response.status)
                                           : std::string("the reply is not JSON"));
        return nullptr;
    }
    // The error may also come wrapped in an array, in which case its first element is examined.
    const bool isError =
        (reply.is_object() && reply.contains("error")) ||
        (reply.is_array() && !reply.empty() && reply[0].is_object() && reply[0].contains("error"));
    if (isError)
        ReportError(GetReplyErrorText(reply.is_array() ? reply[0] : reply).String());
    else if (response.status >= 400)
    {
        // An HTTP failure whose body explains nothing must not pass for a reply.
        ReportError("HTTP status " + std::to_string(response.status));
        return nullptr;
    }
    return reply;
}

bool SendsKeyInClear(const std::string& baseURL)
{
    // False for https, where the connection is encrypted.
    if (baseURL.rfind("http://", 0) != 0) return false;
    std::string host = baseURL.substr(7);
    // The path is cut off first, so an '@' in it is not taken for the end of the user part.
    host = host.substr(0, host.find('/'));
    if (const size_t at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
    // An IPv6 host has colons of its own, so it is cut at its bracket and not at a colon:
    // "[::1]:8080" gives "::1".
    if (!host.empty() && host.front() == '[')
        host = host.substr(1, host.find(']') == std::string::npos ? std::string::npos : host.find(']') - 1);
    else
        host = host.substr(0, host.find(':'));
    for (char& c : host)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Requests to this computer itself do not cross the network, so they keep the key even over
    // plain http. "LocalHost:8080" has become "localhost" by now and matches.
    const bool loopback = host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
    return !loopback;
}
