// Any bytes go to the compressed-block reader, block after block, with and without the marker word.
// A refused block must leave the destination as it was; an accepted one must hold exactly its stated raw
// length and survive compressing and reading back. The same bytes then drive the buffer's other readers.
#include "framework/PBuffer.h"
#include "framework/PString.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr uint32_t kSentinel = 0x5A5A5A5A;

void CheckBlockRoundTrip(const PBuffer& decoded)
{
    PBuffer raw;
    raw.AddBytes(decoded.Data(), decoded.Capacity());
    PBuffer block;
    if (raw.Compress(&block, 0x53657474) != 0) std::abort();
    PBuffer view = block.ReadingView();
    PBuffer again;
    if (again.Decompress(view) != 0 || again.Capacity() != decoded.Capacity() || !view.AtEnd()) std::abort();
    if (decoded.Capacity() > 0 &&
        std::memcmp(again.Data(), decoded.Data(), static_cast<size_t>(decoded.Capacity())) != 0)
        std::abort();
}

void ReadBlocks(const uint8_t* data, int32_t size, bool markerAbsent)
{
    PBuffer in = PBuffer::Borrow(data, size);
    while (!in.AtEnd())
    {
        const int32_t before = in.Length();
        int32_t raw = -1;
        if (in.Remaining() >= (markerAbsent ? 4 : 8))
            std::memcpy(&raw, data + before + (markerAbsent ? 0 : 4), 4);

        PBuffer out;
        out.AddUInt32(kSentinel);
        if (out.Decompress(in, markerAbsent) != 0)
        {
            uint32_t kept = 0;
            std::memcpy(&kept, out.Data(), 4);
            if (out.Length() != 4 || kept != kSentinel) std::abort();
        }
        else
        {
            if (out.Capacity() != raw || out.Length() != 0) std::abort();
            if (raw <= 65536) CheckBlockRoundTrip(out);
        }
        if (in.Length() <= before || in.Length() > in.Capacity()) std::abort();
    }
}

// The other readers, in an order the bytes choose, must stay inside the data.
void ReadFields(const uint8_t* data, int32_t size)
{
    PBuffer in = PBuffer::Borrow(data, size);
    PString text;
    char small[6];
    for (int step = 0; step < 64 && !in.AtEnd(); ++step)
    {
        uint8_t choice = 0;
        in.ReadUInt8(&choice);
        int32_t i32;
        int64_t i64;
        double d;
        PBuffer sub;
        switch (choice % 7)
        {
        case 0:
            in.ReadInt32(&i32);
            break;
        case 1:
            in.ReadInt64(&i64);
            break;
        case 2:
            in.ReadDouble(&d);
            break;
        case 3:
            in.ReadString(text);
            break;
        case 4:
            in.ReadString(small, sizeof(small));
            break;
        case 5:
            in.ReadSizedBlock(sub);
            break;
        case 6:
            sub.Unflatten(in);
            break;
        }
        if (in.Length() > in.Capacity()) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > INT32_MAX) return 0;
    const int32_t length = static_cast<int32_t>(size);
    ReadBlocks(data, length, false);
    ReadBlocks(data, length, true);
    ReadFields(data, length);
    return 0;
}
