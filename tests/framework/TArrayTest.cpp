/*
 * Pins down how TArray manages its slots: clamped access, insertion and removal, growth, copying,
 * moving and the lifetime of its elements. A typical test builds a small array, changes it and
 * compares the contents with a std::vector through Values or Texts. The element types are picked
 * for what they reveal: numbers show contents, PString shows who owns a text, and Tally counts
 * constructions and destructions. Count, capacity and live slots are three separate things here,
 * so a slot beyond the count may still hold an element. Tally's counters are static, so the tests
 * that use them set them to zero first.
 */
#include "framework/TArray.h"

#include "framework/PString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace t_array_test
{

namespace
{

template <typename T> std::vector<T> Values(const TArray<T>& array)
{
    return std::vector<T>(array.begin(), array.end());
}

// Copies each text into a std::string, so the result stays valid after the array changes.
std::vector<std::string> Texts(const TArray<PString>& array)
{
    std::vector<std::string> out;
    for (const PString& s : array)
        out.emplace_back(s.String());
    return out;
}

bool Aligned32(const void* p)
{
    return reinterpret_cast<std::uintptr_t>(p) % 32 == 0;
}

// An index below 0 gives the first element and one past the end gives the last: with three
// elements, -5 reads slot 0 and 3 + 3 = 6 reads slot 2.
TEST(TArray, ItemAtClamps)
{
    TArray<int> array{10, 20, 30};
    EXPECT_EQ(*array.ItemAt(-5), 10);
    EXPECT_EQ(*array.ItemAt(1), 20);
    EXPECT_EQ(*array.ItemAt(array.CountItems() + 3), 30);
    const TArray<int>& constant = array;
    EXPECT_EQ(*constant.ItemAt(99), 30);
}

TEST(TArray, ItemAtOfAnEmptyArrayIsSafe)
{
    TArray<PString> strings;
    // There is no element to clamp to, yet ItemAt must return a default-valued slot that can be
    // written. Writing to it leaves the count at 0, so it does not become an element.
    PString* slot = strings.ItemAt(4);
    ASSERT_NE(slot, nullptr);
    EXPECT_TRUE(slot->IsEmpty());
    *slot = "written"; // goes into the array's own storage
    EXPECT_EQ(strings.CountItems(), 0);

    const TArray<int> none;
    EXPECT_EQ(*none.ItemAt(0), 0);

    TArray<int> emptied{1, 2};
    emptied.MakeEmpty();
    EXPECT_EQ(emptied.CountItems(), 0);
    *emptied.ItemAt(0) = 5;
}

TEST(TArray, AddInsertAndRemove)
{
    TArray<int> array;
    for (int i = 0; i < 300; ++i)
        array.Add(i);
    ASSERT_EQ(array.CountItems(), 300);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(*array.ItemAt(i), i);

    TArray<int> small{1, 2, 3};
    // An index outside the array appends instead of clamping: 9,1,2,3, then 9,1,8,2,3, then 7 and
    // 6 both go to the end.
    small.Insert(9, 0);
    small.Insert(8, 2);
    small.Insert(7, -1);
    small.Insert(6, 99);
    EXPECT_EQ(Values(small), (std::vector<int>{9, 1, 8, 2, 3, 7, 6}));
    // Removal neither clamps nor wraps. The first two calls take 9 and 6 and leave five elements,
    // so the second RemoveAt(5) and RemoveAt(-1) have nothing to remove and change nothing.
    small.RemoveAt(0);
    small.RemoveAt(5);
    small.RemoveAt(5);
    small.RemoveAt(-1);
    EXPECT_EQ(Values(small), (std::vector<int>{1, 8, 2, 3, 7}));
}

TEST(TArray, AddingAnElementOfItself)
{
    TArray<PString> strings;
    strings.Add("a text long enough for the heap");
    // The argument refers to a slot of the array that is being grown. Its text must be taken
    // before the old storage is released, or a growth step would copy from a dead element. The
    // Insert below also shifts the elements while its argument still refers to one of them.
    for (int i = 0; i < 200; ++i)
        strings.Add(*strings.ItemAt(0));
    strings.Insert(*strings.ItemAt(5), 0);
    EXPECT_EQ(strings.CountItems(), 202);
    for (const PString& s : strings)
        ASSERT_EQ(std::string(s.String()), "a text long enough for the heap");
}

TEST(TArray, StringsSurviveGrowth)
{
    TArray<PString> strings;
    for (int i = 0; i < 500; ++i)
        strings.Add(PString::Format("string number %d with a long tail", i));
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(*strings.ItemAt(i), PString::Format("string number %d with a long tail", i));
    // The literal is a different pointer from the one stored in the array, so a match has to come
    // from comparing the text.
    EXPECT_TRUE(strings.Contains("string number 499 with a long tail"));
    EXPECT_FALSE(strings.Contains("string number 500 with a long tail"));
}

TEST(TArray, StringArraysCopyBorrowedTexts)
{
    char buffer[] = "parsed word";
    TArray<PString> strings;
    strings.Add(buffer);
    strings.Insert(buffer, 0);
    PString borrowed(buffer);
    strings.Add(std::move(borrowed));
    // Overwriting the source after the adds exposes a slot that still points at it: such a slot
    // would now read "Xarsed word". Copied, inserted and moved-in strings must each have become
    // the array's own.
    buffer[0] = 'X';
    EXPECT_EQ(Texts(strings), (std::vector<std::string>{"parsed word", "parsed word", "parsed word"}));
    for (const PString& s : strings)
        EXPECT_FALSE(s.IsBorrowed());
}

TEST(TArray, StorageIsAlignedTo32Bytes)
{
    TArray<char> bytes;
    TArray<int> ints;
    TArray<PString> strings;
    for (int i = 0; i < 200; ++i)
    {
        bytes.Add('x');
        ints.Add(i);
        strings.Add("s");
        // Checked after each Add, because a growth step may hand out new storage at another
        // address.
        ASSERT_TRUE(Aligned32(bytes.ItemAt(0)));
        ASSERT_TRUE(Aligned32(ints.ItemAt(0)));
        ASSERT_TRUE(Aligned32(strings.ItemAt(0)));
    }
    // Storage of a megabyte or more, and a type that asks for more than 32.
    struct alignas(64) Wide
    {
        char bytes[64];
    };
    TArray<Wide> wide;
    // SetCapacity moves the same array through ever larger storage. The last step needs 20,000 *
    // 64 = 1,280,000 bytes, which is past a megabyte.
    for (const int n : {1, 3, 100, 20'000})
    {
        wide.SetCapacity(n);
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(wide.ItemAt(0)) % 64, 0u) << n;
    }
    TArray<double> large;
    // 200,000 doubles take 1,600,000 bytes. SetCount also has to give the new elements the value
    // 0.0.
    large.SetCount(200'000);
    EXPECT_TRUE(Aligned32(large.ItemAt(0)));
    EXPECT_EQ(*large.ItemAt(199'999), 0.0);
}

TEST(TArray, AllocateKeepsSmallStorageForSmallerRequests)
{
    TArray<int> array;
    array.SetCapacity(128);
    for (int i = 0; i < 128; ++i)
        array.Add(i + 1);
    // The request fits the 128 slots that exist, so the elements stay where they are and the count
    // is not lowered to 100.
    array.Allocate(100);
    EXPECT_EQ(array.CountItems(), 128); // the count is the caller's to set
    array.SetCount(100);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(*array.ItemAt(i), i + 1);

    array.SetCount(128);
    // A request beyond the capacity replaces the storage and drops the old values. The count still
    // reads 128 until SetCount, and then slot 0 holds 0, not the 1 it held before.
    array.Allocate(200);
    EXPECT_EQ(array.CountItems(), 128);
    EXPECT_GE(array.Capacity(), 200);
    array.SetCount(200);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(*array.ItemAt(i), 0) << i;
}

TEST(TArray, AllocateOfLargeStorageStartsAfresh)
{
    TArray<PString> strings;
    for (int i = 0; i < 300; ++i)
        strings.Add("old");
    // Unlike the 128 ints above, 300 strings are dropped even though only 10 slots are asked for,
    // so the ten strings after SetCount are empty and not "old".
    strings.Allocate(10);
    strings.SetCount(10);
    for (const PString& s : strings)
        ASSERT_TRUE(s.IsEmpty());

    TArray<int> fresh;
    fresh.Allocate(0);
    fresh.Allocate(-3);
    EXPECT_EQ(fresh.CountItems(), 0);
    *fresh.ItemAt(0) = 1;
}

TEST(TArray, SetCapacityKeepsElementsAndNeverShrinks)
{
    TArray<PString> strings;
    strings.Add("one");
    strings.Add("two");
    strings.SetCapacity(1000);
    EXPECT_GE(strings.Capacity(), 1000);
    strings.SetCapacity(1);
    EXPECT_GE(strings.Capacity(), 1000);
    EXPECT_EQ(Texts(strings), (std::vector<std::string>{"one", "two"}));
}

TEST(TArray, CopyIsDeep)
{
    TArray<PString> source;
    source.Add("first");
    source.Add("second");
    TArray<PString> copy(source);
    copy.ItemAt(0)->SetTo("changed");
    EXPECT_EQ(Texts(source), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(Texts(copy), (std::vector<std::string>{"changed", "second"}));

    TArray<PString> assigned;
    for (int i = 0; i < 5; ++i)
        assigned.Add("old");
    // The target has five elements and the source two, so the assignment must also bring the count
    // down.
    assigned = source;
    EXPECT_EQ(Texts(assigned), Texts(source));
    // The reference names the same object, so the array is assigned to itself and must not release
    // its texts before reading them.
    const TArray<PString>& alias = assigned;
    assigned = alias;
    EXPECT_EQ(Texts(assigned), Texts(source));

    const TArray<int> empty;
    TArray<int> emptyCopy(empty);
    EXPECT_EQ(emptyCopy.CountItems(), 0);
    // A copy of an empty array still has room for one element.
    EXPECT_GE(emptyCopy.Capacity(), 1);
    emptyCopy.Add(4);
    EXPECT_EQ(Values(emptyCopy), std::vector<int>{4});
}

TEST(TArray, MoveTakesTheStorage)
{
    TArray<PString> source;
    source.Add("kept");
    const PString* storage = source.ItemAt(0);
    TArray<PString> moved(std::move(source));
    // The same address before and after shows that the storage changed hands and no element was
    // copied.
    EXPECT_EQ(moved.ItemAt(0), storage);
    EXPECT_EQ(source.CountItems(), 0);
    EXPECT_EQ(source.Capacity(), 0);

    TArray<PString> assigned;
    assigned.Add("dropped");
    assigned = std::move(moved);
    EXPECT_EQ(Texts(assigned), std::vector<std::string>{"kept"});
    EXPECT_EQ(moved.Capacity(), 0);
}

TEST(TArray, ConstructionFromARange)
{
    const signed char bytes[] = {1, -2, 3};
    const TArray<signed char> fromBytes(std::begin(bytes), std::end(bytes));
    EXPECT_EQ(Values(fromBytes), (std::vector<signed char>{1, -2, 3}));

    int a = 0, b = 0;
    const std::vector<int*> pointers{&a, &b, nullptr};
    const TArray<int*> fromVector(pointers);
    EXPECT_EQ(Values(fromVector), pointers);

    const std::vector<int> none;
    const TArray<int> fromNothing(none.begin(), none.end());
    EXPECT_EQ(fromNothing.CountItems(), 0);
}

TEST(TArray, AppendTo)
{
    const TArray<short> source{1, 2, 3};
    TArray<short> target{9};
    source.AppendTo(target);
    EXPECT_EQ(Values(target), (std::vector<short>{9, 1, 2, 3}));
    // Source and target are the same array. The number of elements to append must be fixed at 4
    // beforehand, since the count grows during the call and the storage may move.
    target.AppendTo(target);
    EXPECT_EQ(Values(target), (std::vector<short>{9, 1, 2, 3, 9, 1, 2, 3}));
}

// Counts how its objects come to life and go, to show which slots the array constructs and destroys.
struct Tally
{
    // Shared by all Tally objects. Assignment changes neither counter, so filling a live slot by
    // assignment leaves alive as it was.
    static inline int defaults = 0;
    static inline int alive = 0;
    int value = -1;

    Tally() noexcept
    {
        ++defaults;
        ++alive;
    }
    explicit Tally(int v) noexcept : value(v) { ++alive; }
    Tally(const Tally& other) noexcept : value(other.value) { ++alive; }
    Tally(Tally&& other) noexcept : value(other.value) { ++alive; }
    Tally& operator=(const Tally&) = default;
    Tally& operator=(Tally&&) = default;
    ~Tally() { --alive; }
};

TEST(TArray, AppendingConstructsNoDefaultsFirst)
{
    Tally::defaults = 0;
    Tally::alive = 0;
    {
        TArray<Tally> array;
        array.SetCapacity(1000);
        for (int i = 0; i < 3000; ++i) // grows twice past the reserved storage
            array.Add(Tally(i));
        // Shifts the later values up by one: index 10 holds -5 and index 11 holds 10. The appended
        // half of assigned starts at 3001, hence the check of index 3001 + 11 below.
        array.Insert(Tally(-5), 10);
        const TArray<Tally> copy(array);
        TArray<Tally> assigned;
        assigned = copy;
        copy.AppendTo(assigned);
        EXPECT_EQ(Tally::defaults, 0);
        ASSERT_EQ(assigned.CountItems(), 6002);
        EXPECT_EQ(assigned.ItemAt(10)->value, -5);
        EXPECT_EQ(assigned.ItemAt(3001 + 11)->value, 10);
        // The three arrays hold 3001, 3001 and 6002 elements. Temporaries are gone by now, and
        // reserved slots that were never filled must not count.
        EXPECT_EQ(Tally::alive, 3001 + 3001 + 6002);
    }
    EXPECT_EQ(Tally::alive, 0); // every slot brought to life was destroyed, and no other
}

TEST(TArray, SetCountGivesDefaultsOnlyWhereNoElementWasBefore)
{
    Tally::defaults = 0;
    Tally::alive = 0;
    {
        TArray<Tally> array;
        for (int i = 0; i < 5; ++i)
            array.Add(Tally(i));
        // Lowering the count destroys nothing, which is why the old values 2, 3 and 4 come back
        // when it rises again.
        array.SetCount(2);
        array.SetCount(8); // slots 2 to 4 still hold their elements, 5 to 7 are new
        std::vector<int> values;
        for (const Tally& t : array)
            values.push_back(t.value);
        EXPECT_EQ(values, (std::vector<int>{0, 1, 2, 3, 4, -1, -1, -1}));
        EXPECT_EQ(Tally::defaults, 3);

        // Leaves seven elements but eight live slots. Add must assign to slot 7, because
        // constructing over it would raise alive to 9.
        array.RemoveAt(0);
        array.Add(Tally(9)); // into a slot that is still alive
        EXPECT_EQ(array.ItemAt(7)->value, 9);
        EXPECT_EQ(Tally::alive, 8);
    }
    EXPECT_EQ(Tally::alive, 0);

    TArray<int> numbers;
    numbers.SetCapacity(64);
    numbers.Add(7);
    numbers.SetCount(64);
    for (int i = 1; i < 64; ++i)
        ASSERT_EQ(*numbers.ItemAt(i), 0) << i;
}

TEST(TArray, NestedArraysReleaseWhatTheyOwn)
{
    TArray<TArray<PString>> nested;
    for (int i = 0; i < 20; ++i)
    {
        TArray<PString> inner;
        for (int j = 0; j < 20; ++j)
            inner.Add(PString::Format("inner text %d/%d, long enough for the heap", i, j));
        nested.Add(std::move(inner));
    }
    // The inner array built with i = 4 moves down to index 3, so its last text is "4/19".
    nested.RemoveAt(3);
    EXPECT_EQ(nested.CountItems(), 19);
    EXPECT_EQ(*nested.ItemAt(3)->ItemAt(19), PString("inner text 4/19, long enough for the heap"));
    nested.MakeEmpty(); // leaks would show under the sanitizer build
}

} // namespace
} // namespace t_array_test
