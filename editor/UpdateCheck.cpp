/*
 * Asks the update server over HTTPS and turns its replies into small result codes. A check picks a
 * fixed path by its request kind and fetches the body through HttpsGet. The ordinary check then
 * cuts a version out of the body, which must pass ParseVersion before CompareVersions ranks it
 * against the program's own; the next-major check only looks for a fixed text. Nothing is kept
 * between calls.
 */
#include "editor/UpdateCheck.h"

#include "framework/PMessage.h"

#include "platform/net/HttpHelperProcess.h"
#include "platform/net/HttpTransfer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace
{

// An unknown kind gives null, which HttpsGet turns into -1 before a request is made.
const char* UpdateRequestPath(int32_t kind)
{
    switch (kind)
    {
    case update_request::kVersion:
        return "/vqupdatewin.php";
    case update_request::kNextMajor:
        return "/v7.php";
    case update_request::kModelList:
        return "/model.php";
    default:
        return nullptr;
    }
}

// What the version request tells the server; it answers with the newest version for this platform.
constexpr const char* kVersionQuery = "v=6.2.0&b=2&os=linux";

// Digits at text[at..length) as one version number of 0 to 255; false without a digit or above 255.
bool ReadBoundedVersionNumber(const char* text, size_t length, size_t& at, uint8_t* value)
{
    uint32_t number = 0;
    const size_t start = at;
    while (at < length && std::isdigit(static_cast<unsigned char>(text[at])))
    {
        number = number * 10 + static_cast<uint32_t>(text[at] - '0');
        // Testing after every digit keeps the number from overflowing on a long run of digits:
        // "256" fails at its third digit, and number never passes 2559.
        if (number > 255) return false;
        ++at;
    }
    if (at == start) return false;
    *value = static_cast<uint8_t>(number);
    return true;
}

} // namespace

bool ParseVersion(const char* text, size_t length, VersionInfo* version)
{
    constexpr size_t kMaxVersionText = 64;
    if (text == nullptr || version == nullptr || length == 0 || length > kMaxVersionText) return false;
    // A NUL inside the counted text ends it early: what follows is not part of the version.
    length = strnlen(text, length);
    VersionInfo parsed;
    size_t at = 0;
    uint8_t* const numbers[] = {&parsed.major, &parsed.minor, &parsed.patch, &parsed.build};
    // A missing dot ends the numbers early and leaves the rest to the beta test below. "6.2.1b2"
    // stops at the 'b' with three numbers read; "6." fails, since a dot must be followed by a
    // digit.
    for (size_t i = 0; i < 4; ++i)
    {
        if (i > 0)
        {
            if (at >= length || text[at] != '.') break;
            ++at;
        }
        if (!ReadBoundedVersionNumber(text, length, at, numbers[i])) return false;
    }
    if (at < length)
    {
        // A lower-case 'b' is a mark of one letter, so the digits must follow at once: "b4" passes
        // and "beta4" does not. With a capital the whole run of letters is skipped, so "Beta4"
        // gives beta number 4.
        if (text[at] == 'b')
            ++at;
        else if (text[at] == 'B' && at + 1 < length && (text[at + 1] == 'E' || text[at + 1] == 'e'))
            while (at < length && std::isalpha(static_cast<unsigned char>(text[at])))
                ++at;
        else
            return false;
        parsed.beta = 1;
        if (!ReadBoundedVersionNumber(text, length, at, &parsed.betaNumber)) return false;
    }
    // Leftover text such as the "x" of "6.2.1b2x" refuses the whole version.
    if (at != length) return false;
    *version = parsed;
    return true;
}

bool IsPlainHostName(const std::string& host)
{
    // The name goes into the URL as it stands, so a '/', '@' or ':' in it would move the boundary
    // between host and path or port. 253 characters is the longest a DNS name can be.
    if (host.empty() || host.size() > 253 || host.front() == '-' || host.front() == '.') return false;
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
    return true;
}

// An unusable port falls back to the default here, while the host is taken as given and only
// HttpsGet refuses a bad one.
update_server UpdateServerFromSettings(const PMessage* settings)
{
    update_server server;
    server.host = kDefaultUpdateHost;
    const char* host = settings != nullptr ? settings->GetString("updhost", 0) : nullptr;
    if (host != nullptr && *host != '\0') server.host = host;
    // A server of one's own (a company mirror, a test's on the loopback) may listen elsewhere and be vouched
    // for by a CA of its own; peer verification stays on whatever the file holds.
    int32_t port = 0;
    if (settings != nullptr && settings->FindInt32("updport", &port) == 0 && port > 0 && port <= 65535)
        server.port = port;
    const char* caFile = settings != nullptr ? settings->GetString("updcafile", 0) : nullptr;
    if (caFile != nullptr && *caFile != '\0') server.caFile = caFile;
    return server;
}

int32_t HttpsGet(const update_server& server, int32_t kind, PString* out, const char* query)
{
    const char* path = UpdateRequestPath(kind);
    if (out == nullptr || path == nullptr || !IsPlainHostName(server.host) || server.port <= 0 ||
        server.port > 65535)
        return -1;
    std::string url = "https://" + server.host + ":" + std::to_string(server.port) + path;
    if (query != nullptr && *query != '\0') url += std::string("?") + query;

    vq::net::http_request request;
    request.url = url;
    request.protocols = "https";
    request.caFile = server.caFile;
    request.connectTimeoutMs = server.connectTimeoutMs;
    request.totalTimeoutMs = server.totalTimeoutMs;
    request.bodyCap = server.bodyCap;
    request.cancel = server.cancel;
    // Through the network helper where the program has one: a check made once at start then costs the program
    // none of libcurl's memory.
    const vq::net::http_response response = vq::net::PerformHttpRequestApart(request);
    // Kept apart from the other failures so that a caller can tell a missing network from a bad
    // answer. *out is written only on success.
    if (response.error == vq::net::http_error::kUnreachable) return kUpdateServerUnreachable;
    if (response.error != vq::net::http_error::kNone) return -1;
    out->SetTo(response.body.c_str(), static_cast<int>(response.body.size()));
    return 0;
}

int32_t CompareVersions(const VersionInfo& a, const VersionInfo& b)
{
    if (a.major != b.major) return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
    // With equal numbers a release outranks a beta: 6.2.0 against 6.2.0b3 gives 1. Two betas are
    // ordered by beta number alone, and their build numbers are ignored.
    if ((a.beta != 0) != (b.beta != 0)) return a.beta == 0 ? 1 : -1;
    if (a.beta != 0) return a.betaNumber == b.betaNumber ? 0 : (a.betaNumber < b.betaNumber ? -1 : 1);
    return a.build == b.build ? 0 : (a.build < b.build ? -1 : 1);
}

int32_t ParseLatestVersion(const char* reply, PString* out)
{
    if (reply == nullptr) return -1;
    const std::string_view body(reply, strnlen(reply, kMaxUpdateReplyBytes));
    constexpr std::string_view kMarker = "atest version: ";
    const size_t marker = body.find(kMarker);
    if (marker == std::string_view::npos) return -1;
    const std::string_view rest = body.substr(marker + kMarker.size());
    // Without an ending character find_first_of returns npos, and the minimum then takes
    // everything up to the end of the reply.
    const std::string_view text = rest.substr(0, std::min(rest.find_first_of(" \r\n<"), rest.size()));
    VersionInfo named;
    if (!ParseVersion(text.data(), text.size(), &named)) return -1;

    VersionInfo own = VersionInfo::Parse(kOwnVersionText);
    own.build = kOwnBuildNumber;
    if (CompareVersions(named, own) <= 0) return 0;
    if (out != nullptr) out->SetTo(text.data(), static_cast<int>(text.size()));
    return 1;
}

int32_t CheckForUpdate(const update_server& server, PString* out)
{
    PString reply;
    // The failure code is handed on unchanged, so an unreachable server stays distinct from -1.
    if (const int32_t failed = HttpsGet(server, update_request::kVersion, &reply, kVersionQuery); failed != 0)
        return failed;
    return ParseLatestVersion(reply.String(), out);
}

int32_t CheckForNextMajorVersion(const update_server& server)
{
    PString reply;
    if (HttpsGet(server, update_request::kNextMajor, &reply) != 0) return -1;
    // This is a plain text match without parsing, so "7.0" and "7.1" both count.
    return std::strstr(reply.String(), "atest version: 7") != nullptr ? 1 : 0;
}
