#include "ui/toolkit/ShellOpen.h"

#include "platform/os/ChildProcess.h"

#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace
{

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
    {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

bool HasSpaceOrControl(std::string_view text)
{
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return true;
    }
    return false;
}

// "name:" at the start, as URLs begin (RFC 3986 scheme characters).
bool HasScheme(std::string_view text)
{
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i)
    {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other)) return false;
    }
    return true;
}

bool IsExistingPath(std::string_view text)
{
    if (text.empty() || text.find('\0') != std::string_view::npos) return false;
    struct stat info
    {
    };
    return stat(std::string(text).c_str(), &info) == 0;
}

bool IsUnreserved(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
           byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

// The length of the UTF-8 character starting at text[at]; 1 for a byte that starts none.
size_t CharacterLength(std::string_view text, size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 1;
    if (at + length > text.size()) return 1;
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
    return length;
}

// Appends text percent-encoded, one whole character at a time, while the URL stays within its limit.
// False once a character did not fit (the URL is then complete).
bool AppendEncoded(std::string& url, std::string_view text, bool keepAt)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (size_t at = 0; at < text.size();)
    {
        const size_t length = CharacterLength(text, at);
        std::string unit;
        for (size_t i = 0; i < length; ++i)
        {
            const auto byte = static_cast<unsigned char>(text[at + i]);
            if (IsUnreserved(byte) || (keepAt && byte == '@'))
                unit += static_cast<char>(byte);
            else
            {
                unit += '%';
                unit += kHex[byte >> 4];
                unit += kHex[byte & 0xF];
            }
        }
        if (url.size() + unit.size() > kMaxMailURLBytes) return false;
        url += unit;
        at += length;
    }
    return true;
}

bool AppendLiteral(std::string& url, std::string_view text)
{
    if (url.size() + text.size() > kMaxMailURLBytes) return false;
    url += text;
    return true;
}

bool OpenWithDesktop(const std::string& target)
{
    return vq::os::StartDetached({"xdg-open", target});
}

// The absolute, resolved form of an existing path; empty when it does not exist.
std::string ExistingAbsolutePath(const char* path)
{
    if (path == nullptr || *path == 0) return {};
    char resolved[PATH_MAX];
    if (realpath(path, resolved) == nullptr) return {};
    return resolved;
}

bool ShowResolvedInFileManager(const std::string& resolved)
{
    // gdbus reads its arguments as GVariant text: the encoded URI holds nothing a string literal would need
    // escaped.
    const vq::os::ChildResult shown = vq::os::RunAndCapture(
        {"gdbus", "call", "--session", "--timeout", "5", "--dest", "org.freedesktop.FileManager1",
         "--object-path", "/org/freedesktop/FileManager1", "--method",
         "org.freedesktop.FileManager1.ShowItems", "['" + FileURI(resolved) + "']", "''"});
    if (shown.started && shown.exitStatus == 0) return true;
    const std::string folder = std::filesystem::path(resolved).parent_path().string();
    return OpenWithDesktop(folder.empty() ? resolved : folder);
}

} // namespace

LinkTargetKind ClassifyLinkTarget(std::string_view text)
{
    if (text.empty() || text.find('\0') != std::string_view::npos) return LinkTargetKind::Refused;
    if (StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://"))
        return HasSpaceOrControl(text) || text.size() <= 8 ? LinkTargetKind::Refused
                                                           : LinkTargetKind::WebAddress;
    if (StartsWithNoCase(text, "mailto:"))
        return HasSpaceOrControl(text) ? LinkTargetKind::Refused : LinkTargetKind::MailAddress;
    // Every other scheme (file:, javascript:, …) is refused, even where a folder of that name exists.
    if (HasScheme(text)) return LinkTargetKind::Refused;
    if (IsExistingPath(text)) return LinkTargetKind::LocalPath;
    const size_t at = text.find('@');
    if (at != std::string_view::npos && at > 0 && at + 1 < text.size() && !HasSpaceOrControl(text))
        return LinkTargetKind::MailAddress;
    return LinkTargetKind::Refused;
}

std::string BuildMailURL(const char* address, const char* subject, const char* body)
{
    std::string url = "mailto:";
    AppendEncoded(url, address != nullptr ? address : "", true) && AppendLiteral(url, "?subject=") &&
        AppendEncoded(url, subject != nullptr ? subject : "", false) && AppendLiteral(url, "&body=") &&
        AppendEncoded(url, body != nullptr ? body : "", false);
    return url;
}

bool ComposeMail(const char* address, const char* subject, const char* body)
{
    return OpenWithDesktop(BuildMailURL(address, subject, body));
}

bool ShellOpen(const char* target)
{
    const std::string_view text = target != nullptr ? target : "";
    switch (ClassifyLinkTarget(text))
    {
    case LinkTargetKind::WebAddress:
        return OpenWithDesktop(std::string(text));
    case LinkTargetKind::MailAddress:
        // A bare address becomes a mail to it; a mailto URL goes as it is.
        if (StartsWithNoCase(text, "mailto:")) return OpenWithDesktop(std::string(text));
        return ComposeMail(std::string(text).c_str(), "", "");
    case LinkTargetKind::LocalPath:
    {
        // An absolute path, so that no name can be read as an option of the opener.
        char resolved[PATH_MAX];
        if (realpath(std::string(text).c_str(), resolved) == nullptr) return false;
        return OpenWithDesktop(resolved);
    }
    case LinkTargetKind::Refused:
        break;
    }
    return false;
}

std::string FileURI(std::string_view absolutePath)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : absolutePath)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte) || byte == '/')
            uri += c;
        else
        {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0xF];
        }
    }
    return uri;
}

namespace
{
std::mutex gShowsLock;
std::condition_variable gShowsEnded;
int gShowsRunning = 0; // guarded by gShowsLock
} // namespace

bool StartShowInFileManager(const char* path)
{
    const std::string resolved = ExistingAbsolutePath(path);
    if (resolved.empty()) return false;
    {
        const std::lock_guard<std::mutex> lock(gShowsLock);
        ++gShowsRunning;
    }
    std::thread(
        [resolved]
        {
            ShowResolvedInFileManager(resolved);
            const std::lock_guard<std::mutex> lock(gShowsLock);
            --gShowsRunning;
            gShowsEnded.notify_all();
        })
        .detach();
    return true;
}

bool WaitForFileManagerShows(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(gShowsLock);
    return gShowsEnded.wait_for(lock, limit, [] { return gShowsRunning == 0; });
}
