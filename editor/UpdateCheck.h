#pragma once

#include "editor/VersionInfo.h"
#include "framework/PString.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class PMessage;

// Asking the update server whether a newer version exists. Every call blocks until the server answered or a
// time-out passed, so none of them is ever made on a window thread (UpdateCheckJob runs them on a worker).

// Request kinds: each is a fixed path on the update server.
namespace update_request
{
constexpr int32_t kVersion = 2;   // "/vqupdatewin.php"
constexpr int32_t kNextMajor = 4; // "/v7.php"
constexpr int32_t kModelList = 5; // "/model.php"
} // namespace update_request

// The own version the server's answer is compared with.
inline constexpr const char* kOwnVersionText = "6.2.0";
inline constexpr uint8_t kOwnBuildNumber = 2;

// Where and how the requests go. The host, the port and the CA file come from the settings ("updhost",
// "updport", "updcafile"); the time-outs are for tests, which talk to a server of their own on the loopback.
struct update_server
{
    std::string host;
    int32_t port = 443;
    // A PEM file of trusted certificates; empty: the system's store.
    std::string caFile;
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
    size_t bodyCap = 64 * 1024;
    // Set from another thread to end a request under way (it then fails).
    const std::atomic<bool>* cancel = nullptr;
};

inline constexpr const char* kDefaultUpdateHost = "update.velquor.net";
// The server from the settings message (null: the defaults). A host that is not a plain host name
// (letters, digits, dots and hyphens) is refused: it would change what the address means. A port outside 1
// to 65535 is 443; an empty CA file is the system's store.
update_server UpdateServerFromSettings(const PMessage* settings);
bool IsPlainHostName(const std::string& host);

// A check that reached nobody: where the machine has no network, every start's check ends so.
inline constexpr int32_t kUpdateServerUnreachable = -2;

// GET https://host:port<path>[?query]: 0 with the response body in *out; kUpdateServerUnreachable when no
// connection came about (no network, the name unknown, nobody listening); -1 when the server refused TLS,
// answered with an HTTP error, sent more than the body cap, or took too long.
int32_t HttpsGet(const update_server& server, int32_t kind, PString* out, const char* query = nullptr);

// Orders two version records: major, minor, patch; then a release before its betas, betas by number, and
// releases by build number. Negative, 0 or positive as a is older, the same or newer than b.
int32_t CompareVersions(const VersionInfo& a, const VersionInfo& b);

// The longest reply the checks read: a longer one is refused before it is parsed.
inline constexpr size_t kMaxUpdateReplyBytes = 64 * 1024;

// Reads a version text that came from outside ("6.2.1", "6.2.0.3", "6.2.1b2", "6.3.0Beta4"): one to four
// dotted numbers of 0 to 255, then at most one beta mark ("b" and a number, or a word starting with "BE"/"Be"
// and then a number), and nothing else. At most length bytes are read and a text longer than 64 bytes is no
// version. False (and *version untouched) for anything else, so a reply that is not a version never counts
// as one.
bool ParseVersion(const char* text, size_t length, VersionInfo* version);

// Looks for "atest version: " in a reply (so "Latest" and "latest" both match) and compares the version after
// it, ended by a space, CR, LF or '<', with the own version: 1 newer (the version text into *out), 0 not
// newer, -1 when the reply names no version (ParseVersion refuses it). Only the first kMaxUpdateReplyBytes
// of the reply are searched.
int32_t ParseLatestVersion(const char* reply, PString* out);

// 1 newer version (its text in *out), 0 up to date, -1 no usable answer, kUpdateServerUnreachable when no
// connection came about.
int32_t CheckForUpdate(const update_server& server, PString* out);
// 1 when the server reports version 7, 0 when not, -1 when the request fails.
int32_t CheckForNextMajorVersion(const update_server& server);

// The texts the editor shows for a check's outcome.
namespace update_text
{
inline constexpr const char* kFailed = "Error connecting to server.";
inline constexpr const char* kUpToDate = "Velquor is up to date.";
// The window build's notice; followed by the version text.
inline constexpr const char* kNewerAtStart = "Newer version available: ";
// The support page's check button; a printf format for the version text.
inline constexpr const char* kNewerOnRequest = "There is a newer version: %s";
inline constexpr const char* kDownloadLabel = "['DL!!'] Download Update";
inline constexpr const char* kDownloadHelp = "Open the update URL in your web browser.\nThe installer is not "
                                             "launched.\nQuit Velquor and install the update\nover the "
                                             "current version.";
inline constexpr const char* kMajorResult = "v7.0 released!!!";
inline constexpr const char* kMajorAtStart = "Velquor v7.0 was released!";
inline constexpr const char* kMajorOnRequest = "Velquor v7.0 released!";
inline constexpr const char* kUpgradeLabel = "['info'] Upgrade information";
inline constexpr const char* kUpgradeHelp = "Open the upgrade information URL in your web browser.\n";
inline constexpr const char* kUpgradeQuestionTitle = "Velquor V7 is available!";
inline constexpr const char* kUpgradeQuestion =
    "Version 7.0 is released!\nClick the 'OK' button below to access upgrade information.";
} // namespace update_text
