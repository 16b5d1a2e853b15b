#include "editor/browsers/FileBrowserEntries.h"

#include "framework/PFile.h"
#include "framework/SafeFileWriter.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace
{
constexpr char kSeparator = '/';

// Names of one folder in listing order, hidden ones left out. Nothing for a folder that does not open.
// Reading a folder first clears what saves into it killed half-way left there: nobody would ever see those
// hidden files, and a composition folder may never be saved into again.
struct folder_listing
{
    bool opened = false;
    std::vector<std::string> folders;
    std::vector<std::string> files;
};

folder_listing ListNames(const std::string& path)
{
    folder_listing listing;
    RemoveStaleTemporaryFiles(path.c_str());
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), ::closedir);
    if (folder == nullptr) return listing;
    listing.opened = true;
    while (const dirent* item = ::readdir(folder.get()))
    {
        const std::string name = item->d_name;
        if (name.empty() || name[0] == '.') continue;
        struct stat status = {};
        const std::string full = path + kSeparator + name;
        // The link itself: a link to a folder is an entry of its own and never opened as a folder.
        const bool known = ::lstat(full.c_str(), &status) == 0;
        if (known && S_ISDIR(status.st_mode))
            listing.folders.push_back(name);
        else
            listing.files.push_back(name);
    }
    return listing;
}

void ReadTimes(const std::string& full, file_browser_entry& entry, bool withSize)
{
    struct stat status = {};
    if (::lstat(full.c_str(), &status) != 0)
    {
        entry.created = entry.modified = PackFileTime(0);
        return;
    }
    if (withSize) entry.size = static_cast<int64_t>(status.st_size);
    entry.modified = PackFileTime(status.st_mtime);
    // The status change time stands for the creation time, which the file system does not keep.
    entry.created = PackFileTime(status.st_ctime);
}

bool MatchesAny(const std::vector<std::string>& masks, const std::string& text)
{
    for (const std::string& mask : masks)
        if (MatchWildcard(mask.c_str(), text.c_str())) return true;
    return false;
}

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int CompareNoCase(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        const auto x = static_cast<unsigned char>(LowerAscii(a[i]));
        const auto y = static_cast<unsigned char>(LowerAscii(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
std::string HolderPath(const file_browser_entry& entry)
{
    if (!entry.IsFolder() || entry.path.size() <= entry.name.size()) return entry.path;
    return entry.path.substr(0, entry.path.size() - entry.name.size() - 1);
}
} // namespace

uint32_t PackFileTime(std::time_t when)
{
    std::tm local = {};
    if (::localtime_r(&when, &local) == nullptr) local = std::tm{};
    const int years = std::clamp(local.tm_year + 1900, 1970, 2033) - 1970;
    const auto field = [](int value, int low, int high)
    { return static_cast<uint32_t>(std::clamp(value, low, high)); };
    return static_cast<uint32_t>(years) << 26 | field(local.tm_mon + 1, 1, 12) << 22 |
           field(local.tm_mday, 1, 31) << 17 | field(local.tm_hour, 0, 23) << 12 |
           field(local.tm_min, 0, 59) << 6 | field(local.tm_sec, 0, 59);
}

unpacked_file_time UnpackFileTime(uint32_t packed)
{
    return {1970 + (packed >> 26), (packed >> 22) & 0xF, (packed >> 17) & 0x1F,
            (packed >> 12) & 0x1F, (packed >> 6) & 0x3F, packed & 0x3F};
}

std::vector<std::string> SplitFileMasks(const std::string& text, bool fileMasks)
{
    std::vector<std::string> masks;
    char separator = 0;
    for (char candidate : {';', ',', ' '})
        if (text.find(candidate) != std::string::npos)
        {
            separator = candidate;
            break;
        }
    if (separator == 0)
    {
        if (!text.empty()) masks.push_back(text);
    }
    else
    {
        size_t start = 0;
        while (start <= text.size())
        {
            size_t end = text.find(separator, start);
            if (end == std::string::npos) end = text.size();
            std::string piece = text.substr(start, end - start);
            // Blanks around the pieces of "*.wav; *.aiff" are not part of the masks.
            while (!piece.empty() && piece.front() == ' ')
                piece.erase(piece.begin());
            while (!piece.empty() && piece.back() == ' ')
                piece.pop_back();
            if (!piece.empty()) masks.push_back(piece);
            start = end + 1;
        }
    }
    if (masks.empty() && fileMasks) masks.emplace_back("*");
    return masks;
}

file_browser_entry* FileBrowserEntries::FindFolder(int32_t id)
{
    if (id <= 0) return nullptr;
    for (file_browser_entry& entry : entries)
        if (entry.id == id && !entry.IsRemoved()) return &entry;
    return nullptr;
}

bool FileBrowserEntries::PassesMasks(const std::string& fullPath, bool folder) const
{
    if (!excludeMasks.empty() && MatchesAny(SplitFileMasks(excludeMasks, false), fullPath)) return false;
    return folder || MatchesAny(SplitFileMasks(fileMasks, true), fullPath);
}

void FileBrowserEntries::ReadInto(const std::string& path, int32_t id, bool markRead, bool recursive,
                                  std::vector<file_browser_entry>* out)
{
    const folder_listing listing = ListNames(path);
    if (!listing.opened) return;
    if (markRead)
        if (file_browser_entry* folder = FindFolder(id)) folder->flags |= file_browser_entry::kRead;
    auto grow = [this, id]()
    {
        if (file_browser_entry* folder = FindFolder(id)) ++folder->size;
    };
    for (const std::string& name : listing.folders)
    {
        const std::string full = path + kSeparator + name;
        if (!PassesMasks(full, true)) continue;
        file_browser_entry entry;
        entry.parentId = id;
        entry.id = nextId++;
        entry.name = name;
        entry.flags = file_browser_entry::kFolder;
        entry.path = full;
        ReadTimes(full, entry, false);
        const int32_t newId = entry.id;
        if (out != nullptr)
            out->push_back(std::move(entry));
        else
            entries.push_back(std::move(entry));
        grow();
        if (recursive && out == nullptr) ReadInto(full, newId, true, true, nullptr);
    }
    for (const std::string& name : listing.files)
    {
        const std::string full = path + kSeparator + name;
        if (!PassesMasks(full, false)) continue;
        file_browser_entry entry;
        entry.parentId = id;
        entry.name = name;
        entry.path = path;
        ReadTimes(full, entry, true);
        if (out != nullptr)
            out->push_back(std::move(entry));
        else
            entries.push_back(std::move(entry));
        grow();
    }
}

void FileBrowserEntries::ScanFolder(const std::string& path, int32_t id, bool recursive)
{
    ReadInto(path, id, true, recursive, nullptr);
}

void FileBrowserEntries::ListFolder(const std::string& path, int32_t id, std::vector<file_browser_entry>& out)
{
    ReadInto(path, id, false, false, &out);
}

void FileBrowserEntries::RescanAll(bool recursive)
{
    entries.clear();
    entries.shrink_to_fit();
    ScanFolder(rootPath, 0, recursive);
}

std::string FileBrowserEntries::FullPath(const file_browser_entry* entry) const
{
    if (entry == nullptr || (entry->id == 0 && entry->name.empty())) return rootPath;
    std::string path = entry->name;
    int32_t parent = entry->parentId;
    // Each step climbs to a folder created before its children, so the walk ends; the bound is for a table
    // that was edited by hand.
    for (size_t steps = 0; parent > 0 && steps <= entries.size(); ++steps)
    {
        const file_browser_entry* folder = nullptr;
        for (const file_browser_entry& candidate : entries)
            if (candidate.id == parent && !candidate.IsRemoved())
            {
                folder = &candidate;
                break;
            }
        if (folder == nullptr) break;
        path = folder->name + kSeparator + path;
        parent = folder->parentId;
    }
    return rootPath + kSeparator + path;
}

bool FileBrowserEntries::HasUnreadFolder() const
{
    return std::any_of(entries.begin(), entries.end(),
                       [](const file_browser_entry& entry)
                       { return !entry.IsRemoved() && entry.IsFolder() && !entry.IsRead(); });
}

bool FileBrowserEntries::ContainsNoCase(const std::string& text, const std::string& part)
{
    if (part.empty()) return true;
    if (part.size() > text.size()) return false;
    for (size_t i = 0; i + part.size() <= text.size(); ++i)
    {
        size_t j = 0;
        while (j < part.size() && LowerAscii(text[i + j]) == LowerAscii(part[j]))
            ++j;
        if (j == part.size()) return true;
    }
    return false;
}

bool FileBrowserEntries::ComesBefore(const file_browser_entry* a, const file_browser_entry* b, int32_t option)
{
    // Entries of different folders are grouped by the folder that holds them (a folder's own path less its
    // name), which keeps the order strict whatever the levels.
    if (a->parentId != b->parentId) return CompareNoCase(HolderPath(*a), HolderPath(*b)) < 0;
    if ((option & file_sort::kFoldersAmongFiles) == 0 && a->IsFolder() != b->IsFolder()) return a->IsFolder();
    const bool descending = (option & file_sort::kDescending) != 0;
    switch (option & 0xFFF)
    {
    case file_sort::kName:
    {
        const int order = CompareNoCase(a->name, b->name);
        return descending ? order > 0 : order < 0;
    }
    case file_sort::kSize:
        return descending ? b->size < a->size : a->size < b->size;
    case file_sort::kCreation:
        return descending ? b->created < a->created : a->created < b->created;
    case file_sort::kModification:
        return descending ? b->modified < a->modified : a->modified < b->modified;
    default:
        return false;
    }
}

void FileBrowserEntries::Sort(std::vector<file_browser_entry*>& shown, int32_t option)
{
    if ((option & 0xFF) > file_sort::kModification) return;
    std::stable_sort(shown.begin(), shown.end(),
                     [option](const file_browser_entry* a, const file_browser_entry* b)
                     { return ComesBefore(a, b, option); });
}
