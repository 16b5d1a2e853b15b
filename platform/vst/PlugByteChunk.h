#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

// The bytes of a plug-in state: written by appending, read from a position. Every read is bounded by the
// bytes held: one that would pass the end answers -1 and reads nothing.
class IByteChunk
{
public:
    IByteChunk() = default;
    explicit IByteChunk(std::span<const uint8_t> bytes) : fBytes(bytes.begin(), bytes.end()) {}

    int32_t Size() const { return static_cast<int32_t>(fBytes.size()); }
    const uint8_t* GetData() const { return fBytes.data(); }
    std::span<const uint8_t> Bytes() const { return fBytes; }
    void Clear() { fBytes.clear(); }

    // The new size.
    int32_t PutBytes(const void* data, int32_t count)
    {
        if (count > 0)
        {
            const auto* bytes = static_cast<const uint8_t*>(data);
            fBytes.insert(fBytes.end(), bytes, bytes + count);
        }
        return Size();
    }
    // Little-endian, as every supported target stores it.
    template <typename T> int32_t Put(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        return PutBytes(&value, static_cast<int32_t>(sizeof(T)));
    }

    // The position after the bytes, or -1 (nothing read) when start is negative or they pass the end.
    int32_t GetBytes(void* out, int32_t count, int32_t start) const
    {
        if (start < 0 || count < 0 ||
            static_cast<int64_t>(start) + count > static_cast<int64_t>(fBytes.size()))
            return -1;
        if (count > 0) std::memcpy(out, fBytes.data() + start, static_cast<size_t>(count));
        return start + count;
    }
    template <typename T> int32_t Get(T* out, int32_t start) const
    {
        static_assert(std::is_trivially_copyable_v<T>);
        return GetBytes(out, static_cast<int32_t>(sizeof(T)), start);
    }

private:
    std::vector<uint8_t> fBytes;
};
