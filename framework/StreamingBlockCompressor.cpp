#include "framework/StreamingBlockCompressor.h"

#include "framework/BlockDeflater.h"
#include "framework/PBuffer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <libdeflate.h>
#include <new>
#include <sched.h>
#include <system_error>

namespace
{
constexpr int32_t kBlockHeaderSize = 12;
// The stream's head and its Adler-32 tail around the deflate data.
constexpr int32_t kStreamFrameSize = 2 + 4;
// Deflate's window: each chunk is primed with this much of the bytes before it.
constexpr size_t kWindowSize = 32 * 1024;
// The packed form of a chunk starts in this much room and doubles when it needs more; a composition's chunk
// packs to a few kilobytes.
constexpr size_t kFirstPackedRoom = 16 * 1024;
// More packing threads than this gain nothing for a composition's few megabytes.
constexpr size_t kMostThreads = 4;

void StoreBlockWord(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The processors this program may run on (its affinity, not the machine's count).
size_t UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<size_t>(std::max(CPU_COUNT(&set), 1));
    return std::max(std::thread::hardware_concurrency(), 1u);
}

// Deflates the chunk's own bytes with its window as the dictionary: a sync flush ends a chunk on a byte
// boundary without ending the stream, the last chunk ends it. The packed bytes go to scratch (grown as
// needed), then into the chunk. False on a zlib or memory failure.
template <typename Chunk> bool PackChunk(z_stream* stream, Chunk& chunk, std::vector<uint8_t>& scratch)
{
    if (ResetBlockDeflater(stream) != 0) return false;
    if (chunk.window > 0 &&
        deflateSetDictionary(stream, chunk.bytes.data(), static_cast<uInt>(chunk.window)) != Z_OK)
        return false;
    static const uint8_t kNothing = 0;
    const size_t count = chunk.bytes.size() - chunk.window;
    const uint8_t* const data = count > 0 ? chunk.bytes.data() + chunk.window : &kNothing;
    chunk.count = count;
    chunk.checksum = static_cast<uint32_t>(libdeflate_adler32(1, data, count));
    stream->next_in = const_cast<Bytef*>(data);
    stream->avail_in = static_cast<uInt>(count);
    const int flush = chunk.last ? Z_FINISH : Z_SYNC_FLUSH;
    size_t used = 0;
    try
    {
        if (scratch.size() < kFirstPackedRoom) scratch.resize(kFirstPackedRoom);
        for (;;)
        {
            stream->next_out = scratch.data() + used;
            stream->avail_out = static_cast<uInt>(scratch.size() - used);
            const int result = deflate(stream, flush);
            used = scratch.size() - stream->avail_out;
            if (chunk.last && result == Z_STREAM_END) break;
            if (result != Z_OK && result != Z_BUF_ERROR) return false;
            // A sync flush is complete once it leaves room unused.
            if (!chunk.last && stream->avail_in == 0 && stream->avail_out > 0) break;
            // No progress with room to spare: the stream is stuck.
            if (result == Z_BUF_ERROR && stream->avail_out > 0) return false;
            if (scratch.size() > size_t{INT32_MAX} / 2) return false;
            scratch.resize(scratch.size() * 2);
        }
        chunk.packed.assign(scratch.data(), scratch.data() + used);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    return true;
}
} // namespace

StreamingBlockCompressor::StreamingBlockCompressor(uint32_t marker)
    : fMarker(marker), fMaxThreads(std::min(UsableProcessors(), kMostThreads))
{
    try
    {
        fFilling = std::make_unique<Chunk>();
    }
    catch (const std::bad_alloc&)
    {
        fFailed = true;
    }
}

StreamingBlockCompressor::~StreamingBlockCompressor()
{
    {
        std::lock_guard lock(fMutex);
        fStopping = true; // a compressor left unfinished drops what it still holds
    }
    fWork.notify_all();
    for (std::thread& thread : fThreads)
        thread.join();
    if (fInlineStarted) deflateEnd(&fInlineStream);
}

bool StreamingBlockCompressor::PackNext(z_stream* stream, bool streamReady, std::vector<uint8_t>& scratch,
                                        std::unique_lock<std::mutex>& lock)
{
    if (fNextToPack >= fChunks.size()) return false;
    Chunk* const chunk = fChunks[fNextToPack++].get();
    lock.unlock();
    const bool packed = streamReady && PackChunk(stream, *chunk, scratch);
    std::vector<uint8_t> spent = std::move(chunk->bytes);
    spent.clear();
    lock.lock();
    if (!packed) fFailed = true;
    ++fPackedCount;
    try
    {
        fSpare.push_back(std::move(spent));
    }
    catch (const std::bad_alloc&)
    {
        // The block is simply freed.
    }
    fDone.notify_all();
    return true;
}

void StreamingBlockCompressor::Run()
{
    z_stream stream{};
    const bool ready = StartBlockDeflater(&stream, false) == 0;
    std::vector<uint8_t> scratch;
    std::unique_lock lock(fMutex);
    for (;;)
    {
        ++fIdle;
        fWork.wait(lock, [this] { return fStopping || fNextToPack < fChunks.size(); });
        --fIdle;
        if (fStopping) break;
        PackNext(&stream, ready, scratch, lock);
    }
    lock.unlock();
    if (ready) deflateEnd(&stream);
}

void StreamingBlockCompressor::Submit(bool last)
{
    std::unique_ptr<Chunk> chunk = std::move(fFilling);
    chunk->last = last;
    // The next chunk starts with the window the bytes so far leave, copied before this one is handed over.
    std::unique_ptr<Chunk> next;
    if (!last)
    {
        try
        {
            next = std::make_unique<Chunk>();
            {
                std::lock_guard lock(fMutex);
                if (!fSpare.empty())
                {
                    next->bytes = std::move(fSpare.back());
                    fSpare.pop_back();
                }
            }
            const size_t window = std::min(kWindowSize, chunk->bytes.size());
            next->bytes.reserve(window + kChunkSize);
            next->bytes.assign(chunk->bytes.end() - static_cast<std::ptrdiff_t>(window), chunk->bytes.end());
            next->window = window;
        }
        catch (const std::bad_alloc&)
        {
            std::lock_guard lock(fMutex);
            fFailed = true;
            return;
        }
    }
    bool packHere = false;
    {
        std::unique_lock lock(fMutex);
        try
        {
            fChunks.push_back(std::move(chunk));
            // One thread more while chunks wait for one, up to the processors there are.
            if (fChunks.size() - fNextToPack > fIdle && fThreads.size() < fMaxThreads)
                fThreads.emplace_back([this] { Run(); });
        }
        catch (const std::bad_alloc&)
        {
            fFailed = true;
        }
        catch (const std::system_error&)
        {
            // Packed by the threads there are, or in the caller's own time without one.
        }
        packHere = fThreads.empty();
        if (packHere)
        {
            if (!fInlineStarted) fInlineStarted = StartBlockDeflater(&fInlineStream, false) == 0;
            PackNext(&fInlineStream, fInlineStarted, fInlineScratch, lock);
        }
    }
    if (!packHere) fWork.notify_one();
    fFilling = std::move(next);
}

bool StreamingBlockCompressor::Feed(const uint8_t* data, int32_t count)
{
    if (fEnded) return false;
    {
        std::lock_guard lock(fMutex);
        if (fRawLength + std::max(count, 0) > int64_t{INT32_MAX} - kBlockHeaderSize) fFailed = true;
        if (fFailed || !fFilling) return false;
    }
    if (count <= 0) return true;
    const size_t total = static_cast<size_t>(count);
    try
    {
        for (size_t at = 0; at < total;)
        {
            // A full chunk goes once more bytes follow it, so that bytes filling one chunk at most are
            // packed in one piece.
            if (fFilling->bytes.size() - fFilling->window == kChunkSize)
            {
                Submit(false);
                if (!fFilling) return false;
            }
            Chunk& chunk = *fFilling;
            const size_t take = std::min(kChunkSize - (chunk.bytes.size() - chunk.window), total - at);
            if (chunk.bytes.capacity() < chunk.window + kChunkSize)
                chunk.bytes.reserve(chunk.window + kChunkSize);
            chunk.bytes.insert(chunk.bytes.end(), data + at, data + at + take);
            at += take;
        }
    }
    catch (const std::bad_alloc&)
    {
        std::lock_guard lock(fMutex);
        fFailed = true;
        return false;
    }
    fRawLength += count;
    return true;
}

int32_t StreamingBlockCompressor::Finish(PBuffer* out)
{
    if (out == nullptr || fEnded) return -1;
    fEnded = true;
    bool failed = false;
    {
        std::lock_guard lock(fMutex);
        failed = fFailed || !fFilling;
    }
    if (!failed) Submit(true);
    {
        std::unique_lock lock(fMutex);
        fDone.wait(lock, [this] { return fPackedCount == fChunks.size(); });
        failed = failed || fFailed;
        fStopping = true;
    }
    fWork.notify_all();
    for (std::thread& thread : fThreads)
        thread.join();
    fThreads.clear();
    if (failed) return -1;

    size_t deflated = 0;
    uLong checksum = 1; // the Adler-32 of no bytes
    for (const std::unique_ptr<Chunk>& chunk : fChunks)
    {
        deflated += chunk->packed.size();
        checksum = adler32_combine(checksum, chunk->checksum, static_cast<z_off_t>(chunk->count));
    }
    const size_t packed = deflated + kStreamFrameSize;
    const int32_t start = std::max(out->Length(), 0);
    if (packed + kBlockHeaderSize > size_t(INT32_MAX - start)) return -1;
    const int32_t total = start + kBlockHeaderSize + static_cast<int32_t>(packed);
    out->Reserve(total, 0);
    if (out->Capacity() < total) return -1;
    uint8_t header[kBlockHeaderSize + 2];
    StoreBlockWord(header, fMarker);
    StoreBlockWord(header + 4, static_cast<uint32_t>(fRawLength));
    StoreBlockWord(header + 8, static_cast<uint32_t>(packed));
    std::memcpy(header + kBlockHeaderSize, kBlockStreamHead, 2);
    out->AddBytes(header, sizeof header);
    for (const std::unique_ptr<Chunk>& chunk : fChunks)
        out->AddBytes(chunk->packed.data(), static_cast<int32_t>(chunk->packed.size()));
    // The checksum of the raw bytes, most significant byte first, ends the stream.
    const uint8_t tail[4] = {static_cast<uint8_t>(checksum >> 24), static_cast<uint8_t>(checksum >> 16),
                             static_cast<uint8_t>(checksum >> 8), static_cast<uint8_t>(checksum)};
    out->AddBytes(tail, 4);
    return 0;
}
