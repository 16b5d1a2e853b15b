#pragma once

#include "platform/os/ZeroedPages.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

// A buffer sized for the largest use, of which most uses take only the start (a block's frames, the channels
// a song plays, the cells a queue reaches). A large one is the system's zeroed pages, made only where they
// are written: the part never written takes no memory, where a vector's or value-initialised array's zeroing
// (or calloc's, of a block the heap hands out again) would make every page at once.
template <typename T> struct FreeZeroedArray
{
    size_t mappedBytes = 0; // 0: from calloc
    void operator()(T* items) const
    {
        if (mappedBytes > 0)
            vq::os::UnmapZeroedPages(items, mappedBytes);
        else
            std::free(items);
    }
};

template <typename T> using ZeroedArray = std::unique_ptr<T[], FreeZeroedArray<T>>;

// count zeroed elements. The pages of the first warm elements are made at once, so that a real-time thread
// writing there first does not fault them in.
template <typename T> ZeroedArray<T> MakeZeroedArray(size_t count, size_t warm = 0)
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "zeroed bytes must make the elements, and nothing may need destroying");
    // Below this a buffer takes a page or two however it is made.
    constexpr size_t kMappedFrom = 64 * 1024;
    const size_t bytes = std::max<size_t>(count, 1) * sizeof(T);
    ZeroedArray<T> items;
    if (bytes >= kMappedFrom)
        items = ZeroedArray<T>(static_cast<T*>(vq::os::MapZeroedPages(bytes)), FreeZeroedArray<T>{bytes});
    else
        items.reset(static_cast<T*>(std::calloc(1, bytes)));
    if (!items) throw std::bad_alloc();
    // A volatile store per page: a plain zero store into memory known to be zero is one the compiler may
    // drop.
    constexpr size_t kPage = 4096;
    auto* zeroes = reinterpret_cast<volatile unsigned char*>(items.get());
    const size_t warmBytes = std::min(count, warm) * sizeof(T);
    for (size_t at = 0; at < warmBytes; at += kPage)
        zeroes[at] = 0;
    return items;
}
