/*
 * Builds RIFF and IFF byte images in memory and reads integers back out of byte vectors. A
 * ChunkBytes object fixes its byte order at construction and appends to one growing buffer; the
 * appending calls return the object, so a file is laid out as a chain of calls in file order. A
 * container's size can go in as a placeholder and be patched once its content stands.
 */
#pragma once

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

// Bytes of RIFF and IFF files laid out by hand from the format's description, for golden and hostile cases.
class ChunkBytes
{
public:
    explicit ChunkBytes(bool bigEndian) : fBigEndian(bigEndian) {}

    ChunkBytes& Id(const char* id)
    {
        for (int i = 0; i < 4; ++i)
            fBytes.push_back(static_cast<uint8_t>(id[i]));
        return *this;
    }
    ChunkBytes& U32(uint32_t value)
    {
        // Big-endian shifts run 24, 16, 8, 0 and little-endian 0, 8, 16, 24, so 0x01020304 is
        // stored as 01 02 03 04 or 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            fBytes.push_back(static_cast<uint8_t>(value >> (fBigEndian ? 24 - 8 * i : 8 * i)));
        return *this;
    }
    ChunkBytes& U16(uint16_t value)
    {
        for (int i = 0; i < 2; ++i)
            fBytes.push_back(static_cast<uint8_t>(value >> (fBigEndian ? 8 - 8 * i : 8 * i)));
        return *this;
    }
    ChunkBytes& Bytes(std::initializer_list<uint8_t> bytes)
    {
        fBytes.insert(fBytes.end(), bytes);
        return *this;
    }
    ChunkBytes& Zeros(size_t n)
    {
        fBytes.insert(fBytes.end(), n, 0);
        return *this;
    }
    // A plain chunk: id, size, data and the pad byte of an odd size.
    ChunkBytes& Chunk(const char* id, const std::vector<uint8_t>& data)
    {
        Id(id).U32(static_cast<uint32_t>(data.size()));
        fBytes.insert(fBytes.end(), data.begin(), data.end());
        // The pad byte is not counted in the size field: 3 data bytes give a size of 3 but take 8
        // + 3 + 1 = 12 bytes.
        if (data.size() % 2 != 0) fBytes.push_back(0);
        return *this;
    }
    // Sets the uint32 at offset (a container size written once its content is known).
    ChunkBytes& PatchU32(size_t offset, uint32_t value)
    {
        // Overwrites in place without growing the buffer, so offset + 4 must not exceed Size().
        for (int i = 0; i < 4; ++i)
            fBytes[offset + i] = static_cast<uint8_t>(value >> (fBigEndian ? 24 - 8 * i : 8 * i));
        return *this;
    }
    size_t Size() const { return fBytes.size(); }
    const std::vector<uint8_t>& Data() const { return fBytes; }
    void Save(const std::string& path) const
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(fBytes.data()), static_cast<std::streamsize>(fBytes.size()));
    }

private:
    bool fBigEndian;
    std::vector<uint8_t> fBytes;
};

// A "fmt " data block of 16 bytes.
inline std::vector<uint8_t> WaveFormatData(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits)
{
    ChunkBytes fmt(false);
    // Sample bits round up to whole bytes: 2 channels of 12 bits give a block of 4, of 24 bits a
    // block of 6.
    const uint16_t block = static_cast<uint16_t>(channels * ((bits + 7) / 8));
    fmt.U16(tag).U16(channels).U32(rate).U32(rate * block).U16(block).U16(bits);
    return fmt.Data();
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline uint32_t LittleU32At(const std::vector<uint8_t>& b, size_t at)
{
    // The top byte is widened first because shifting it by 24 as an int could reach the sign bit.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}
inline uint16_t LittleU16At(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
inline uint32_t BigU32At(const std::vector<uint8_t>& b, size_t at)
{
    return (uint32_t{b[at]} << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}
