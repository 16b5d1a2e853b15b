#include "platform/os/HugePageChunk.h"

#include <array>
#include <cstdint>
#include <sys/mman.h>

// Debian 12's C library predates the kernel's synchronous collapse (Linux 6.1).
#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

namespace vq::os
{

void* MapHugePageChunk()
{
    // Twice the size, then the ends cut off, leaves one chunk on its own alignment: mmap aligns to 4 KB only.
    const size_t mapped = 2 * kHugePageChunkBytes;
    void* pages = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return nullptr;
    const auto first = reinterpret_cast<uintptr_t>(pages);
    const uintptr_t aligned = (first + kHugePageChunkBytes - 1) & ~(uintptr_t{kHugePageChunkBytes} - 1);
    if (aligned > first) munmap(pages, aligned - first);
    const uintptr_t tail = aligned + kHugePageChunkBytes;
    if (tail < first + mapped) munmap(reinterpret_cast<void*>(tail), first + mapped - tail);
    void* chunk = reinterpret_cast<void*>(aligned);
    // Only advice: a kernel without transparent huge pages refuses it, and the chunk serves in small pages.
    madvise(chunk, kHugePageChunkBytes, MADV_HUGEPAGE);
    return chunk;
}

void UnmapHugePageChunk(void* chunk)
{
    if (chunk != nullptr) munmap(chunk, kHugePageChunkBytes);
}

void ReleaseChunkPages(void* start, size_t bytes)
{
    // Not MADV_FREE: its pages stay counted to the process until the system runs short, and a long edit's
    // memory is to fall when the edit frees it.
    madvise(start, bytes, MADV_DONTNEED);
}

void AdviseHugePages(void* chunk, bool huge)
{
    madvise(chunk, kHugePageChunkBytes, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    // Made now, not whenever the kernel's background scan comes by (minutes for a large process); an older
    // kernel refuses it and leaves that to the scan.
    if (huge) madvise(chunk, kHugePageChunkBytes, MADV_COLLAPSE);
}

size_t ResidentChunkBytes(const void* chunk)
{
    std::array<unsigned char, kHugePageChunkBytes / kSmallPageBytes> in{};
    if (mincore(const_cast<void*>(chunk), kHugePageChunkBytes, in.data()) != 0) return kHugePageChunkBytes;
    size_t pages = 0;
    for (unsigned char page : in)
        pages += page & 1;
    return pages * kSmallPageBytes;
}

} // namespace vq::os
