/*
 * Turns one path into either an open file descriptor or a folder known only by its path, and does
 * the reading, listing, copying, renaming and deleting around it with POSIX calls. SetTo decides
 * which of the two it is and sets the state that later calls test first: byte operations go
 * through CheckFile, folder operations look at fOpen, fIsFolder and fStatus. No descriptor is kept
 * for a folder, so a listing or an emptying opens it again by name. The free functions work on
 * plain paths, and SystemPath is applied before a path reaches the system.
 */
#include "framework/PFile.h"

#include "framework/SafeFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Owns the open directory stream of a GetFirstEntry/GetNextEntry walk, together with the pattern,
// which GetNextEntry is not given again. It cannot be copied, since two owners would close the
// same stream twice.
struct PFileListing
{
    // Takes over d, which must not be null: the destructor closes it without a test.
    explicit PFileListing(DIR* d) : dir(d) {}
    ~PFileListing() { ::closedir(dir); }
    PFileListing(const PFileListing&) = delete;
    PFileListing& operator=(const PFileListing&) = delete;

    DIR* dir;
    std::string pattern;
};

namespace
{

// Deeper trees than this are left alone when emptying a folder; no folder the program makes comes near it.
constexpr int kMaxRemoveDepth = 256;

// Null becomes the empty text. Every backslash is taken as a separator, so "a\b/c" gives "a/b/c".
std::string SystemPath(const char* path)
{
    std::string result(path != nullptr ? path : "");
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

// A folder that already ends in '/' gets no second one: "/" and "tmp" give "/tmp".
std::string Join(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// "a/b.txt" gives "b.txt"; a path ending in '/' gives the empty text, which the copy functions
// refuse.
std::string LeafOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Uses lstat, so a link whose target is gone still counts as an entry and its name as taken.
bool EntryExists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry's kind as a Windows listing reports it: a link to a folder counts as a folder.
void Classify(DIR* dir, const dirent* entry, bool* isFolder, bool* isLink)
{
    bool folder = entry->d_type == DT_DIR;
    bool link = entry->d_type == DT_LNK;
    // Some file systems do not report the kind with the name; only then is the entry itself asked,
    // without following a link.
    if (entry->d_type == DT_UNKNOWN)
    {
        struct stat st;
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        {
            folder = S_ISDIR(st.st_mode);
            link = S_ISLNK(st.st_mode);
        }
    }
    // This second look follows the link. When the target is gone the call fails, and the entry
    // counts as a link that is not a folder.
    if (link)
    {
        struct stat st;
        folder = ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    if (isFolder != nullptr) *isFolder = folder;
    if (isLink != nullptr) *isLink = link;
}

// MatchWildcard takes the dot in "*.*" literally and would refuse "README", so a caller's pattern
// has to pass through here before it is matched.
std::string ListingPattern(const char* pattern)
{
    // "*.*" is every entry on the system the names come from, dotless names included.
    if (pattern == nullptr || pattern[0] == '\0' || std::strcmp(pattern, "*.*") == 0) return "*";
    return pattern;
}

struct Entry
{
    std::string name;
    bool isFolder;
    bool isLink;
};

// Reads the whole folder before the caller handles the first entry. A folder that cannot be opened
// gives the same empty result as an empty one. Names starting with '.' are included; callers
// filter them.
std::vector<Entry> ListEntries(const std::string& folder, const std::string& pattern)
{
    std::vector<Entry> entries;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return entries;
    while (const dirent* entry = ::readdir(dir))
    {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0 ||
            !MatchWildcard(pattern.c_str(), entry->d_name))
            continue;
        // The name is copied because the record from readdir is only good until the next readdir
        // or closedir on the stream.
        Entry found{entry->d_name, false, false};
        Classify(dir, entry, &found.isFolder, &found.isLink);
        entries.push_back(std::move(found));
    }
    ::closedir(dir);
    return entries;
}

// Empties the folder open at folderFd. Works through descriptors so that no path is ever resolved again: a
// link met inside is unlinked, and a sub-folder swapped for a link meanwhile is refused by O_NOFOLLOW.
void RemoveContentsAt(int folderFd, int depth)
{
    // fdopendir takes over its descriptor and closedir closes it. The duplicate is given up for
    // that, so folderFd stays usable for the calls relative to it below.
    int listingFd = ::dup(folderFd);
    if (listingFd < 0) return;
    DIR* dir = ::fdopendir(listingFd);
    if (dir == nullptr)
    {
        ::close(listingFd);
        return;
    }
    // All names are gathered first, because it is unspecified how a directory stream behaves for
    // entries removed while it is being read. Closing the stream before the loop also means that
    // the recursion holds just one descriptor per level.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    ::closedir(dir);

    for (const std::string& name : names)
    {
        struct stat st;
        if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode))
        {
            // The top folder has depth 0. A sub-folder found at the limit is skipped, and the
            // folders above it then stay too, as they are not empty. The limit bounds both the
            // stack and the number of open descriptors.
            if (depth >= kMaxRemoveDepth) continue;
            int sub = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) continue;
            // Contents go first, since only an empty folder can be removed. If something inside
            // was left, the removal after this fails and the folder stays; that result is ignored.
            RemoveContentsAt(sub, depth + 1);
            ::close(sub);
            ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
        }
        else if (S_ISREG(st.st_mode))
        {
            // A file that cannot be opened for writing (read-only) is left, as the folder's owner meant.
            int fd =
                ::openat(folderFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd < 0) continue;
            ::close(fd);
            ::unlinkat(folderFd, name.c_str(), 0);
        }
        else
        {
            // Links, pipes, sockets, device nodes: the entry itself goes; nothing is opened through it.
            ::unlinkat(folderFd, name.c_str(), 0);
        }
    }
}

// Both separators are refused, because SystemPath would later turn a backslash into '/' and make a
// path of the name.
bool IsNameOnly(const char* name)
{
    return name != nullptr && name[0] != '\0' && std::strchr(name, '/') == nullptr &&
           std::strchr(name, '\\') == nullptr && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

bool RenameNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // EINVAL and ENOSYS mean that the file system or the kernel does not offer the no-replace
    // flag, so the check is made by hand. Any other error, such as EEXIST, is final.
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (EntryExists(to)) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

} // namespace

// Constructors and destructor live in this file because the unique_ptr member needs the full
// PFileListing type to delete it, and the header only declares that type.
PFile::PFile() = default;

PFile::PFile(const PString& path, int mode)
{
    SetTo(path.String(), mode);
}

PFile::PFile(const char* path, int mode)
{
    SetTo(path, mode);
}

PFile::PFile(const char* folder, const char* name, int mode)
{
    if (name == nullptr)
    {
        SetTo(folder, mode);
        return;
    }
    // A null folder is spelled out as text, so that no null pointer reaches the %s.
    PString path = PString::Format("%s/%s", folder != nullptr ? folder : "(null)", name);
    SetTo(path.String(), mode);
}

PFile::~PFile()
{
    Unset();
}

// Leaves the path and the state flags alone, which Remove and Rename rely on. Calling it again
// does nothing, as fFd is then −1 and the listing is gone.
void PFile::CloseHandles()
{
    if (fFd >= 0)
    {
        ::close(fFd);
        fFd = -1;
    }
    fListing.reset();
}

void PFile::Unset()
{
    CloseHandles();
    fPath.SetTo("");
}

// The old entry is closed and its path cleared before the new path is read, so path must not point
// into this object's own path text.
int32_t PFile::SetTo(const char* path, int mode)
{
    Unset();
    fStatus = -1;
    fOpen = false;
    fExists = false;
    if (path == nullptr) return fStatus;

    std::string systemPath = SystemPath(path);
    fPath.SetTo(systemPath.c_str(), static_cast<int>(systemPath.size()));

    int flags;
    // The read-write test comes first, so it wins over kWriteOnly: kWriteOnly | kCreate (0x101)
    // opens with O_RDWR | O_CREAT | O_TRUNC.
    if ((mode & (file_mode::kReadWrite | file_mode::kCreate | file_mode::kTruncate)) != 0)
        flags = O_RDWR;
    else if ((mode & file_mode::kWriteOnly) != 0)
        flags = O_WRONLY;
    else
        flags = O_RDONLY;
    if ((mode & file_mode::kCreate) != 0)
        flags |= O_CREAT | O_TRUNC;
    else if ((mode & file_mode::kTruncate) != 0)
        flags |= O_TRUNC;

    // Non-blocking only for the open itself, so that a named pipe cannot hang it.
    int fd = ::open(systemPath.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode))
    {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        fFd = fd;
        fOpen = fExists = true;
        fIsFolder = false;
        fStatus = 0;
        return fStatus;
    }
    // A folder gets here in two ways: a read-only open succeeds on it and fstat reveals it, while
    // an open for writing fails. Both end in the stat by path, so a folder counts as opened in any
    // mode, even one that cannot be listed.
    if (fd >= 0) ::close(fd);
    if (::stat(systemPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    {
        fOpen = fExists = true;
        fIsFolder = true;
        fStatus = 0;
        return fStatus;
    }
    fStatus = PFILE_ERROR_NOT_OPEN;
    return fStatus;
}

// The folder test comes first because an opened folder has status 0 and would otherwise be
// reported as merely not open.
int32_t PFile::CheckFile() const
{
    if (fOpen && fIsFolder) return PFILE_ERROR_IS_FOLDER;
    if (fStatus != 0) return fStatus;
    // The status can still be 0 without a descriptor, for instance after Unset or Remove.
    if (fFd < 0) return PFILE_ERROR_NOT_OPEN;
    return 0;
}

// Loops because one read may deliver less than asked. With count 100 and 60 bytes left, the first
// round gets 60, the second gets 0 and ends the loop, and the result is 60. An error after a
// partial read gives −1, although the position has already moved.
int32_t PFile::Read(void* buffer, int32_t count)
{
    if (int32_t check = CheckFile(); check != 0) return check;
    if (count < 0 || (buffer == nullptr && count > 0)) return -1;
    int32_t total = 0;
    while (total < count)
    {
        ssize_t got = ::read(fFd, static_cast<char*>(buffer) + total, static_cast<size_t>(count - total));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        total += static_cast<int32_t>(got);
    }
    return total;
}

int32_t PFile::ReadAt(int64_t offset, void* buffer, int32_t count)
{
    if (int32_t check = CheckFile(); check != 0) return check;
    if (count < 0 || offset < 0 || (buffer == nullptr && count > 0)) return -1;
    int32_t total = 0;
    while (total < count)
    {
        // The offset is worked out anew each round, so a short read continues where it stopped,
        // and pread leaves the descriptor's position alone.
        ssize_t got = ::pread(fFd, static_cast<char*>(buffer) + total, static_cast<size_t>(count - total),
                              static_cast<off_t>(offset + total));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        total += static_cast<int32_t>(got);
    }
    return total;
}

// Either the full count is returned or −1; after −1, part of the data may already be in the file.
int32_t PFile::Write(const void* buffer, int32_t count)
{
    if (int32_t check = CheckFile(); check != 0) return check;
    if (count < 0 || (buffer == nullptr && count > 0)) return -1;
    int32_t total = 0;
    while (total < count)
    {
        ssize_t put =
            ::write(fFd, static_cast<const char*>(buffer) + total, static_cast<size_t>(count - total));
        if (put < 0 && errno == EINTR) continue;
        // Zero counts as a failure too, otherwise a write that makes no progress would loop for
        // ever.
        if (put <= 0) return -1;
        total += static_cast<int32_t>(put);
    }
    return total;
}

int32_t PFile::WriteAt(int64_t offset, const void* buffer, int32_t count)
{
    if (int32_t check = CheckFile(); check != 0) return check;
    if (count < 0 || offset < 0 || (buffer == nullptr && count > 0)) return -1;
    int32_t total = 0;
    while (total < count)
    {
        // Like ReadAt, this does not move the current position. An offset beyond the end extends
        // the file, and the gap reads as zeros.
        ssize_t put = ::pwrite(fFd, static_cast<const char*>(buffer) + total,
                               static_cast<size_t>(count - total), static_cast<off_t>(offset + total));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return -1;
        total += static_cast<int32_t>(put);
    }
    return total;
}

// A failure code from CheckFile keeps its negative value when widened to 64 bits, so callers can
// test for a result below 0.
int64_t PFile::Seek(int64_t offset, int whence)
{
    if (int32_t check = CheckFile(); check != 0) return check;
    int systemWhence = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
    off_t position = ::lseek(fFd, static_cast<off_t>(offset), systemWhence);
    return position < 0 ? -1 : static_cast<int64_t>(position);
}

int64_t PFile::Rewind()
{
    return Seek(0, 0);
}

int64_t PFile::GetSize()
{
    if (int32_t check = CheckFile(); check != 0) return check;
    struct stat st;
    if (::fstat(fFd, &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

int32_t PFile::GetFirstEntry(PString* name, const char* pattern, bool* isFolder, bool* isLink)
{
    if (!(fOpen && fIsFolder) || fStatus != 0) return -1;
    // An object has one listing at a time: a new one ends the walk in progress, and if the folder
    // cannot be opened, GetNextEntry gives −1 as well.
    fListing.reset();
    DIR* dir = ::opendir(SystemPath(fPath.String()).c_str());
    if (dir == nullptr) return -1;
    fListing = std::make_unique<PFileListing>(dir);
    fListing->pattern = ListingPattern(pattern);
    return NextEntry(name, isFolder, isLink);
}

int32_t PFile::GetNextEntry(PString* name, bool* isFolder, bool* isLink)
{
    return NextEntry(name, isFolder, isLink);
}

// Shared by both listing calls. The place in the folder lives in the stream, so an entry that does
// not match is passed over for good. The output pointers are only written when an entry is found.
int32_t PFile::NextEntry(PString* name, bool* isFolder, bool* isLink)
{
    if (!fListing) return -1;
    while (const dirent* entry = ::readdir(fListing->dir))
    {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0 ||
            !MatchWildcard(fListing->pattern.c_str(), entry->d_name))
            continue;
        Classify(fListing->dir, entry, isFolder, isLink);
        if (name != nullptr) name->SetTo(entry->d_name);
        return 0;
    }
    // Closing at the end makes further calls give −1 until GetFirstEntry starts again.
    fListing.reset();
    return -1;
}

// Works on a stream of its own through ListEntries, so a GetFirstEntry walk in progress on the
// same object is not disturbed.
void PFile::ListFolders(TList<PString*>* out, bool includeLinks)
{
    if (out == nullptr || !(fOpen && fIsFolder) || fStatus != 0) return;
    std::string folder = SystemPath(fPath.String());
    for (const Entry& entry : ListEntries(folder, "*"))
    {
        if (!entry.isFolder || entry.name[0] == '.' || (entry.isLink && !includeLinks)) continue;
        std::string path = Join(folder, entry.name);
        out->AddItem(new PString(path.c_str(), static_cast<int>(path.size())));
    }
}

void PFile::ListFiles(TList<PString*>* out, const PString& pattern)
{
    if (out == nullptr || !(fOpen && fIsFolder) || fStatus != 0) return;
    std::string folder = SystemPath(fPath.String());
    for (const Entry& entry : ListEntries(folder, ListingPattern(pattern.String())))
    {
        // Only folders and dot names are dropped, so pipes, devices and links with a missing
        // target are listed as files.
        if (entry.isFolder || entry.name[0] == '.') continue;
        std::string path = Join(folder, entry.name);
        out->AddItem(new PString(path.c_str(), static_cast<int>(path.size())));
    }
}

int32_t PFile::Remove()
{
    CloseHandles();
    std::string path = SystemPath(fPath.String());
    // The kind has to be read before fOpen is cleared, as it chooses between rmdir and unlink. A
    // path whose open failed is still stored and is tried with unlink. Whether or not the removal
    // works, the object is closed afterwards and needs SetTo to be used again.
    bool folder = fOpen && fIsFolder;
    fOpen = false;
    if (path.empty()) return -1;
    if ((folder ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) != 0) return -1;
    fExists = false;
    return 0;
}

int32_t PFile::RemoveDirectoryContents(PFile* folder)
{
    PFile* target = folder != nullptr ? folder : this;
    if (target->fOpen && !target->fIsFolder) return -1;
    if (!target->fOpen || target->fStatus != 0) return PFILE_ERROR_NOT_OPEN;
    // The folder itself may be reached through a link; only the entries below it are opened with
    // O_NOFOLLOW.
    int fd = ::open(SystemPath(target->fPath.String()).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return PFILE_ERROR_NOT_OPEN;
    // Entries that could not be removed are not reported: the result is 0 once the folder has been
    // opened.
    RemoveContentsAt(fd, 0);
    ::close(fd);
    return 0;
}

int32_t PFile::Rename(const char* newName)
{
    if (!fOpen || fStatus != 0) return PFILE_ERROR_NOT_OPEN;
    // A leaf name only: a name from outside must never move the entry to another folder.
    if (!IsNameOnly(newName)) return -1;
    CloseHandles();
    std::string from = SystemPath(fPath.String());
    size_t slash = from.rfind('/');
    // The slash is kept in the prefix: "/a/b.txt" renamed to "c.txt" gives "/a/" + "c.txt". A path
    // without a slash becomes just newName.
    std::string to = (slash == std::string::npos ? std::string() : from.substr(0, slash + 1)) + newName;
    // An existing entry is never replaced, as on the system the program comes from.
    if (!RenameNoReplace(from, to))
    {
        // The handles are already closed here, so the object must no longer pass as open. The old
        // path stays stored.
        fOpen = false;
        return -1;
    }
    // A status other than 0 from this call means that the rename was done and only the reopening
    // failed, for instance on a file that may not be written.
    return SetTo(to.c_str(), file_mode::kReadWrite);
}

int32_t PFile::CreateDirectory(const char* name)
{
    if (fStatus != 0) return fStatus;
    if (!(fOpen && fIsFolder)) return PFILE_ERROR_NOT_FOLDER;
    if (name == nullptr) return -1;
    std::string path = SystemPath(fPath.String()) + "/" + SystemPath(name);
    // Makes one level only, and an entry that already exists gives −1. The process's umask reduces
    // the mode.
    if (::mkdir(path.c_str(), 0777) != 0) return -1;
    PFile check(path.c_str(), file_mode::kReadWrite);
    return check.Status() == 0 && check.IsFolder() ? 0 : -1;
}

// Really opens the path, so a file that may not be read counts as missing. Unlike IsRegularFile it
// accepts whatever opens and is not a folder, devices included.
bool PFile::FileExists(const char* path)
{
    PFile file(path, file_mode::kRead);
    return file.Status() == 0 && file.Exists() && file.IsFile();
}

PString KeepDamagedFile(const char* path)
{
    if (path == nullptr || *path == 0) return PString();
    const std::string from = SystemPath(path);
    const std::string kept = from + kDamagedFileSuffix;
    // rename puts the file over an earlier kept copy in one step, so at most one such copy exists
    // per path.
    if (::rename(from.c_str(), kept.c_str()) != 0) return PString();
    return PString(kept.c_str(), static_cast<int>(kept.size()));
}

// Asks by name without opening, so neither a pipe nor missing read permission gets in the way.
bool PFile::IsRegularFile(const char* path)
{
    if (path == nullptr) return false;
    struct stat st;
    return ::stat(SystemPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Works from the end upwards. For "/a/b/c" with only "/a" present, the call for "/a/b" finds "/a"
// and makes b, then this call makes c. Failures on the way are not passed on.
int32_t CreateDirectoryPath(const char* path)
{
    std::string target = SystemPath(path);
    if (target.empty()) return 0;
    {
        PFile probe(target.c_str(), file_mode::kReadWrite);
        // An existing file ends the work as well, not just a folder.
        if (probe.Status() == 0 && probe.Exists()) return 0;
    }
    size_t slash = target.rfind('/');
    if (slash == std::string::npos) return 0;
    // For "/x" the part before the slash is empty, so the root is named explicitly.
    std::string parent = slash == 0 ? std::string("/") : target.substr(0, slash);
    // The root is its own parent; without this test it could recurse without end.
    if (parent != target) CreateDirectoryPath(parent.c_str());
    PFile folder(parent.c_str(), file_mode::kReadWrite);
    folder.CreateDirectory(target.c_str() + slash + 1);
    return 0;
}

// Scans once and remembers only the last '*'. On a mismatch that '*' takes in one more character
// and matching resumes behind it. "*.txt" against "a.b.txt" first tries the dot before "b", fails
// there, moves on and succeeds at the second dot. Earlier stars need no retry, as the last one can
// take in whatever they would have.
bool MatchWildcard(const char* pattern, const char* name)
{
    // Folds ASCII letters only and ignores the locale; other UTF-8 bytes must be equal.
    auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    const char* p = pattern != nullptr ? pattern : "";
    const char* n = name != nullptr ? name : "";
    const char* retryPattern = nullptr; // the pattern after the last '*'
    const char* retryName = nullptr;    // where that '*' began matching
    while (*n != '\0')
    {
        if (*p == '*')
        {
            ++p;
            // A '*' at the end of the pattern takes the whole rest of the name.
            if (*p == '\0') return true;
            retryPattern = p;
            retryName = n;
            continue;
        }
        if ((*p == '?' && *n != '.') || (*p != '\0' && *p != '?' && fold(*p) == fold(*n)))
        {
            ++p;
            ++n;
            continue;
        }
        if (retryPattern == nullptr) return false;
        p = retryPattern;
        n = ++retryName;
    }
    // The name is used up, so the pattern must be as well, except for one final '*' that matches
    // nothing: "a*" accepts "a".
    return *p == '\0' || (p[0] == '*' && p[1] == '\0');
}

bool CopyFileToFolder(const char* file, const char* folder, bool failIfExists)
{
    if (file == nullptr || folder == nullptr) return false;
    std::string source = SystemPath(file);
    std::string leaf = LeafOf(source);
    if (leaf.empty()) return false;
    std::string target = Join(SystemPath(folder), leaf);
    if (failIfExists && EntryExists(target)) return false;

    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (in < 0) return false;
    struct stat st;
    // Only a regular file is copied; a device might never reach an end.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(in);
        return false;
    }
    // Through a temporary file: a copy that fails half-way never leaves a torn target.
    SafeFileWriter writer(target.c_str());
    bool ok = writer.IsOpen();
    std::vector<char> chunk(1 << 16);
    while (ok)
    {
        ssize_t got = ::read(in, chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0)
        {
            // Zero is the end of the source and a success; a negative result is a read error and
            // prevents the commit.
            ok = got == 0;
            break;
        }
        ok = writer.Write(chunk.data(), static_cast<size_t>(got));
    }
    ::close(in);
    if (!ok) return false;
    ::fchmod(writer.FileDescriptor(), st.st_mode & 07777);
    // The times are set after the last write, because a later write would renew the modification
    // time. Mode and times are best effort: their results do not affect the outcome.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(writer.FileDescriptor(), times);
    // failIfExists is passed on here too, inverted, since the check at the start may be out of
    // date once the data is copied.
    return writer.Commit(!failIfExists) == 0;
}

bool CopyFolderToFolder(const char* source, const char* folder)
{
    if (source == nullptr || folder == nullptr) return false;
    std::string from = SystemPath(source);
    // Without this, "/a/b/" would have an empty leaf instead of "b". The root stays "/", has no
    // leaf and is refused below.
    while (from.size() > 1 && from.back() == '/')
        from.pop_back();
    std::string leaf = LeafOf(from);
    if (leaf.empty()) return false;
    std::error_code error;
    // The overload with an error code reports file system failures through it instead of throwing.
    // What was copied before an error stays.
    std::filesystem::copy(from, Join(SystemPath(folder), leaf), error);
    return !error;
}

// The original separators are kept in the result; only the existence checks use the converted
// form. Nothing is created here, so the name is free only as of the check.
void MakeUniqueFileName(PString& path)
{
    std::string original(path.String(), static_cast<size_t>(path.Length()));
    if (!EntryExists(SystemPath(original.c_str()))) return;
    // The extension comes from the leaf only: a dot in a folder name is not one.
    size_t leafStart = original.rfind('/');
    if (leafStart == std::string::npos) leafStart = original.rfind('\\');
    leafStart = leafStart == std::string::npos ? 0 : leafStart + 1;
    size_t dot = original.rfind('.');
    // In "/a.b/log" the last dot is at 2 and the leaf starts at 5, so there is no extension and
    // the result is "/a.b/log(1)". For "/a.b/log.txt" it is "/a.b/log(1).txt".
    if (dot == std::string::npos || dot < leafStart) dot = original.size();
    std::string base = original.substr(0, dot);
    std::string extension = original.substr(dot);
    // No upper limit: a folder holds finitely many entries, so a free name always comes.
    for (long long n = 1;; ++n)
    {
        std::string candidate = base + "(" + std::to_string(n) + ")" + extension;
        if (!EntryExists(SystemPath(candidate.c_str())))
        {
            path.SetTo(candidate.c_str(), static_cast<int>(candidate.size()));
            return;
        }
    }
}
