#include "editor/CompositionRecovery.h"

#include "framework/PApplication.h"
#include "framework/SafeFileWriter.h"
#include "library/LibraryPaths.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr const char* kRecoveryFolderName = "Recovery";
constexpr const char* kRecoveryExtension = ".vqCOMP";
constexpr const char* kOriginSuffix = ".origin";
// A mark holds one path: anything longer is no mark of ours.
constexpr std::uintmax_t kMaxOriginSize = 1 << 16;

// PString borrows a bare C text: the paths built here are copied into strings of their own.
PString OwnedText(const std::string& text)
{
    PString owned;
    owned.SetTo(text.c_str());
    return owned;
}

bool RecoveryNameTaken(const fs::path& path)
{
    std::error_code error;
    // A dangling link counts as taken: writing through it would land somewhere else.
    if (fs::symlink_status(path, error).type() != fs::file_type::not_found) return true;
    fs::path mark = path;
    mark += kOriginSuffix;
    return fs::symlink_status(mark, error).type() != fs::file_type::not_found;
}

std::string SessionStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H.%M.%S", &local);
    return stamp;
}

// The mark's text, or nothing when it is not a small file of ours (a folder, a device, a loop).
bool ReadOriginMark(const fs::path& mark, std::string* origin)
{
    std::error_code error;
    if (!fs::is_regular_file(mark, error)) return false;
    const std::uintmax_t size = fs::file_size(mark, error);
    if (error || size > kMaxOriginSize) return false;
    std::ifstream in(mark, std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Written with its zero byte, as the history's session marker is.
    if (const size_t end = text.find('\0'); end != std::string::npos) text.resize(end);
    *origin = std::move(text);
    return true;
}

} // namespace

namespace composition_recovery
{

PString Folder()
{
    PApplication* application = PApplication::Current();
    const PString data = application != nullptr ? application->GetDataFolder() : PString();
    if (data.IsEmpty()) return {};
    return OwnedText((fs::path(std::string(data.View())) / kRecoveryFolderName).string());
}

PString NewFilePath(const char* songName)
{
    const PString folder = Folder();
    if (folder.IsEmpty()) return {};
    std::error_code error;
    fs::create_directories(std::string(folder.View()), error);
    // The name comes from the file: made safe, it cannot leave the folder.
    PString name = library_paths::SafeNameComponent(songName != nullptr ? songName : "");
    if (name.IsEmpty()) name.SetTo("Untitled");
    const std::string base = std::string(name.View()) + " " + SessionStamp();
    for (int copy = 1; copy < 1000; ++copy)
    {
        const std::string leaf = copy == 1 ? base : base + " (" + std::to_string(copy) + ")";
        const fs::path path = fs::path(std::string(folder.View())) / (leaf + kRecoveryExtension);
        if (!RecoveryNameTaken(path)) return OwnedText(path.string());
    }
    return {};
}

bool MarkPending(const char* file, const char* origin)
{
    if (file == nullptr || *file == '\0') return false;
    PString mark(file);
    mark += kOriginSuffix;
    const char* text = origin != nullptr ? origin : "";
    return WriteFileSafely(mark.String(), text, std::strlen(text) + 1) == 0;
}

std::vector<pending_recovery> Pending()
{
    std::vector<pending_recovery> pending;
    const PString folder = Folder();
    if (folder.IsEmpty()) return pending;
    std::error_code error;
    fs::directory_iterator entries(std::string(folder.View()), error);
    if (error) return pending;
    std::vector<std::pair<fs::file_time_type, pending_recovery>> found;
    const std::string suffix = std::string(kRecoveryExtension) + kOriginSuffix;
    for (const fs::directory_entry& entry : entries)
    {
        const std::string leaf = entry.path().filename().string();
        if (leaf.size() <= suffix.size() ||
            leaf.compare(leaf.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        fs::path file = entry.path();
        file.replace_extension(); // drops ".origin"
        if (!fs::is_regular_file(file, error)) continue;
        const fs::file_time_type time = fs::last_write_time(file, error);
        if (error) continue;
        std::string origin;
        if (!ReadOriginMark(entry.path(), &origin)) continue;
        pending_recovery kept;
        kept.file = OwnedText(file.string());
        kept.origin = OwnedText(origin);
        found.emplace_back(time, std::move(kept));
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto& [time, kept] : found)
        pending.push_back(std::move(kept));
    return pending;
}

pending_recovery NewestPending()
{
    std::vector<pending_recovery> pending = Pending();
    return pending.empty() ? pending_recovery{} : std::move(pending.front());
}

bool OriginSavedSince(const char* file, const char* origin)
{
    if (file == nullptr || origin == nullptr || *origin == '\0') return false;
    std::error_code error;
    const fs::file_time_type originTime = fs::last_write_time(origin, error);
    if (error) return false;
    const fs::file_time_type keptTime = fs::last_write_time(file, error);
    return !error && originTime >= keptTime;
}

void MarkOffered(const char* file)
{
    if (file == nullptr || *file == '\0') return;
    std::error_code error;
    fs::remove(std::string(file) + kOriginSuffix, error);
}

bool Remove(const char* file)
{
    if (file == nullptr || *file == '\0') return false;
    const PString folder = Folder();
    if (folder.IsEmpty()) return false;
    std::error_code error;
    // The message naming the file is ours, but a path from anywhere never removes a user's file: only a
    // kept file of the folder, with its mark.
    const fs::path path(file);
    const fs::path parent = fs::weakly_canonical(path.parent_path(), error);
    if (error || parent != fs::weakly_canonical(std::string(folder.View()), error) || error) return false;
    if (path.extension() != kRecoveryExtension || !fs::is_regular_file(fs::symlink_status(path, error)))
        return false;
    fs::path mark = path;
    mark += kOriginSuffix;
    if (!fs::is_regular_file(fs::symlink_status(mark, error))) return false;
    // The file first: a mark left alone offers nothing (a waiting file needs both).
    if (!fs::remove(path, error) || error) return false;
    fs::remove(mark, error);
    return true;
}

} // namespace composition_recovery
