#pragma once

#include <cstdint>
#include <memory>

class PString;

namespace pbuffer_detail
{
// Owned blocks come from the C allocator: a cleared block then takes no memory until it is written (calloc
// hands out fresh pages as they are), and ShrinkToFit gives back a block's tail where it lies (realloc).
struct FreeBlock
{
    void operator()(uint8_t* block) const;
};
using Block = std::unique_ptr<uint8_t[], FreeBlock>;
} // namespace pbuffer_detail

// A growable byte block with a write end and a read cursor, the carrier of every byte-level form of the
// system's data (chunks, flat messages, whole files, compressed blocks).
//
// Writing appends at Length() and grows the block. Reading starts at Length() (set it to 0 first) and stops
// at Capacity(): a buffer filled by ReadFile or Decompress has its cursor at 0 and its capacity at the data
// size. Every read is bounded by Capacity(): a value that runs past the end reads as zero (texts as the bytes
// that are there) and leaves the cursor at the end, so readers of broken data see zeros, never other memory.
//
// A borrowed buffer is a read-only view of someone else's bytes; it never frees them and never writes into
// them: the first write gives it a block of its own.
class PBuffer
{
public:
    PBuffer();
    explicit PBuffer(int32_t capacity);
    PBuffer(const PBuffer& other);
    PBuffer(PBuffer&& other) noexcept;
    PBuffer& operator=(const PBuffer& other);
    PBuffer& operator=(PBuffer&& other) noexcept;
    virtual ~PBuffer();

    // A view of size bytes at data, cursor at 0; data must outlive the buffer.
    static PBuffer Borrow(const void* data, int32_t size);
    // A view of the bytes written so far, ready to be read (a written buffer itself reads on into its slack).
    PBuffer ReadingView() const { return Borrow(fData, fLength); }

    const uint8_t* Data() const { return fData; }
    // The block for writing in place; a borrowed block is copied into one of the buffer's own first.
    uint8_t* MutableData();
    int32_t Capacity() const { return fCapacity; }
    // Bytes written so far; while reading, the read cursor.
    int32_t Length() const { return fLength; }
    // Clamped to 0 … Capacity().
    void SetLength(int32_t length);
    bool IsBorrowed() const { return fBorrowed; }
    // Readable bytes left after the cursor.
    int32_t Remaining() const { return fCapacity > fLength ? fCapacity - fLength : 0; }
    bool AtEnd() const { return fLength >= fCapacity; }

    // n = 0 empties the buffer for reuse (keeping a block); otherwise makes sure the block holds n bytes,
    // growing it to n + extra and keeping its bytes. A failed allocation leaves the old block.
    void Reserve(int32_t n, int32_t extra);
    // A written buffer that is to be kept gives back the room past Length(), where the block lies. Nothing
    // for a borrowed or empty buffer.
    void ShrinkToFit();

    // Appends, little-endian, each with 16384 bytes of slack.
    void AddInt8(int8_t value);
    void AddUInt8(uint8_t value);
    void AddBool(bool value) { AddUInt8(value ? 1 : 0); }
    void AddInt16(int16_t value);
    void AddUInt16(uint16_t value);
    void AddInt32(int32_t value);
    void AddUInt32(uint32_t value);
    void AddInt64(int64_t value);
    void AddUInt64(uint64_t value);
    void AddFloat(float value);
    void AddDouble(double value);
    void AddBytes(const void* data, int32_t count);
    // The text and its terminating zero; null adds the empty text.
    void AddString(const char* text);
    void AppendString(const PString& text);
    // Appends other's first Length() bytes.
    void AddBuffer(const PBuffer& other);
    // Appends other's Length() as a 32-bit integer, then its first Length() bytes.
    void AddSizedBlock(const PBuffer& other);

    // Appends 'PBuf', capacity, length, borrowed flag and the first Length() bytes to out.
    virtual void Flatten(PBuffer* out) const;

    // Appends the first Length() bytes as a compressed block (marker, raw length, packed length, zlib stream)
    // at out's end; out is normally empty. 0, or −1 when the block cannot be made (out then keeps its
    // length).
    int32_t Compress(PBuffer* out, uint32_t marker) const;
    // The same with the marker 'enc0' and the first 8 stream bytes masked (instrument files).
    int32_t CompressMasked(PBuffer* out) const;

    // Saves the first Length() bytes to path through a temporary file in the same folder that is renamed over
    // the old file, so a failed save leaves the old file as it was. 0, or −1 (with, when failureText is
    // given, the refusal's words there: SafeFileWriter::FailureText).
    int32_t WriteFile(const char* path, const char** failureText = nullptr) const;

    // Reads at the cursor. Each returns false (and a zero value) when the data ends before the value does.
    bool ReadInt8(int8_t* out);
    bool ReadUInt8(uint8_t* out);
    bool ReadInt16(int16_t* out);
    bool ReadUInt16(uint16_t* out);
    bool ReadInt32(int32_t* out);
    bool ReadUInt32(uint32_t* out);
    bool ReadInt64(int64_t* out);
    bool ReadUInt64(uint64_t* out);
    bool ReadFloat(float* out);
    bool ReadDouble(double* out);
    // Copies count bytes; on short data copies nothing, zero-fills out and moves the cursor to the end.
    bool ReadBytes(void* out, int32_t count);
    // Moves the cursor count bytes on (to the end when fewer remain; false then).
    bool Skip(int32_t count);
    // The zero-terminated text at the cursor; the cursor moves past it and its zero. A text without its zero
    // before the end is taken up to the end. At the end: the empty text and false.
    bool ReadString(PString& out);
    // As above, copying at most size − 1 bytes into out (always terminated when size > 0); the cursor moves
    // past the whole stored text.
    bool ReadString(char* out, int32_t size);
    // Reads a count n and appends the next n bytes to out. 0; −1 at the end of the data or when n is negative
    // or runs past the data (then nothing is appended and the cursor is left at the end).
    int32_t ReadSizedBlock(PBuffer& out);

    // Reads a 'PBuf' block written by Flatten from in's cursor into this buffer. 0, or −1 on a wrong tag or
    // truncated data (this buffer is then unchanged).
    virtual int32_t Unflatten(PBuffer& in);

    // Reads a compressed block at in's cursor into this buffer (cursor 0, capacity the raw length). The block
    // must inflate to exactly its stated raw length, within its stated packed length and within in's bytes;
    // the raw length is capped (kMaxDecompressedLength, and what the packed length can hold). in's cursor
    // moves past the block whatever the outcome. 0, or −1 with this buffer unchanged.
    int32_t Decompress(PBuffer& in, bool markerAbsent = false);

    // Replaces the contents with the whole file (and a zero after it when addTerminator), cursor 0. Only
    // regular files are read: a named pipe or a device could block the reader for ever or never end. A file
    // larger than maxSize bytes is refused before its bytes are taken. 0, or one of the file_read codes with
    // the buffer unchanged (FileReadErrorText says why in words).
    int32_t ReadFile(const char* path, bool addTerminator = false, int64_t maxSize = kMaxReadFileSize);
    // The same for a format known by its first bytes: the first headSize bytes (fewer in a shorter file) are
    // read and shown to accepts, with the file's size, before the rest, so that a large file of another kind
    // is refused at the cost of its head (file_read::kWrongKind).
    using HeadCheck = bool (*)(const uint8_t* head, int32_t size, int64_t fileSize);
    int32_t ReadFile(const char* path, int64_t maxSize, int32_t headSize, HeadCheck accepts);

    // Whether a read ran past the end of the data since the buffer got its bytes: a value or a skip that
    // did not fit, a text without its zero, a sized block longer than what remains. The tolerant readers
    // take zeros there, so a loader of a whole file asks this to tell a file cut short from a whole one.
    bool RanShort() const { return fRanShort; }
    void NoteShortRead() { fRanShort = true; }
    void ClearShortRead() { fRanShort = false; }

    // What ReadFile reads at most when its caller names no smaller size for its format.
    static constexpr int64_t kMaxReadFileSize = int64_t(1) << 28;

private:
    void Release();
    void AdoptOwned(pbuffer_detail::Block block, int32_t capacity);
    int32_t ReadFileWith(const char* path, bool addTerminator, int64_t maxSize, int32_t headSize,
                         HeadCheck accepts);
    // Makes room for count more bytes after Length(); false when that cannot be had.
    bool RoomFor(int32_t count, int32_t extra);
    bool Take(void* out, int32_t count);
    int32_t CompressInto(PBuffer* out, uint32_t marker, bool masked) const;

    uint8_t* fData = nullptr;
    int32_t fCapacity = 0;
    int32_t fLength = 0;
    bool fBorrowed = false;
    bool fRanShort = false;
};

// Results of PBuffer::ReadFile other than 0.
namespace file_read
{
inline constexpr int32_t kCannotOpen = -1;     // missing, unreadable, or no path
inline constexpr int32_t kNotRegularFile = -2; // a folder, a named pipe, a device, a socket
inline constexpr int32_t kTooLarge = -3;       // more bytes than the format allows
inline constexpr int32_t kReadFailed = -4;     // an error while reading, or no memory for the bytes
inline constexpr int32_t kLinkLoops = -5;      // a symbolic link that leads back round to itself
inline constexpr int32_t kWrongKind = -6;      // its first bytes are not those of the format asked for
// The largest of the program's own small files (ids, markers, records): anything larger is not one of them.
inline constexpr int64_t kSmallFileLimit = int64_t(1) << 16;
} // namespace file_read

// The reason for a ReadFile result in words ("is not a regular file", …); empty for 0.
const char* FileReadErrorText(int32_t result);

// What ReadFile would say of path before anything is opened (links followed; a pipe is never opened, so
// nothing can wait on it): 0 for a regular file of at most maxSize bytes, else the file_read code
// (kCannotOpen for a missing or unreachable file). For readers that open files their own way.
int32_t CheckFileToRead(const char* path, int64_t maxSize = PBuffer::kMaxReadFileSize);

// The largest raw length Decompress accepts: no block the system writes comes near it.
inline constexpr int32_t kMaxDecompressedLength = 1 << 30;
// Deflate cannot expand more than this many bytes per packed byte; a block that claims more lies.
inline constexpr int64_t kMaxInflateRatio = 1032;
