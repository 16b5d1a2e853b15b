#include "framework/PBuffer.h"

#include "framework/BlockDeflater.h"
#include "framework/FourCC.h"
#include "framework/PString.h"
#include "framework/SafeFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <libdeflate.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace
{

constexpr int32_t kSlack = 16384;
constexpr uint32_t kFlatTag = FourCC("PBuf");
constexpr uint32_t kMaskedMarker = FourCC("enc0");
// Instrument files hide their stream start behind this mask; reader and writer share it.
// The fast strategy's tuning (zlib's deflateTune): matches of kDeflateGoodLength shorten the search, strings
// inside matches longer than kDeflateMaxInsert are not hashed, a match of kDeflateNiceLength ends it.
constexpr int kDeflateGoodLength = 8;
constexpr int kDeflateMaxInsert = 16;
constexpr int kDeflateNiceLength = 128;
constexpr int kDeflateMaxProbes = 128;
constexpr uint8_t kStreamMask[8] = {0x5A, 0xC3, 0x1E, 0x97, 0x6B, 0xD4, 0x28, 0xF1};

using pbuffer_detail::Block;

// A cleared block.
Block NewBlock(int32_t size)
{
    return Block(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(std::max(size, 1)), 1)));
}

// A block whose bytes the caller writes before anyone reads them.
Block RawBlock(int64_t size)
{
    return Block(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(std::max<int64_t>(size, 1)))));
}

void StoreLE32(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t LoadLE(const uint8_t* at, int bytes)
{
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | at[i];
    return value;
}

// Unpacks a zlib stream with an ordinary head into out (rawLength bytes, one spare byte after them): the
// deflate data through zlib, the Adler-32 through libdeflate, whose vector routine sums a large body several
// times faster than inflate's own check. 0 when the stream unpacks to exactly rawLength bytes with its
// checksum; −1 when it does not; 1 for a head this path leaves to inflate (a preset dictionary).
int32_t InflatePlainStream(const uint8_t* stream, int32_t packedLength, uint8_t* out, int32_t rawLength)
{
    constexpr int32_t kHead = 2, kTail = 4;
    if (packedLength < kHead + kTail) return -1;
    const uint32_t head = uint32_t(stream[0]) << 8 | stream[1];
    // Deflate (method 8) with a window of at most 32 KB, the head's check bits right; a dictionary goes the
    // long way, where inflate refuses it.
    if ((stream[0] & 0x0F) != 8 || (stream[0] >> 4) > 7 || head % 31 != 0) return -1;
    if ((stream[1] & 0x20) != 0) return 1;

    z_stream inflater{};
    if (inflateInit2(&inflater, -MAX_WBITS) != Z_OK) return -1;
    inflater.next_in = const_cast<Bytef*>(stream + kHead);
    inflater.avail_in = static_cast<uInt>(packedLength - kHead);
    inflater.next_out = out;
    inflater.avail_out = static_cast<uInt>(rawLength) + 1;
    const int result = inflate(&inflater, Z_FINISH);
    const uLong produced = inflater.total_out;
    const uInt left = inflater.avail_in;
    inflateEnd(&inflater);
    if (result != Z_STREAM_END || produced != static_cast<uLong>(rawLength) || left < kTail) return -1;
    const uint8_t* tail = stream + (packedLength - static_cast<int32_t>(left));
    const uint32_t stored =
        uint32_t(tail[0]) << 24 | uint32_t(tail[1]) << 16 | uint32_t(tail[2]) << 8 | tail[3];
    return libdeflate_adler32(1, out, static_cast<size_t>(rawLength)) == stored ? 0 : -1;
}

} // namespace

void pbuffer_detail::FreeBlock::operator()(uint8_t* block) const
{
    std::free(block);
}

PBuffer::PBuffer() = default;

PBuffer::PBuffer(int32_t capacity)
{
    Block block = NewBlock(capacity);
    if (block) AdoptOwned(std::move(block), std::max(capacity, 0));
}

PBuffer::PBuffer(const PBuffer& other)
{
    *this = other;
}

PBuffer::PBuffer(PBuffer&& other) noexcept
{
    *this = std::move(other);
}

PBuffer& PBuffer::operator=(const PBuffer& other)
{
    if (this == &other) return *this;
    if (other.fData == nullptr || other.fCapacity <= 0)
    {
        Release();
        return *this;
    }
    Block block = NewBlock(other.fCapacity);
    if (!block) return *this;
    std::memcpy(block.get(), other.fData, static_cast<size_t>(other.fCapacity));
    AdoptOwned(std::move(block), other.fCapacity);
    fLength = other.fLength;
    fRanShort = other.fRanShort;
    return *this;
}

PBuffer& PBuffer::operator=(PBuffer&& other) noexcept
{
    if (this == &other) return *this;
    Release();
    if (other.fData != nullptr && other.fCapacity > 0)
    {
        fData = std::exchange(other.fData, nullptr);
        fCapacity = std::exchange(other.fCapacity, 0);
        fLength = std::exchange(other.fLength, 0);
        fBorrowed = std::exchange(other.fBorrowed, false);
        fRanShort = std::exchange(other.fRanShort, false);
    }
    else
    {
        other.Release();
    }
    return *this;
}

PBuffer::~PBuffer()
{
    Release();
}

PBuffer PBuffer::Borrow(const void* data, int32_t size)
{
    PBuffer view;
    if (data != nullptr && size > 0)
    {
        view.fData = const_cast<uint8_t*>(static_cast<const uint8_t*>(data));
        view.fCapacity = size;
        view.fBorrowed = true;
    }
    return view;
}

void PBuffer::Release()
{
    if (!fBorrowed) std::free(fData);
    fData = nullptr;
    fCapacity = 0;
    fLength = 0;
    fBorrowed = false;
    fRanShort = false;
}

void PBuffer::AdoptOwned(Block block, int32_t capacity)
{
    int32_t length = fLength;
    Release();
    fData = block.release();
    fCapacity = capacity;
    fLength = std::clamp(length, 0, capacity);
}

uint8_t* PBuffer::MutableData()
{
    if (fBorrowed)
    {
        Block block = NewBlock(fCapacity);
        if (!block) return nullptr;
        std::memcpy(block.get(), fData, static_cast<size_t>(fCapacity));
        AdoptOwned(std::move(block), fCapacity);
    }
    return fData;
}

void PBuffer::SetLength(int32_t length)
{
    fLength = std::clamp(length, 0, fCapacity);
}

void PBuffer::Reserve(int32_t n, int32_t extra)
{
    if (n < 0) return;
    if (n == 0)
    {
        if (fData == nullptr || fBorrowed)
        {
            Block block = NewBlock(1);
            if (!block) return;
            AdoptOwned(std::move(block), 0);
        }
        fCapacity = 0;
        fLength = 0;
        return;
    }
    if (fData != nullptr && fCapacity >= n)
    {
        // Room enough, but a view must not be written into: copy it first.
        if (fBorrowed) MutableData();
        return;
    }
    int64_t wanted = std::min<int64_t>(int64_t(n) + std::max(extra, 0), INT32_MAX);
    Block block = NewBlock(static_cast<int32_t>(wanted));
    if (!block) return;
    if (fData != nullptr && fCapacity > 0)
        std::memcpy(block.get(), fData, static_cast<size_t>(fCapacity));
    else
        fLength = 0;
    AdoptOwned(std::move(block), static_cast<int32_t>(wanted));
}

void PBuffer::ShrinkToFit()
{
    if (fData == nullptr || fBorrowed || fLength <= 0 || fLength >= fCapacity) return;
    if (auto* smaller = static_cast<uint8_t*>(std::realloc(fData, static_cast<size_t>(fLength))))
    {
        fData = smaller;
        fCapacity = fLength;
    }
}

bool PBuffer::RoomFor(int32_t count, int32_t extra)
{
    if (count < 0 || fLength > INT32_MAX - count) return false;
    Reserve(fLength + count, extra);
    return fData != nullptr && !fBorrowed && fCapacity - fLength >= count;
}

void PBuffer::AddBytes(const void* data, int32_t count)
{
    if (count <= 0 || data == nullptr) return;
    // The common case of a body being written value by value: room enough in an owned block, which then
    // does not move, so even bytes of this buffer itself are copied as they stand.
    if (fData != nullptr && !fBorrowed && fLength >= 0 && count <= fCapacity - fLength)
    {
        std::memmove(fData + fLength, data, static_cast<size_t>(count));
        fLength += count;
        return;
    }
    // Bytes of this very buffer survive the block moving under them.
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    bool own = fData != nullptr && bytes >= fData && bytes < fData + fCapacity;
    ptrdiff_t offset = own ? bytes - fData : 0;
    if (!RoomFor(count, kSlack)) return;
    std::memmove(fData + fLength, own ? fData + offset : bytes, static_cast<size_t>(count));
    fLength += count;
}

void PBuffer::AddInt8(int8_t value)
{
    AddUInt8(static_cast<uint8_t>(value));
}

void PBuffer::AddUInt8(uint8_t value)
{
    if (fData != nullptr && !fBorrowed && fLength >= 0 && fCapacity - fLength >= 1)
    {
        fData[fLength++] = value;
        return;
    }
    AddBytes(&value, 1);
}

void PBuffer::AddInt16(int16_t value)
{
    AddUInt16(static_cast<uint16_t>(value));
}

void PBuffer::AddUInt16(uint16_t value)
{
    uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    if (fData != nullptr && !fBorrowed && fLength >= 0 && fCapacity - fLength >= 2)
    {
        fData[fLength] = bytes[0];
        fData[fLength + 1] = bytes[1];
        fLength += 2;
        return;
    }
    AddBytes(bytes, 2);
}

void PBuffer::AddInt32(int32_t value)
{
    AddUInt32(static_cast<uint32_t>(value));
}

void PBuffer::AddUInt32(uint32_t value)
{
    // A body is written value by value, most of them words: straight into the block while it has room.
    if (fData != nullptr && !fBorrowed && fLength >= 0 && fCapacity - fLength >= 4)
    {
        StoreLE32(fData + fLength, value);
        fLength += 4;
        return;
    }
    uint8_t bytes[4];
    StoreLE32(bytes, value);
    AddBytes(bytes, 4);
}

void PBuffer::AddInt64(int64_t value)
{
    AddUInt64(static_cast<uint64_t>(value));
}

void PBuffer::AddUInt64(uint64_t value)
{
    uint8_t bytes[8];
    StoreLE32(bytes, static_cast<uint32_t>(value));
    StoreLE32(bytes + 4, static_cast<uint32_t>(value >> 32));
    AddBytes(bytes, 8);
}

void PBuffer::AddFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    AddUInt32(bits);
}

void PBuffer::AddDouble(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    AddUInt64(bits);
}

void PBuffer::AddString(const char* text)
{
    if (text == nullptr) text = "";
    size_t length = std::strlen(text);
    if (length >= INT32_MAX) return;
    AddBytes(text, static_cast<int32_t>(length) + 1);
}

void PBuffer::AppendString(const PString& text)
{
    AddBytes(text.String(), text.Length() + 1);
}

void PBuffer::AddBuffer(const PBuffer& other)
{
    if (other.fCapacity == 0 || other.fLength <= 0) return;
    // A buffer without a block gets exactly what it is given; later appends bring their own slack.
    int32_t extra = fData == nullptr ? 0 : kSlack;
    if (!RoomFor(other.fLength, extra)) return;
    std::memmove(fData + fLength, other.fData, static_cast<size_t>(other.fLength));
    fLength += other.fLength;
}

void PBuffer::AddSizedBlock(const PBuffer& other)
{
    int32_t n = std::max(other.fLength, 0);
    if (!RoomFor(4, kSlack) || (n > 0 && fLength > INT32_MAX - 4 - n)) return;
    AddInt32(n);
    if (n > 0) AddBytes(other.fData, n);
}

void PBuffer::Flatten(PBuffer* out) const
{
    if (out == nullptr) return;
    if (out == this)
    {
        PBuffer flat;
        Flatten(&flat);
        out->AddBuffer(flat);
        return;
    }
    out->AddUInt32(kFlatTag);
    out->AddInt32(fCapacity);
    out->AddInt32(fLength);
    out->AddInt32(fBorrowed ? 1 : 0);
    if (fData != nullptr && fLength > 0) out->AddBytes(fData, fLength);
}

int32_t StartBlockDeflater(z_stream* stream, bool withHeader)
{
    // Greedy parsing with up to 128 match probes: zlib's fast strategy (its levels 1 to 3) with a longer
    // search than those levels use. The window and memory sizes are deflateInit's.
    if (deflateInit2(stream, 3, Z_DEFLATED, withHeader ? MAX_WBITS : -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return -1;
    if (deflateTune(stream, kDeflateGoodLength, kDeflateMaxInsert, kDeflateNiceLength, kDeflateMaxProbes) !=
        Z_OK)
    {
        deflateEnd(stream);
        return -1;
    }
    return 0;
}

int32_t ResetBlockDeflater(z_stream* stream)
{
    if (deflateReset(stream) != Z_OK) return -1;
    return deflateTune(stream, kDeflateGoodLength, kDeflateMaxInsert, kDeflateNiceLength,
                       kDeflateMaxProbes) == Z_OK
               ? 0
               : -1;
}

int32_t PBuffer::Compress(PBuffer* out, uint32_t marker) const
{
    return CompressInto(out, marker, false);
}

int32_t PBuffer::CompressMasked(PBuffer* out) const
{
    return CompressInto(out, kMaskedMarker, true);
}

int32_t PBuffer::CompressInto(PBuffer* out, uint32_t marker, bool masked) const
{
    if (out == nullptr || out == this) return -1;
    const uint32_t n = static_cast<uint32_t>(std::max(fLength, 0));
    // The larger of the classic bound and zlib's own, so the output never has to grow.
    uint64_t bound = std::max<uint64_t>(
        std::max<uint64_t>(n + (n / 31744) * 5 + 133, uint64_t(n) * 110 / 100 + 128), compressBound(n));
    const int32_t start = std::max(out->fLength, 0);
    if (bound + 12 > uint64_t(INT32_MAX - start)) return -1;

    // The stream goes into scratch memory that is never cleared: a large body packs into a small part of
    // its bound, and clearing the whole bound first cost more than packing it.
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[static_cast<size_t>(bound)]);
    if (!scratch) return -1;
    z_stream stream{};
    if (StartBlockDeflater(&stream) != 0) return -1;
    static const uint8_t kNothing = 0;
    stream.next_in = const_cast<Bytef*>(n > 0 ? fData : &kNothing);
    stream.avail_in = n;
    stream.next_out = scratch.get();
    stream.avail_out = static_cast<uInt>(bound);
    int result = deflate(&stream, Z_FINISH);
    uint64_t packed = stream.total_out;
    deflateEnd(&stream);
    if (result != Z_STREAM_END) return -1;

    if (!out->RoomFor(static_cast<int32_t>(packed) + 12, 0)) return -1;
    uint8_t* block = out->fData + start;
    StoreLE32(block, marker);
    StoreLE32(block + 4, n);
    StoreLE32(block + 8, static_cast<uint32_t>(packed));
    std::memcpy(block + 12, scratch.get(), static_cast<size_t>(packed));
    if (masked)
        for (uint64_t i = 0; i < std::min<uint64_t>(packed, 8); ++i)
            block[12 + i] ^= kStreamMask[i];
    out->fLength = start + 12 + static_cast<int32_t>(packed);
    return 0;
}

int32_t PBuffer::WriteFile(const char* path, const char** failureText) const
{
    return WriteFileSafely(path, fData, fData != nullptr ? static_cast<size_t>(std::max(fLength, 0)) : 0,
                           failureText);
}

bool PBuffer::Take(void* out, int32_t count)
{
    if (count < 0 || Remaining() < count)
    {
        if (count > 0) std::memset(out, 0, static_cast<size_t>(count));
        fRanShort = true;
        // Whatever is left cannot hold the value: it is consumed, so later reads see the end too.
        fLength = std::max(fLength, fCapacity);
        return false;
    }
    if (count > 0) std::memcpy(out, fData + fLength, static_cast<size_t>(count));
    fLength += count;
    return true;
}

bool PBuffer::ReadBytes(void* out, int32_t count)
{
    return Take(out, count);
}

bool PBuffer::Skip(int32_t count)
{
    if (count < 0) return false;
    if (Remaining() < count)
    {
        fLength = std::max(fLength, fCapacity);
        fRanShort = true;
        return false;
    }
    fLength += count;
    return true;
}

bool PBuffer::ReadUInt8(uint8_t* out)
{
    return Take(out, 1);
}

bool PBuffer::ReadInt8(int8_t* out)
{
    uint8_t value = 0;
    bool ok = Take(&value, 1);
    *out = static_cast<int8_t>(value);
    return ok;
}

bool PBuffer::ReadUInt16(uint16_t* out)
{
    uint8_t bytes[2];
    bool ok = Take(bytes, 2);
    *out = static_cast<uint16_t>(LoadLE(bytes, 2));
    return ok;
}

bool PBuffer::ReadInt16(int16_t* out)
{
    uint16_t value;
    bool ok = ReadUInt16(&value);
    *out = static_cast<int16_t>(value);
    return ok;
}

bool PBuffer::ReadUInt32(uint32_t* out)
{
    uint8_t bytes[4];
    bool ok = Take(bytes, 4);
    *out = static_cast<uint32_t>(LoadLE(bytes, 4));
    return ok;
}

bool PBuffer::ReadInt32(int32_t* out)
{
    uint32_t value;
    bool ok = ReadUInt32(&value);
    *out = static_cast<int32_t>(value);
    return ok;
}

bool PBuffer::ReadUInt64(uint64_t* out)
{
    uint8_t bytes[8];
    bool ok = Take(bytes, 8);
    *out = LoadLE(bytes, 8);
    return ok;
}

bool PBuffer::ReadInt64(int64_t* out)
{
    uint64_t value;
    bool ok = ReadUInt64(&value);
    *out = static_cast<int64_t>(value);
    return ok;
}

bool PBuffer::ReadFloat(float* out)
{
    uint32_t bits;
    bool ok = ReadUInt32(&bits);
    std::memcpy(out, &bits, 4);
    return ok;
}

bool PBuffer::ReadDouble(double* out)
{
    uint64_t bits;
    bool ok = ReadUInt64(&bits);
    std::memcpy(out, &bits, 8);
    return ok;
}

bool PBuffer::ReadString(PString& out)
{
    if (AtEnd())
    {
        out.SetTo("");
        fRanShort = true;
        return false;
    }
    const uint8_t* start = fData + fLength;
    const void* zero = std::memchr(start, 0, static_cast<size_t>(Remaining()));
    int32_t length =
        zero != nullptr ? static_cast<int32_t>(static_cast<const uint8_t*>(zero) - start) : Remaining();
    out.SetTo(reinterpret_cast<const char*>(start), length);
    fLength = zero != nullptr ? fLength + length + 1 : fCapacity;
    if (zero == nullptr) fRanShort = true;
    return true;
}

bool PBuffer::ReadString(char* out, int32_t size)
{
    if (AtEnd())
    {
        if (out != nullptr && size > 0) out[0] = '\0';
        fRanShort = true;
        return false;
    }
    const uint8_t* start = fData + fLength;
    const void* zero = std::memchr(start, 0, static_cast<size_t>(Remaining()));
    int32_t length =
        zero != nullptr ? static_cast<int32_t>(static_cast<const uint8_t*>(zero) - start) : Remaining();
    if (out != nullptr && size > 0)
    {
        int32_t copied = std::min(length, size - 1);
        std::memcpy(out, start, static_cast<size_t>(copied));
        out[copied] = '\0';
    }
    fLength = zero != nullptr ? fLength + length + 1 : fCapacity;
    if (zero == nullptr) fRanShort = true;
    return true;
}

int32_t PBuffer::ReadSizedBlock(PBuffer& out)
{
    if (&out == this) return -1;
    if (AtEnd())
    {
        fRanShort = true;
        return -1;
    }
    int32_t n = 0;
    if (!ReadInt32(&n) || n < 0) return -1;
    if (n > Remaining())
    {
        fLength = fCapacity;
        fRanShort = true;
        return -1;
    }
    if (n > 0) out.AddBytes(fData + fLength, n);
    fLength += n;
    return 0;
}

int32_t PBuffer::Unflatten(PBuffer& in)
{
    if (in.AtEnd() || &in == this) return -1;
    uint32_t tag = 0;
    if (!in.ReadUInt32(&tag) || tag != kFlatTag) return -1;
    int32_t storedCapacity = 0, length = 0, storedBorrowed = 0;
    if (!in.ReadInt32(&storedCapacity) || !in.ReadInt32(&length) || !in.ReadInt32(&storedBorrowed)) return -1;
    if (length < 0 || length > in.Remaining())
    {
        in.fLength = std::max(in.fLength, in.fCapacity);
        if (length > 0) in.fRanShort = true;
        return -1;
    }
    Block block = NewBlock(length);
    if (!block) return -1;
    if (length > 0) std::memcpy(block.get(), in.fData + in.fLength, static_cast<size_t>(length));
    in.fLength += length;
    AdoptOwned(std::move(block), length);
    fLength = length;
    return 0;
}

int32_t PBuffer::Decompress(PBuffer& in, bool markerAbsent)
{
    uint32_t marker = 0;
    int32_t rawLength = 0, packedLength = 0;
    if ((!markerAbsent && !in.ReadUInt32(&marker)) || !in.ReadInt32(&rawLength) ||
        !in.ReadInt32(&packedLength))
        return -1;
    if (rawLength < 0 || packedLength < 0) return -1;

    // The stream is consumed whatever happens to it, so the caller can read on after a bad block.
    const int32_t available = in.Remaining();
    const uint8_t* stream = in.fData + in.fLength;
    in.fLength = packedLength <= available ? in.fLength + packedLength : in.fCapacity;
    if (packedLength > available)
    {
        in.fRanShort = true;
        return -1;
    }
    if (rawLength > kMaxDecompressedLength || int64_t(rawLength) > int64_t(packedLength) * kMaxInflateRatio)
        return -1;

    // One spare byte shows a stream that would produce more than it claims.
    Block block = RawBlock(int64_t{rawLength} + 1);
    if (!block) return -1;

    // A masked stream is unmasked in a copy of its head: the input may be read-only and may be read again.
    uint8_t head[8];
    int32_t headLength = 0;
    if (marker == kMaskedMarker && !markerAbsent)
    {
        headLength = std::min(packedLength, 8);
        for (int32_t i = 0; i < headLength; ++i)
            head[i] = stream[i] ^ kStreamMask[i];
    }

    if (headLength == 0)
    {
        const int32_t fast = InflatePlainStream(stream, packedLength, block.get(), rawLength);
        if (fast == 0)
        {
            AdoptOwned(std::move(block), rawLength);
            fLength = 0;
            return 0;
        }
        if (fast < 0) return -1;
    }

    z_stream inflater{};
    if (inflateInit2(&inflater, MAX_WBITS) != Z_OK) return -1;
    inflater.next_out = block.get();
    inflater.avail_out = static_cast<uInt>(rawLength) + 1;
    int result = Z_OK;
    if (headLength > 0)
    {
        inflater.next_in = head;
        inflater.avail_in = static_cast<uInt>(headLength);
        result = inflate(&inflater, Z_NO_FLUSH);
    }
    if (result == Z_OK)
    {
        inflater.next_in = const_cast<Bytef*>(stream + headLength);
        inflater.avail_in = static_cast<uInt>(packedLength - headLength);
        result = inflate(&inflater, Z_FINISH);
    }
    uLong produced = inflater.total_out;
    inflateEnd(&inflater);
    if (result != Z_STREAM_END || produced != static_cast<uLong>(rawLength)) return -1;

    AdoptOwned(std::move(block), rawLength);
    fLength = 0;
    return 0;
}

int32_t PBuffer::ReadFile(const char* path, bool addTerminator, int64_t maxSize)
{
    return ReadFileWith(path, addTerminator, maxSize, 0, nullptr);
}

int32_t PBuffer::ReadFile(const char* path, int64_t maxSize, int32_t headSize, HeadCheck accepts)
{
    return ReadFileWith(path, false, maxSize, std::max(headSize, 0), accepts);
}

int32_t PBuffer::ReadFileWith(const char* path, bool addTerminator, int64_t maxSize, int32_t headSize,
                              HeadCheck accepts)
{
    if (path == nullptr) return file_read::kCannotOpen;
    std::string name(path);
    std::replace(name.begin(), name.end(), '\\', '/');
    // Non-blocking for the open itself, so that a named pipe without a writer cannot hang it.
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return errno == ELOOP ? file_read::kLinkLoops : file_read::kCannotOpen;
    struct stat st;
    if (::fstat(fd, &st) != 0)
    {
        ::close(fd);
        return file_read::kCannotOpen;
    }
    // A pipe with a silent writer would block the read for ever, and a device such as /dev/zero never ends.
    if (!S_ISREG(st.st_mode))
    {
        ::close(fd);
        return file_read::kNotRegularFile;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    const int64_t limit = std::clamp<int64_t>(maxSize, 0, int64_t(INT32_MAX) - 1);
    if (st.st_size > limit)
    {
        ::close(fd);
        return file_read::kTooLarge;
    }
    // The size is a hint (files of /proc report 0, and a file may grow while it is read): read to the end,
    // growing as needed, and give up at one byte past the limit.
    int64_t capacity = std::clamp<int64_t>(st.st_size, 0, limit) + 1;
    Block block = RawBlock(capacity);
    int64_t size = 0;
    int32_t result = block != nullptr ? 0 : file_read::kReadFailed;
    bool headChecked = accepts == nullptr;
    while (result == 0)
    {
        if (!headChecked && (size >= headSize || size == capacity))
        {
            headChecked = true;
            if (!accepts(block.get(), static_cast<int32_t>(std::min<int64_t>(size, headSize)),
                         std::max<int64_t>(st.st_size, size)))
            {
                result = file_read::kWrongKind;
                break;
            }
        }
        if (size == capacity)
        {
            if (capacity > limit)
            {
                result = file_read::kTooLarge;
                break;
            }
            int64_t grown = std::min(capacity * 2, limit + 1);
            Block bigger = RawBlock(grown);
            if (!bigger)
            {
                result = file_read::kReadFailed;
                break;
            }
            std::memcpy(bigger.get(), block.get(), static_cast<size_t>(size));
            block = std::move(bigger);
            capacity = grown;
        }
        // Until the head is judged, only the head is asked for.
        const int64_t wanted = headChecked ? capacity - size : std::min(capacity, int64_t(headSize)) - size;
        ssize_t got = ::read(fd, block.get() + size, static_cast<size_t>(wanted));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) result = file_read::kReadFailed;
        if (got <= 0) break;
        size += got;
    }
    // A file that ended within its head is judged on what it has.
    if (result == 0 && !headChecked && !accepts(block.get(), static_cast<int32_t>(size), size))
        result = file_read::kWrongKind;
    ::close(fd);
    if (result == 0 && size > limit) result = file_read::kTooLarge;
    if (result != 0) return result;

    // The terminator needs one byte past the data.
    if (addTerminator && size == capacity)
    {
        Block bigger = RawBlock(size + 1);
        if (!bigger) return file_read::kReadFailed;
        std::memcpy(bigger.get(), block.get(), static_cast<size_t>(size));
        block = std::move(bigger);
    }
    int32_t dataSize = static_cast<int32_t>(size);
    if (addTerminator) block[static_cast<size_t>(size)] = 0;
    AdoptOwned(std::move(block), addTerminator ? dataSize + 1 : dataSize);
    fLength = 0;
    return 0;
}

const char* FileReadErrorText(int32_t result)
{
    switch (result)
    {
    case 0:
        return "";
    case file_read::kNotRegularFile:
        return "is not a regular file";
    case file_read::kTooLarge:
        return "is too large";
    case file_read::kReadFailed:
        return "could not be read";
    case file_read::kLinkLoops:
        return "is a link that loops back on itself";
    case file_read::kWrongKind:
        return "is not a file of this kind";
    default:
        return "could not be opened";
    }
}

int32_t CheckFileToRead(const char* path, int64_t maxSize)
{
    if (path == nullptr || *path == 0) return file_read::kCannotOpen;
    std::string name(path);
    std::replace(name.begin(), name.end(), '\\', '/');
    struct stat st;
    if (::stat(name.c_str(), &st) != 0)
        return errno == ELOOP ? file_read::kLinkLoops : file_read::kCannotOpen;
    if (!S_ISREG(st.st_mode)) return file_read::kNotRegularFile;
    if (st.st_size > std::clamp<int64_t>(maxSize, 0, int64_t(INT32_MAX) - 1)) return file_read::kTooLarge;
    return 0;
}
