#pragma once

#include <cstdint>
#include <string>

// A file of bare frames without a header. Mode 0 reads, 1 creates, 2 updates an existing file.
class RawSoundFile
{
public:
    RawSoundFile(const char* path, int32_t mode);
    virtual ~RawSoundFile();
    RawSoundFile(const RawSoundFile&) = delete;
    RawSoundFile& operator=(const RawSoundFile&) = delete;

    // Opens path again in mode; the error (0 or -1).
    int32_t Reopen(const char* path, int32_t mode);
    int32_t GetError() const { return fError; }

    int32_t SetFrameSize(int32_t bytes);
    int32_t GetFrameSize() const { return fFrameSize; }
    int64_t SizeInBytes() const;
    int64_t SizeInFrames() const;

    int32_t SetReadPosition(int64_t frame);
    // count in: frames wanted, out: frames read. 0, or -1 when not one whole frame could be read.
    int32_t ReadFrames(void* buffer, int32_t* count);
    int32_t WriteFrames(const void* buffer, int32_t count);
    // frame × frame size (and the frame size through frameSize), or -1.
    int64_t ByteOffsetOfFrame(int64_t frame, int32_t* frameSize = nullptr) const;
    // Closes and deletes the file (when no error is set); the error becomes -1.
    int32_t Discard();

private:
    void OpenPath();
    void Close();

    int fHandle = -1;
    int32_t fMode = 0;
    int32_t fError = 0;
    int64_t fPosition = 0;
    int32_t fFrameSize = 1;
    int64_t fLength = 0;
    std::string fPath;
    bool fHasPath = false;
};
