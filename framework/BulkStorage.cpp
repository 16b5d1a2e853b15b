#include "framework/BulkStorage.h"

#include "platform/os/HugePageChunk.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <mutex>
#include <new>
#include <sanitizer/asan_interface.h>
#include <utility>

namespace
{
constexpr size_t kChunkBytes = vq::os::kHugePageChunkBytes;
constexpr size_t kGranule = BulkStorage::kChunkBlockAlignment;
constexpr size_t kSmallPage = vq::os::kSmallPageBytes;
// A chunk whose live blocks fill less than a quarter of it gives its free pages back (and with them its huge
// page); once they fill half of it again it has its huge page made again. Between the two marks a chunk
// filling and emptying by turns is not split and remade each time.
constexpr size_t kHandBackBelow = kChunkBytes / 4;
constexpr size_t kHugeAgainAbove = kChunkBytes / 2;
// A chunk that gave its pages back does so again only once this much more of it was given back since.
constexpr size_t kHandBackAgainAfter = kChunkBytes / 8;
// Before a chunk is mapped, a chunk that had this much given back since its free room was last joined up
// has it joined up again.
constexpr size_t kJoinAfter = kChunkBytes / 16;
// Blocks up to 512 bytes in steps of 64, then eight sizes to every doubling (at most an eighth wasted) up to
// the largest chunk block.
constexpr size_t kFineLimit = 512;
constexpr int kFineClasses = 8;
constexpr int kStepsPerDoubling = 8;
constexpr int kFineLimitBits = 9; // 512 = 1 << 9
constexpr int kClassCount =
    kFineClasses + kStepsPerDoubling * (std::bit_width(BulkStorage::kLargestChunkBlock) - 1 - kFineLimitBits);

int SizeClass(size_t bytes)
{
    if (bytes <= kFineLimit) return static_cast<int>((bytes + kGranule - 1) / kGranule) - 1;
    const int top = std::bit_width(bytes - 1) - 1; // 2^top < bytes <= 2^(top + 1)
    const int shift = top - 3;
    const size_t steps = (bytes + (size_t{1} << shift) - 1) >> shift; // 9 ... 16
    return kFineClasses + (top - kFineLimitBits) * kStepsPerDoubling + static_cast<int>(steps) - 9;
}

size_t ClassBytes(int sizeClass)
{
    if (sizeClass < kFineClasses) return static_cast<size_t>(sizeClass + 1) * kGranule;
    const int doubling = (sizeClass - kFineClasses) / kStepsPerDoubling;
    const int step = (sizeClass - kFineClasses) % kStepsPerDoubling;
    return static_cast<size_t>(9 + step) << (kFineLimitBits + doubling - 3);
}

struct FreeBlock
{
    FreeBlock* next;
};

// Under AddressSanitizer a chunk's memory is poisoned but for the bytes its live blocks were asked for, so
// that reading past a note list or after its storage went back is still caught as it is in plain blocks.
// The pool's own word in a free block is opened only while the pool reads or writes it.
FreeBlock* NextOf(FreeBlock* block)
{
    ASAN_UNPOISON_MEMORY_REGION(block, sizeof(FreeBlock));
    FreeBlock* next = block->next;
    ASAN_POISON_MEMORY_REGION(block, sizeof(FreeBlock));
    return next;
}

void SetNext(FreeBlock* block, FreeBlock* next)
{
    ASAN_UNPOISON_MEMORY_REGION(block, sizeof(FreeBlock));
    block->next = next;
    ASAN_POISON_MEMORY_REGION(block, sizeof(FreeBlock));
}

// The head of every chunk: its own free blocks by size class, and its links in the chains of chunks that
// have a free block of a class, so that a chunk whose blocks all came back can leave every chain at once.
struct Chunk
{
    Chunk* nextChunk = nullptr;
    Chunk* previousChunk = nullptr;
    size_t liveBytes = 0;
    size_t carved = 0; // bytes from the chunk's start handed out or freed into its lists
    size_t givenBackSinceJoin = 0;
    // Below this many live bytes the chunk hands its free pages back; 0 while it still carves.
    size_t handBackBelow = 0;
    bool smallPages = false; // its free pages went back, its huge page with them
    bool closed = false;     // mapped before a BeginFreshChunks still in force: no new blocks from it
    std::array<FreeBlock*, kClassCount> free{};
    std::array<Chunk*, kClassCount> nextWithFree{};
    std::array<Chunk*, kClassCount> previousWithFree{};
};

constexpr size_t kHeaderBytes = (sizeof(Chunk) + kGranule - 1) / kGranule * kGranule;
static_assert(kHeaderBytes + BulkStorage::kLargestChunkBlock <= kChunkBytes);

class ChunkPool
{
public:
    void* Take(size_t bytes)
    {
        const int sizeClass = SizeClass(bytes);
        const size_t size = ClassBytes(sizeClass);
        std::lock_guard guard(fLock);
        if (void* block = FromFreeRoom(sizeClass, bytes)) return block;
        if (fCarving == nullptr || kChunkBytes - fCarving->carved < size)
        {
            if (fCarving != nullptr) StopCarving(*std::exchange(fCarving, nullptr));
            // Blocks given back side by side are free blocks of their own sizes, which a larger block cannot
            // take: an edit that replaces lists with longer ones would map chunk after chunk beside room
            // enough. Before mapping one, that room is joined up.
            if (JoinScatteredRoom())
                if (void* block = FromFreeRoom(sizeClass, bytes)) return block;
            fCarving = NewChunk();
            if (fCarving == nullptr) return nullptr;
        }
        void* block = reinterpret_cast<char*>(fCarving) + fCarving->carved;
        fCarving->carved += size;
        fCarving->liveBytes += size;
        ASAN_UNPOISON_MEMORY_REGION(block, bytes);
        return block;
    }

    void Give(void* block, size_t bytes, bool largeData)
    {
        const int sizeClass = SizeClass(bytes);
        Chunk* chunk = ChunkOf(block);
        std::lock_guard guard(fLock);
        ASAN_POISON_MEMORY_REGION(block, ClassBytes(sizeClass));
        Push(*chunk, sizeClass, static_cast<FreeBlock*>(block));
        chunk->liveBytes -= ClassBytes(sizeClass);
        chunk->givenBackSinceJoin += ClassBytes(sizeClass);
        if (chunk->liveBytes == 0)
            Retire(*chunk, largeData);
        else if (fHandBackHolds == 0 && chunk->liveBytes < chunk->handBackBelow)
            HandBackFreePages(*chunk);
    }

    // While a whole body of data goes, its chunks empty and go: handing their free pages back on the way
    // down would join up and give back room once or twice per chunk for nothing. A chunk the data left
    // partly full hands its pages back once, when the last hold ends.
    void HoldHandBacks()
    {
        std::lock_guard guard(fLock);
        ++fHandBackHolds;
    }

    void EndHandBackHold()
    {
        std::lock_guard guard(fLock);
        if (fHandBackHolds == 0 || --fHandBackHolds > 0) return;
        for (Chunk* chunk = fChunks; chunk != nullptr; chunk = chunk->nextChunk)
            if (chunk->liveBytes < chunk->handBackBelow) HandBackFreePages(*chunk);
    }

    // Every chunk mapped so far leaves the chains new blocks are found in, and the one being carved stops:
    // what follows lands in chunks mapped from now on (the reserve among them, which holds no block).
    void Close()
    {
        std::lock_guard guard(fLock);
        if (fClosings++ > 0) return;
        for (Chunk* chunk = fChunks; chunk != nullptr; chunk = chunk->nextChunk)
            chunk->closed = true;
        fWithFree[kClosed] = fWithFree[kOpen];
        fWithFree[kOpen] = {};
        fHasChunks[kClosed] = fHasChunks[kOpen];
        fHasChunks[kOpen] = {};
        if (fCarving != nullptr) StopCarving(*std::exchange(fCarving, nullptr));
    }

    // The closed chunks' free room is offered again, after that of the chunks mapped meanwhile.
    void Reopen()
    {
        std::lock_guard guard(fLock);
        if (fClosings == 0 || --fClosings > 0) return;
        for (Chunk* chunk = fChunks; chunk != nullptr; chunk = chunk->nextChunk)
            chunk->closed = false;
        for (size_t c = 0; c < static_cast<size_t>(kClassCount); ++c)
        {
            Chunk* closed = std::exchange(fWithFree[kClosed][c], nullptr);
            if (closed == nullptr) continue;
            Chunk** tail = &fWithFree[kOpen][c];
            Chunk* last = nullptr;
            while (*tail != nullptr)
            {
                last = *tail;
                tail = &last->nextWithFree[c];
            }
            *tail = closed;
            closed->previousWithFree[c] = last;
            NoteChain(kOpen, c);
            NoteChain(kClosed, c);
        }
    }

    // Lets the reserve go once the data is small again: nothing would be carved from it.
    void ReleaseReserve()
    {
        std::lock_guard guard(fLock);
        if (fReserve == nullptr) return;
        Unmap(fReserve);
        fReserve = nullptr;
        fHasReserve.store(false, std::memory_order_relaxed);
    }

    BulkStorage::ChunkUse Occupancy()
    {
        BulkStorage::ChunkUse use;
        std::lock_guard guard(fLock);
        for (const Chunk* chunk = fChunks; chunk != nullptr; chunk = chunk->nextChunk)
        {
            ++use.chunks;
            use.liveBytes += chunk->liveBytes;
            use.residentBytes += vq::os::ResidentChunkBytes(chunk);
            if (chunk->liveBytes < kChunkBytes / 4) ++use.sparseChunks;
            if (chunk->smallPages) ++use.handedBackChunks;
        }
        if (fReserve != nullptr)
        {
            ++use.chunks;
            ++use.sparseChunks;
            use.residentBytes += vq::os::ResidentChunkBytes(fReserve);
        }
        return use;
    }

    bool HasReserve() const { return fHasReserve.load(std::memory_order_relaxed); }
    size_t MappedChunks() const { return fMapped.load(std::memory_order_relaxed); }

private:
    // A free block of the class, or the first of a larger class's block, the rest of which stays free in
    // blocks of the classes that fit it. Filling the room a long edit left keeps chunks few and full, and
    // lets one that gave its pages back have its huge page again.
    void* FromFreeRoom(int sizeClass, size_t bytes)
    {
        const size_t size = ClassBytes(sizeClass);
        if (Chunk* chunk = fWithFree[kOpen][static_cast<size_t>(sizeClass)])
        {
            void* block = PopFree(*chunk, sizeClass);
            Count(*chunk, size);
            ASAN_UNPOISON_MEMORY_REGION(block, bytes);
            return block;
        }
        const int larger = FirstChainFrom(kOpen, sizeClass + 1);
        if (larger >= kClassCount) return nullptr;
        Chunk* chunk = fWithFree[kOpen][static_cast<size_t>(larger)];
        char* block = static_cast<char*>(PopFree(*chunk, larger));
        FreeRun(*chunk, block + size, block + ClassBytes(larger), false);
        Count(*chunk, size);
        ASAN_UNPOISON_MEMORY_REGION(block, bytes);
        return block;
    }

    // The first class from sizeClass on whose chain holds a chunk, kClassCount for none: read from the
    // chains' bits, as a block that has no free block of its own class would otherwise look at every chain.
    int FirstChainFrom(size_t chains, int sizeClass) const
    {
        for (auto word = static_cast<size_t>(sizeClass) / 64; word < kChainWords; ++word)
        {
            uint64_t bits = fHasChunks[chains][word];
            if (word == static_cast<size_t>(sizeClass) / 64) bits &= ~uint64_t{0} << (sizeClass % 64);
            if (bits != 0) return static_cast<int>(word * 64) + std::countr_zero(bits);
        }
        return kClassCount;
    }

    // Keeps the chain's bit in step with whether it holds a chunk.
    void NoteChain(size_t chains, size_t c)
    {
        const uint64_t bit = uint64_t{1} << (c % 64);
        if (fWithFree[chains][c] != nullptr)
            fHasChunks[chains][c / 64] |= bit;
        else
            fHasChunks[chains][c / 64] &= ~bit;
    }

    // Joins up the free room of every open chunk that had enough given back since it was last joined; true
    // when any was. A chunk on small pages hands its free pages back as it does so.
    bool JoinScatteredRoom()
    {
        bool joined = false;
        for (Chunk* chunk = fChunks; chunk != nullptr; chunk = chunk->nextChunk)
        {
            if (chunk->closed || chunk->givenBackSinceJoin < kJoinAfter) continue;
            if (chunk->smallPages)
                HandBackFreePages(*chunk);
            else
                JoinFreeRoom(*chunk, false);
            joined = true;
        }
        return joined;
    }

    static Chunk* ChunkOf(void* block)
    {
        return reinterpret_cast<Chunk*>(reinterpret_cast<uintptr_t>(block) & ~(uintptr_t{kChunkBytes} - 1));
    }

    Chunk* NewChunk()
    {
        void* pages = fReserve;
        if (pages != nullptr)
        {
            fReserve = nullptr;
            fHasReserve.store(false, std::memory_order_relaxed);
        }
        else
        {
            pages = vq::os::MapHugePageChunk();
            if (pages == nullptr) return nullptr;
            fMapped.fetch_add(1, std::memory_order_relaxed);
        }
        ASAN_UNPOISON_MEMORY_REGION(pages, kHeaderBytes);
        Chunk* chunk = ::new (pages) Chunk;
        chunk->carved = kHeaderBytes;
        chunk->nextChunk = fChunks;
        if (fChunks != nullptr) fChunks->previousChunk = chunk;
        fChunks = chunk;
        ASAN_POISON_MEMORY_REGION(static_cast<char*>(pages) + kHeaderBytes, kChunkBytes - kHeaderBytes);
        return chunk;
    }

    // What is left at the end of a chunk that no longer carves becomes free blocks, rather than lying unused
    // in a huge page that is already made. From now on the chunk may hand back its free pages.
    void StopCarving(Chunk& chunk)
    {
        char* start = reinterpret_cast<char*>(&chunk);
        FreeRun(chunk, start + chunk.carved, start + kChunkBytes, false);
        chunk.carved = kChunkBytes;
        chunk.handBackBelow = kHandBackBelow;
        if (chunk.liveBytes < chunk.handBackBelow) HandBackFreePages(chunk);
    }

    // Free room from start to end (granules) becomes free blocks of the largest classes that fit. With
    // handBack, the pages of each block but the one its free-list word lies on go back to the system.
    void FreeRun(Chunk& chunk, char* start, char* end, bool handBack)
    {
        while (static_cast<size_t>(end - start) >= kGranule)
        {
            const auto left = static_cast<size_t>(end - start);
            int sizeClass = SizeClass(std::min(left, BulkStorage::kLargestChunkBlock));
            if (ClassBytes(sizeClass) > left) --sizeClass;
            Push(chunk, sizeClass, reinterpret_cast<FreeBlock*>(start));
            const size_t size = ClassBytes(sizeClass);
            if (handBack)
            {
                const uintptr_t from = (reinterpret_cast<uintptr_t>(start) + kGranule + kSmallPage - 1) &
                                       ~(uintptr_t{kSmallPage} - 1);
                const uintptr_t to =
                    (reinterpret_cast<uintptr_t>(start) + size) & ~(uintptr_t{kSmallPage} - 1);
                if (to > from) vq::os::ReleaseChunkPages(reinterpret_cast<void*>(from), to - from);
            }
            start += size;
        }
    }

    // Lists never move, so a chunk that a long edit left mostly empty cannot be given back while one of
    // them lives; its free pages can. Its free room is joined up, and every page that holds no live block
    // nor a free block's link goes back to the system. The huge page goes with them: the chunk's lists are
    // then read through small pages.
    void HandBackFreePages(Chunk& chunk)
    {
        if (!chunk.smallPages) vq::os::AdviseHugePages(&chunk, false);
        chunk.smallPages = true;
        JoinFreeRoom(chunk, true);
        chunk.handBackBelow =
            chunk.liveBytes > kHandBackAgainAfter ? chunk.liveBytes - kHandBackAgainAfter : 0;
    }

    // The chunk's free blocks are merged into runs and remade as the largest blocks that fit (with
    // handBack, their pages go back to the system as FreeRun does it).
    void JoinFreeRoom(Chunk& chunk, bool handBack)
    {
        // A bit per granule, set and read a word at a time: a chunk is joined as its many blocks come back
        // (a song's teardown joins every chunk twice on the way down).
        std::array<uint64_t, kGranuleWords> freeGranules{};
        for (int c = 0; c < kClassCount; ++c)
        {
            const auto index = static_cast<size_t>(c);
            if (chunk.free[index] == nullptr) continue;
            const size_t granules = ClassBytes(c) / kGranule;
            for (FreeBlock* block = chunk.free[index]; block != nullptr; block = NextOf(block))
            {
                const size_t first =
                    static_cast<size_t>(reinterpret_cast<char*>(block) - reinterpret_cast<char*>(&chunk)) /
                    kGranule;
                SetGranules(freeGranules, first, first + granules);
            }
            Unlink(chunk, c);
            chunk.free[index] = nullptr;
        }
        char* base = reinterpret_cast<char*>(&chunk);
        size_t g = kHeaderBytes / kGranule;
        while (g < kChunkGranules)
        {
            const size_t first = NextGranule(freeGranules, g, true);
            if (first >= kChunkGranules) break;
            g = NextGranule(freeGranules, first, false);
            FreeRun(chunk, base + first * kGranule, base + g * kGranule, handBack);
        }
        chunk.givenBackSinceJoin = 0;
    }

    static constexpr size_t kChunkGranules = kChunkBytes / kGranule;
    static constexpr size_t kGranuleWords = kChunkGranules / 64;

    static void SetGranules(std::array<uint64_t, kGranuleWords>& bits, size_t from, size_t to)
    {
        while (from < to)
        {
            const size_t word = from / 64;
            const size_t low = from % 64;
            const size_t high = std::min<size_t>(64, low + (to - from));
            const uint64_t mask =
                (high == 64 ? ~uint64_t{0} : (uint64_t{1} << high) - 1) & (~uint64_t{0} << low);
            bits[word] |= mask;
            from += high - low;
        }
    }

    // The first granule from g on whose bit is set (set) or clear (!set); kChunkGranules for none.
    static size_t NextGranule(const std::array<uint64_t, kGranuleWords>& bits, size_t g, bool set)
    {
        while (g < kChunkGranules)
        {
            const uint64_t word = set ? bits[g / 64] : ~bits[g / 64];
            const uint64_t from = word & (~uint64_t{0} << (g % 64));
            if (from != 0) return g / 64 * 64 + static_cast<size_t>(std::countr_zero(from));
            g = (g / 64 + 1) * 64;
        }
        return kChunkGranules;
    }

    void* PopFree(Chunk& chunk, int sizeClass)
    {
        const auto c = static_cast<size_t>(sizeClass);
        FreeBlock* block = chunk.free[c];
        FreeBlock* next = NextOf(block);
        chunk.free[c] = next;
        if (next == nullptr) Unlink(chunk, sizeClass);
        return block;
    }

    // A block taken from a chunk's free room. A chunk that gave its pages back and is well filled again has
    // its huge page made again.
    void Count(Chunk& chunk, size_t size)
    {
        chunk.liveBytes += size;
        if (chunk.smallPages && chunk.liveBytes > kHugeAgainAbove)
        {
            vq::os::AdviseHugePages(&chunk, true);
            chunk.smallPages = false;
            chunk.handBackBelow = kHandBackBelow;
        }
        else if (chunk.smallPages && chunk.liveBytes >= chunk.handBackBelow + kHandBackAgainAfter)
            chunk.handBackBelow = chunk.liveBytes - kHandBackAgainAfter;
    }

    void Push(Chunk& chunk, int sizeClass, FreeBlock* block)
    {
        const auto c = static_cast<size_t>(sizeClass);
        SetNext(block, chunk.free[c]);
        if (chunk.free[c] == nullptr)
        {
            Chunk*& head = ChainsOf(chunk)[c];
            chunk.previousWithFree[c] = nullptr;
            chunk.nextWithFree[c] = head;
            if (head != nullptr) head->previousWithFree[c] = &chunk;
            head = &chunk;
            NoteChain(ChainIndexOf(chunk), c);
        }
        chunk.free[c] = block;
    }

    void Unlink(Chunk& chunk, int sizeClass)
    {
        const auto c = static_cast<size_t>(sizeClass);
        if (chunk.previousWithFree[c] != nullptr)
            chunk.previousWithFree[c]->nextWithFree[c] = chunk.nextWithFree[c];
        else
        {
            ChainsOf(chunk)[c] = chunk.nextWithFree[c];
            NoteChain(ChainIndexOf(chunk), c);
        }
        if (chunk.nextWithFree[c] != nullptr)
            chunk.nextWithFree[c]->previousWithFree[c] = chunk.previousWithFree[c];
        chunk.nextWithFree[c] = nullptr;
        chunk.previousWithFree[c] = nullptr;
    }

    // A chunk without a live block leaves the chains and goes back to the system, or into the reserve while
    // the data is large and the reserve is empty.
    void Retire(Chunk& chunk, bool largeData)
    {
        for (int c = 0; c < kClassCount; ++c)
            if (chunk.free[static_cast<size_t>(c)] != nullptr) Unlink(chunk, c);
        if (fCarving == &chunk) fCarving = nullptr;
        if (chunk.previousChunk != nullptr)
            chunk.previousChunk->nextChunk = chunk.nextChunk;
        else
            fChunks = chunk.nextChunk;
        if (chunk.nextChunk != nullptr) chunk.nextChunk->previousChunk = chunk.previousChunk;
        const bool smallPages = chunk.smallPages;
        chunk.~Chunk();
        // A chunk that lost its huge page makes a poor reserve: a new chunk gets one at its first touch.
        if (largeData && fReserve == nullptr && !smallPages)
        {
            fReserve = &chunk;
            fHasReserve.store(true, std::memory_order_relaxed);
            return;
        }
        Unmap(&chunk);
    }

    void Unmap(void* chunk)
    {
        ASAN_UNPOISON_MEMORY_REGION(chunk, kChunkBytes);
        vq::os::UnmapHugePageChunk(chunk);
        fMapped.fetch_sub(1, std::memory_order_relaxed);
    }

    static size_t ChainIndexOf(const Chunk& chunk) { return chunk.closed ? kClosed : kOpen; }

    std::array<Chunk*, kClassCount>& ChainsOf(const Chunk& chunk) { return fWithFree[ChainIndexOf(chunk)]; }

    static constexpr size_t kOpen = 0;
    static constexpr size_t kClosed = 1;
    static constexpr size_t kChainWords = (static_cast<size_t>(kClassCount) + 63) / 64;

    std::mutex fLock;
    // By class, the chunks with a free block of it: those new blocks come from, and those closed to them.
    std::array<std::array<Chunk*, kClassCount>, 2> fWithFree{};
    // By the same two, a bit per class whose chain holds a chunk.
    std::array<std::array<uint64_t, kChainWords>, 2> fHasChunks{};
    int fClosings = 0;        // BeginFreshChunks not yet ended
    int fHandBackHolds = 0;   // HoldHandBacks not yet ended
    Chunk* fChunks = nullptr; // every chunk but the reserve
    Chunk* fCarving = nullptr;
    void* fReserve = nullptr;
    std::atomic<bool> fHasReserve{false};
    std::atomic<size_t> fMapped{0};
};

// Both live for the whole process: arrays of static objects are freed after every destructor of this file
// would have run.
std::atomic<size_t> gHeldBytes{0};

ChunkPool& Pool()
{
    static ChunkPool* pool = new ChunkPool;
    return *pool;
}
} // namespace

void* BulkStorage::Allocate(size_t bytes, bool& chunked)
{
    const size_t held = gHeldBytes.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    chunked = false;
    if (held >= kLargeDataBytes && bytes <= kLargestChunkBlock)
        if (void* block = Pool().Take(bytes))
        {
            chunked = true;
            return block;
        }
    try
    {
        return ::operator new(bytes);
    }
    catch (...)
    {
        gHeldBytes.fetch_sub(bytes, std::memory_order_relaxed);
        throw;
    }
}

void BulkStorage::Free(void* block, size_t bytes, bool chunked) noexcept
{
    if (block == nullptr) return;
    const size_t held = gHeldBytes.fetch_sub(bytes, std::memory_order_relaxed) - bytes;
    const bool largeData = held >= kLargeDataBytes;
    if (chunked)
        Pool().Give(block, bytes, largeData);
    else
        ::operator delete(block);
    if (!largeData && Pool().HasReserve()) Pool().ReleaseReserve();
}

void BulkStorage::BeginFreshChunks() noexcept
{
    Pool().Close();
}

void BulkStorage::EndFreshChunks() noexcept
{
    Pool().Reopen();
}

BulkStorage::WholeRelease::WholeRelease() noexcept
{
    Pool().HoldHandBacks();
}

BulkStorage::WholeRelease::~WholeRelease()
{
    Pool().EndHandBackHold();
}

size_t BulkStorage::HeldBytes() noexcept
{
    return gHeldBytes.load(std::memory_order_relaxed);
}

size_t BulkStorage::MappedChunks() noexcept
{
    return Pool().MappedChunks();
}

BulkStorage::ChunkUse BulkStorage::ChunkOccupancy() noexcept
{
    return Pool().Occupancy();
}
