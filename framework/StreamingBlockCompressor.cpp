#include "framework/StreamingBlockCompressor.h"

#include "framework/BlockDeflater.h"
#include "framework/PBuffer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <libdeflate.h>
#include <new>
#include <system_error>

namespace
{
// The packed stream grows in steps of at least this much; a composition packs to a few tens of kilobytes.
constexpr size_t kPackedStep = 64 * 1024;
constexpr int32_t kBlockHeaderSize = 12;
// The stream's head and its Adler-32 tail around the deflate data.
constexpr int32_t kStreamFrameSize = 2 + 4;

void StoreBlockWord(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}
} // namespace

StreamingBlockCompressor::StreamingBlockCompressor(uint32_t marker) : fMarker(marker)
{
    fChecksum = 1; // the Adler-32 of no bytes
    fStarted = StartBlockDeflater(&fStream, false) == 0;
    fFailed = !fStarted;
    if (!fStarted) return;
    try
    {
        fThread = std::thread([this] { Run(); });
    }
    catch (const std::system_error&)
    {
        // Packed in the caller's own time instead.
    }
}

StreamingBlockCompressor::~StreamingBlockCompressor()
{
    if (fThread.joinable())
    {
        {
            std::lock_guard lock(fMutex);
            fFinishing = true;
            fFailed = true; // a compressor left unfinished drops what it still holds
        }
        fChanged.notify_all();
        fThread.join();
    }
    if (fStarted) deflateEnd(&fStream);
}

bool StreamingBlockCompressor::Deflate(const uint8_t* data, size_t count, bool finish)
{
    static const uint8_t kNothing = 0;
    fStream.next_in = const_cast<Bytef*>(count > 0 ? data : &kNothing);
    // Pieces are fed from int32_t counts, so each fits zlib's unsigned int.
    fStream.avail_in = static_cast<uInt>(count);
    for (;;)
    {
        if (fStream.avail_out == 0)
        {
            const size_t used = fPacked.size();
            const size_t grown = used + std::max(kPackedStep, used / 2);
            if (grown > size_t{INT32_MAX}) return false;
            try
            {
                fPacked.resize(grown);
            }
            catch (const std::bad_alloc&)
            {
                return false;
            }
            fStream.next_out = fPacked.data() + used;
            fStream.avail_out = static_cast<uInt>(grown - used);
        }
        const int result = deflate(&fStream, finish ? Z_FINISH : Z_NO_FLUSH);
        if (finish && result == Z_STREAM_END) return true;
        if (result != Z_OK && result != Z_BUF_ERROR) return false;
        // No progress with room to spare: the stream is stuck.
        if (result == Z_BUF_ERROR && fStream.avail_out > 0) return false;
        // Without finishing, all input taken and room left means zlib holds the rest for the next piece.
        if (!finish && fStream.avail_in == 0 && fStream.avail_out > 0) return true;
    }
}

void StreamingBlockCompressor::Run()
{
    std::vector<uint8_t> piece;
    bool packed = true;
    for (;;)
    {
        bool finishing = false;
        {
            std::unique_lock lock(fMutex);
            if (!piece.empty())
            {
                piece.clear();
                fSpare.push_back(std::move(piece));
                piece = {};
            }
            if (!packed) fFailed = true;
            fChanged.wait(lock, [this] { return !fPending.empty() || fFinishing || fFailed; });
            if (fFailed) break;
            if (!fPending.empty())
            {
                piece = std::move(fPending.front());
                fPending.pop_front();
            }
            else
                finishing = true;
        }
        if (finishing)
        {
            const bool ended = Deflate(nullptr, 0, true);
            std::lock_guard lock(fMutex);
            if (!ended) fFailed = true;
            break;
        }
        packed = Deflate(piece.data(), piece.size(), false);
    }
    std::lock_guard lock(fMutex);
    fPending.clear();
}

bool StreamingBlockCompressor::Feed(const uint8_t* data, int32_t count)
{
    if (fEnded) return false;
    const bool tooLong = fRawLength + std::max(count, 0) > int64_t{INT32_MAX} - kBlockHeaderSize;
    if (!fThread.joinable())
    {
        if (tooLong) fFailed = true;
        if (count > 0 && !fFailed) fFailed = !Deflate(data, static_cast<size_t>(count), false);
    }
    else
    {
        std::vector<uint8_t> piece;
        {
            std::lock_guard lock(fMutex);
            if (tooLong) fFailed = true;
            if (fFailed) return false;
            if (count <= 0) return true;
            if (!fSpare.empty())
            {
                piece = std::move(fSpare.back());
                fSpare.pop_back();
            }
        }
        bool copied = true;
        try
        {
            piece.assign(data, data + count);
        }
        catch (const std::bad_alloc&)
        {
            copied = false;
        }
        {
            std::lock_guard lock(fMutex);
            if (!copied) fFailed = true;
            if (fFailed) return false;
            fPending.push_back(std::move(piece));
        }
        fChanged.notify_one();
    }
    if (fFailed && !fThread.joinable()) return false;
    if (count > 0)
    {
        fChecksum = libdeflate_adler32(fChecksum, data, static_cast<size_t>(count));
        fRawLength += count;
    }
    return true;
}

int32_t StreamingBlockCompressor::Finish(PBuffer* out)
{
    if (out == nullptr || fEnded) return -1;
    fEnded = true;
    bool failed = false;
    if (fThread.joinable())
    {
        {
            std::lock_guard lock(fMutex);
            fFinishing = true;
        }
        fChanged.notify_all();
        fThread.join();
        failed = fFailed;
    }
    else
        failed = fFailed || !Deflate(nullptr, 0, true);
    if (failed) return -1;

    const size_t packed = fStream.total_out + kStreamFrameSize;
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
    out->AddBytes(fPacked.data(), static_cast<int32_t>(fStream.total_out));
    // The checksum of the raw bytes, most significant byte first, ends the stream.
    const uint8_t tail[4] = {static_cast<uint8_t>(fChecksum >> 24), static_cast<uint8_t>(fChecksum >> 16),
                             static_cast<uint8_t>(fChecksum >> 8), static_cast<uint8_t>(fChecksum)};
    out->AddBytes(tail, 4);
    return 0;
}
