/*
 * Feeds mouse presses, moves and drops straight into a list and checks the resulting selection,
 * row order and reported codes. Make builds a list from short specs, puts it in a test window of
 * its own and lays it out, so a press can be aimed by row number with InRow. The window scripts
 * what happens during a press: dragStarts turns it into a drag, and trackPoints supplies the mouse
 * positions of a rubber band. Reports from the lists end up in one global vector, which is cleared
 * before the calls of interest.
 */
#include "ui/toolkit/UIList.h"

#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UIColorManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

std::vector<std::pair<int, int>> gInputCalls;

void RecordInput(UIList*, int code, int index)
{
    gInputCalls.emplace_back(code, index);
}

class InputRow : public UIListItem
{
public:
    explicit InputRow(const char* name) : UIListItem(nullptr, nullptr)
    {
        searchText = name;
        // Equal minimum and maximum height pins the row at 16 units, which the positions in InRow
        // rely on.
        SetSizeLimits(1, 64000, 16, 16, 0, 0);
    }
};

// Rows of 16 units with the list's row gap (2) below each, in a 200 x 150 list at (0, 0) in a test window:
// row i spans 18 i ... 18 i + 16.
class ListInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Acquire(nullptr);
        gInputCalls.clear();
    }
    // The lists leave their windows and are destroyed while the windows still exist and the colour
    // manager is still held.
    void TearDown() override
    {
        for (auto& l : lists)
            UIElement::SetWindow(l.get(), nullptr);
        lists.clear();
        UIColorManager::Release(nullptr);
    }

    // Entries read "name" or "parent/name". Each call adds one list and one window, so
    // windows.back() belongs to the list made last.
    UIList* Make(uint32_t flags, std::vector<std::string> spec, PRect frame = {0, 0, 200, 150})
    {
        lists.push_back(std::make_unique<UIList>(flags, RecordInput));
        UIList* list = lists.back().get();
        list->SetFrame(frame);
        for (const std::string& entry : spec)
        {
            const size_t slash = entry.find('/');
            UIListItem* parent = nullptr;
            std::string name = entry;
            if (slash != std::string::npos)
            {
                name = entry.substr(slash + 1);
                // A parent that is not in the list yet gives null here, and the row would quietly
                // become a top-level one.
                parent = Find(list, entry.substr(0, slash));
            }
            list->AddItem(new InputRow(name.c_str()), parent);
        }
        windows.push_back(std::make_unique<TestWindow>());
        windows.back()->Adopt(list);
        list->LayoutItems(true);
        return list;
    }
    static UIListItem* Find(UIList* list, const std::string& name)
    {
        for (int i = 0; i < list->CountItems(); ++i)
            if (name == list->ItemAt(i)->searchText.String()) return list->ItemAt(i);
        return nullptr;
    }
    static std::string Selected(UIList* list)
    {
        std::string out;
        for (const UIListItem* row : list->GetSelectedItems())
            out += (out.empty() ? "" : " ") + std::string(row->searchText.String());
        return out;
    }
    static std::string Order(UIList* list)
    {
        std::string out;
        for (int i = 0; i < list->CountItems(); ++i)
            out += (out.empty() ? "" : " ") + std::string(list->ItemAt(i)->searchText.String());
        return out;
    }
    // The default lands in the middle of the row: row 3 starts at 54, so the press is at y 62.
    static PPoint InRow(int row, float dy = 8) { return {100, 18.0f * float(row) + dy}; }

    std::vector<std::unique_ptr<TestWindow>> windows;
    std::vector<std::unique_ptr<UIList>> lists;
};

TEST_F(ListInput, ClicksSelectByModifiers)
{
    struct row
    {
        const char* what;
        uint32_t flags;
        std::vector<int> before;
        int clicked;
        int buttons, clicks, modifiers;
        const char* after;
        std::vector<std::pair<int, int>> calls;
    };
    // Each case lists the exact reports as code and row: 1 for a double click, 2 for a new
    // selection, 3 for a deselected row, 4 for a secondary click and 5 for a press on a row
    // already selected. Plain replacement of A and B by D reports 2 alone, while narrowing A and D
    // to D first reports the 3 for A.
    const row rows_[] = {
        {"plain click", 0, {0, 1}, 3, 1, 1, 0, "D", {{2, 3}}},
        {"Ctrl adds", 0, {0, 1}, 3, 1, 1, 0x2, "A B D", {{2, 3}}},
        {"Shift extends from the nearest", 0, {0}, 3, 1, 1, 0x1, "A B C D", {{2, 3}}},
        {"Shift in a single-selection list is a plain click",
         UIL_SINGLE_SELECTION,
         {0},
         3,
         1,
         1,
         0x1,
         "D",
         {{2, 3}}},
        {"click on a selected row narrows the selection", 0, {0, 3}, 3, 1, 1, 0, "D", {{3, 0}, {5, 3}}},
        {"Ctrl on a selected row deselects it", 0, {0, 3}, 3, 1, 1, 0x2, "A", {{3, 3}}},
        {"double click reports only", 0, {0}, 2, 1, 2, 0, "A", {{1, 2}}},
        {"secondary double click is a double click", 0, {0}, 2, 2, 2, 0, "A", {{1, 2}}},
        {"... unless it counts as a secondary click",
         UIL_RIGHT_DOUBLE_CLICK_IS_RIGHT_CLICK,
         {0},
         2,
         2,
         2,
         0,
         "A",
         {{4, 2}}},
        {"secondary click", 0, {0}, 2, 2, 1, 0, "A", {{4, 2}}},
        {"secondary click that selects", UIL_RIGHT_CLICK_SELECTS, {0}, 2, 2, 1, 0, "C", {{4, 2}}},
        {"triple click does nothing", 0, {0}, 2, 1, 3, 0, "A", {}},
    };
    for (const row& r : rows_)
    {
        UIList* list = Make(r.flags, {"A", "B", "C", "D", "E"});
        for (int i : r.before)
            list->ItemAt(i)->Activate();
        gInputCalls.clear();
        list->ItemAt(r.clicked)->MouseDown(InRow(r.clicked), r.buttons, r.clicks, r.modifiers);
        EXPECT_EQ(Selected(list), r.after) << r.what;
        EXPECT_EQ(gInputCalls, r.calls) << r.what;
        EXPECT_EQ(UIList::PressedRow(), nullptr) << r.what;
    }
}

TEST_F(ListInput, PressOnASelectedRowKeepsTheSelectionWhenItBecomesADrag)
{
    UIList* list = Make(UIL_DRAG_ROWS | UIL_DRAG_SELECTION, {"A", "B", "C"});
    list->ItemAt(0)->Activate();
    list->ItemAt(2)->Activate();
    windows.back()->dragStarts = true;
    // Narrowing to the pressed row has to wait until the press turns out not to be a drag;
    // otherwise A would drop out of the rows being dragged.
    list->ItemAt(2)->MouseDown(InRow(2), 1, 1, 0);
    EXPECT_EQ(Selected(list), "A C");
    PMessage drag;
    list->BuildDragMessage(list->ItemAt(2), &drag);
    void* first = nullptr;
    void* second = nullptr;
    // A value no row index can have, so a missing field cannot pass for an index.
    int32_t oldIndex = -5;
    EXPECT_EQ(drag.what, 0x55496C69u);
    EXPECT_EQ(drag.FindPointer("itemptr", &first, 0), 0);
    EXPECT_EQ(drag.FindPointer("itemptr", &second, 1), 0);
    EXPECT_EQ(first, list->ItemAt(0));
    EXPECT_EQ(second, list->ItemAt(2));
    EXPECT_EQ(drag.FindInt32("old_index", &oldIndex), 0);
    EXPECT_EQ(oldIndex, 2);

    windows.back()->dragStarts = false;
    list->ItemAt(2)->MouseDown(InRow(2), 1, 1, 0);
    EXPECT_EQ(Selected(list), "C") << "released without a drag";
}

TEST_F(ListInput, ExpanderClicksAndCtrlTogglesTheChildren)
{
    UIList* list = Make(0, {"A", "A/a1", "a1/x", "A/a2", "a2/y", "B"});
    UIListItem* a = list->ItemAt(0);
    // The box is relative to the row's top. A starts at y 0, so nothing is added here; for B
    // further down the frame's top has to be.
    const PPoint expander{a->expanderBox[0] + 1, a->expanderBox[1] + 1};
    a->MouseDown(expander, 1, 1, 0x2);
    EXPECT_TRUE(a->expanded) << "Ctrl acts on the children";
    EXPECT_FALSE(Find(list, "a1")->expanded);
    EXPECT_FALSE(Find(list, "a2")->expanded);
    a->MouseDown(expander, 1, 1, 0);
    EXPECT_FALSE(a->expanded);
    EXPECT_TRUE(Find(list, "B")->visible);
    EXPECT_EQ(Selected(list), "") << "an expander click selects nothing";
    UIListItem* b = Find(list, "B");
    b->MouseDown({b->expanderBox[0] + 1, b->GetFrame().top + b->expanderBox[1] + 1}, 1, 1, 0);
    EXPECT_EQ(Selected(list), "B") << "a row without children has no expander";
}

TEST_F(ListInput, EmptyClickAndRubberBand)
{
    UIList* list = Make(UIL_CLICK_EMPTY_DESELECTS, {"A", "B"});
    list->ItemAt(0)->Activate();
    list->MouseDown({100, 120}, 1, 1, 0);
    EXPECT_EQ(Selected(list), "");
    // The press at y 120 is below B, which ends at 34. The deselected row is reported first, then
    // code 7 for the empty area.
    EXPECT_EQ(gInputCalls, (std::vector<std::pair<int, int>>{{3, 0}, {7, 0}}));

    struct row
    {
        const char* what;
        std::vector<PPoint> track;
        const char* after;
    };
    // Rows A-F at 0, 18, ..., 90; the band starts in C.
    const row rows_[] = {
        {"down to E", {{100, 80}}, "C D E"},
        {"down to E and back to D", {{100, 80}, {100, 60}}, "C D"},
        {"up to A", {{100, 2}}, "A B C"},
        {"below the rows takes the last", {{100, 140}}, "C D E F"},
        {"a band of no width leaves the rows: nothing", {{100, 80}, {60, 80}}, ""},
        {"and back again", {{100, 80}, {60, 80}, {100, 80}}, "C D E"},
    };
    // The band starts at y 40, inside C at 36 to 52. Going down to 80 reaches E at 72 to 88, and
    // coming back to 60 ends in D at 54 to 70, so E is given up again.
    for (const row& r : rows_)
    {
        UIList* band = Make(UIL_RUBBER_BAND, {"A", "B", "C", "D", "E", "F"}, {0, 0, 250, 150});
        // F is selected beforehand to show that the band replaces the old selection: F is in the
        // result only where the band reaches it.
        band->ItemAt(5)->Activate();
        windows.back()->trackPoints = r.track;
        band->MouseDown({60, 40}, 1, 1, 0);
        EXPECT_EQ(Selected(band), r.after) << r.what;
        EXPECT_FALSE(band->rubberBandActive);
    }
}

TEST_F(ListInput, InsertionLineFollowsTheHalfRow)
{
    UIList* list = Make(UIL_ACCEPT_ROW_DROPS, {"A", "B", "C"});
    PMessage drag(0x55496C69);
    struct row
    {
        PPoint where;
        UITransitMode mode;
        bool message;
        int indicator;
        bool after;
    };
    // Rows are 16 high, so y 2 is in the upper half of A and gives a line before it, while y 8
    // already counts as the lower half and gives one after. At y 140, below the rows, the line
    // goes after the last. Leaving the list or moving without a drag message clears it.
    const row rows_[] = {
        {{50, 2}, UI_TRANSIT_INSIDE, true, 0, false},   {{50, 8}, UI_TRANSIT_INSIDE, true, 0, true},
        {{50, 20}, UI_TRANSIT_INSIDE, true, 1, false},  {{50, 140}, UI_TRANSIT_INSIDE, true, 2, true},
        {{50, 20}, UI_TRANSIT_EXITED, true, -1, false}, {{50, 20}, UI_TRANSIT_INSIDE, false, -1, false},
    };
    for (const row& r : rows_)
    {
        list->MouseMoved(r.where, r.mode, r.message ? &drag : nullptr);
        EXPECT_EQ(list->dropIndicatorRow, r.indicator) << r.where.y;
        if (r.indicator >= 0)
        {
            EXPECT_EQ(list->dropAfter, r.after) << r.where.y;
        }
    }
    // The last two moves cleared the shown line, yet the row of the last valid one is remembered.
    EXPECT_EQ(list->lastDropIndicatorRow, 2) << "kept for the drop";
}

TEST_F(ListInput, ReorderDropCountsVisibleRows)
{
    UIList* list = Make(UIL_ACCEPT_ROW_DROPS, {"A", "A/a1", "B", "C", "D"});
    list->SetExpanded(list->ItemAt(0), false); // a1 hidden: visible rows A B C D
    PMessage drag(0x55496C69);
    drag.AddPointer("itemptr", Find(list, "D"));
    list->MouseMoved({50, 20}, UI_TRANSIT_INSIDE, &drag); // B (visible row 1), before it
    // The row index counts the hidden a1, so visible row 1 is index 2.
    ASSERT_EQ(list->dropIndicatorRow, 2);
    drag.AddPoint("drop_point", {50, 20});
    std::vector<int> moved;
    // The callback gets the same full index as its destination, along with the number of moved
    // rows.
    list->onRowsMoved = [&](TList<UIListItem*>* rows, int destination) {
        moved = {rows->CountItems(), destination};
    };
    list->MessageDropped({50, 20}, &drag);
    // The row lands where the line was shown, before B, whatever rows are hidden above it.
    EXPECT_EQ(Order(list), "A a1 D B C");
    EXPECT_EQ(moved, (std::vector<int>{1, 2}));
    EXPECT_EQ(list->dropIndicatorRow, -1);
}

std::vector<std::string> gForeignRows;

void TakeForeign(UIList*, PPoint*, TList<UIListItem*>* rows, PMessage*)
{
    for (UIListItem* row : *rows)
        gForeignRows.push_back(row->searchText.String());
}

TEST_F(ListInput, RowsOfAnotherListArriveThroughTheForeignCallback)
{
    gForeignRows.clear();
    UIList* from = Make(UIL_DRAG_ROWS, {"A", "B"});
    UIList* to = Make(UIL_ACCEPT_ROW_DROPS, {"X"}, {0, 0, 200, 150});
    to->foreignDropCallback = TakeForeign;
    PMessage drag(0x55496C69);
    drag.AddPointer("itemptr", from->ItemAt(1));
    drag.AddPoint("drop_point", {50, 5});
    to->MouseMoved({50, 5}, UI_TRANSIT_INSIDE, &drag);
    to->MessageDropped({50, 5}, &drag);
    EXPECT_EQ(gForeignRows, std::vector<std::string>{"B"});
    EXPECT_EQ(Order(from), "A B") << "the source list decides what to do";
    EXPECT_EQ(Order(to), "X");
}

} // namespace
