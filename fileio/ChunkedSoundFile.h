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
//
// A file opened for updating (mode 2) may get its format rewritten, texts added or replaced, and frames
// written over the stored ones or after them (SetWritePosition, then WriteFrames). Only a file whose chunks
// account for all its bytes opens so (kDamaged otherwise, and nothing is written). Frames written over stored
// ones go straight into the file, which stays valid throughout; frames written past the end wait in an
// unnamed spool file. At close, a file whose layout leaves every chunk where and as large as it was gets its
// changed headers and small chunks rewritten in place; any other (a text added or resized, frames added) is
// written whole beside the path and renamed over it, so a failure leaves the file as it was but for the
// frames already written over stored ones. An update whose frame write failed, or that is discarded, keeps
// the old chunks.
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
    // Update mode: the frame the next WriteFrames starts at (each write moves it past its frames), 0 …
    // StoredFrames(); 0, or -1 outside that range or in another mode. An update starts at frame 0.
    int32_t SetWritePosition(int32_t frame);
    // The frames the sample data holds, those written since the file opened included; 0 without.
    virtual int64_t StoredFrames() const = 0;
    int32_t BytesPerFrame() const;

    AVChunk* ChunkAt(int32_t index) const { return fChunks.ItemAt(index); }
    int32_t ChunkCount() const { return fChunks.Count(); }
    // Closes the file now (the destructor would): for a created file, 0 when it was written whole and put in
    // place under its path, -1 when it was not (it is then gone, and an older file of that path is kept).
    int32_t Finish();
    // Closes a created file without putting it in place: its temporary file goes, an older file of the path
    // stays. An update closes without writing its pending chunks (frames written over stored ones stay).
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
    // The chunk whose data holds the frames; null without.
    virtual AVChunk* SampleChunk() const = 0;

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
    // Update mode: writes count frames (in the file's byte order) at the write position; 0 or -1.
    int32_t WriteUpdateFrames(const void* bytes, int32_t count);
    // Update mode: the sample bytes held, in the file and in the spool.
    int64_t UpdateSampleBytes() const { return fSampleBytes + fSpoolBytes; }
    // Update mode: whether frames were written past the stored ones.
    bool UpdateAppended() const { return fSpoolBytes > 0; }
    // Update mode: the frame the next write starts at.
    int64_t WritePosition() const { return fWritePosition; }
    // Update mode, once the derived class has set the sample chunk's size: lays out and writes what changed
    // (see the class comment); true when the file on disk holds every change.
    bool CommitUpdate();
    // The first child of parent with id; null without.
    AVChunk* ChildWithId(const AVChunk* parent, uint32_t id) const;
    // Replaces a loaded text chunk's data by text (terminator and pad byte included) and lays out.
    bool ReplaceText(AVChunk* chunk, const char* text);

    uint32_t DecodeUInt32(const uint8_t* bytes) const;
    void EncodeUInt32(uint8_t* bytes, uint32_t value) const;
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
    // Update mode: something was asked to change since the file opened or was last committed.
    bool fUpdateChanged = false;

private:
    void Parse();
    int64_t ParseContainer(AVChunk* parent, int64_t position, int64_t limit, bool loadAll);
    bool ReadAt(int64_t position, void* buffer, int64_t n);
    int64_t LayoutChildren(AVChunk* parent);
    bool IsContainerId(uint32_t id) const;
    // Whether the layout treats the chunk as a container (its children laid out one by one).
    bool IsLaidOutContainer(const AVChunk* chunk) const;
    bool BeginUpdate();
    void EndUpdate();
    // Bytes [offset, offset + n) of the sample data being updated, from the file and the spool.
    bool ReadUpdateBytes(int64_t offset, void* buffer, int64_t n);
    bool ComposeUpdatedFile();
    void NoteCommitted();

    uint32_t fContainerId;
    bool fBigEndian;
    int64_t fFileLength = 0;
    // Where the parsed container ends: bytes after it (a tag some writers append) are kept by an update.
    int64_t fContainerEnd = 0;
    // Set by the parse when the chunks do not account for the file's bytes.
    bool fDamaged = false;
    // Update mode: the sample data as it lies in the opened file, the spool of frames written past it, and
    // the write position.
    int64_t fSampleSource = 0;
    int64_t fSampleBytes = 0;
    FileHandle fSpool = kInvalidFileHandle;
    int64_t fSpoolBytes = 0;
    int64_t fWritePosition = 0;

    std::string fPath;
    std::string fTemporaryPath;
};
