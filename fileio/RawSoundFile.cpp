/*
 * Reads and writes a file of equal-sized frames through one handle, counting in frames instead of
 * bytes. Reopen resets everything but the frame size before it opens the path. Each read seeks to
 * fPosition first, while a write goes on where the handle stands and leaves fPosition alone.
 */
#include "fileio/RawSoundFile.h"

#include "fileio/FileUtilities.h"

#include <unistd.h>

RawSoundFile::RawSoundFile(const char* path, int32_t mode)
{
    Reopen(path, mode);
}

RawSoundFile::~RawSoundFile()
{
    Close();
}

void RawSoundFile::Close()
{
    CloseFileHandle(fHandle);
    fHandle = kInvalidFileHandle;
}

int32_t RawSoundFile::Reopen(const char* path, int32_t mode)
{
    Close();
    fMode = mode;
    fError = 0;
    fPosition = 0;
    fLength = 0;
    fHasPath = path != nullptr;
    fPath = path != nullptr ? path : "";
    if (fHasPath) OpenPath();
    return fError;
}

void RawSoundFile::OpenPath()
{
    const int32_t flags = fMode == 1   ? file_open_flags::kCreate
                          : fMode == 2 ? file_open_flags::kReadWrite
                                       : file_open_flags::kRead;
    fHandle = OpenFileHandle(fPath.c_str(), flags, 0644);
    if (fHandle == kInvalidFileHandle)
    {
        fError = -1;
        return;
    }
    // Taken once at opening. In mode 1 fLength stays 0 and SizeInBytes asks the handle instead.
    if (fMode != 1) fLength = FileLength(fHandle);
}

int32_t RawSoundFile::SetFrameSize(int32_t bytes)
{
    fFrameSize = bytes;
    return 0;
}

int64_t RawSoundFile::SizeInBytes() const
{
    if (fMode == 1) return fHandle == kInvalidFileHandle ? 0 : SeekFile(fHandle, 0, 1);
    return fLength;
}

int64_t RawSoundFile::SizeInFrames() const
{
    // A partial frame at the end is not counted: 10 bytes at frame size 4 are 2 frames.
    return fFrameSize > 0 ? SizeInBytes() / fFrameSize : 0;
}

int32_t RawSoundFile::SetReadPosition(int64_t frame)
{
    // The end itself is a valid position: of 10 frames, 10 is accepted and 11 refused.
    if (frame < 0 || frame > SizeInFrames()) return -1;
    fPosition = frame;
    return 0;
}

int32_t RawSoundFile::ReadFrames(void* buffer, int32_t* count)
{
    if (buffer == nullptr || count == nullptr || *count < 0 || fMode == 1 || fFrameSize <= 0)
    {
        if (count != nullptr) *count = 0;
        return -1;
    }
    int64_t got = -1;
    if (SeekFile(fHandle, fPosition * fFrameSize, 0) >= 0)
        got = ReadFromFile(fHandle, buffer, int64_t{*count} * fFrameSize);
    // Covers a failed seek (got is still -1) as well as the end of the file.
    if (got < fFrameSize)
    {
        *count = 0;
        return -1;
    }
    *count = static_cast<int32_t>(got / fFrameSize);
    fPosition += *count;
    return 0;
}

int32_t RawSoundFile::WriteFrames(const void* buffer, int32_t count)
{
    if (buffer == nullptr || count < 0 || fMode == 0 || fFrameSize <= 0) return -1;
    const int64_t bytes = int64_t{count} * fFrameSize;
    return WriteToFile(fHandle, buffer, bytes) == bytes ? 0 : -1;
}

int64_t RawSoundFile::ByteOffsetOfFrame(int64_t frame, int32_t* frameSize) const
{
    if (frameSize != nullptr) *frameSize = fFrameSize;
    if (frame < 0 || fFrameSize <= 0) return -1;
    return frame * fFrameSize;
}

int32_t RawSoundFile::Discard()
{
    // The error set below keeps a second call from unlinking the path again; a file that failed to
    // open is not deleted either.
    if (fError == 0)
    {
        Close();
        if (fHasPath) ::unlink(fPath.c_str());
    }
    fError = -1;
    return 0;
}
