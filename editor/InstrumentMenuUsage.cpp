/*
 * Turns the usage record into a flat run of bytes and back. Encode writes the tag, version,
 * parameters and counted lists in the order in which Decode reads them, so a change to one must be
 * matched in the other. Decoding goes through a cursor that stops at the end of the data, so input
 * cut short after the version gives zeros and shorter lists rather than a failure.
 */
#include "editor/InstrumentMenuUsage.h"

#include <algorithm>
#include <cstring>

namespace
{
// A reader over bytes the file gave us: a value that lies past the end reads as 0.
class UsageReader
{
public:
    UsageReader(const uint8_t* data, size_t size) : fData(data), fSize(size) {}

    template <typename T> T Read()
    {
        T value{};
        // fPosition never passes fSize, so the subtraction cannot wrap. The bytes are copied
        // because a field may lie at any alignment: the first float starts at byte 5. With three
        // bytes left, a uint32_t reads as 0 and uses up all three.
        if (fSize - fPosition >= sizeof(T)) std::memcpy(&value, fData + fPosition, sizeof(T));
        fPosition = std::min(fSize, fPosition + sizeof(T));
        return value;
    }
    PString ReadName()
    {
        const uint8_t* start = fData + fPosition;
        const size_t room = fSize - fPosition;
        const auto* end = static_cast<const uint8_t*>(std::memchr(start, 0, room));
        const size_t length = end != nullptr ? size_t(end - start) : room;
        // The terminator is stepped over but is not part of the name. The position moves by the
        // full length even where the text is clamped below.
        fPosition += end != nullptr ? length + 1 : length;
        return PString(reinterpret_cast<const char*>(start), int(std::min<size_t>(length, INT32_MAX)));
    }
    size_t Remaining() const { return fSize - fPosition; }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fPosition = 0;
};

template <typename T> void Append(std::vector<uint8_t>* out, T value)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    out->insert(out->end(), bytes, bytes + sizeof(T));
}
} // namespace

bool InstrumentMenuUsage::Decode(const void* data, size_t size, InstrumentMenuUsage* usage)
{
    if (data == nullptr || size == 0) return false;
    UsageReader in(static_cast<const uint8_t*>(data), size);
    if (in.Read<uint32_t>() != kTag || in.Read<uint8_t>() != kVersion) return false;
    InstrumentMenuUsage record;
    for (float& value : record.values)
        value = in.Read<float>();
    for (auto& list : record.lists)
    {
        // Each entry takes at least five bytes, so the data itself bounds what a count can make us allocate.
        const uint32_t count = std::min<uint32_t>(in.Read<uint32_t>(), kMaxEntriesPerList);
        for (uint32_t i = 0; i < count && in.Remaining() > 0; ++i)
        {
            InstrumentUsageEntry entry;
            entry.weight = in.Read<float>();
            entry.name = in.ReadName();
            list.push_back(std::move(entry));
        }
    }
    *usage = std::move(record);
    return true;
}

std::vector<uint8_t> InstrumentMenuUsage::Encode() const
{
    std::vector<uint8_t> out;
    Append(&out, kTag);
    Append(&out, kVersion);
    for (float value : values)
        Append(&out, value);
    for (const auto& list : lists)
    {
        Append(&out, uint32_t(list.size()));
        for (const InstrumentUsageEntry& entry : list)
        {
            Append(&out, entry.weight);
            // The extra byte is the terminator that ReadName searches for.
            out.insert(out.end(), entry.name.String(), entry.name.String() + entry.name.Length() + 1);
        }
    }
    return out;
}
