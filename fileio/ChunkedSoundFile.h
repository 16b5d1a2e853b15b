#pragma once

#include "fileio/AVList.h"
#include "fileio/FileUtilities.h"
#include "fileio/SoundFormat.h"

#include <cstdint>
#include <string>

// What WAV and AIFF files share: the chunk tree, parsing it from a file, laying it out and writing it back,
// and streaming the sample data. Nothing of the sample data is decoded here.
//
// Hostile files: every chunk size is checked against its container and the file, nothing is allocated from
// a size larger than the bytes left, and LIST nesting stops at kMaxDepth. A sample chunk that runs past the
// end of the file (a recording cut short) keeps the bytes that are there; any other chunk that does ends the
// parse, as if the file ended before it.
//
// A file created (mode 1) is written to a temporary file beside the path and renamed over the path when it
// closes with a format, so a reader never sees a half-written file and a failed write leaves the old one.
// A file opened for updating (mode 2) only has its format rewritten in place: adding text or frames would
// move chunks whose data stays on disk, so both are refused.
class ChunkedSoundFile
{
public:
    static constexpr int32_t kMaxDepth = 8;

    virtual ~ChunkedSoundFile();
    ChunkedSoundFile(const ChunkedSoundFile&) = delete;
    ChunkedSoundFile& operator=(const ChunkedSoundFile&) = delete;

    // Opens path in mode (sound_file_mode) and parses it; the error (sound_file_error).
    int32_t Open(const char* path, int32_t mode);
    int32_t GetError() const { return fError; }
    int32_t GetMode() const { return fMode; }

    // Builds the header chunks of a new file, or rewrites the format of an existing one; 0 or -3.
    virtual int32_t SetFormat(const SoundFormat& format) = 0;
    // The format of the format chunk; null when the file has none.
    virtual const SoundFormat* GetFormat() = 0;
    // Text ids are first-character-first ('INAM' is 0x494E414D).
    virtual int32_t SetText(uint32_t id, const char* text) = 0;
    virtual const char* GetText(uint32_t id) const = 0;
    virtual const char* GetTextAt(int32_t index, uint32_t* id) const = 0;
    virtual int32_t WriteFrames(const void* buffer, int32_t count) = 0;
    // Writes every header; the file stays open (and, when created, under its temporary name).
    virtual int32_t Finalize() = 0;

    // count in: frames wanted; out: frames read, never past the end of the sample data. 0, or -1 with a
    // count of 0 when nothing could be read.
    int32_t ReadFrames(void* buffer, int32_t* count);
    int32_t SetReadPosition(int32_t frame);
    int32_t BytesPerFrame() const;

    AVChunk* ChunkAt(int32_t index) const { return fChunks.ItemAt(index); }
    int32_t ChunkCount() const { return fChunks.Count(); }
    // The first chunk with id, or -1.
    int32_t IndexOfChunk(uint32_t id) const;
    // Reads the chunk's data from the file, at most capacity bytes; the bytes read or -1.
    int64_t ReadChunkData(int32_t index, void* buffer, int64_t capacity);
    // Writes the chunk's header and the given data (its size as the chunk's size) at its place.
    int32_t WriteChunk(int32_t index, const void* data, uint32_t size);
    // The length of the file as laid out.
    int64_t LaidOutLength() const;
    // Parses the open file again from the start; the error.
    int32_t Reparse();
    // Closes the file now (the destructor would): for a created file, 0 when it was written whole and put in
    // place under its path, -1 when it was not (it is then gone, and an older file of that path is kept).
    int32_t Finish();
    // Closes a created file without putting it in place: its temporary file goes, an older file of the path
    // stays. Other modes close as Finish does.
    void Discard();

protected:
    ChunkedSoundFile(uint32_t containerId, bool bigEndian);

    virtual bool AcceptsForm(uint32_t formType) const = 0;
    virtual bool LoadsData(uint32_t id) const = 0;
    // Whether a chunk of id holds the sample data, which may be cut short.
    virtual bool IsSampleChunk(uint32_t id) const = 0;
    // Remembers the chunks of interest as they are parsed or added (containers too).
    virtual void NoteChunk(AVChunk* chunk) = 0;
    virtual void ForgetChunks() = 0;
    virtual void AfterParse() = 0;
    // The bytes of sample data as [start, end) of the file; false without them.
    virtual bool SampleDataRange(int64_t& start, int64_t& end) const = 0;
    virtual const SoundFormat* FrameFormat() const = 0;

    // Finalises (when created with a format) and closes; derived destructors call it.
    void Close();
    virtual bool HasSampleChunk() const = 0;

    AVChunk* AddChunk(AVChunk* parent, uint32_t id, uint32_t formType, uint32_t size, int32_t role,
                      const void* data);
    AVChunk* AddTextChunk(AVChunk* parent, uint32_t id, const char* text);
    void Layout();
    bool WriteDirtyChunks();
    // Appends sample bytes at the sample data, writing the header placeholder first.
    int32_t AppendSampleBytes(const void* bytes, int64_t n, int64_t sampleStart);
    // After the last frame: the pad byte that keeps the next chunk on an even offset.
    bool WriteSamplePad(int64_t sampleStart);

    uint32_t DecodeUInt32(const uint8_t* bytes) const;
    void EncodeUInt32(uint8_t* bytes, uint32_t value) const;
    uint16_t DecodeUInt16(const uint8_t* bytes) const;
    void EncodeUInt16(uint8_t* bytes, uint16_t value) const;

    FileHandle fHandle = kInvalidFileHandle;
    int32_t fMode = sound_file_mode::kRead;
    AVList fChunks;
    int32_t fError = sound_file_error::kOk;
    int32_t fReadPosition = 0;
    int32_t fFramesWritten = 0;
    int64_t fBytesWritten = 0;
    bool fPlaceholderWritten = false;
    bool fWriteFailed = false;
    int32_t fFinishResult = -1;
    AVChunk* fRoot = nullptr;

private:
    void Parse();
    int64_t ParseContainer(AVChunk* parent, int64_t position, int64_t limit, bool loadAll);
    bool ReadAt(int64_t position, void* buffer, int64_t n);
    int64_t LayoutChildren(AVChunk* parent);
    bool IsContainerId(uint32_t id) const;

    uint32_t fContainerId;
    bool fBigEndian;
    int64_t fFileLength = 0;
    std::string fPath;
    std::string fTemporaryPath;
};
