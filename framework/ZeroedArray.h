#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

// A buffer sized for the largest use, of which most uses take only the start (a block's frames, the channels
// a song plays). From calloc, a large one comes as pages the system has not made yet, zero when first read:
// the part never written takes no memory, where a vector's or value-initialised array's zeroing would make
// every page at once.
template <typename T> struct FreeZeroedArray
{
    void operator()(T* items) const { std::free(items); }
};

template <typename T> using ZeroedArray = std::unique_ptr<T[], FreeZeroedArray<T>>;

// count zeroed elements. The pages of the first warm elements are made at once, so that a real-time thread
// writing there first does not fault them in.
template <typename T> ZeroedArray<T> MakeZeroedArray(size_t count, size_t warm = 0)
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                  "calloc's zeroed bytes must make the elements, and nothing may need destroying");
    ZeroedArray<T> items(static_cast<T*>(std::calloc(std::max<size_t>(count, 1), sizeof(T))));
    if (!items) throw std::bad_alloc();
    // A volatile store per page: a plain zero store into calloc's memory is one the compiler may drop.
    constexpr size_t kPage = 4096;
    auto* bytes = reinterpret_cast<volatile unsigned char*>(items.get());
    const size_t warmBytes = std::min(count, warm) * sizeof(T);
    for (size_t at = 0; at < warmBytes; at += kPage)
        bytes[at] = 0;
    return items;
}
