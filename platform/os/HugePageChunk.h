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

// A zeroed, aligned chunk of kHugePageChunkBytes, null when the system has none. Where huge pages cannot be
// had it is still a chunk of ordinary pages.
void* MapHugePageChunk();
// Gives back a chunk MapHugePageChunk gave.
void UnmapHugePageChunk(void* chunk);

} // namespace vq::os
