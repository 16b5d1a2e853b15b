#pragma once

#include <cstddef>
#include <type_traits>

// Whether TArray<T> takes its storage from BulkStorage. An element type of which a long song holds hundreds
// of megabytes (its notes) says so beside its own definition, so that every array of it sees the same choice.
template <typename T> struct TArrayBulkStorage : std::false_type
{
};

// Storage for the arrays of the data a long song holds by the hundred megabyte. While all of it together
// stays below kLargeDataBytes its blocks come from the plain allocator, as every other block does: a small
// song and the empty program take not a byte more. Above it, new blocks are carved from chunks of one huge
// page each (vq::os::MapHugePageChunk), so that walking the data, as a render does, needs one address
// translation per 2 MB instead of one per 4 KB. A chunk whose blocks are all given back returns to the
// system; one is kept in reserve while the data stays large, so that a block taken and given back again
// and again does not map a chunk each time. Blocks never move (arrays address them directly): a chunk that
// a long edit left less than a quarter full keeps its blocks but gives its free pages back, and new blocks
// fill free room before a chunk is carved further. Thread-safe.
//
// Data read in bulk beside the data it replaces (a song restored by an undo, or opened over the current one,
// while the old song still lives) would fill the room scattered through the old data's chunks, and once
// the old data went those chunks would stay half full of the new. BeginFreshChunks closes every chunk mapped
// so far to new blocks until the matching EndFreshChunks: the new data lands in chunks of its own, and the
// old data's chunks empty whole and go back to the system when it goes.
class BulkStorage
{
public:
    // The bytes held in blocks of either kind from which new blocks come from huge-page chunks. The chunk
    // being carved is in memory whole from its first block (its huge page is made at the first touch), up to
    // 2 MB more than the data it holds: for a song of a few megabytes of notes (200 bars of 16 tracks hold
    // 7 MB) that was 2 % of the program playing it, while its first render and its load measured no faster
    // for the chunks than for the plain allocator's blocks.
    static constexpr size_t kLargeDataBytes = size_t{8} << 20;
    // Larger blocks always come from the plain allocator (which maps such blocks of its own).
    static constexpr size_t kLargestChunkBlock = size_t{256} << 10;
    // Chunk blocks are aligned to this; plain ones to the plain allocator's alignment.
    static constexpr size_t kChunkBlockAlignment = 64;

    // A block of at least bytes (more than 0); chunked tells where it came from, for Free. Throws
    // std::bad_alloc as operator new does.
    static void* Allocate(size_t bytes, bool& chunked);
    // Gives back a block Allocate gave, with the same bytes and chunked.
    static void Free(void* block, size_t bytes, bool chunked) noexcept;

    // Calls nest: the chunks mapped before the first Begin stay closed until the last End. Blocks given back
    // meanwhile still free their room (and empty chunks still go), which is taken again only after the End.
    static void BeginFreshChunks() noexcept;
    static void EndFreshChunks() noexcept;

    // While one lives (they nest), chunks emptied below their marks do not hand their free pages back: a
    // whole song going empties its chunks and they go back to the system whole. A chunk left partly full
    // hands its pages back once the last one ends.
    class WholeRelease
    {
    public:
        WholeRelease() noexcept;
        ~WholeRelease();
        WholeRelease(const WholeRelease&) = delete;
        WholeRelease& operator=(const WholeRelease&) = delete;
    };

    // What the storage holds now: bytes asked for by live blocks of either kind, and the chunks mapped.
    static size_t HeldBytes() noexcept;
    static size_t MappedChunks() noexcept;

    // How full the chunks are: the bytes of their live blocks (each as its size class rounds it), the bytes
    // of theirs in memory, the chunks less than a quarter full (the reserve among them), and those that
    // gave their free pages back. Asks the system about every chunk: for reports, not for every block.
    struct ChunkUse
    {
        size_t chunks = 0;
        size_t liveBytes = 0;
        size_t residentBytes = 0;
        size_t sparseChunks = 0;
        size_t handedBackChunks = 0;
    };
    static ChunkUse ChunkOccupancy() noexcept;
};
