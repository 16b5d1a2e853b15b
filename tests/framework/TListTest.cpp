/*
 * Checks a TList of pointers for order, lookup, removal, predicates, stable sorting, copying and
 * moving. The fixture owns a pool of items, At gives their addresses, Fill builds a list from the
 * first n of them, and Keys turns a list back into numbers to compare. The list holds only
 * addresses into the pool, so no test frees an item. GoogleTest builds a new fixture for each
 * test, so changes to the pool do not carry over.
 */
#include "framework/TList.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{

struct Item
{
    int key = 0;
    int tag = 0;
};

// A pool of items whose addresses the lists hold.
class TListTest : public ::testing::Test
{
protected:
    // The pool keeps its size after this, since a reallocation would leave the lists with dangling
    // pointers. Key and tag both start as the index, and an index passed to At must stay below
    // 2000.
    TListTest() : fPool(2000)
    {
        for (int i = 0; i < static_cast<int>(fPool.size()); ++i)
            fPool[static_cast<size_t>(i)] = Item{i, i};
    }

    Item* At(int i) { return &fPool[static_cast<size_t>(i)]; }

    TList<Item*> Fill(int n)
    {
        TList<Item*> list;
        for (int i = 0; i < n; ++i)
            list.AddItem(At(i));
        return list;
    }

    static std::vector<int> Keys(const TList<Item*>& list)
    {
        std::vector<int> keys;
        // A null entry is legal in a list and shows up as -1, which no pool item has as its key.
        for (Item* item : list)
            keys.push_back(item ? item->key : -1);
        return keys;
    }

    std::vector<Item> fPool;
};

TEST_F(TListTest, AppendsKeepOrderAcrossGrowth)
{
    for (const int n : {0, 1, 8, 9, 128, 129, 1500})
    {
        const TList<Item*> list = Fill(n);
        ASSERT_EQ(list.CountItems(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(list.ItemAt(i), At(i)) << n << " items, index " << i;
        // ItemAt does not clamp: an index outside the list gives nullptr. With n = 0 that covers
        // index 0, and LastItem gives nullptr as well.
        EXPECT_EQ(list.ItemAt(-1), nullptr);
        EXPECT_EQ(list.ItemAt(n), nullptr);
        EXPECT_EQ(list.LastItem(), n ? At(n - 1) : nullptr);
    }
}

TEST_F(TListTest, InsertAtAnIndex)
{
    TList<Item*> list = Fill(2);
    list.AddItem(At(5), 3); // past the end: appended
    EXPECT_EQ(Keys(list), (std::vector<int>{0, 1, 5}));
    // From 0,1,5 the list becomes 6,0,1,5, then 7 goes to the end because of the -1, 8 lands at
    // index 2, and 9 at index 5 pushes 7 back by one.
    list.AddItem(At(6), 0);
    list.AddItem(At(7), -1);
    list.Insert(At(8), 2);
    list.AddItemAt(At(9), 5);
    EXPECT_EQ(Keys(list), (std::vector<int>{6, 0, 8, 1, 5, 9, 7}));

    TList<Item*> full = Fill(8);
    // The list has to grow and open a gap in one call, so the items on both sides of index 3 must
    // arrive in order.
    full.AddItem(At(100), 3); // inside a full inline list
    EXPECT_EQ(Keys(full), (std::vector<int>{0, 1, 2, 100, 3, 4, 5, 6, 7}));
}

TEST_F(TListTest, IndexOfAndHasItem)
{
    TList<Item*> list = Fill(3);
    list.AddItem(At(1));
    EXPECT_EQ(list.IndexOf(At(1)), 1);
    EXPECT_EQ(list.IndexOf(At(9)), -1);
    EXPECT_TRUE(list.HasItem(At(2)));
    EXPECT_FALSE(list.HasItem(nullptr));
}

TEST_F(TListTest, RemoveAtClosesTheGap)
{
    TList<Item*> list = Fill(10);
    EXPECT_EQ(list.RemoveAt(0), At(0));
    // After the first removal nine items are left, so index 8 is the last one. The same index is
    // then out of range and gives nullptr.
    EXPECT_EQ(list.RemoveAt(8), At(9));
    EXPECT_EQ(list.RemoveAt(8), nullptr);
    EXPECT_EQ(list.RemoveAt(-1), nullptr);
    EXPECT_EQ(Keys(list), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(TListTest, RemoveItem)
{
    TList<Item*> list = Fill(3);
    list.AddItem(At(1));
    list.AddItem(nullptr);
    // The list is 0,1,2,1,null. Only the first match goes, so the second 1 stays behind the 2.
    EXPECT_TRUE(list.RemoveItem(At(1)));
    EXPECT_EQ(Keys(list), (std::vector<int>{0, 2, 1, -1}));
    EXPECT_FALSE(list.RemoveItem(At(7)));
    EXPECT_FALSE(list.RemoveItem(nullptr)); // removed, but a null item reports false
    EXPECT_EQ(Keys(list), (std::vector<int>{0, 2, 1}));
}

TEST_F(TListTest, RemoveIfAsksEachItemOnceInOrder)
{
    TList<Item*> list = Fill(12);
    std::vector<int> asked;
    // The predicate must see each item before its slot is overwritten by the closing of gaps.
    // Testing an index again or skipping one after a removal would show in the asked list.
    list.RemoveIf(
        [&](Item* item)
        {
            asked.push_back(item->key);
            return item->key == 3 || item->key == 4 || item->key == 10; // 3 and 4 are adjacent
        });
    EXPECT_EQ(asked, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(Keys(list), (std::vector<int>{0, 1, 2, 5, 6, 7, 8, 9, 11}));
}

TEST_F(TListTest, FindFilterCountAndExtract)
{
    TList<Item*> list = Fill(20);
    const auto odd = [](Item* item) { return item->key % 2 == 1; };
    EXPECT_EQ(list.FindIndexIf(odd), 1);
    // The second argument is where the search starts: item 4 is even, so the first hit is 5.
    EXPECT_EQ(list.FindIndexIf(odd, 4), 5);
    EXPECT_EQ(list.FindIndexIf([](Item* item) { return item->key > 100; }), -1);
    EXPECT_EQ(list.CountIf(odd), 10);

    const TList<Item*> filtered = list.Filter(odd);
    EXPECT_EQ(Keys(filtered), (std::vector<int>{1, 3, 5, 7, 9, 11, 13, 15, 17, 19}));
    EXPECT_EQ(list.CountItems(), 20);

    // ExtractIf returns the same items as Filter but also takes them out of the list, so only the
    // even keys remain.
    const TList<Item*> extracted = list.ExtractIf(odd);
    EXPECT_EQ(Keys(extracted), Keys(filtered));
    EXPECT_EQ(Keys(list), (std::vector<int>{0, 2, 4, 6, 8, 10, 12, 14, 16, 18}));

    // The callback reads best->key, so it must be called with a real item as best. A true result
    // makes item the new best, which ends at 18, the largest key left. An empty list has no best
    // and gives nullptr.
    EXPECT_EQ(list.FindBest([](Item* item, Item* best) { return item->key > best->key; }), At(18));
    EXPECT_EQ(TList<Item*>().FindBest([](Item*, Item*) { return true; }), nullptr);
}

TEST_F(TListTest, EmptyPredicateIsAnError)
{
    TList<Item*> list = Fill(3);
    // Calling an empty std::function throws. The list has items, so the predicate is really called
    // and the exception must reach the caller.
    const std::function<bool(Item*)> none;
    EXPECT_THROW(list.RemoveIf(none), std::bad_function_call);
    EXPECT_THROW(list.FindIndexIf(none), std::bad_function_call);
    EXPECT_THROW(list.Filter(none), std::bad_function_call);
}

TEST_F(TListTest, SortIsStable)
{
    TList<Item*> list;
    for (int i = 0; i < 300; ++i)
    {
        // The keys run 0,2,4,1,3 and repeat, so 60 items share each key. The tag still holds the
        // original position: items 0 and 5 both get key 0 and must stay in that order.
        At(i)->key = (i * 7) % 5;
        list.AddItem(At(i));
    }
    list.Sort([](Item* a, Item* b) { return a->key < b->key; });
    ASSERT_EQ(list.CountItems(), 300);
    for (int i = 1; i < 300; ++i)
    {
        const Item* before = list.ItemAt(i - 1);
        const Item* after = list.ItemAt(i);
        ASSERT_LE(before->key, after->key);
        if (before->key == after->key)
        {
            ASSERT_LT(before->tag, after->tag) << "equal items changed order at " << i;
        }
    }
}

TEST_F(TListTest, CapacityAndEmptying)
{
    TList<Item*> list = Fill(5);
    list.SetCapacity(1000);
    // A capacity below the count must not cut off items.
    list.SetCapacity(2);
    EXPECT_EQ(Keys(list), (std::vector<int>{0, 1, 2, 3, 4}));
    list.MakeEmpty();
    EXPECT_EQ(list.CountItems(), 0);
    EXPECT_EQ(list.ItemAt(0), nullptr);
    list.AddItem(At(3));
    EXPECT_EQ(Keys(list), (std::vector<int>{3}));
}

TEST_F(TListTest, CopyAndMove)
{
    // Three items fit in the inline storage that eight items fill, while twenty do not, so both
    // ways of holding items are copied and moved.
    for (const int n : {3, 20})
    {
        TList<Item*> source = Fill(n);
        TList<Item*> copy(source);
        EXPECT_EQ(Keys(copy), Keys(source));
        copy.RemoveAt(0);
        EXPECT_EQ(source.CountItems(), n);

        TList<Item*> moved(std::move(source));
        EXPECT_EQ(moved.CountItems(), n);
        EXPECT_EQ(source.CountItems(), 0);
        // A list that was moved from is empty but must still accept items.
        source.AddItem(At(1));
        EXPECT_EQ(Keys(source), (std::vector<int>{1}));

        TList<Item*> assigned = Fill(30);
        assigned = moved;
        EXPECT_EQ(Keys(assigned), Keys(moved));
        assigned = std::move(moved);
        EXPECT_EQ(assigned.CountItems(), n);
        EXPECT_EQ(moved.CountItems(), 0);
    }
}

TEST_F(TListTest, AddList)
{
    TList<Item*> list = Fill(6);
    // The list is its own source, so the six items to add must be counted before the first one is
    // appended, or the loop would chase its own end.
    list.AddList(list);
    EXPECT_EQ(Keys(list), (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}));
}

} // namespace
