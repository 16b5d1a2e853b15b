// The flat 'PMSG' block:
//   magic 'PMSG', total size of the block, what, entries, a 0 word.
// One entry: data size D, type, N, the name with its zero padded to N bytes, the data padded to 4 bytes.
// N = (name length + 4) with the two low bits cleared. For 'MSGG' the data is a complete nested block.
// All words are in the writer's byte order; a reader tells the order from each block's own magic.
#include "framework/PMessage.h"

#include <cstring>

namespace
{
constexpr uint32_t ByteSwap(uint32_t w)
{
    return (w >> 24) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
}

constexpr uint32_t kSwappedMagic = ByteSwap(kFlatMessageMagic);

constexpr uint64_t PadTo4(uint64_t n)
{
    return (n + 3) & ~uint64_t(3);
}

uint32_t NameRoom(const char* name)
{
    return uint32_t(std::strlen(name) + 4) & ~3u;
}

bool IsWritten(const message_entry& entry, PointerEntries pointers)
{
    if (entry.type == message_type::Message) return entry.Message() != nullptr;
    // A data size of 0 is the terminator: an entry without data cannot be written.
    if (entry.size == 0) return false;
    return entry.type != message_type::Pointer || pointers == PointerEntries::Keep;
}

// Appends to a caller's buffer; once something does not fit, nothing more is written.
class BlockWriter
{
public:
    BlockWriter(uint8_t* out, size_t capacity) : fOut(out), fCapacity(capacity) {}

    bool Ok() const { return fOk; }
    size_t Position() const { return fPosition; }

    void Word(uint32_t word) { Bytes(&word, 4); }
    void Bytes(const void* bytes, size_t n)
    {
        if (Room(n))
        {
            std::memcpy(fOut + fPosition, bytes, n);
            fPosition += n;
        }
    }
    void Zeros(size_t n)
    {
        if (Room(n))
        {
            std::memset(fOut + fPosition, 0, n);
            fPosition += n;
        }
    }
    void PatchWord(size_t at, uint64_t word)
    {
        if (word > UINT32_MAX) fOk = false;
        if (fOk)
        {
            const uint32_t w = uint32_t(word);
            std::memcpy(fOut + at, &w, 4);
        }
    }

private:
    bool Room(size_t n)
    {
        if (fOk && fCapacity - fPosition < n) fOk = false;
        return fOk;
    }

    uint8_t* fOut;
    size_t fCapacity;
    size_t fPosition = 0;
    bool fOk = true;
};

bool WriteBlock(const PMessage& message, BlockWriter& out, PointerEntries pointers, int depth)
{
    if (depth > kMaxFlatMessageDepth) return false;
    const size_t start = out.Position();
    out.Word(kFlatMessageMagic);
    out.Word(0); // total size, patched below
    out.Word(message.what);
    for (int i = 0; i < message.CountEntries() && out.Ok(); ++i)
    {
        const message_entry& entry = *message.EntryAt(i);
        if (!IsWritten(entry, pointers)) continue;
        const size_t nameLength = std::strlen(entry.name);
        const uint32_t room = NameRoom(entry.name);
        const size_t sizeAt = out.Position();
        out.Word(entry.size);
        out.Word(entry.type);
        out.Word(room);
        out.Bytes(entry.name, nameLength);
        out.Zeros(room - nameLength);
        if (const PMessage* nested = entry.Message())
        {
            const size_t nestedStart = out.Position();
            if (!WriteBlock(*nested, out, pointers, depth + 1)) return false;
            out.PatchWord(sizeAt, out.Position() - nestedStart);
        }
        else
        {
            out.Bytes(entry.Data(), entry.size);
            out.Zeros(size_t(PadTo4(entry.size) - entry.size));
        }
    }
    out.Word(0);
    if (out.Ok()) out.PatchWord(start + 4, out.Position() - start);
    return out.Ok();
}

uint64_t BlockSize(const PMessage& message, PointerEntries pointers)
{
    uint64_t total = 16;
    for (int i = 0; i < message.CountEntries(); ++i)
    {
        const message_entry& entry = *message.EntryAt(i);
        if (!IsWritten(entry, pointers)) continue;
        const uint64_t data = entry.Message() ? BlockSize(*entry.Message(), pointers) : entry.size;
        total += 12 + NameRoom(entry.name) + PadTo4(data);
    }
    return total;
}

// Reading. A malformed nested block is skipped, as long as it stayed inside its entry; nesting past the
// limit fails the whole read.
enum class ReadResult
{
    Ok,
    Malformed,
    TooDeep
};

// Byte widths of the values in each type that a reader of the other byte order swaps.
uint32_t SwapWidth(uint32_t type)
{
    switch (type)
    {
    case message_type::Double:
    case message_type::Int64:
    case message_type::UInt64:
    case message_type::Offset:
        return 8;
    case message_type::Int32:
    case message_type::UInt32:
    case message_type::Float:
    case message_type::Point:
    case message_type::Rect:
        return 4;
    case message_type::Int16:
    case message_type::UInt16:
        return 2;
    default:
        return 0; // texts, bytes, booleans, pointers, raw and unknown data
    }
}

void SwapValues(uint8_t* data, size_t size, uint32_t width)
{
    for (size_t at = 0; width > 1 && size - at >= width; at += width)
        for (uint32_t i = 0; i < width / 2; ++i)
            std::swap(data[at + i], data[at + width - 1 - i]);
}

class BlockReader
{
public:
    explicit BlockReader(PointerEntries pointers) : fPointers(pointers) {}

    // Reads the block in [block, block + size) into message; the block's own total-size word may narrow
    // the range, never widen it.
    ReadResult Read(const uint8_t* block, size_t size, PMessage& message, int depth)
    {
        if (depth > kMaxFlatMessageDepth) return ReadResult::TooDeep;
        if (size < 16) return ReadResult::Malformed;
        uint32_t magic;
        std::memcpy(&magic, block, 4);
        bool swap;
        if (magic == kFlatMessageMagic)
            swap = false;
        else if (magic == kSwappedMagic)
            swap = true;
        else
            return ReadResult::Malformed;
        auto word = [&](size_t at)
        {
            uint32_t w;
            std::memcpy(&w, block + at, 4);
            return swap ? ByteSwap(w) : w;
        };

        const uint32_t total = word(4);
        if (total < 16 || total > size) return ReadResult::Malformed;
        const size_t end = total;
        message.what = word(8);

        size_t at = 12;
        for (;;)
        {
            if (end - at < 4) return ReadResult::Malformed;
            const uint32_t dataSize = word(at);
            // The only 0 size is the terminator, and it closes the block: an earlier one would be an entry
            // without data, or a block that lies about its size.
            if (dataSize == 0) return at + 4 == end ? ReadResult::Ok : ReadResult::Malformed;
            if (end - at < 12) return ReadResult::Malformed;
            const uint32_t type = word(at + 4);
            const uint32_t room = word(at + 8);
            const size_t nameAt = at + 12;
            if (room > end - nameAt || !std::memchr(block + nameAt, 0, room)) return ReadResult::Malformed;
            const char* name = reinterpret_cast<const char*>(block + nameAt);
            const size_t dataAt = nameAt + room;
            if (PadTo4(dataSize) > end - dataAt) return ReadResult::Malformed;
            const uint8_t* data = block + dataAt;

            if (type == message_type::Message)
            {
                auto nested = std::make_unique<PMessage>();
                const ReadResult result = Read(data, dataSize, *nested, depth + 1);
                if (result == ReadResult::TooDeep) return result;
                if (result == ReadResult::Ok) message.AddMessage(name, std::move(nested));
            }
            else if (type != message_type::Pointer || fPointers == PointerEntries::Keep)
            {
                const uint32_t width = swap ? SwapWidth(type) : 0;
                if (width)
                {
                    fScratch.assign(data, data + dataSize);
                    SwapValues(fScratch.data(), fScratch.size(), width);
                    data = fScratch.data();
                }
                message.AddData(name, type, dataSize, data);
            }
            at = dataAt + size_t(PadTo4(dataSize));
        }
    }

private:
    PointerEntries fPointers;
    std::vector<uint8_t> fScratch;
};
} // namespace

size_t PMessage::FlattenedSize(PointerEntries pointers) const
{
    return size_t(BlockSize(*this, pointers));
}

int PMessage::Flatten(void* buffer, size_t size, PointerEntries pointers) const
{
    if (!buffer) return -1;
    BlockWriter out(static_cast<uint8_t*>(buffer), size);
    return WriteBlock(*this, out, pointers, 0) ? 0 : -1;
}

std::vector<uint8_t> PMessage::Flattened(PointerEntries pointers) const
{
    std::vector<uint8_t> bytes(FlattenedSize(pointers));
    if (Flatten(bytes.data(), bytes.size(), pointers) != 0) bytes.clear();
    return bytes;
}

int PMessage::Unflatten(const void* block, size_t size, PointerEntries pointers)
{
    MakeEmpty();
    if (!block) return -1;
    PMessage read;
    BlockReader reader(pointers);
    if (reader.Read(static_cast<const uint8_t*>(block), size, read, 0) != ReadResult::Ok) return -1;
    what = read.what;
    fEntries = std::move(read.fEntries);
    return 0;
}
