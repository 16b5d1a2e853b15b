/*
 * Checks when a TObjectList deletes the objects it points to and when it leaves them alone.
 * Tracked items write their id to a log on destruction, so the log shows which items went and in
 * what order. The tests cover destruction, emptying, single removal, moving, the owning flag and
 * an overridden FreeItem. A log is declared before the lists and items that use it, because locals
 * are destroyed in reverse order and the last destructors still write to it.
 */
#include "framework/TObjectList.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// Records its destruction in a shared log.
struct Tracked
{
    Tracked(int id, std::vector<int>* log) : id(id), log(log) {}
    // Virtual, because the list deletes through a Tracked pointer and a derived item must run its
    // own destructor too.
    virtual ~Tracked() { log->push_back(id); }
    int id;
    std::vector<int>* log;
};

struct Derived : Tracked
{
    using Tracked::Tracked;
    // Logs the negative id before the base destructor logs the positive one, so item 99 leaves -99
    // and then 99.
    ~Derived() override { log->push_back(-id); }
};

void FillList(TObjectList<Tracked*>& list, int n, std::vector<int>* log)
{
    for (int i = 0; i < n; ++i)
        list.AddItem(new Tracked(i, log));
}

TEST(TObjectList, DestructorDeletesOwnedItems)
{
    std::vector<int> log;
    {
        TObjectList<Tracked*> list;
        EXPECT_TRUE(list.IsOwning());
        FillList(list, 12, &log);
        list.AddItem(new Derived(99, &log));
    }
    EXPECT_EQ(log.size(), 14u); // twelve, and the derived item through both destructors
    EXPECT_EQ(log[12], -99);
    EXPECT_EQ(log[13], 99);
}

TEST(TObjectList, MakeEmptyDeletesAndTheListStaysUsable)
{
    std::vector<int> log;
    TObjectList<Tracked*> list;
    FillList(list, 3, &log);
    list.MakeEmpty();
    EXPECT_EQ(log, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(list.CountItems(), 0);
    FillList(list, 1, &log);
    EXPECT_EQ(list.CountItems(), 1);
}

TEST(TObjectList, RemoveItemAtDeletesOnlyThatItem)
{
    std::vector<int> log;
    TObjectList<Tracked*> list;
    FillList(list, 4, &log);
    Tracked* second = list.ItemAt(1);
    // The returned pointer names an item that has already been deleted. It may be compared but not
    // dereferenced.
    EXPECT_EQ(list.RemoveItemAt(1), second);
    EXPECT_EQ(log, (std::vector<int>{1}));
    EXPECT_EQ(list.CountItems(), 3);
    EXPECT_EQ(list.ItemAt(1)->id, 2);

    EXPECT_EQ(list.RemoveItemAt(-1), nullptr);
    EXPECT_EQ(list.RemoveItemAt(3), nullptr);
    EXPECT_EQ(log.size(), 1u);
    EXPECT_EQ(list.CountItems(), 3);
}

TEST(TObjectList, RemoveItemOfAnAbsentPointerDoesNothing)
{
    std::vector<int> log;
    TObjectList<Tracked*> list;
    FillList(list, 2, &log);
    // A local object that the list does not hold. Deleting it would log 7 at once, so the empty
    // log shows that it was left alone.
    Tracked outsider(7, &log);
    EXPECT_EQ(list.RemoveItem(&outsider), nullptr);
    EXPECT_EQ(list.RemoveItem(nullptr), nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(list.CountItems(), 2);

    Tracked* first = list.ItemAt(0);
    EXPECT_EQ(list.RemoveItem(first), first);
    EXPECT_EQ(log, (std::vector<int>{0}));
}

TEST(TObjectList, ANonOwningListHandsItemsBack)
{
    std::vector<int> log;
    Tracked a(1, &log), b(2, &log);
    {
        // The items live on the stack, so the list must not delete them on removal, on emptying or
        // in its own destructor.
        TObjectList<Tracked*> list(false);
        list.AddItem(&a);
        list.AddItem(&b);
        EXPECT_EQ(list.RemoveItemAt(0), &a);
        EXPECT_EQ(list.RemoveItem(&b), &b);
        list.AddItem(&a);
        list.MakeEmpty();
        list.AddItem(&b);
    }
    EXPECT_TRUE(log.empty());
}

TEST(TObjectList, ClearingTheFlagHandsItemsOn)
{
    std::vector<int> log;
    std::vector<Tracked*> handedOn;
    {
        TObjectList<Tracked*> list;
        FillList(list, 3, &log);
        // Without this the list would delete the items at the end of the block, and the loop below
        // would delete them a second time.
        list.SetOwning(false);
        for (Tracked* item : list)
            handedOn.push_back(item);
    }
    EXPECT_TRUE(log.empty());
    for (Tracked* item : handedOn)
        delete item;
    EXPECT_EQ(log.size(), 3u);
}

TEST(TObjectList, MovingTransfersOwnership)
{
    std::vector<int> log;
    {
        TObjectList<Tracked*> target;
        {
            TObjectList<Tracked*> source;
            FillList(source, 10, &log);
            // Both source and middle die at the end of the inner block. A list that kept its
            // pointers after the move would delete the items there, and the log would no longer be
            // empty.
            TObjectList<Tracked*> middle(std::move(source));
            target = std::move(middle);
        }
        EXPECT_TRUE(log.empty());
        EXPECT_EQ(target.CountItems(), 10);
    }
    EXPECT_EQ(log.size(), 10u);
}

// An item that removes itself from its list when deleted must not be deleted twice.
struct Registered
{
    explicit Registered(TObjectList<Registered*>* list) : list(list) {}
    // Runs while the list is deleting the item. RemoveItem must already fail to find it, so the
    // list has to let go of the pointer before it calls delete.
    ~Registered() { EXPECT_EQ(list->RemoveItem(this), nullptr); }
    TObjectList<Registered*>* list;
};

TEST(TObjectList, ItemsThatUnregisterOnDeletionAreDeletedOnce)
{
    TObjectList<Registered*> list;
    for (int i = 0; i < 3; ++i)
        list.AddItem(new Registered(&list));
    list.MakeEmpty();
    EXPECT_EQ(list.CountItems(), 0);
}

// A subclass can say how its items go.
class RecyclingList : public TObjectList<Tracked*>
{
public:
    // Empties the list while the object is still a RecyclingList. In the base destructor a virtual
    // call no longer reaches the override below, so leftover items would go without being
    // recorded.
    ~RecyclingList() override { MakeEmpty(); }
    void FreeItem(Tracked* item) override
    {
        // The id has to be read before the delete.
        recycled.push_back(item->id);
        delete item;
    }
    std::vector<int> recycled;
};

TEST(TObjectList, FreeItemCanBeOverridden)
{
    std::vector<int> log;
    RecyclingList list;
    FillList(list, 3, &log);
    // Single removal and emptying both go through FreeItem, giving 0 first and then 1 and 2.
    list.RemoveItemAt(0);
    list.MakeEmpty();
    EXPECT_EQ(list.recycled, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(log.size(), 3u);
}

} // namespace
