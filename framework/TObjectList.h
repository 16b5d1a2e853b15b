#pragma once

#include "framework/TList.h"

#include <utility>

// A pointer list that owns its items while its owning flag is set (the default): emptying it, removing an
// item through RemoveItem/RemoveItemAt and destroying it delete the items. A holder may clear the flag to
// hand its items on to someone else. Removal through the TList interface (RemoveAt, RemoveIf, ExtractIf)
// never deletes.
template <typename P> class TObjectList : public TList<P>
{
    using Base = TList<P>;

public:
    explicit TObjectList(bool owning = true) noexcept : fOwning(owning) {}
    TObjectList(const TObjectList&) = delete; // two owners would delete each item twice
    TObjectList& operator=(const TObjectList&) = delete;
    TObjectList(TObjectList&& other) noexcept : Base(std::move(other)), fOwning(other.fOwning) {}
    TObjectList& operator=(TObjectList&& other) noexcept
    {
        if (this != &other)
        {
            MakeEmpty();
            Base::operator=(std::move(other));
            fOwning = other.fOwning;
        }
        return *this;
    }

    // A subclass that overrides FreeItem empties the list in its own destructor: here only the plain delete
    // runs.
    virtual ~TObjectList() { MakeEmpty(); }

    bool IsOwning() const noexcept { return fOwning; }
    void SetOwning(bool owning) noexcept { fOwning = owning; }

    // Empties the list, deleting the items when owning. The items are taken out first, so an item whose
    // destructor looks at this list finds it already empty.
    virtual void MakeEmpty()
    {
        Base doomed(std::move(static_cast<Base&>(*this)));
        if (fOwning)
            for (P item : doomed)
                FreeItem(item);
    }

    // Removes the first occurrence of item as RemoveItemAt does; null when it is not in the list.
    virtual P RemoveItem(P item) { return RemoveItemAt(Base::IndexOf(item)); }

    // Removes the item at index and returns the pointer that was there, or null when out of range. When
    // owning, the item is deleted: the returned value then only tells which item went and must not be
    // dereferenced.
    virtual P RemoveItemAt(int index)
    {
        P item = Base::RemoveAt(index);
        if (item && fOwning) FreeItem(item);
        return item;
    }

    virtual void FreeItem(P item) { delete item; }

private:
    bool fOwning;
};
