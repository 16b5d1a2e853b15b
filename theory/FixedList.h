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

    int Count() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    bool IsFull() const { return count_ == N; }

    // Items past the count read as what the slots hold (the chord's extension slots live there).
    T& operator[](int index) { return items_[static_cast<size_t>(std::clamp(index, 0, N - 1))]; }
    const T& operator[](int index) const { return items_[static_cast<size_t>(std::clamp(index, 0, N - 1))]; }

    void Clear() { count_ = 0; }
    // Clamped into 0 … N; slots that come into use keep what they held.
    void SetCount(int count) { count_ = std::clamp(count, 0, N); }
    bool Add(T value)
    {
        if (count_ == N) return false;
        items_[static_cast<size_t>(count_++)] = value;
        return true;
    }
    void Insert(int index, T value)
    {
        if (count_ == N) return;
        index = std::clamp(index, 0, count_);
        std::move_backward(items_.begin() + index, items_.begin() + count_, items_.begin() + count_ + 1);
        items_[static_cast<size_t>(index)] = value;
        ++count_;
    }
    int IndexOf(T value) const
    {
        for (int i = 0; i < count_; ++i)
            if (items_[static_cast<size_t>(i)] == value) return i;
        return -1;
    }
    bool Contains(T value) const { return IndexOf(value) >= 0; }

    // The first N values of a range (a span, an array, another list's Items()).
    template <typename Range> void Assign(const Range& values)
    {
        count_ = 0;
        for (const auto& value : values)
        {
            if (count_ == N) break;
            items_[static_cast<size_t>(count_++)] = static_cast<T>(value);
        }
    }

    std::span<const T> Items() const { return {items_.data(), static_cast<size_t>(count_)}; }
    std::span<T> Items() { return {items_.data(), static_cast<size_t>(count_)}; }
    const T* begin() const { return items_.data(); }
    const T* end() const { return items_.data() + count_; }
    T* Data() { return items_.data(); }
    const T* Data() const { return items_.data(); }

    // Equal counts and equal items in use.
    friend bool operator==(const FixedList& a, const FixedList& b)
    {
        return a.count_ == b.count_ && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    int32_t count_ = 0;
    std::array<T, N> items_{};
};
