#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <zlib.h>

class PBuffer;

// Packs bytes into one compressed block, the very bytes PBuffer::Compress writes for them all at once, on a
// thread of its own while the caller is still producing them: a large save flattens its next part while the
// parts before it are packed. Feed hands over the next bytes in order; Finish waits for the stream's end.
// The caller's thread sums the stream's checksum as it feeds, which keeps the packing thread to the deflating
// alone. Without a thread (none could be started) the packing runs inside Feed.
class StreamingBlockCompressor
{
public:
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
    void Run();
    // Packs one piece, or ends the stream; false on a zlib or memory failure.
    bool Deflate(const uint8_t* data, size_t count, bool finish);

    uint32_t fMarker;
    z_stream fStream{};
    bool fStarted = false;
    std::vector<uint8_t> fPacked;
    // Touched by the caller's thread alone.
    int64_t fRawLength = 0;
    uint32_t fChecksum = 1;
    bool fEnded = false;

    std::mutex fMutex;
    std::condition_variable fChanged;
    std::deque<std::vector<uint8_t>> fPending;
    // Pieces the thread has packed, kept for the next copies: a fresh block per piece would be mapped and
    // unmapped each time, and unmapping stalls the caller's page faults while it writes its buffer.
    std::vector<std::vector<uint8_t>> fSpare;
    bool fFinishing = false;
    bool fFailed = false;
    std::thread fThread;
};
