#pragma once

#include "framework/PString.h"
#include "framework/TList.h"

#include <cstdint>
#include <memory>

// Failure codes of file entries. All are negative as 32-bit and as 64-bit values.
inline constexpr int32_t PFILE_ERROR_NOT_OPEN = static_cast<int32_t>(0x80006002u);
inline constexpr int32_t PFILE_ERROR_IS_FOLDER = static_cast<int32_t>(0x80006004u);
inline constexpr int32_t PFILE_ERROR_NOT_FOLDER = static_cast<int32_t>(0x80006005u);

// Open modes: a bit set with the runtime's historic flag values (not Linux's O_ values).
// Read and write when any of kReadWrite, kCreate, kTruncate is set; else write only with kWriteOnly; else
// read only. kCreate makes a new file or empties an existing one; kTruncate (without kCreate) empties an
// existing one; otherwise the file must exist.
namespace file_mode
{
inline constexpr int kRead = 0x000;
inline constexpr int kWriteOnly = 0x001;
inline constexpr int kReadWrite = 0x002;
inline constexpr int kCreate = 0x100;
inline constexpr int kTruncate = 0x200;
inline constexpr int kBinary = 0x8000; // accepted and ignored
} // namespace file_mode

struct PFileListing;

// One entry of the file system named by a UTF-8 path: a file opened for reading and writing, or a folder
// opened for listing. Paths are stored with every '\' turned into '/'.
//
// Every file operation first checks the entry: a folder gives PFILE_ERROR_IS_FOLDER, a failed open its
// status, an entry without an open file PFILE_ERROR_NOT_OPEN.
class PFile
{
public:
    PFile();
    PFile(const PString& path, int mode = file_mode::kRead);
    PFile(const char* path, int mode = file_mode::kRead);
    // folder + "/" + name; a null name opens folder itself.
    PFile(const char* folder, const char* name, int mode);
    virtual ~PFile();
    PFile(const PFile&) = delete;
    PFile& operator=(const PFile&) = delete;

    // 0 when the entry opened (a file or a folder), −1 for a null path, PFILE_ERROR_NOT_OPEN when the path
    // could not be opened (the path stays stored).
    int32_t SetTo(const char* path, int mode = file_mode::kRead);
    int32_t SetTo(const PString& path, int mode = file_mode::kRead) { return SetTo(path.String(), mode); }
    // Closes everything and forgets the path.
    void Unset();

    int32_t Status() const { return fStatus; }
    const PString& Path() const { return fPath; }
    bool Exists() const { return fExists; }
    bool IsFile() const { return !fIsFolder; }
    bool IsFolder() const { return fOpen && fIsFolder; }

    // Bytes read at the current position (fewer only at the end of the file), or −1.
    virtual int32_t Read(void* buffer, int32_t count);
    // Reads at offset; the current position is kept.
    virtual int32_t ReadAt(int64_t offset, void* buffer, int32_t count);
    virtual int32_t Write(const void* buffer, int32_t count);
    virtual int32_t WriteAt(int64_t offset, const void* buffer, int32_t count);
    // whence 0 from the start, 1 from the current position, anything else from the end; the new position.
    virtual int64_t Seek(int64_t offset, int whence);
    virtual int64_t Rewind();
    // The size in bytes, −1 when the system cannot tell it.
    virtual int64_t GetSize();

    // Lists an opened folder: entries matching pattern (MatchWildcard; null or empty is "*", and "*.*" is
    // every entry), "." and ".." skipped, in the system's order. 0 with an entry, −1 at the end (the listing
    // is then closed) or when this is not an opened folder. isFolder tells whether the entry is a folder or a
    // link to one; isLink whether it is a symbolic link, so that a walk down a tree can stay inside it.
    int32_t GetFirstEntry(PString* name, const char* pattern, bool* isFolder, bool* isLink = nullptr);
    int32_t GetNextEntry(PString* name, bool* isFolder, bool* isLink = nullptr);
    // Appends path + "/" + name for every sub-folder whose name does not start with '.'; the caller owns the
    // new strings. Links to folders are listed unless includeLinks is false (for walks that recurse).
    void ListFolders(TList<PString*>* out, bool includeLinks = true);
    // The same for every entry that is not a folder and matches pattern.
    void ListFiles(TList<PString*>* out, const PString& pattern);

    // Deletes a file (also one opened read-only) or an empty folder. 0, or −1; the exists flag is cleared.
    int32_t Remove();
    // Removes everything inside folder (this entry when null), keeping the folder. A symbolic link inside is
    // removed itself, never followed. Entries that cannot be opened for writing are left. 0; −1 for a file;
    // PFILE_ERROR_NOT_OPEN when the entry is not an opened folder.
    int32_t RemoveDirectoryContents(PFile* folder = nullptr);
    // Renames to newName in the same folder and reopens there (mode 2). An existing entry of that name is
    // never replaced. The status of the reopen, −1 when the rename fails, PFILE_ERROR_NOT_OPEN when nothing
    // is open.
    int32_t Rename(const char* newName);
    // Makes the sub-folder name inside this opened folder. 0, −1, the status when it is not 0, or
    // PFILE_ERROR_NOT_FOLDER.
    int32_t CreateDirectory(const char* name);

    // Whether path opens read-only and is a file.
    static bool FileExists(const char* path);
    // Whether path names a regular file (links followed): what a loader that opens files by name itself may
    // read without blocking on a pipe or reading a device for ever.
    static bool IsRegularFile(const char* path);

private:
    void CloseHandles();
    int32_t CheckFile() const;
    int32_t NextEntry(PString* name, bool* isFolder, bool* isLink);

    int32_t fStatus = -1;
    PString fPath;
    bool fOpen = false;
    bool fExists = false;
    bool fIsFolder = false;
    int fFd = -1;
    std::unique_ptr<PFileListing> fListing;
};

// Makes the folder path and every missing parent. Always 0: callers check by opening the folder.
int32_t CreateDirectoryPath(const char* path);

// Wildcard match of a file name, ASCII letters compared without case: '?' is any one character except '.',
// '*' any run (dots included). Null counts as the empty text.
bool MatchWildcard(const char* pattern, const char* name);

// Copies file into folder under its own leaf name, keeping its mode and modification time. With failIfExists
// an existing target is an error; otherwise it is replaced (atomically). True on success.
bool CopyFileToFolder(const char* file, const char* folder, bool failIfExists);
// Copies source into folder under its leaf name: a file is copied (an existing target is an error); a folder
// is created there (or reused) with copies of the files directly inside it, its sub-folders skipped.
// True when no error was reported.
bool CopyFolderToFolder(const char* source, const char* folder);

// What a file that could not be read is renamed to, after its own name, when something is about to take its
// place ("settings.damaged").
inline constexpr const char* kDamagedFileSuffix = ".damaged";
// Moves the file at path aside to path + kDamagedFileSuffix (over an older copy kept so), so that what the
// program writes in its place does not cost the user what the file held. The kept path, or empty when it
// could not be moved (the file then stays where it is).
PString KeepDamagedFile(const char* path);

// When an entry of this path exists, replaces the path by the first free one of the form
// base + "(n)" + extension (n from 1). The result never names an existing entry.
void MakeUniqueFileName(PString& path);
