// Rows dragged out of a list through the window's drag loop, on both platforms: reordering within a list,
// a selection carried whole, rows handed to another list, and hover-expand while a drag rests on a row.
#include "framework/PDrawSurface.h"
#include "tests/ui/window/MouseSuite.h"
#include "ui/toolkit/UIList.h"
#include "ui/window/MessageDragRegistry.h"

#include <chrono>
#include <thread>

namespace
{

// 16 units high, 18 apart with the list's gap; each knows its name.
class NamedRow : public UIListItem
{
public:
    explicit NamedRow(char name) : UIListItem(nullptr, nullptr), name(name)
    {
        // Both height limits are 16, so a row cannot stretch and RowY can compute its place.
        SetSizeLimits(1, 64000, 16, 16, 0, 0);
    }
    char name;
};

// Gives the rows' names in list order, such as "bcdae". The cast is unchecked, so the list may
// hold NamedRow items only.
std::string Order(UIList* list)
{
    std::string order;
    for (int i = 0; i < list->CountItems(); ++i)
        order += static_cast<NamedRow*>(list->ItemAt(i))->name;
    return order;
}

struct foreign_drop
{
    UIList* list = nullptr;
    std::string rows;
    // Starts at -2, which is neither a row nor the -1 of a list without a line, so a callback that
    // never ran shows up.
    int line = -2;
};
foreign_drop gForeignDrop;

// Only records and moves nothing, which is why both lists keep their order in the test that uses
// it.
void RecordForeignDrop(UIList* list, PPoint*, TList<UIListItem*>* rows, PMessage*)
{
    gForeignDrop.list = list;
    gForeignDrop.rows.clear();
    for (int i = 0; i < rows->CountItems(); ++i)
        gForeignDrop.rows += static_cast<NamedRow*>(rows->ItemAt(i))->name;
    // Read during the callback, while the line still stands.
    gForeignDrop.line = list->dropIndicatorRow;
}

// The code and index of each report a list makes. DragAlong empties it just before the press, so
// reports from setting up a list do not count.
std::vector<std::pair<int, int>> gDragListCalls;
void RecordDragList(UIList*, int code, int index)
{
    gDragListCalls.emplace_back(code, index);
}

// Members of MouseSuite are reached through this-> because the base depends on the template
// parameter and plain names would not be looked up in it.
template <typename Kind> struct ListDrag : MouseSuite<Kind>
{
    // Makes one row for each character of names. The layout is done at once, since the drags aim
    // at computed points and need the rows to be in place.
    UIList* AddList(const PRect& frame, uint32_t flags, const char* names)
    {
        auto* list = new UIList(UIL_DRAG_ROWS | UIL_ACCEPT_ROW_DROPS | flags, RecordDragList);
        list->rowGap = 2;
        for (const char* name = names; *name != 0; ++name)
            list->AddItem(new NamedRow(*name), nullptr);
        this->root->AddChild(list, -1);
        list->SetFrame(frame);
        list->LayoutItems(true);
        return list;
    }
    // The y of a point in a row of a list whose top is at 0: 16 high plus the gap of 2 makes a
    // step of 18, so row 3 with 12 inside is 3 * 18 + 12 = 66. The default 8 is the row's middle.
    static float RowY(int row, float within = 8) { return static_cast<float>(row * 18) + within; }
    kit_event MoveTo(float x, float y) { return this->Event(KitEventType::MouseMoved, x, y); }
    // Press at the start, then the moves one every 20 ms, the release last.
    void DragAlong(PPoint press, std::vector<PPoint> path)
    {
        std::vector<std::pair<int64_t, kit_event>> steps;
        int64_t at = 0;
        for (PPoint point : path)
            steps.push_back({at += 20000, MoveTo(point.x, point.y)});
        steps.push_back({at + 20000, this->Button(false, path.back().x, path.back().y)});
        this->StartScript(std::move(steps));
        gDragListCalls.clear();
        this->Feed(this->Button(true, press.x, press.y));
    }
};
TYPED_TEST_SUITE(ListDrag, MouseKinds, KitKindNames);

TYPED_TEST(ListDrag, ReorderingDropsBeforeOrAfterTheRowByItsHalves)
{
    struct reorder_case
    {
        int from;
        int over;
        float within; // the pointer's place in the row it ends over
        const char* order;
    };
    // Row d spans 54 to 70 with its middle at 62, so y 66 drops after it and y 58 before it. The
    // last case ends at 5 * 18 + 5 = 95, below the last row's end at 88 but still inside the
    // list's 100.
    const reorder_case cases[] = {
        {0, 3, 12, "bcdae"}, // lower half of d: after it
        {0, 3, 4, "bcade"},  // upper half of d: before it
        {4, 0, 4, "eabcd"},  // to the very top
        {1, 5, 5, "acdeb"},  // below the rows: after the last
    };
    for (const reorder_case& c : cases)
    {
        // A fresh list for each case, so every expected order starts from "abcde".
        UIList* list = this->AddList(PRect(0, 0, 200, 100), 0, "abcde");
        this->DragAlong(PPoint(50, this->RowY(c.from)),
                        {PPoint(50, this->RowY(c.from) + 10), PPoint(50, this->RowY(c.over, c.within))});
        EXPECT_EQ(Order(list), c.order) << "from " << c.from << " over " << c.over << "+" << c.within;
        EXPECT_EQ(list->dropIndicatorRow, -1) << "no line is left after the drop";
        // A finished drag must leave no entry in the registry.
        EXPECT_EQ(MessageDragRegistry::Count(), 0);
        this->root->RemoveChild(list); // deletes it
    }
}

TYPED_TEST(ListDrag, ASelectionIsCarriedWholeAndKeptAfterTheDrag)
{
    UIList* list = this->AddList(PRect(0, 0, 200, 100), UIL_DRAG_SELECTION, "abcde");
    // The selection is changed outside the window's own event handling, so the lock is taken
    // around it.
    ASSERT_TRUE(this->window->LockWindow());
    list->SelectItem(list->ItemAt(0), false, false, false);
    // The second argument is true here, which adds c to the selection; with false, as for a, it
    // would replace it.
    list->SelectItem(list->ItemAt(2), true, false, false);
    this->window->UnlockWindow();
    ASSERT_EQ(list->GetSelectedItems().CountItems(), 2);

    // Pressed on the selected c and dragged below e: both selected rows move, in display order.
    this->DragAlong(PPoint(50, this->RowY(2)), {PPoint(50, this->RowY(3)), PPoint(50, this->RowY(4, 14))});
    // The release at y 4 * 18 + 14 = 86 is in the lower half of e. Taking out a and c leaves
    // "bde", and both go after e.
    EXPECT_EQ(Order(list), "bdeac");
    EXPECT_EQ(list->GetSelectedItems().CountItems(), 2) << "a press followed by a drag keeps the selection";
}

TYPED_TEST(ListDrag, RowsDroppedOnAnotherListGoToItsForeignDropCallback)
{
    UIList* left = this->AddList(PRect(0, 0, 100, 100), 0, "abc");
    UIList* right = this->AddList(PRect(100, 0, 200, 100), 0, "xyz");
    right->foreignDropCallback = RecordForeignDrop;
    // Clears what the run for the other platform recorded.
    gForeignDrop = foreign_drop();
    // x 80 is still over the left list, which ends at 100, and x 150 is over the right one. y 18 +
    // 4 = 22 is in the upper half of y, so the line is at 1.
    this->DragAlong(PPoint(50, this->RowY(1)), {PPoint(80, this->RowY(1)), PPoint(150, this->RowY(1, 4))});
    EXPECT_EQ(gForeignDrop.list, right);
    EXPECT_EQ(gForeignDrop.rows, "b");
    EXPECT_EQ(gForeignDrop.line, 1) << "the line stood before y";
    EXPECT_EQ(Order(left), "abc") << "the callback decides what moves";
    EXPECT_EQ(Order(right), "xyz");
}

TYPED_TEST(ListDrag, ARowDeletedDuringTheDragDropsNothingAndReportsNothing)
{
    UIList* list = this->AddList(PRect(0, 0, 200, 100), 0, "abcde");
    // The user's move over d makes the program delete the dragged row a (a callback of another list, say).
    UIListItem* a = list->ItemAt(0);
    // The suite's own handler is kept and called at the end of the new one, so the clock goes on
    // doing its work.
    auto previous = this->clock.onAdvance;
    bool deleted = false;
    this->clock.onAdvance = [&, previous](int64_t now)
    {
        // Falls between the second move at 40000 and the release at 60000, so the row goes in
        // mid-drag. The flag is set before the removal, which makes it happen once.
        if (!deleted && now - this->scriptStart >= 45000)
        {
            deleted = true;
            ASSERT_TRUE(this->window->LockWindow());
            list->RemoveItem(a, true);
            this->window->UnlockWindow();
        }
        previous(now);
    };
    this->DragAlong(PPoint(50, this->RowY(0)), {PPoint(50, this->RowY(1)), PPoint(50, this->RowY(3, 12))});
    EXPECT_TRUE(deleted);
    // Only the deleted row is missing; the release over d put nothing back.
    EXPECT_EQ(Order(list), "bcde");
    EXPECT_TRUE(gDragListCalls.empty()) << "the press of a gone row reports nothing";
}

TYPED_TEST(ListDrag, ADragRestingOnAnExpandableRowOpensIt)
{
    auto* list = new UIList(UIL_DRAG_ROWS | UIL_ACCEPT_ROW_DROPS, RecordDragList);
    list->rowGap = 2;
    UIListItem* a = list->AddItem(new NamedRow('a'), nullptr);
    UIListItem* folder = list->AddItem(new NamedRow('f'), nullptr);
    list->AddItem(new NamedRow('g'), folder);
    // Closed before the drag, so only the hover can have opened it.
    list->SetExpanded(folder, false);
    folder->expandable = true;
    list->hoverExpand = true;
    list->hoverDelay = 20000;
    this->root->AddChild(list, -1);
    list->SetFrame(PRect(0, 0, 200, 100));
    list->LayoutItems(true);
    // While the pointer rests over the folder the user waits (real time, for the window's timer thread).
    auto previous = this->clock.onAdvance;
    bool opened = false;
    this->clock.onAdvance = [&, previous](int64_t now)
    {
        // The second move, at 40000, puts the pointer at y 26, the middle of the folder row; the
        // next comes at 60000. The wait in between lasts at most 300 rounds of 10 ms, about three
        // seconds.
        if (!opened && now - this->scriptStart >= 50000)
            for (int i = 0; i < 300 && !opened; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                // Held only to read the flag and not during the sleep, so another thread can take
                // the lock and open the row. If it cannot be had, the next round tries again.
                if (this->window->LockWindow())
                {
                    opened = folder->expanded;
                    this->window->UnlockWindow();
                }
            }
        previous(now);
    };
    this->DragAlong(PPoint(50, this->RowY(0)), {PPoint(50, this->RowY(0) + 10), PPoint(50, this->RowY(1)),
                                                PPoint(50, this->RowY(1) + 1)});
    EXPECT_TRUE(opened) << "the folder opened while the drag rested on it";
    EXPECT_EQ(a->list, list);
}

TYPED_TEST(ListDrag, TheListsDragHooksMakeTheMessageAndImageOrDeclineTheDrag)
{
    struct hook_case
    {
        const char* hook;
        bool goesAhead;
        const char* order; // after dragging a below d
    };
    const hook_case cases[] = {
        {"builder", true, "bcdae"},
        {"builder declining", false, "abcde"},
        {"builder with more images", true, "bcdae"},
        {"image callback", true, "bcdae"},
    };
    // Static, so the hooks can write to them without capturing. They outlive each case and are
    // therefore reset for each one.
    static std::string seenRows;
    static int imageCalls;
    for (const hook_case& c : cases)
    {
        SCOPED_TRACE(c.hook);
        UIList* list = this->AddList(PRect(0, 0, 200, 100), 0, "abcde");
        seenRows.clear();
        imageCalls = 0;
        const std::string hook = c.hook;
        if (hook == "builder")
            list->dragImageBuilder = [](UIList* owner, TList<UIListItem*>* rows, PMessage* message,
                                        PDrawSurface* image, bool*, PPoint*, PPoint)
            {
                for (int r = 0; r < rows->CountItems(); ++r)
                    seenRows += static_cast<NamedRow*>(rows->ItemAt(r))->name;
                owner->BuildDragMessage(rows->ItemAt(0), message);
                image->Reset(PRect(0, 0, 8, 8));
            };
        else if (hook != "image callback")
        {
            // Copied into the hook, which is stored in the list and should not refer to the loop's
            // row.
            const bool go = c.goesAhead;
            list->dragImageBuilderEx = [go](UIList* owner, TList<UIListItem*>* rows, PMessage* message,
                                            PDrawSurface*, PDrawSurface** second, PDrawSurface** third, bool*,
                                            PPoint*, PPoint)
            {
                seenRows += static_cast<NamedRow*>(rows->ItemAt(0))->name;
                // Made even when declining: the list frees them either way.
                *second = new PDrawSurface;
                (*second)->Reset(PRect(0, 0, 4, 4));
                *third = new PDrawSurface;
                owner->BuildDragMessage(rows->ItemAt(0), message);
                // False declines the drag although the message is already filled in: the order
                // stays "abcde" and nothing is reported.
                return go;
            };
        }
        else
            list->dragImageCallback =
                [](UIList*, UIListItem* row, PDrawSurface* image, bool*, PPoint*, PPoint*)
            {
                seenRows += static_cast<NamedRow*>(row)->name;
                ++imageCalls;
                image->Reset(PRect(0, 0, 8, 8));
            };
        this->DragAlong(PPoint(50, this->RowY(0)),
                        {PPoint(50, this->RowY(0) + 10), PPoint(50, this->RowY(3, 12))});
        // A single "a" also shows that the hook ran once for the drag; a second call would make it
        // "aa".
        EXPECT_EQ(seenRows, "a");
        EXPECT_EQ(Order(list), c.order);
        if (!c.goesAhead)
        {
            EXPECT_TRUE(gDragListCalls.empty()) << "a declined drag ends the press without a report";
        }
        EXPECT_EQ(MessageDragRegistry::Count(), 0);
        this->root->RemoveChild(list);
    }
}

} // namespace
