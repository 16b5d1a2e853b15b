#include "framework/BulkStorage.h"

#include "framework/TArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace bulk_storage_test
{
// An element type whose arrays take their storage from BulkStorage, as the notes do.
struct BulkValue
{
    int64_t value = 0;
    int64_t check = 0;
};
} // namespace bulk_storage_test

template <> struct TArrayBulkStorage<bulk_storage_test::BulkValue> : std::true_type
{
};

namespace bulk_storage_test
{

namespace
{

struct Block
{
    void* address = nullptr;
    size_t bytes = 0;
    bool chunked = false;
};

Block Take(size_t bytes)
{
    Block block;
    block.bytes = bytes;
    block.address = BulkStorage::Allocate(bytes, block.chunked);
    return block;
}

void Give(const Block& block)
{
    BulkStorage::Free(block.address, block.bytes, block.chunked);
}

// A plain block that makes the data large while it is held: too big for a chunk, it counts all the same.
class LargeData
{
public:
    LargeData() : fBallast(Take(BulkStorage::kLargeDataBytes)) {}
    ~LargeData() { Give(fBallast); }
    LargeData(const LargeData&) = delete;
    LargeData& operator=(const LargeData&) = delete;
    bool Chunked() const { return fBallast.chunked; }

private:
    Block fBallast;
};

bool Overlap(const Block& a, const Block& b)
{
    const auto a0 = reinterpret_cast<uintptr_t>(a.address);
    const auto b0 = reinterpret_cast<uintptr_t>(b.address);
    return a0 < b0 + b.bytes && b0 < a0 + a.bytes;
}

constexpr size_t kChunk = size_t{2} << 20;

uintptr_t ChunkOf(const Block& block)
{
    return reinterpret_cast<uintptr_t>(block.address) & ~(uintptr_t{kChunk} - 1);
}

// How many of the chunk's small pages are in memory.
size_t ResidentPages(uintptr_t chunk)
{
    const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in(kChunk / page);
    if (::mincore(reinterpret_cast<void*>(chunk), kChunk, in.data()) != 0) return kChunk / page;
    return static_cast<size_t>(
        std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; }));
}

void Stamp(const Block& block, size_t seed)
{
    auto* bytes = static_cast<unsigned char*>(block.address);
    for (size_t b = 0; b < block.bytes; ++b)
        bytes[b] = static_cast<unsigned char>((seed * 31 + b) & 0xFF);
}

bool HasStamp(const Block& block, size_t seed)
{
    const auto* bytes = static_cast<const unsigned char*>(block.address);
    for (size_t b = 0; b < block.bytes; ++b)
        if (bytes[b] != static_cast<unsigned char>((seed * 31 + b) & 0xFF)) return false;
    return true;
}

// Blocks of bytes each, stamped with their index, taken until they lie in three chunks. The fullest of the
// three, which holds these blocks alone, and the indices of its blocks come back in fullest and inFullest.
void TakeIntoThreeChunks(size_t bytes, std::vector<Block>& blocks, uintptr_t& fullest,
                         std::vector<size_t>& inFullest)
{
    std::map<uintptr_t, std::vector<size_t>> byChunk;
    while (byChunk.size() < 3)
    {
        blocks.push_back(Take(bytes));
        ASSERT_TRUE(blocks.back().chunked);
        Stamp(blocks.back(), blocks.size() - 1);
        byChunk[ChunkOf(blocks.back())].push_back(blocks.size() - 1);
    }
    const auto most =
        std::max_element(byChunk.begin(), byChunk.end(),
                         [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
    fullest = most->first;
    inFullest = most->second;
}

// Note lists of a long song that an edit mostly gave back: one chunk full of 3,104-byte lists of which only
// every 32nd lives on. The chunk stays (its lists are addressed directly), but the memory between them
// goes back to the system; later lists of another size take that room before a new chunk is mapped, and the
// chunk refilled asks for its huge page again. Through it all the surviving lists keep their place and bytes,
// and the chunk goes back to the system with its last list.
TEST(BulkStorage, AMostlyEmptyChunkHandsBackItsFreePagesAndServesNewBlocksFromThem)
{
    const size_t mapped = BulkStorage::MappedChunks();
    {
        LargeData large;
        const BulkStorage::ChunkUse start = BulkStorage::ChunkOccupancy();
        std::vector<Block> blocks;
        uintptr_t chunk = 0;
        std::vector<size_t> inChunk;
        ASSERT_NO_FATAL_FAILURE(TakeIntoThreeChunks(3104, blocks, chunk, inChunk));
        // A live block counts as its size class (3,073 to 3,328 bytes) rounds it.
        const BulkStorage::ChunkUse filled = BulkStorage::ChunkOccupancy();
        EXPECT_EQ(filled.liveBytes - start.liveBytes, blocks.size() * 3328);
        EXPECT_EQ(filled.chunks, BulkStorage::MappedChunks());

        // The fullest chunk is wholly this test's.
        ASSERT_GT(inChunk.size(), 600u);
        std::vector<size_t> kept;
        for (size_t i = 0; i < inChunk.size(); ++i)
            if (i % 32 == 0)
                kept.push_back(inChunk[i]);
            else
            {
                Give(blocks[inChunk[i]]);
                blocks[inChunk[i]].address = nullptr;
            }
        const size_t chunksBefore = BulkStorage::MappedChunks();
        const BulkStorage::ChunkUse handedBack = BulkStorage::ChunkOccupancy();
        EXPECT_EQ(handedBack.handedBackChunks, filled.handedBackChunks + 1);
        EXPECT_EQ(handedBack.chunks, filled.chunks);
        // Left in memory: the pages of the live lists and of the links of the free room between them, about
        // three in every 26.
        EXPECT_LT(ResidentPages(chunk), 512u / 4) << "pages of a mostly empty chunk stayed in memory";
        for (size_t i : kept)
            ASSERT_TRUE(HasStamp(blocks[i], i)) << "list " << i << " changed";

        // Blocks of another class come from the freed room before a new chunk is mapped.
        std::vector<Block> later;
        size_t inFreedRoom = 0;
        while (BulkStorage::MappedChunks() == chunksBefore)
        {
            later.push_back(Take(9000));
            ASSERT_TRUE(later.back().chunked);
            Stamp(later.back(), 100000 + later.size());
            if (ChunkOf(later.back()) == chunk) ++inFreedRoom;
            ASSERT_LT(later.size(), 1000u);
        }
        const size_t freedRoom = (inChunk.size() - kept.size()) * 3328;
        EXPECT_GT(inFreedRoom * 9216, freedRoom / 2) << "the freed room was not taken again";
        // Filled past half, the chunk has its huge page again and no longer counts as handed back.
        EXPECT_EQ(BulkStorage::ChunkOccupancy().handedBackChunks, filled.handedBackChunks);
        for (size_t i : kept)
        {
            ASSERT_TRUE(HasStamp(blocks[i], i)) << "list " << i << " changed";
            for (const Block& other : later)
                ASSERT_FALSE(Overlap(blocks[i], other));
        }
        for (size_t i = 0; i < later.size(); ++i)
            ASSERT_TRUE(HasStamp(later[i], 100000 + i + 1)) << i;

        // The chunk's last block takes it back to the system (it does not become the reserve: its huge page
        // is gone).
        for (const Block& block : later)
            if (ChunkOf(block) != chunk) Give(block);
        const size_t withChunk = BulkStorage::MappedChunks();
        for (size_t i : kept)
            Give(blocks[i]);
        for (const Block& block : later)
            if (ChunkOf(block) == chunk) Give(block);
        EXPECT_EQ(BulkStorage::MappedChunks(), withChunk - 1);
        for (size_t i = 0; i < blocks.size(); ++i)
            if (blocks[i].address != nullptr && ChunkOf(blocks[i]) != chunk) Give(blocks[i]);
    }
    EXPECT_EQ(BulkStorage::MappedChunks(), mapped);
}

// A whole song going gives its lists back in a WholeRelease: the chunks it empties go back to the system
// without handing their pages back on the way down, and one it leaves mostly empty (a list of another song
// lives on in it) hands them back once, when the release ends. The list that lives on keeps its bytes.
TEST(BulkStorage, AChunkAWholeReleaseLeavesMostlyEmptyHandsBackItsPagesOnceAtTheEnd)
{
    const size_t mapped = BulkStorage::MappedChunks();
    {
        LargeData large;
        std::vector<Block> blocks;
        uintptr_t chunk = 0;
        std::vector<size_t> inChunk;
        ASSERT_NO_FATAL_FAILURE(TakeIntoThreeChunks(3104, blocks, chunk, inChunk));
        ASSERT_GT(inChunk.size(), 600u);
        const size_t survivor = inChunk[inChunk.size() / 2];
        const BulkStorage::ChunkUse filled = BulkStorage::ChunkOccupancy();
        {
            const BulkStorage::WholeRelease release;
            for (size_t i = 0; i < blocks.size(); ++i)
                if (i != survivor && ChunkOf(blocks[i]) == chunk) Give(blocks[i]);
            EXPECT_EQ(BulkStorage::ChunkOccupancy().handedBackChunks, filled.handedBackChunks)
                << "a chunk handed its pages back while a whole release went on";
            EXPECT_GT(ResidentPages(chunk), 512u / 2);
            {
                const BulkStorage::WholeRelease nested;
            }
            EXPECT_EQ(BulkStorage::ChunkOccupancy().handedBackChunks, filled.handedBackChunks)
                << "a nested release's end handed pages back before the outer one ended";
        }
        EXPECT_EQ(BulkStorage::ChunkOccupancy().handedBackChunks, filled.handedBackChunks + 1);
        EXPECT_LT(ResidentPages(chunk), 512u / 4)
            << "the mostly empty chunk kept its pages after the release";
        EXPECT_TRUE(HasStamp(blocks[survivor], survivor));
        for (size_t i = 0; i < blocks.size(); ++i)
            if (i == survivor || ChunkOf(blocks[i]) != chunk) Give(blocks[i]);
    }
    EXPECT_EQ(BulkStorage::MappedChunks(), mapped);
}

// Lists given back side by side leave room that longer lists can take once it is joined up. A chunk full
// of 1,024-byte lists of which two in every three went (a third stays live, too many for the chunk to hand
// its pages back) offers 2,048-byte runs between them; 1,536-byte lists then fill those runs before a
// further chunk is mapped, where each freed list alone is too small for one. The lists kept never change.
TEST(BulkStorage, RoomGivenBackSideBySideIsJoinedUpForLongerListsBeforeAChunkIsMapped)
{
    const size_t mapped = BulkStorage::MappedChunks();
    {
        LargeData large;
        std::vector<Block> blocks;
        uintptr_t chunk = 0;
        std::vector<size_t> inChunk;
        ASSERT_NO_FATAL_FAILURE(TakeIntoThreeChunks(1024, blocks, chunk, inChunk));
        ASSERT_GT(inChunk.size(), 1800u);
        std::vector<size_t> kept;
        size_t freed = 0;
        for (size_t i = 0; i < inChunk.size(); ++i)
            if (i % 3 == 0)
                kept.push_back(inChunk[i]);
            else
            {
                Give(blocks[inChunk[i]]);
                blocks[inChunk[i]].address = nullptr;
                ++freed;
            }
        EXPECT_EQ(BulkStorage::ChunkOccupancy().handedBackChunks, 0u)
            << "a third full, the chunk keeps its pages";

        // Longer lists until two further chunks were mapped: the first of them is the chunk being carved
        // when the room ran out (or one carved past it), the second is mapped only once no room fits.
        const size_t chunksBefore = BulkStorage::MappedChunks();
        std::vector<Block> later;
        size_t inJoinedRoom = 0;
        while (BulkStorage::MappedChunks() < chunksBefore + 2)
        {
            later.push_back(Take(1536));
            ASSERT_TRUE(later.back().chunked);
            Stamp(later.back(), 100000 + later.size());
            if (ChunkOf(later.back()) == chunk) ++inJoinedRoom;
            ASSERT_LT(later.size(), 10000u);
        }
        // Every pair of freed neighbours holds one: half the freed lists' count, less the pairs cut by the
        // chunk's ends.
        EXPECT_GE(inJoinedRoom, freed / 2 - 2) << "the room between the kept lists was not taken";
        for (size_t i : kept)
        {
            ASSERT_TRUE(HasStamp(blocks[i], i)) << "list " << i << " changed";
            for (const Block& other : later)
                ASSERT_FALSE(Overlap(blocks[i], other));
        }
        for (size_t i = 0; i < later.size(); ++i)
            ASSERT_TRUE(HasStamp(later[i], 100000 + i + 1)) << i;
        for (const Block& block : later)
            Give(block);
        for (const Block& block : blocks)
            if (block.address != nullptr) Give(block);
    }
    EXPECT_EQ(BulkStorage::MappedChunks(), mapped);
}

// A large list given back is cut up for smaller ones before anything new is carved: each piece lies inside
// it, apart from the others, and the pieces together use nearly all of it.
TEST(BulkStorage, FreedRoomOfALargerClassServesSmallerBlocksBeforeCarving)
{
    const size_t mapped = BulkStorage::MappedChunks();
    {
        LargeData large;
        const Block big = Take(200000);
        const Block keep = Take(100); // keeps the chunk once big is given back
        ASSERT_TRUE(big.chunked);
        const auto first = reinterpret_cast<uintptr_t>(big.address);
        Give(big);
        std::vector<Block> pieces;
        for (size_t bytes :
             {size_t{3104}, size_t{6176}, size_t{100}, size_t{65537}, size_t{3104}, size_t{9000}})
        {
            pieces.push_back(Take(bytes));
            Stamp(pieces.back(), pieces.size());
        }
        size_t used = 0;
        for (size_t i = 0; i < pieces.size(); ++i)
        {
            const auto at = reinterpret_cast<uintptr_t>(pieces[i].address);
            // keep was carved right after big's room.
            EXPECT_TRUE(at >= first && at + pieces[i].bytes <= reinterpret_cast<uintptr_t>(keep.address))
                << "piece " << i << " was carved anew";
            EXPECT_FALSE(Overlap(pieces[i], keep)) << i;
            for (size_t j = i + 1; j < pieces.size(); ++j)
                EXPECT_FALSE(Overlap(pieces[i], pieces[j])) << i << " and " << j;
            used += pieces[i].bytes;
        }
        for (size_t i = 0; i < pieces.size(); ++i)
            EXPECT_TRUE(HasStamp(pieces[i], i + 1)) << i;
        EXPECT_GT(used, size_t{80000});
        for (const Block& piece : pieces)
            Give(piece);
        Give(keep);
    }
    EXPECT_EQ(BulkStorage::MappedChunks(), mapped);
}

TEST(BulkStorage, SmallDataTakesPlainBlocksAndMapsNothing)
{
    const size_t mapped = BulkStorage::MappedChunks();
    const size_t held = BulkStorage::HeldBytes();
    std::vector<Block> blocks;
    for (size_t bytes : {size_t{1}, size_t{96}, size_t{3104}, BulkStorage::kLargestChunkBlock})
        blocks.push_back(Take(bytes));
    for (const Block& block : blocks)
        EXPECT_FALSE(block.chunked) << block.bytes;
    EXPECT_EQ(BulkStorage::HeldBytes(), held + 1 + 96 + 3104 + BulkStorage::kLargestChunkBlock);
    EXPECT_EQ(BulkStorage::MappedChunks(), mapped);
    for (const Block& block : blocks)
        Give(block);
    EXPECT_EQ(BulkStorage::HeldBytes(), held);
}

// Sizes at the edges of the size classes (64-byte steps to 512, then eight to a doubling), a note list's
// usual blocks and the largest chunk block: each is aligned, whole (filled and read back after all the others
// were written) and apart from every other block.
TEST(BulkStorage, LargeDataTakesAlignedSeparateBlocksFromChunks)
{
    const size_t mapped = BulkStorage::MappedChunks();
    std::vector<Block> blocks;
    {
        LargeData large;
        EXPECT_FALSE(large.Chunked());
        const size_t sizes[] = {1,
                                63,
                                64,
                                65,
                                448,
                                512,
                                513,
                                576,
                                577,
                                1024,
                                1025,
                                3104,
                                6176,
                                9000,
                                65537,
                                200000,
                                BulkStorage::kLargestChunkBlock};
        // Enough of them to fill more than one chunk.
        for (int round = 0; round < 12; ++round)
            for (size_t bytes : sizes)
                blocks.push_back(Take(bytes));
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            const Block& block = blocks[i];
            EXPECT_TRUE(block.chunked) << block.bytes;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block.address) % BulkStorage::kChunkBlockAlignment, 0u);
            std::memset(block.address, static_cast<int>(i & 0xFF), block.bytes);
        }
        EXPECT_GT(BulkStorage::MappedChunks(), mapped + 1);
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            const auto* bytes = static_cast<const unsigned char*>(blocks[i].address);
            for (size_t b = 0; b < blocks[i].bytes; b += 7)
                ASSERT_EQ(bytes[b], i & 0xFF) << "block " << i << " of " << blocks[i].bytes << " bytes";
            for (size_t j = i + 1; j < blocks.size(); ++j)
                ASSERT_FALSE(Overlap(blocks[i], blocks[j])) << i << " and " << j;
        }

        // Too big for a chunk: a plain block, however large the data.
        const Block big = Take(BulkStorage::kLargestChunkBlock + 1);
        EXPECT_FALSE(big.chunked);
        Give(big);

        for (const Block& block : blocks)
            Give(block);
    }
    // Every chunk went back to the system, the reserve with the data's end.
    EXPECT_EQ(BulkStorage::MappedChunks(), mapped);
}

TEST(BulkStorage, AFreedBlockIsTakenAgainAndAReserveChunkOutlivesItsBlocksOnlyWhileTheDataIsLarge)
{
    const size_t mapped = BulkStorage::MappedChunks();
    {
        LargeData large;
        const Block first = Take(3104);
        ASSERT_TRUE(first.chunked);
        const Block second = Take(3104);
        Give(first);
        const Block again = Take(3300); // the same size class (3073 to 3328 bytes)
        EXPECT_EQ(again.address, first.address);
        Give(again);
        Give(second);
        // The chunk emptied while the data is large stays as the reserve, and serves the next block.
        EXPECT_EQ(BulkStorage::MappedChunks(), mapped + 1);
        const Block next = Take(100);
        EXPECT_TRUE(next.chunked);
        EXPECT_EQ(BulkStorage::MappedChunks(), mapped + 1);
        Give(next);
        EXPECT_EQ(BulkStorage::MappedChunks(), mapped + 1);
    }
    EXPECT_EQ(BulkStorage::MappedChunks(), mapped);
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer still sees past the end of a chunk block and into a block given back.
TEST(BulkStorageDeathTest, AddressSanitizerCatchesReadsPastAChunkBlockAndAfterItsFree)
{
    LargeData large;
    const Block block = Take(100);
    ASSERT_TRUE(block.chunked);
    volatile const unsigned char* bytes = static_cast<const unsigned char*>(block.address);
    EXPECT_EQ(bytes[99], bytes[99]);
    EXPECT_DEATH((void)bytes[100], "AddressSanitizer");
    Give(block);
    EXPECT_DEATH((void)bytes[50], "AddressSanitizer");
}
#endif

// Data read beside the data it replaces: the old lists left holes in their chunks, and the new ones must not
// fill them, or the old chunks would stay half full of the new data once the old went. Calls nest; once the
// last has ended, the holes are taken again before anything is carved.
TEST(BulkStorage, FreshChunksTakeNoRoomOfTheChunksBeforeThemAndLetThemEmptyWhole)
{
    const size_t mapped = BulkStorage::MappedChunks();
    {
        LargeData large;
        std::vector<Block> old;
        std::set<uintptr_t> oldChunks;
        while (oldChunks.size() < 3)
        {
            old.push_back(Take(3104));
            ASSERT_TRUE(old.back().chunked);
            oldChunks.insert(ChunkOf(old.back()));
        }
        // The third chunk's one block goes, and the chunk with it (into the reserve); of the two full
        // chunks every other list goes, which leaves them half full with their pages in memory.
        Give(old.back());
        oldChunks.erase(ChunkOf(old.back()));
        old.pop_back();
        std::vector<Block> kept;
        std::vector<Block> holes;
        for (size_t i = 0; i < old.size(); ++i)
            (i % 2 == 0 ? kept : holes).push_back(old[i]);
        for (const Block& hole : holes)
            Give(hole);
        for (size_t i = 0; i < kept.size(); ++i)
            Stamp(kept[i], i);

        BulkStorage::BeginFreshChunks();
        BulkStorage::BeginFreshChunks();
        // The holes' own class, a smaller one that could be cut from them, one between.
        std::vector<Block> fresh;
        for (int round = 0; round < 200; ++round)
            for (size_t bytes : {size_t{3104}, size_t{100}, size_t{1500}})
            {
                fresh.push_back(Take(bytes));
                ASSERT_TRUE(fresh.back().chunked);
                ASSERT_EQ(oldChunks.count(ChunkOf(fresh.back())), 0u)
                    << "a block of " << bytes << " bytes went into an older chunk";
                Stamp(fresh.back(), 1000 + fresh.size());
            }
        BulkStorage::EndFreshChunks();
        fresh.push_back(Take(3104));
        Stamp(fresh.back(), 1000 + fresh.size());
        EXPECT_EQ(oldChunks.count(ChunkOf(fresh.back())), 0u)
            << "the older chunks opened before the last end";
        BulkStorage::EndFreshChunks();

        const Block again = Take(3104);
        EXPECT_TRUE(std::any_of(holes.begin(), holes.end(),
                                [&](const Block& hole) { return hole.address == again.address; }))
            << "a hole of an older chunk was not taken again";

        // The old data goes, and its chunks with it (emptying, they handed their pages back, which makes them
        // no reserve).
        const size_t withOld = BulkStorage::MappedChunks();
        Give(again);
        for (size_t i = 0; i < kept.size(); ++i)
        {
            ASSERT_TRUE(HasStamp(kept[i], i)) << "old list " << i << " changed";
            Give(kept[i]);
        }
        EXPECT_EQ(BulkStorage::MappedChunks(), withOld - 2);
        for (size_t i = 0; i < fresh.size(); ++i)
        {
            ASSERT_TRUE(HasStamp(fresh[i], 1000 + i + 1)) << "new list " << i << " changed";
            Give(fresh[i]);
        }
    }
    EXPECT_EQ(BulkStorage::MappedChunks(), mapped);
}

// Chunks closed and opened again while other threads take and give back blocks: every block keeps its bytes
// and the storage ends as it began.
// Threads that fill chunks at once, each needing a new chunk now and then as the one being carved runs out:
// every block is a place of its own, and every chunk goes back to the system with its last block.
TEST(BulkStorage, ThreadsFillingChunksAtOnceTakeBlocksOfTheirOwnAndLoseNoChunk)
{
    const size_t mapped = BulkStorage::MappedChunks();
    const size_t held = BulkStorage::HeldBytes();
    {
        LargeData large;
        constexpr int kThreads = 4;
        std::vector<std::vector<Block>> taken(kThreads);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(
                [&, t]
                {
                    ++ready;
                    while (ready.load() < kThreads)
                        std::this_thread::yield();
                    // About three chunks' worth each.
                    for (int n = 0; n < 2000; ++n)
                    {
                        taken[static_cast<size_t>(t)].push_back(Take(3104));
                        Stamp(taken[static_cast<size_t>(t)].back(), static_cast<size_t>(t * 100000 + n));
                    }
                });
        for (std::thread& thread : threads)
            thread.join();
        std::vector<std::pair<uintptr_t, uintptr_t>> spans;
        for (int t = 0; t < kThreads; ++t)
            for (int n = 0; n < 2000; ++n)
            {
                const Block& block = taken[static_cast<size_t>(t)][static_cast<size_t>(n)];
                ASSERT_TRUE(block.chunked);
                ASSERT_TRUE(HasStamp(block, static_cast<size_t>(t * 100000 + n))) << t << " " << n;
                const auto at = reinterpret_cast<uintptr_t>(block.address);
                spans.emplace_back(at, at + block.bytes);
            }
        std::sort(spans.begin(), spans.end());
        for (size_t i = 1; i < spans.size(); ++i)
            ASSERT_LE(spans[i - 1].second, spans[i].first) << "two blocks overlap";
        // The chunks the blocks lie in, and at most the reserve beside them.
        std::set<uintptr_t> chunks;
        for (const auto& list : taken)
            for (const Block& block : list)
                chunks.insert(ChunkOf(block));
        EXPECT_LE(BulkStorage::MappedChunks() - mapped, chunks.size() + 1);
        for (const auto& list : taken)
            for (const Block& block : list)
                Give(block);
    }
    EXPECT_EQ(BulkStorage::HeldBytes(), held);
    EXPECT_EQ(BulkStorage::MappedChunks(), mapped);
}

TEST(BulkStorage, FreshChunksBegunAndEndedWhileOtherThreadsTakeAndGiveBackBlocks)
{
    const size_t mapped = BulkStorage::MappedChunks();
    const size_t held = BulkStorage::HeldBytes();
    {
        LargeData large;
        std::atomic<bool> stop{false};
        std::atomic<int> damaged{0};
        auto work = [&](size_t seed)
        {
            std::vector<std::pair<Block, size_t>> live;
            for (size_t n = 0; !stop.load() || n < 2000; ++n)
            {
                const size_t bytes = 64 + (seed * 7919 + n * 104729) % 12000;
                live.emplace_back(Take(bytes), seed + n);
                Stamp(live.back().first, live.back().second);
                if (live.size() > 300)
                {
                    const auto at = static_cast<std::ptrdiff_t>((n * 31) % live.size());
                    const auto& [block, stamp] = live[static_cast<size_t>(at)];
                    if (!HasStamp(block, stamp)) ++damaged;
                    Give(block);
                    live.erase(live.begin() + at);
                }
            }
            for (const auto& [block, stamp] : live)
            {
                if (!HasStamp(block, stamp)) ++damaged;
                Give(block);
            }
        };
        std::thread first(work, 1);
        std::thread second(work, 1000000);
        for (int i = 0; i < 200; ++i)
        {
            BulkStorage::BeginFreshChunks();
            std::this_thread::yield();
            BulkStorage::EndFreshChunks();
        }
        stop = true;
        first.join();
        second.join();
        EXPECT_EQ(damaged.load(), 0);
    }
    EXPECT_EQ(BulkStorage::HeldBytes(), held);
    EXPECT_EQ(BulkStorage::MappedChunks(), mapped);
}

// Arrays of a bulk type keep their values through growth, copies and moves in either kind of block, and give
// back exactly what they took.
TEST(BulkStorage, ArraysOfABulkTypeWorkInBothKindsOfBlockAndGiveBackWhatTheyTook)
{
    const size_t held = BulkStorage::HeldBytes();
    const size_t mapped = BulkStorage::MappedChunks();
    auto fill = [](TArray<BulkValue>& array, int count, int64_t seed)
    {
        for (int i = 0; i < count; ++i)
            array.Add(BulkValue{seed + i, (seed + i) * 3});
    };
    auto same = [](const TArray<BulkValue>& array, int count, int64_t seed)
    {
        if (array.CountItems() != count) return false;
        for (int i = 0; i < count; ++i)
            if (array.begin()[i].value != seed + i || array.begin()[i].check != (seed + i) * 3) return false;
        return true;
    };
    for (bool largeData : {false, true})
    {
        SCOPED_TRACE(largeData ? "large data" : "small data");
        std::vector<TArray<BulkValue>> arrays(200);
        {
            std::unique_ptr<LargeData> large = largeData ? std::make_unique<LargeData>() : nullptr;
            for (size_t a = 0; a < arrays.size(); ++a)
                fill(arrays[a], static_cast<int>(a * 7 % 300), static_cast<int64_t>(a) * 1000);
            std::vector<TArray<BulkValue>> copies(arrays.begin(), arrays.end());
            for (size_t a = 0; a < arrays.size(); ++a)
            {
                arrays[a] = copies[(a + 1) % copies.size()];
                TArray<BulkValue> moved = std::move(copies[a]);
                copies[a] = moved;
            }
            EXPECT_EQ(BulkStorage::MappedChunks() > mapped, largeData);
            for (size_t a = 0; a < arrays.size(); ++a)
            {
                const size_t b = (a + 1) % arrays.size();
                ASSERT_TRUE(same(arrays[a], static_cast<int>(b * 7 % 300), static_cast<int64_t>(b) * 1000))
                    << a;
                ASSERT_TRUE(same(copies[a], static_cast<int>(a * 7 % 300), static_cast<int64_t>(a) * 1000))
                    << a;
            }
        }
        // The arrays made while the data was large outlive it.
        for (size_t a = 0; a < arrays.size(); ++a)
        {
            const size_t b = (a + 1) % arrays.size();
            ASSERT_TRUE(same(arrays[a], static_cast<int>(b * 7 % 300), static_cast<int64_t>(b) * 1000)) << a;
        }
        arrays.clear();
        EXPECT_EQ(BulkStorage::HeldBytes(), held);
        EXPECT_EQ(BulkStorage::MappedChunks(), mapped);
    }
}

} // namespace

} // namespace bulk_storage_test
