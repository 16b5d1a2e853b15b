#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <string>
#include <vector>

class UIListItem;

// One file or folder the file browser found below its root folder.
struct file_browser_entry
{
    static constexpr uint16_t kFolder = 0x1;
    static constexpr uint16_t kRead = 0x1000;
    static constexpr uint16_t kExpanded = 0x2000;

    // The folder entry that holds it; 0 directly in the root folder.
    int32_t parentId = 0;
    // Folders: unique within the browser; files: 0.
    int32_t id = 0;
    // The last path component; empty marks an entry removed from the table (every walk skips it).
    std::string name;
    uint16_t flags = 0;
    // Files: bytes; folders: how many entries were added below it (only 0 or not 0 means anything).
    int64_t size = 0;
    uint32_t created = 0;
    uint32_t modified = 0;
    // Folders: their own full path; files: the path of the folder that holds them.
    std::string path;
    // The row showing the entry; it belongs to the entry while not in the list. Window thread only.
    UIListItem* row = nullptr;

    bool IsFolder() const { return (flags & kFolder) != 0; }
    bool IsRead() const { return (flags & kRead) != 0; }
    bool IsRemoved() const { return name.empty(); }
};

// The sort option: the key in the low bits, descending and "folders among files" above.
namespace file_sort
{
constexpr int32_t kName = 0;
constexpr int32_t kSize = 1;
constexpr int32_t kCreation = 2;
constexpr int32_t kModification = 3;
constexpr int32_t kKeyMask = 0x1FFF;
constexpr int32_t kDescending = 0x1000;
constexpr int32_t kFoldersAmongFiles = 0x2000;
} // namespace file_sort

// A file time packed so that packed values compare in time order: years since 1970 (1970 to 2033), month,
// day, hour, minute, second, from the top bits down; local time.
uint32_t PackFileTime(std::time_t when);
struct unpacked_file_time
{
    unsigned year, month, day, hour, minute, second;
};
unpacked_file_time UnpackFileTime(uint32_t packed);

// A mask text split at ';', else ',', else ' ' (the first of them it holds); empty pieces dropped. An empty
// file-mask text gives "*".
std::vector<std::string> SplitFileMasks(const std::string& text, bool fileMasks);

// The entries of the browser and the reading of folders into them. Symbolic links are listed as plain
// entries and never followed into folders, so no link loop can make the tree endless; hidden names (".")
// are left out. Paths join with '/'. Reading a folder first removes the temporary files saves killed
// half-way left in it (RemoveStaleTemporaryFiles). Not thread-safe: the browser guards it with its window's
// lock.
class FileBrowserEntries
{
public:
    std::string rootPath;
    std::string fileMasks = "*";
    std::string excludeMasks;
    // A deque: entries keep their addresses while more are appended (rows and the display list point at
    // them).
    std::deque<file_browser_entry> entries;
    int32_t nextId = 1;

    // Reads one folder (id 0: the root) into the table, its subfolders too when recursive. A folder that
    // does not open adds nothing and stays unread.
    void ScanFolder(const std::string& path, int32_t id, bool recursive);
    // Reads one folder, without recursion, into out (its folders take fresh ids; the folder entry's child
    // count grows as for a scan).
    void ListFolder(const std::string& path, int32_t id, std::vector<file_browser_entry>& out);
    // Empties the table and reads the root folder again (ids are never reused).
    void RescanAll(bool recursive);

    file_browser_entry* FindFolder(int32_t id);
    // The entry's full path; the root path for null.
    std::string FullPath(const file_browser_entry* entry) const;
    // Whether the file's full path passes the masks and is not excluded.
    bool PassesMasks(const std::string& fullPath, bool folder) const;
    bool HasUnreadFolder() const;

    // The display order for the sort option: grouped by folder path, folders first unless among the files,
    // then by the key. Keys above the four leave the order as read.
    static void Sort(std::vector<file_browser_entry*>& shown, int32_t option);
    static bool ComesBefore(const file_browser_entry* a, const file_browser_entry* b, int32_t option);
    // ASCII letters without case.
    static bool ContainsNoCase(const std::string& text, const std::string& part);

private:
    void ReadInto(const std::string& path, int32_t id, bool markRead, bool recursive,
                  std::vector<file_browser_entry>* out);
};
