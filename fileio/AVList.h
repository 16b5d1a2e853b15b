#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// One chunk of a RIFF or IFF file. Ids and form types hold their four characters first-character-first
// (FourCC), and are written to the file byte for byte.
struct AVChunk
{
    uint32_t id = 0;
    uint32_t formType = 0; // containers only
    // The data size as it will be written; for a container, its form type and every child with its header.
    uint32_t size = 0;
    // The first data byte (a container's form type); 0 until the file is laid out or parsed.
    int64_t dataOffset = 0;
    AVChunk* parent = nullptr;
    bool headerDirty = false;
    int32_t depth = 0;
    bool dataDirty = false;
    int32_t role = 0;
    // The chunk's bytes when held in memory (size bytes, then one zero so text data always ends); empty
    // when the data stays in the file.
    std::vector<uint8_t> data;
    // Where the data lies in the file as opened, and its size there; -1 for a chunk added since. A file
    // being updated keeps its chunks' data there until it closes, and is rewritten in place only when the
    // layout leaves every chunk where it was.
    int64_t sourceOffset = -1;
    uint32_t sourceSize = 0;

    bool IsLoaded() const { return !data.empty(); }
};

namespace chunk_role
{
constexpr int32_t kFormat = 5;
constexpr int32_t kComm = 50;
constexpr int32_t kFver = 51;
constexpr int32_t kSsnd = 52;
} // namespace chunk_role

// The chunks of one file in document order: each chunk is followed by its descendants before its next
// sibling. Owns the chunks.
class AVList
{
public:
    int32_t Count() const { return static_cast<int32_t>(fChunks.size()); }
    AVChunk* ItemAt(int32_t index) const
    {
        return index >= 0 && index < Count() ? fChunks[static_cast<size_t>(index)].get() : nullptr;
    }
    AVChunk* First() const { return ItemAt(0); }
    AVChunk* Last() const { return ItemAt(Count() - 1); }
    int32_t IndexOf(const AVChunk* chunk) const
    {
        for (int32_t i = 0; i < Count(); ++i)
            if (fChunks[static_cast<size_t>(i)].get() == chunk) return i;
        return -1;
    }
    // An index outside 0 … Count() appends.
    AVChunk* Insert(int32_t index, std::unique_ptr<AVChunk> chunk)
    {
        AVChunk* added = chunk.get();
        if (index < 0 || index > Count())
            fChunks.push_back(std::move(chunk));
        else
            fChunks.insert(fChunks.begin() + index, std::move(chunk));
        return added;
    }
    AVChunk* Append(std::unique_ptr<AVChunk> chunk) { return Insert(-1, std::move(chunk)); }
    void MakeEmpty() { fChunks.clear(); }

private:
    std::vector<std::unique_ptr<AVChunk>> fChunks;
};
