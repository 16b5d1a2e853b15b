#include "platform/os/HugePageChunk.h"

#include <cstdint>
#include <sys/mman.h>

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

} // namespace vq::os
