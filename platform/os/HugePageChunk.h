#pragma once

#include <cstddef>

// Memory straight from the system in blocks of one huge page (2 MB, aligned to their size), asked to be
// backed by huge pages where the kernel gives them on request (transparent huge pages in "madvise" mode, as
// Debian sets them). Data that a long song holds in the hundreds of megabytes is read far faster through one
// address translation per 2 MB than per 4 KB; everything else stays in the heap's small pages, since a huge
// page is made whole on its first touch.
namespace vq::os
{

constexpr size_t kHugePageChunkBytes = size_t{2} << 20;
// The system's ordinary page, the unit ReleaseChunkPages works in.
constexpr size_t kSmallPageBytes = size_t{4} << 10;

// A zeroed, aligned chunk of kHugePageChunkBytes, null when the system has none. Where huge pages cannot be
// had it is still a chunk of ordinary pages.
void* MapHugePageChunk();
// Gives back a chunk MapHugePageChunk gave.
void UnmapHugePageChunk(void* chunk);
// Gives the memory of whole small pages inside a chunk back to the system, the chunk staying mapped: they
// read as zeros and are made again when next touched. A huge page under them is split.
void ReleaseChunkPages(void* start, size_t bytes);
// Whether the chunk is to be backed by a huge page; true also has the huge page made at once where the kernel
// can. Once some of its pages went back, a chunk is better left in small pages: the kernel would otherwise
// make the huge page whole again in the background, zeros and all.
void AdviseHugePages(void* chunk, bool huge);
// How many of the chunk's bytes are in memory now.
size_t ResidentChunkBytes(const void* chunk);

} // namespace vq::os
