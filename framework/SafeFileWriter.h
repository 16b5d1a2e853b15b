#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Saves a file so that a failure never costs the old one: the bytes go to a hidden temporary file in the
// target's folder, which is flushed to disk and then renamed over the target. Until Commit succeeds the
// target is untouched; a writer that is destroyed uncommitted removes its temporary file.
//
// A target that is a symbolic link is saved through the link (the file it names is replaced, the link stays).
// A new file gets the usual permissions (0666 less the umask); a replaced file keeps its mode. A read-only
// file is not replaced: the rename would go through whenever its folder is writable (and whatever its mode
// for a privileged process), so the writer refuses it (IsOpen false, TargetIsReadOnly true).
//
// The first save into a folder in a process also removes what saves killed half-way left there: hidden
// temporary files of the writer's own pattern older than the process (RemoveStaleTemporaryFiles).
class SafeFileWriter
{
public:
    // Paths may use '\' as separator; it is read as '/'.
    explicit SafeFileWriter(const char* path);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // False when the temporary file could not be made (missing folder, no access, target is a folder or
    // read-only).
    bool IsOpen() const { return fFd >= 0; }
    // The target is a file whose mode lets nobody write it: the save was refused before anything was made.
    bool TargetIsReadOnly() const { return fReadOnly; }
    // The file system had no room (or the user's quota was spent) for the temporary file or its bytes.
    bool DiskIsFull() const { return fDiskFull; }
    // Why the save failed, in the words a refusal shows after the file's name (kReadOnlyFileText,
    // kDiskFullText), when it is one of those; null otherwise.
    const char* FailureText() const;
    // Appends size bytes; false (and every later call false) once a write has failed.
    bool Write(const void* data, size_t size);
    // Flushes, closes and renames over the target; with replaceExisting false an existing target is kept and
    // the commit fails. 0, or −1 (the target is then unchanged).
    int32_t Commit(bool replaceExisting = true);
    // Drops the temporary file; the target stays as it was.
    void Discard();

    // The temporary file's path while one exists (tests look for left-overs with it).
    const std::string& TemporaryPath() const { return fTempPath; }
    // The open temporary file, for setting its mode or times before Commit; −1 when none is open.
    int FileDescriptor() const { return fFd; }

private:
    std::string fTarget;
    std::string fTempPath;
    int fFd = -1;
    bool fFailed = false;
    bool fReadOnly = false;
    bool fDiskFull = false;
};

// What a save refused for a read-only file says, after the file's name.
inline constexpr const char* kReadOnlyFileText = "the file is read-only";
// What a save that ran out of room says, after the file's name.
inline constexpr const char* kDiskFullText = "the disk is full";

// Whether path names an existing file (through links) that a save refuses as read-only: no write bit in its
// mode, or, for an unprivileged process, no write access.
bool IsReadOnlyFile(const char* path);

// Removes, once per folder and process, the hidden temporary files ".<name>.<8 letters or digits>.tmp" that
// a save interrupted before this process started left in folder. Files of the pattern made since the start
// belong to saves still running (here or in another instance) and stay; so does everything else.
void RemoveStaleTemporaryFiles(const char* folder);

// One-call form: 0 when every byte reached the target, −1 with the old file intact otherwise (and, when
// failureText is given, SafeFileWriter::FailureText there).
int32_t WriteFileSafely(const char* path, const void* data, size_t size, const char** failureText = nullptr);
