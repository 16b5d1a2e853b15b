#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

// A count and a fixed array, as the chord and scale records hold their note lists. The count always stays
// within 0 … N, so no index derived from it leaves the array; additions beyond N are dropped.
template <typename T, int N> class FixedList
{
public:
    static constexpr int kCapacity = N;

    int Count() const { return fCount; }
    bool IsEmpty() const { return fCount == 0; }
    bool IsFull() const { return fCount == N; }

    // Items past the count read as what the slots hold (the chord's extension slots live there).
    T& operator[](int index) { return fItems[static_cast<size_t>(std::clamp(index, 0, N - 1))]; }
    const T& operator[](int index) const { return fItems[static_cast<size_t>(std::clamp(index, 0, N - 1))]; }

    void Clear() { fCount = 0; }
    // Clamped into 0 … N; slots that come into use keep what they held.
    void SetCount(int count) { fCount = std::clamp(count, 0, N); }
    bool Add(T value)
    {
        if (fCount == N) return false;
        fItems[static_cast<size_t>(fCount++)] = value;
        return true;
    }
    void Insert(int index, T value)
    {
        if (fCount == N) return;
        index = std::clamp(index, 0, fCount);
        std::move_backward(fItems.begin() + index, fItems.begin() + fCount, fItems.begin() + fCount + 1);
        fItems[static_cast<size_t>(index)] = value;
        ++fCount;
    }
    int IndexOf(T value) const
    {
        for (int i = 0; i < fCount; ++i)
            if (fItems[static_cast<size_t>(i)] == value) return i;
        return -1;
    }
    bool Contains(T value) const { return IndexOf(value) >= 0; }

    // The first N values of a range (a span, an array, another list's Items()).
    template <typename Range> void Assign(const Range& values)
    {
        fCount = 0;
        for (const auto& value : values)
        {
            if (fCount == N) break;
            fItems[static_cast<size_t>(fCount++)] = static_cast<T>(value);
        }
    }

    std::span<const T> Items() const { return {fItems.data(), static_cast<size_t>(fCount)}; }
    std::span<T> Items() { return {fItems.data(), static_cast<size_t>(fCount)}; }
    const T* begin() const { return fItems.data(); }
    const T* end() const { return fItems.data() + fCount; }
    T* Data() { return fItems.data(); }
    const T* Data() const { return fItems.data(); }

    // Equal counts and equal items in use.
    friend bool operator==(const FixedList& a, const FixedList& b)
    {
        return a.fCount == b.fCount && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    int32_t fCount = 0;
    std::array<T, N> fItems{};
};
