#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

// Whole-file and handle-level file access by UTF-8 path, for the audio-file classes and the library and
// composition writers. Every failure is reported as -1 (or false, or kInvalidFileHandle); nothing shows a
// message.

using FileHandle = int;
constexpr FileHandle kInvalidFileHandle = -1;

// The open flags the audio-file classes pass, in the POSIX-style numbering they were written against.
namespace file_open_flags
{
constexpr int32_t kCreateBit = 0x100;
constexpr int32_t kRead = 0x8020;
constexpr int32_t kReadWrite = 0x8022;
constexpr int32_t kCreate = 0x8322;
} // namespace file_open_flags

// Opens path: with the create bit, for reading and writing, created or truncated; otherwise an existing
// file, for reading (and writing with kReadWrite). Only regular files open: a pipe or a device would block or
// never end. The permission is that of a created file.
FileHandle OpenFileHandle(const char* path, int32_t flags, int32_t permission);
void CloseFileHandle(FileHandle handle);

// Files above this size are refused by ReadWholeFile.
constexpr int64_t kMaxWholeFileBytes = 0x400000;

// Reads the whole file into buffer; the bytes read, or -1 when it cannot be opened, is larger than
// kMaxWholeFileBytes or the read fails.
int64_t ReadWholeFile(const char* path, std::vector<uint8_t>& buffer);

// whence 0 from the start, 1 from the current position, 2 from the end; the new position or -1.
int64_t SeekFile(FileHandle handle, int64_t offset, int32_t whence);
// One read or write, retried when a signal interrupts it; the bytes moved or -1.
int64_t ReadFromFile(FileHandle handle, void* buffer, int64_t n);
int64_t WriteToFile(FileHandle handle, const void* buffer, int64_t n);
// The file's length, or -1.
int64_t FileLength(FileHandle handle);
