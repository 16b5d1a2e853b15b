/*
 * Sends drag messages to a four-row list and checks which rows move. Each drop follows the path of
 * a real drag, first MouseMoved with the message and then MessageDropped, and the outcome is read
 * from the order of the row names and from two counters fed by the foreign drop callback. The last
 * test checks instead that a list owned by a static can be destroyed while the process exits.
 */
#include "ui/toolkit/UIList.h"

#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UIColorManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

class SafeRow : public UIListItem
{
public:
    explicit SafeRow(const char* name) : UIListItem(nullptr, nullptr)
    {
        searchText = name;
        // A fixed height of 16 makes positions easy to map to rows: y 5 is in row 0 and y 20 is in
        // row 1, which spans 16 to 32.
        SetSizeLimits(1, 64000, 16, 16, 0, 0);
    }
};

// The callback is a plain function with no context argument of its own, so it counts in globals.
// They are reset before each test and before each table row.
int gForeignCalls = 0;
int gForeignRowCount = 0;

void CountForeign(UIList*, PPoint*, TList<UIListItem*>* rows, PMessage*)
{
    ++gForeignCalls;
    gForeignRowCount += rows->CountItems();
}

// Drop messages name rows by address. Whatever the message holds, the list only ever touches rows that a
// living list holds now: nothing crashes and nothing moves.
class ListDropSafety : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Acquire(nullptr);
        gForeignCalls = gForeignRowCount = 0;
        list = MakeList(&window);
        list->foreignDropCallback = CountForeign;
        // The pointer enters with no drag first, so the tests start with the mouse already inside
        // the list.
        list->MouseMoved({50, 20}, UI_TRANSIT_INSIDE, nullptr);
    }
    void TearDown() override
    {
        // The list is taken off its window before it is destroyed, and the colours are released
        // only after the list is gone.
        UIElement::SetWindow(list.get(), nullptr);
        list.reset();
        UIColorManager::Release(nullptr);
    }
    static std::unique_ptr<UIList> MakeList(TestWindow* window)
    {
        auto made = std::make_unique<UIList>(UIL_ACCEPT_ROW_DROPS | UIL_ACCEPT_FOREIGN_DROPS, nullptr);
        made->SetFrame({0, 0, 200, 150});
        for (const char* name : {"A", "B", "C", "D"})
            made->AddItem(new SafeRow(name), nullptr);
        // The unique_ptr still owns the list after this call, which is why each owner detaches it
        // before destroying it.
        window->Adopt(made.get());
        made->LayoutItems(true);
        return made;
    }
    // Gives the names from top to bottom, "ABCD" for an untouched list.
    std::string Order() const
    {
        std::string out;
        for (int i = 0; i < list->CountItems(); ++i)
            out += list->ItemAt(i)->searchText.String();
        return out;
    }

    TestWindow window;
    std::unique_ptr<UIList> list;
};

TEST_F(ListDropSafety, HostileDropsMoveNothing)
{
    struct row
    {
        const char* what;
        std::function<void(PMessage*)> fill;
        int foreignCalls;
    };
    // Two kinds of wrong address: valid memory that holds no row, and a real row that belongs to
    // no list. Both must be rejected by looking the address up, since reading through the first
    // would be undefined.
    int notARow = 7;
    std::unique_ptr<UIListItem> loose(new SafeRow("loose"));
    const row rows_[] = {
        {"no drop point", [&](PMessage* m) { m->AddPointer("itemptr", list->ItemAt(3)); }, 0},
        {"drop point outside the list",
         [&](PMessage* m)
         {
             // The row itself is valid here. Only the point, 500 in a list 200 wide, stops the
             // move.
             m->AddPointer("itemptr", list->ItemAt(3));
             m->AddPoint("drop_point", {500, 20});
         },
         0},
        {"no rows",
         [&](PMessage* m) {
             m->AddPoint("drop_point", {50, 20});
         },
         0},
        {"a pointer to something that is not a row",
         [&](PMessage* m)
         {
             m->AddPointer("itemptr", &notARow);
             m->AddPoint("drop_point", {50, 20});
         },
         0},
        {"a row of no list",
         [&](PMessage* m)
         {
             m->AddPointer("itemptr", loose.get());
             m->AddPoint("drop_point", {50, 20});
         },
         0},
        {"a null pointer and a wild one",
         [&](PMessage* m)
         {
             m->AddPointer("itemptr", nullptr);
             // Nothing is mapped to this address by the test, so following it could crash.
             // Comparing it with the known rows is harmless.
             m->AddPointer("itemptr", reinterpret_cast<void*>(uintptr_t(0xDEADBEEF)));
             m->AddPoint("drop_point", {50, 20});
         },
         0},
        {"the drop point with the wrong type",
         [&](PMessage* m)
         {
             m->AddPointer("itemptr", list->ItemAt(3));
             // The name is right but the type is not, so a lookup for a point must count as
             // finding none.
             m->AddInt32("drop_point", 20);
         },
         0},
        {"a foreign code with no rows goes to the callback with none",
         [&](PMessage* m)
         {
             // Another message code turns this into a foreign drop. The callback is then called
             // once, with an empty row list instead of a null one, since it asks that list for its
             // count.
             m->what = 0x5052445F;
             m->AddPoint("drop_point", {50, 20});
         },
         1},
    };
    for (const row& r : rows_)
    {
        gForeignCalls = gForeignRowCount = 0;
        // The code that row drags carry throughout these tests; a case may replace it in its fill
        // step.
        PMessage drop(0x55496C69);
        r.fill(&drop);
        list->MouseMoved({50, 20}, UI_TRANSIT_INSIDE, &drop);
        list->MessageDropped({50, 20}, &drop);
        EXPECT_EQ(Order(), "ABCD") << r.what;
        EXPECT_EQ(gForeignCalls, r.foreignCalls) << r.what;
        // In no case may a rejected address reach the callback as a row.
        EXPECT_EQ(gForeignRowCount, 0) << r.what;
    }
}

TEST_F(ListDropSafety, RowsDeletedDuringTheDragDropOut)
{
    PMessage drop(0x55496C69);
    drop.AddPointer("itemptr", list->ItemAt(3));
    drop.AddPointer("itemptr", list->ItemAt(2));
    // The point is in the upper part of row 0, so the surviving row lands before A.
    drop.AddPoint("drop_point", {50, 5});
    list->MouseMoved({50, 5}, UI_TRANSIT_INSIDE, &drop);
    // Passing true deletes the row, so the message now holds a dangling address next to a good
    // one. The bad entry must be skipped without giving up the other.
    list->RemoveItem(list->ItemAt(3), true); // D goes while it is dragged
    list->MessageDropped({50, 5}, &drop);
    EXPECT_EQ(Order(), "CAB") << "C moves; the address of D is not followed";
}

TEST_F(ListDropSafety, RowsOfADestroyedListAreNotFollowed)
{
    TestWindow otherWindow;
    auto other = MakeList(&otherWindow);
    PMessage drop(0x55496C69);
    drop.AddPointer("itemptr", other->ItemAt(1));
    drop.AddPoint("drop_point", {50, 5});
    // The second list goes before the drag even reaches the first, so its row must be unknown from
    // the first MouseMoved on.
    UIElement::SetWindow(other.get(), nullptr);
    other.reset();
    list->MouseMoved({50, 5}, UI_TRANSIT_INSIDE, &drop);
    list->MessageDropped({50, 5}, &drop);
    EXPECT_EQ(Order(), "ABCD");
    EXPECT_EQ(gForeignCalls, 0);
}

TEST_F(ListDropSafety, UnderParentIsComparedNeverFollowed)
{
    PMessage drag(0x55496C69);
    // The address matches no row's parent and cannot be read. The search then falls back to the
    // row under y 20, which is row 1.
    drag.AddPointer("under_parent", reinterpret_cast<void*>(uintptr_t(0x1234)));
    drag.AddPointer("itemptr", list->ItemAt(0));
    list->MouseMoved({50, 20}, UI_TRANSIT_INSIDE, &drag);
    EXPECT_EQ(list->dropIndicatorRow, 1) << "no row has that parent: the nearest row by any parent";
}

// A library's browser holds its list in a static that was made before any list existed, so the list ends
// while the statics end, after every list made later. Its end must still find the lists' registry (the
// checking build stops the process on a freed one), in a process of its own so that no earlier list came
// first.
struct ui_list_exit_owner
{
    std::unique_ptr<UIList> list;
};
ui_list_exit_owner& UIListExitOwner()
{
    // Built on the first call. Statics are destroyed in reverse order of construction, so one
    // first built while the list is being made ends before this owner, and the list's destructor
    // runs after it.
    static ui_list_exit_owner owner;
    return owner;
}

TEST(ListExitSafety, AListThatAStaticOwnsEndsAfterTheOtherStatics)
{
    // This style starts the test program again for the child process, so lists made by earlier
    // tests cannot have built the statics already.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit runs the destructors of statics, so a failure in the list's destructor ends the
    // child with something other than the expected 0.
    EXPECT_EXIT(
        {
            // The owner is made first, as the library's static is.
            ui_list_exit_owner& owner = UIListExitOwner();
            owner.list = std::make_unique<UIList>(0u);
            owner.list->AddItem(new SafeRow("A"), nullptr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
