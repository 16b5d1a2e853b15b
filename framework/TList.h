#pragma once

#include <algorithm>
#include <memory>
#include <type_traits>
#include <utility>

// A list of pointers that does not own what they point at. The first eight items live inside the list itself:
// most lists of the data model (a chord's notes, a track's phrases) are short and never allocate.
// Predicates and comparators are any callables; an empty std::function raises std::bad_function_call when
// called.
template <typename P> class TList
{
    static_assert(std::is_pointer_v<P>, "TList holds pointers: write TList<T*>");

public:
    TList() noexcept = default;
    TList(const TList& other) { AddList(other); }
    TList(TList&& other) noexcept { TakeFrom(other); }
    ~TList() = default;

    TList& operator=(const TList& other)
    {
        if (this != &other)
        {
            fCount = 0;
            AddList(other);
        }
        return *this;
    }
    TList& operator=(TList&& other) noexcept
    {
        if (this != &other)
        {
            MakeEmpty();
            TakeFrom(other);
        }
        return *this;
    }

    // Drops every pointer (the items are not touched) and releases the heap block.
    void MakeEmpty() noexcept
    {
        fHeap.reset();
        fCapacity = kInlineSlots;
        fCount = 0;
    }

    void AddItem(P item)
    {
        Reserve(fCount + 1);
        Items()[fCount++] = item;
    }

    // Inserts at index; a negative index or one at or past the end appends.
    void AddItem(P item, int index)
    {
        if (index < 0 || index >= fCount)
        {
            AddItem(item);
            return;
        }
        Reserve(fCount + 1);
        P* items = Items();
        std::move_backward(items + index, items + fCount, items + fCount + 1);
        items[index] = item;
        ++fCount;
    }
    void Insert(P item, int index) { AddItem(item, index); }
    void AddItemAt(P item, int index) { AddItem(item, index); }

    // Appends every pointer of other in order; other may be this list.
    void AddList(const TList& other)
    {
        const int n = other.fCount;
        Reserve(fCount + n);
        std::copy_n(other.Items(), n, Items() + fCount);
        fCount += n;
    }

    P ItemAt(int index) const noexcept { return index >= 0 && index < fCount ? Items()[index] : nullptr; }
    P LastItem() const noexcept { return fCount > 0 ? Items()[fCount - 1] : nullptr; }
    int CountItems() const noexcept { return fCount; }
    bool IsEmpty() const noexcept { return fCount == 0; }

    int IndexOf(P item) const noexcept
    {
        const P* items = Items();
        for (int i = 0; i < fCount; ++i)
            if (items[i] == item) return i;
        return -1;
    }
    bool HasItem(P item) const noexcept { return IndexOf(item) >= 0; }

    // Removes and returns the item at index, closing the gap; null when out of range.
    P RemoveAt(int index) noexcept
    {
        if (index < 0 || index >= fCount) return nullptr;
        P* items = Items();
        P item = items[index];
        std::move(items + index + 1, items + fCount, items + index);
        --fCount;
        return item;
    }

    // Removes the first occurrence; true when one was removed and it was not null.
    bool RemoveItem(P item) noexcept
    {
        const int index = IndexOf(item);
        if (index < 0) return false;
        RemoveAt(index);
        return item != nullptr;
    }

    // Removes, in one pass and keeping order, every item the predicate accepts; each item is asked once, in
    // order.
    template <typename Predicate> void RemoveIf(Predicate predicate)
    {
        P* items = Items();
        int kept = 0;
        for (int i = 0; i < fCount; ++i)
            if (!predicate(items[i])) items[kept++] = items[i];
        fCount = kept;
    }

    // Index of the first item at or after start that the predicate accepts, or -1.
    template <typename Predicate> int FindIndexIf(Predicate predicate, int start = 0) const
    {
        const P* items = Items();
        for (int i = std::max(start, 0); i < fCount; ++i)
            if (predicate(items[i])) return i;
        return -1;
    }

    template <typename Predicate> int CountIf(Predicate predicate) const
    {
        int n = 0;
        for (P item : *this)
            if (predicate(item)) ++n;
        return n;
    }

    // A new list of the items the predicate accepts, in order.
    template <typename Predicate> TList Filter(Predicate predicate) const
    {
        TList result;
        for (P item : *this)
            if (predicate(item)) result.AddItem(item);
        return result;
    }

    // Moves the items the predicate accepts, in order, out of this list into a new one.
    template <typename Predicate> TList ExtractIf(Predicate predicate)
    {
        TList extracted;
        RemoveIf(
            [&](P item)
            {
                if (!predicate(item)) return false;
                extracted.AddItem(item);
                return true;
            });
        return extracted;
    }

    // Starting from the first item, each later item for which better(item, best) holds becomes the best.
    template <typename Better> P FindBest(Better better) const
    {
        P best = ItemAt(0);
        for (int i = 1; i < fCount; ++i)
            if (better(Items()[i], best)) best = Items()[i];
        return best;
    }

    // Stable: items the comparator does not order keep their relative order.
    template <typename Less> void Sort(Less less) { std::stable_sort(begin(), end(), less); }

    // Makes room for n items without changing the list; never shrinks.
    void SetCapacity(int n) { Reserve(n); }

    P* begin() noexcept { return Items(); }
    P* end() noexcept { return Items() + fCount; }
    const P* begin() const noexcept { return Items(); }
    const P* end() const noexcept { return Items() + fCount; }

private:
    static constexpr int kInlineSlots = 8;

    P* Items() noexcept { return fHeap ? fHeap.get() : fInline; }
    const P* Items() const noexcept { return fHeap ? fHeap.get() : fInline; }

    void Reserve(int needed)
    {
        if (needed <= fCapacity) return;
        const int capacity = std::max(needed, fCapacity * 2);
        auto block = std::make_unique<P[]>(static_cast<size_t>(capacity));
        std::copy_n(Items(), fCount, block.get());
        fHeap = std::move(block);
        fCapacity = capacity;
    }

    void TakeFrom(TList& other) noexcept
    {
        if (other.fHeap)
        {
            fHeap = std::move(other.fHeap);
            fCapacity = other.fCapacity;
        }
        else
        {
            std::copy_n(other.fInline, other.fCount, fInline);
        }
        fCount = other.fCount;
        other.MakeEmpty();
    }

    std::unique_ptr<P[]> fHeap;
    int fCapacity = kInlineSlots;
    int fCount = 0;
    P fInline[kInlineSlots] = {};
};
