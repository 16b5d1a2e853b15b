#pragma once

#include "framework/BulkStorage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

class PString;

// An array of values in storage aligned to 32 bytes (SIMD loops over curve points and audio tables rely on
// it). Slots are constructed lazily: the first fConstructed slots hold live elements (the ones in use and any
// left behind by a smaller count), the rest is raw memory. A slot comes to life either by receiving an
// element (Add, Insert, copies), which then needs no default value first, or by SetCount, which
// value-initialises it (zero for plain data); so elements that come into use through SetCount always read
// defined values, while growing an array by appending never writes a slot twice.
template <typename T> class TArray
{
public:
    TArray() noexcept = default;

    TArray(const TArray& other)
    {
        const int capacity = std::max(other.fCount, 1);
        fItems = FilledStorage(capacity,
                               [&](T* to) { std::uninitialized_copy_n(other.fItems, other.fCount, to); });
        fCapacity = capacity;
        fCount = fConstructed = other.fCount;
    }

    TArray(TArray&& other) noexcept { TakeFrom(other); }

    // From a range of elements, in order.
    template <std::forward_iterator It> TArray(It first, It last)
    {
        const auto n = static_cast<int>(std::distance(first, last));
        if (n <= 0) return;
        fItems = FilledStorage(n, [&](T* to) { std::uninitialized_copy(first, last, to); });
        fCapacity = n;
        fCount = fConstructed = n;
    }
    TArray(std::initializer_list<T> values) : TArray(values.begin(), values.end()) {}
    explicit TArray(const std::vector<T>& values) : TArray(values.begin(), values.end()) {}

    ~TArray() { MakeEmpty(); }

    TArray& operator=(const TArray& other)
    {
        if (this == &other) return *this;
        if (fCapacity < other.fCount || fCapacity == 0)
        {
            const int capacity = std::max(other.fCount, 1);
            T* storage = FilledStorage(capacity, [&](T* to)
                                       { std::uninitialized_copy_n(other.fItems, other.fCount, to); });
            Replace(storage, capacity);
            fCount = fConstructed = other.fCount;
            return *this;
        }
        // Live slots are assigned, the rest constructed; slots past the new count keep what they held.
        const int assigned = std::min(other.fCount, fConstructed);
        std::copy_n(other.fItems, assigned, fItems);
        std::uninitialized_copy(other.fItems + assigned, other.fItems + other.fCount, fItems + assigned);
        fConstructed = std::max(fConstructed, other.fCount);
        fCount = other.fCount;
        return *this;
    }

    TArray& operator=(TArray&& other) noexcept
    {
        if (this != &other)
        {
            MakeEmpty();
            TakeFrom(other);
        }
        return *this;
    }

    // Count 0 and no storage.
    void MakeEmpty() noexcept
    {
        Release(fItems, fConstructed);
        fItems = nullptr;
        fCapacity = 0;
        fConstructed = 0;
        fCount = 0;
    }

    int CountItems() const noexcept { return fCount; }
    int Capacity() const noexcept { return fCapacity; }
    bool IsEmpty() const noexcept { return fCount == 0; }

    // The element at index clamped to [0, count - 1]. An array without elements gives its first storage slot;
    // one that has no storage yet first gets a slot of its own, so the pointer is always safe to use.
    T* ItemAt(int index)
    {
        if (fCapacity == 0) Replace(NewStorage(1), 1); // nothing to keep: there is no storage
        if (fConstructed == 0) ConstructDefaults(1);
        return fItems + ClampIndex(index);
    }
    // The const form cannot make storage: without a live slot it points at a shared default element.
    const T* ItemAt(int index) const
    {
        if (fConstructed == 0)
        {
            static const T empty{};
            return &empty;
        }
        return fItems + ClampIndex(index);
    }

    void Add(T value)
    {
        Grow(fCount + 1);
        StoreAt(fCount, std::move(value));
        ++fCount;
    }

    // A negative index, or one past the end, appends.
    void Insert(T value, int index)
    {
        if (index < 0 || index >= fCount)
        {
            Add(std::move(value));
            return;
        }
        Grow(fCount + 1);
        // The last element moves into the slot past the end, which may not be live yet.
        StoreAt(fCount, std::move(fItems[fCount - 1]));
        std::move_backward(fItems + index, fItems + fCount - 1, fItems + fCount);
        Store(fItems[index], std::move(value));
        ++fCount;
    }

    // Removes the element at index, moving the later ones down; nothing for an index outside the array.
    void RemoveAt(int index)
    {
        if (index < 0 || index >= fCount) return;
        std::move(fItems + index + 1, fItems + fCount, fItems + index);
        --fCount;
        fItems[fCount] = T{}; // let go of what the vacated slot owned
    }

    // Grows the storage to n elements, keeping them; never shrinks.
    void SetCapacity(int n)
    {
        if (n <= fCapacity) return;
        T* storage = FilledStorage(n,
                                   [this](T* to)
                                   {
                                       // g++ 12 warns about a zero-length move out of null storage inlined
                                       // here, so an empty array skips it.
                                       if (fCount > 0) std::uninitialized_move_n(fItems, fCount, to);
                                   });
        Replace(storage, n);
        fConstructed = fCount;
    }

    // Storage for n elements with the count left as it is (the caller sets it). A smaller request on storage
    // of at most 128 elements keeps it and its contents, so refilling a small array reallocates nothing;
    // otherwise the old elements are dropped and the slots that stay in use hold default values.
    void Allocate(int n)
    {
        if (n == fCapacity || (n < fCapacity && fCapacity <= 128)) return;
        const int capacity = std::max(n, 1);
        Replace(NewStorage(capacity), capacity);
        const int kept = std::min(fCount, fCapacity);
        fCount = 0; // in case a default value throws
        ConstructDefaults(kept);
        fCount = kept;
    }

    // Sets the number of elements in use, growing the storage when needed. Elements that come into use keep
    // what their slots hold (an earlier element) or are value-initialised.
    void SetCount(int n)
    {
        n = std::max(n, 0);
        SetCapacity(n);
        ConstructDefaults(n);
        fCount = n;
    }

    bool Contains(const T& value) const { return std::find(begin(), end(), value) != end(); }

    // Appends every element of this array to other, in order; other may be this array.
    void AppendTo(TArray& other) const
    {
        const int n = fCount;
        other.Grow(other.fCount + n);
        for (int i = 0; i < n; ++i)
            other.StoreCopyAt(other.fCount + i, fItems[i]);
        other.fCount += n;
    }

    T* begin() noexcept { return fItems; }
    T* end() noexcept { return fItems + fCount; }
    const T* begin() const noexcept { return fItems; }
    const T* end() const noexcept { return fItems + fCount; }

private:
    static constexpr size_t kAlignmentBytes = std::max<size_t>(32, alignof(T));

    // A string that borrows an outside text gets a copy of its own: the array usually outlives the texts it
    // is given (Add of a parser's buffer), and moving would carry the borrow along.
    static void Store(T& slot, T&& value)
    {
        if constexpr (std::is_base_of_v<PString, T>)
        {
            if (value.IsBorrowed())
            {
                slot = value;
                return;
            }
        }
        slot = std::move(value);
    }

    // Stores into slot index, which is live or the first raw slot (index == fConstructed).
    void StoreAt(int index, T&& value)
    {
        if (index < fConstructed)
        {
            Store(fItems[index], std::move(value));
            return;
        }
        if constexpr (std::is_base_of_v<PString, T>)
        {
            if (value.IsBorrowed())
            {
                ::new (static_cast<void*>(fItems + index)) T(static_cast<const T&>(value));
                ++fConstructed;
                return;
            }
        }
        ::new (static_cast<void*>(fItems + index)) T(std::move(value));
        ++fConstructed;
    }

    void StoreCopyAt(int index, const T& value)
    {
        if (index < fConstructed)
        {
            fItems[index] = value;
            return;
        }
        ::new (static_cast<void*>(fItems + index)) T(value);
        ++fConstructed;
    }

    // Brings the slots up to n to life with default values; live slots are left as they are.
    void ConstructDefaults(int n)
    {
        if (n <= fConstructed) return;
        std::uninitialized_value_construct(fItems + fConstructed, fItems + n);
        fConstructed = n;
    }

    // Raw storage for n elements: no slot is live. The block comes from the plain allocator and is aligned
    // here, with the block's own address kept just before the first slot. glibc's aligned allocation does not
    // let a freed large block raise its mmap threshold for a block of the same size (the padding it asks for
    // lands the request exactly on the threshold), so an array of about a megabyte built again and again got
    // fresh pages from the system every time; plain blocks are kept and handed out again.
    //
    // Elements that declare TArrayBulkStorage take their blocks from BulkStorage instead, which also needs
    // the block's size and kind back: they are kept in the word before the block's address (the padding
    // before the slots is at least 16 bytes, as both allocators align to 16).
    static T* NewStorage(int n)
    {
        static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 2 * sizeof(void*) && kAlignmentBytes % 32 == 0);
        const size_t bytes = sizeof(T) * static_cast<size_t>(n) + kAlignmentBytes;
        void* block = nullptr;
        [[maybe_unused]] size_t blockWord = 0;
        if constexpr (TArrayBulkStorage<T>::value)
        {
            bool chunked = false;
            block = BulkStorage::Allocate(bytes, chunked);
            blockWord = bytes << 1 | (chunked ? 1 : 0);
        }
        else
            block = ::operator new(bytes);
        const auto address = reinterpret_cast<uintptr_t>(block);
        // The allocator's own alignment leaves at least two pointers' room before the slots.
        const uintptr_t aligned = (address + kAlignmentBytes) & ~(uintptr_t{kAlignmentBytes} - 1);
        void* slots = reinterpret_cast<void*>(aligned);
        static_cast<void**>(slots)[-1] = block;
        if constexpr (TArrayBulkStorage<T>::value) static_cast<size_t*>(slots)[-2] = blockWord;
        return static_cast<T*>(slots);
    }

    static void FreeStorage(T* items) noexcept
    {
        void* block = static_cast<void**>(static_cast<void*>(items))[-1];
        if constexpr (TArrayBulkStorage<T>::value)
        {
            const size_t blockWord = static_cast<size_t*>(static_cast<void*>(items))[-2];
            BulkStorage::Free(block, blockWord >> 1, (blockWord & 1) != 0);
        }
        else
            ::operator delete(block);
    }

    // Raw storage for n elements that fill brings to life; a fill that throws leaves nothing behind (the
    // uninitialized_* algorithms undo their own part).
    template <typename Fill> static T* FilledStorage(int n, Fill&& fill)
    {
        T* storage = NewStorage(n);
        try
        {
            fill(storage);
        }
        catch (...)
        {
            FreeStorage(storage);
            throw;
        }
        return storage;
    }

    static void Release(T* items, int constructed) noexcept
    {
        if (!items) return;
        std::destroy_n(items, constructed);
        FreeStorage(items);
    }

    // Swaps in new raw storage and releases the old; the count and the live slots are left for the caller.
    void Replace(T* storage, int capacity) noexcept
    {
        Release(fItems, fConstructed);
        fItems = storage;
        fCapacity = capacity;
        fConstructed = 0;
    }

    void Grow(int needed)
    {
        if (needed > fCapacity) SetCapacity(std::max({needed, fCapacity * 2, 8}));
    }

    int ClampIndex(int index) const noexcept { return fCount == 0 ? 0 : std::clamp(index, 0, fCount - 1); }

    void TakeFrom(TArray& other) noexcept
    {
        fItems = std::exchange(other.fItems, nullptr);
        fCount = std::exchange(other.fCount, 0);
        fConstructed = std::exchange(other.fConstructed, 0);
        fCapacity = std::exchange(other.fCapacity, 0);
    }

    T* fItems = nullptr;
    int fCount = 0;
    int fConstructed = 0; // live slots, from the first: at least fCount
    int fCapacity = 0;
};
