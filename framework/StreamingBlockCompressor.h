#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <zlib.h>

class PBuffer;

// Packs bytes into one compressed block while the caller is still producing them: a large save flattens its
// next part while the parts before it are packed. The bytes are cut into chunks of about kChunkSize that
// several threads deflate at once, each chunk primed with the 32 KB before it and ended on a byte boundary
// with a sync flush, the last one with the stream's end: together they are one ordinary zlib stream that any
// inflater reads, packed almost as tightly as in one go. Bytes that fit in one chunk give the very block
// PBuffer::Compress writes for them. Feed hands over the next bytes in order; Finish waits for the stream's
// end. Without a thread (none could be started) the packing runs inside Feed.
class StreamingBlockCompressor
{
public:
    // New bytes in each chunk (the one Finish ends may be shorter).
    static constexpr size_t kChunkSize = 128 * 1024;

    explicit StreamingBlockCompressor(uint32_t marker);
    ~StreamingBlockCompressor();
    StreamingBlockCompressor(const StreamingBlockCompressor&) = delete;
    StreamingBlockCompressor& operator=(const StreamingBlockCompressor&) = delete;

    // Takes a copy of count bytes to pack after the ones fed before. False once the packing has failed or
    // the block is finished (the bytes are then dropped).
    bool Feed(const uint8_t* data, int32_t count);
    // Appends the block (marker, raw length, packed length, zlib stream) at out's end. 0, or −1 when it
    // cannot be made (out then keeps its length). Feed takes nothing after it.
    int32_t Finish(PBuffer* out);

private:
    struct Chunk
    {
        // The window before the chunk (up to 32 KB of the bytes fed before it), then its own bytes.
        std::vector<uint8_t> bytes;
        size_t window = 0;
        bool last = false;
        std::vector<uint8_t> packed;
        size_t count = 0;      // the chunk's own bytes, once packed
        uint32_t checksum = 1; // their Adler-32
    };

    void Run();
    // Hands the chunk being filled to the packing threads (or packs it here without one) and starts the next
    // one with the window it leaves.
    void Submit(bool last);
    // Takes the next chunk in line and deflates it with the given stream (one per thread), lock held on the
    // way in and out and let go while deflating; false when no chunk was waiting.
    bool PackNext(z_stream* stream, bool streamReady, std::vector<uint8_t>& scratch,
                  std::unique_lock<std::mutex>& lock);

    uint32_t fMarker;
    size_t fMaxThreads = 1;
    // Touched by the caller's thread alone.
    std::unique_ptr<Chunk> fFilling;
    int64_t fRawLength = 0;
    bool fEnded = false;
    // The caller's own stream, for packing without a thread.
    z_stream fInlineStream{};
    bool fInlineStarted = false;
    std::vector<uint8_t> fInlineScratch;

    std::mutex fMutex;
    std::condition_variable fWork;
    std::condition_variable fDone;
    std::vector<std::unique_ptr<Chunk>> fChunks; // in the stream's order
    size_t fNextToPack = 0;
    size_t fPackedCount = 0;
    size_t fIdle = 0;
    bool fStopping = false;
    bool fFailed = false;
    // Byte blocks of packed chunks, kept for the next chunks: a fresh block per chunk would be mapped and
    // unmapped each time, and unmapping stalls the caller's page faults while it writes its buffer.
    std::vector<std::vector<uint8_t>> fSpare;
    std::vector<std::thread> fThreads;
};
