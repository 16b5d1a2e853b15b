#pragma once

#include <cstddef>

// Memory straight from the system, zero when first read: its pages are made only where it is written,
// whatever the heap did before (calloc clears what it hands out again, and glibc hands out again even large
// blocks once a freed one has raised its threshold for asking the system).
namespace vq::os
{

// bytes of zeroed memory, null when the system has none.
void* MapZeroedPages(size_t bytes);
// Gives back what MapZeroedPages gave, with the same size.
void UnmapZeroedPages(void* pages, size_t bytes);

} // namespace vq::os
