#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Saves a file so that a failure never costs the old one: the bytes go to a hidden temporary file in the
// target's folder, which is flushed to disk and then renamed over the target. Until Commit succeeds the
// target is untouched; a writer that is destroyed uncommitted removes its temporary file.
//
// A target that is a symbolic link is saved through the link (the file it names is replaced, the link stays).
// A new file gets the usual permissions (0666 less the umask); a replaced file keeps its mode.
class SafeFileWriter
{
public:
    // Paths may use '\' as separator; it is read as '/'.
    explicit SafeFileWriter(const char* path);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // False when the temporary file could not be made (missing folder, no access, target is a folder).
    bool IsOpen() const { return fFd >= 0; }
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
};

// One-call form: 0 when every byte reached the target, −1 with the old file intact otherwise.
int32_t WriteFileSafely(const char* path, const void* data, size_t size);
