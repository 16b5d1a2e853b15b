#include "platform/os/ZeroedPages.h"

#include <sys/mman.h>

namespace vq::os
{

void* MapZeroedPages(size_t bytes)
{
    if (bytes == 0) return nullptr;
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

void UnmapZeroedPages(void* pages, size_t bytes)
{
    if (pages != nullptr && bytes > 0) munmap(pages, bytes);
}

} // namespace vq::os
