#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

class PString;

// An array of values in storage aligned to 32 bytes (SIMD loops over curve points and audio tables rely on
// it). Every slot of the storage holds a constructed element: slots past the count are value-initialised
// (zero for plain data) when the storage is made, so a caller that sets the count after Allocate reads
// defined values.
template <typename T> class TArray
{
public:
    TArray() noexcept = default;

    TArray(const TArray& other)
    {
        Replace(NewStorage(std::max(other.fCount, 1)), std::max(other.fCount, 1));
        std::copy_n(other.fItems, other.fCount, fItems);
        fCount = other.fCount;
    }

    TArray(TArray&& other) noexcept { TakeFrom(other); }

    // From a range of elements, in order.
    template <std::forward_iterator It> TArray(It first, It last)
    {
        const auto n = static_cast<int>(std::distance(first, last));
        if (n > 0) Replace(NewStorage(n), n);
        std::copy(first, last, fItems);
        fCount = n;
    }
    TArray(std::initializer_list<T> values) : TArray(values.begin(), values.end()) {}
    explicit TArray(const std::vector<T>& values) : TArray(values.begin(), values.end()) {}

    ~TArray() { MakeEmpty(); }

    TArray& operator=(const TArray& other)
    {
        if (this == &other) return *this;
        if (fCapacity < other.fCount || fCapacity == 0)
            Replace(NewStorage(std::max(other.fCount, 1)), std::max(other.fCount, 1));
        std::copy_n(other.fItems, other.fCount, fItems);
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
        Release(fItems, fCapacity);
        fItems = nullptr;
        fCapacity = 0;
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
        return fItems + ClampIndex(index);
    }
    // The const form cannot make storage: without any it points at a shared default element.
    const T* ItemAt(int index) const
    {
        if (fCapacity == 0)
        {
            static const T empty{};
            return &empty;
        }
        return fItems + ClampIndex(index);
    }

    void Add(T value)
    {
        Grow(fCount + 1);
        Store(fItems[fCount++], std::move(value));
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
        std::move_backward(fItems + index, fItems + fCount, fItems + fCount + 1);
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
        T* storage = NewStorage(n);
        std::move(fItems, fItems + fCount, storage);
        Replace(storage, n);
    }

    // Storage for n elements with the count left as it is (the caller sets it). A smaller request on storage
    // of at most 128 elements keeps it and its contents, so refilling a small array reallocates nothing;
    // otherwise the old elements are dropped and the new storage is value-initialised.
    void Allocate(int n)
    {
        if (n == fCapacity || (n < fCapacity && fCapacity <= 128)) return;
        const int capacity = std::max(n, 1);
        Replace(NewStorage(capacity), capacity);
        fCount = std::min(fCount, fCapacity);
    }

    // Sets the number of elements in use, growing the storage when needed. Elements that come into use keep
    // whatever their slots hold (value-initialised, or an earlier element).
    void SetCount(int n)
    {
        n = std::max(n, 0);
        SetCapacity(n);
        fCount = n;
    }

    bool Contains(const T& value) const { return std::find(begin(), end(), value) != end(); }

    // Appends every element of this array to other, in order; other may be this array.
    void AppendTo(TArray& other) const
    {
        const int n = fCount;
        other.Grow(other.fCount + n);
        for (int i = 0; i < n; ++i)
            other.fItems[other.fCount + i] = fItems[i];
        other.fCount += n;
    }

    T* begin() noexcept { return fItems; }
    T* end() noexcept { return fItems + fCount; }
    const T* begin() const noexcept { return fItems; }
    const T* end() const noexcept { return fItems + fCount; }

private:
    static constexpr std::align_val_t kAlignment{std::max<size_t>(32, alignof(T))};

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

    static T* NewStorage(int n)
    {
        void* raw = ::operator new(sizeof(T) * static_cast<size_t>(n), kAlignment);
        T* items = static_cast<T*>(raw);
        try
        {
            std::uninitialized_value_construct_n(items, n);
        }
        catch (...)
        {
            ::operator delete(raw, kAlignment);
            throw;
        }
        return items;
    }

    static void Release(T* items, int capacity) noexcept
    {
        if (!items) return;
        std::destroy_n(items, capacity);
        ::operator delete(static_cast<void*>(items), kAlignment);
    }

    // Swaps in new storage and releases the old; the count is left for the caller.
    void Replace(T* storage, int capacity) noexcept
    {
        Release(fItems, fCapacity);
        fItems = storage;
        fCapacity = capacity;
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
        fCapacity = std::exchange(other.fCapacity, 0);
    }

    T* fItems = nullptr;
    int fCount = 0;
    int fCapacity = 0;
};
