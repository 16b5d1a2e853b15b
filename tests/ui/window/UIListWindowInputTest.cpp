// The list and its scroll bar in a real window on both platforms: presses go through the window's dispatch,
// and the bar's paging and thumb drag run in the window's own local loops on a scripted clock.
#include "framework/PDrawSurface.h"
#include "tests/ui/window/MouseSuite.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/toolkit/UITabGroup.h"

#include <chrono>
#include <thread>

namespace
{

std::vector<std::pair<int, int>> gWindowListCalls;

void RecordWindowList(UIList*, int code, int index)
{
    gWindowListCalls.emplace_back(code, index);
}

class WindowRow : public UIListItem
{
public:
    WindowRow() : UIListItem(nullptr, nullptr) { SetSizeLimits(1, 64000, 16, 16, 0, 0); }
};

template <typename Kind> struct ListInWindow : MouseSuite<Kind>
{
    UIScrollGroup* group = nullptr;
    UIList* list = nullptr;

    // A 200 x 100 scroll group filling the window, its list of 60 rows (18 units a row with the gap).
    void Build()
    {
        gWindowListCalls.clear();
        list = new UIList(0, RecordWindowList);
        for (int i = 0; i < 60; ++i)
            list->AddItem(new WindowRow, nullptr);
        group = new UIScrollGroup(0, "browser", 0, 2, list);
        this->root->AddChild(group, -1);
        group->SetFrame({0, 0, 200, 100});
        group->PlaceChildren(group->GetFrame());
        list->LayoutItems(true);
        this->window->RedrawAll();
        this->window->DrawInto(this->window->GetBounds());
    }
    float Scroll() { return list->DataPosition()->scroll.y; }
};
TYPED_TEST_SUITE(ListInWindow, MouseKinds, KitKindNames);

TYPED_TEST(ListInWindow, ClickOnARowSelectsItAndReports)
{
    this->Build();
    this->Click(50, 3 * 18 + 8);
    EXPECT_EQ(this->list->SelectedIndex(0), 3);
    EXPECT_EQ(gWindowListCalls, (std::vector<std::pair<int, int>>{{2, 3}}));
    this->Click(50, 3 * 18 + 8);
    EXPECT_EQ(gWindowListCalls.back(), std::make_pair(5, 3)) << "a click on the selected row";
}

TYPED_TEST(ListInWindow, TrackPagesAt200ThenEvery100Milliseconds)
{
    this->Build();
    // Pressed in the track below the thumb (the track runs from 14 to 86, between the arrow boxes).
    this->StartScript({{450000, this->Button(false, 193, 60)}});
    this->Feed(this->Button(true, 193, 60));
    EXPECT_EQ(this->Scroll(), 400) << "four pages of 100: at 0, 200, 300 and 400 ms";
}

TYPED_TEST(ListInWindow, ThumbDragScrollsTheList)
{
    this->Build();
    // The thumb is 14 long at the top of a 72-unit track; grabbed 6 below its top.
    this->StartScript(
        {{20000, this->Event(KitEventType::MouseMoved, 193, 50)}, {60000, this->Button(false, 193, 50)}});
    this->Feed(this->Button(true, 193, 20));
    EXPECT_EQ(this->Scroll(), 506);
    EXPECT_EQ(this->list->ItemAt(0)->GetFrame().top, -506) << "the rows follow the scroll";
}

TYPED_TEST(ListInWindow, TabClickThroughTheWindow)
{
    auto* tabs = new UITabGroup(0);
    for (const char* name : {"Chords", "Scales", "Rhythms"})
        tabs->AddTab(name, new UIElement(VERTICAL, name, 0, 0), nullptr);
    this->root->AddChild(tabs, -1);
    tabs->SetFrame({0, 0, 200, 100});
    tabs->LayoutPages(tabs->GetFrame());
    const PRect second = tabs->TabAt(1)->bitmap->Bounds();
    this->Click(second.left + second.Width() / 2, second.top + second.Height() / 2);
    EXPECT_EQ(tabs->GetSelectedTab(), 1);
    EXPECT_TRUE(tabs->TabAt(0)->page->IsHidden());
    EXPECT_FALSE(tabs->TabAt(1)->page->IsHidden());
}

} // namespace

namespace
{

// A tree of three parents with one child each; A and C may be opened by hovering, B may not.
template <typename Kind> struct HoverInWindow : MouseSuite<Kind>
{
    UIList* list = nullptr;
    UIListItem* rows[3] = {};
    PMessage drag{0x55496C69}; // 'UIli'

    void SetUp() override
    {
        MouseSuite<Kind>::SetUp();
        if (this->IsSkipped()) return;
        list = new UIList(UIL_ACCEPT_ROW_DROPS);
        for (int i = 0; i < 3; ++i)
        {
            rows[i] = list->AddItem(new WindowRow, nullptr);
            list->AddItem(new WindowRow, rows[i]);
            list->SetExpanded(rows[i], false);
        }
        rows[0]->expandable = true;
        rows[2]->expandable = true;
        list->hoverExpand = true;
        list->hoverDelay = 30000;
        this->root->AddChild(list, -1);
        list->SetFrame({0, 0, 200, 100});
        list->LayoutItems(true);
    }
    // Rows are 18 units apart while closed.
    void HoverRow(int row, PMessage* message)
    {
        ASSERT_TRUE(this->window->LockWindow());
        list->MouseMoved(PPoint(50, static_cast<float>(row * 18 + 8)), UI_TRANSIT_INSIDE, message);
        this->window->UnlockWindow();
    }
    bool Expanded(int row)
    {
        EXPECT_TRUE(this->window->LockWindow());
        const bool expanded = rows[row]->expanded;
        this->window->UnlockWindow();
        return expanded;
    }
    // Waits (bounded) for the row to open; false when it did not within five seconds (the window's timer
    // thread may first sleep a whole tick of up to a second).
    bool OpensSoon(int row)
    {
        for (int i = 0; i < 500; ++i)
        {
            if (Expanded(row)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};
TYPED_TEST_SUITE(HoverInWindow, MouseKinds, KitKindNames);

TYPED_TEST(HoverInWindow, ADragRestingOnAnExpandableRowOpensIt)
{
    this->HoverRow(0, &this->drag);
    EXPECT_TRUE(this->OpensSoon(0));
    EXPECT_FALSE(this->Expanded(2));
}

TYPED_TEST(HoverInWindow, OnlyExpandableRowsOpenAndOnlyDuringADrag)
{
    // An ordinary parent row, and an expandable one hovered without a drag: neither opens.
    this->HoverRow(1, &this->drag);
    this->HoverRow(2, nullptr);
    // Back over the ordinary row with the drag: its timer is the only one running, and it does nothing.
    this->HoverRow(1, &this->drag);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(this->Expanded(1));
    EXPECT_FALSE(this->Expanded(2));
}

TYPED_TEST(HoverInWindow, MovingOnBeforeTheDelayCancelsTheTimer)
{
    this->list->hoverDelay = 100000;
    this->HoverRow(0, &this->drag);
    this->HoverRow(2, &this->drag);
    EXPECT_TRUE(this->OpensSoon(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(this->Expanded(0)) << "the first row's timer was removed when the pointer moved on";
}

TYPED_TEST(HoverInWindow, AListOrRowDeletedBeforeTheTimerFiresIsLeftAlone)
{
    // The hovered row goes before its timer fires: the timer finds no row to open.
    this->HoverRow(0, &this->drag);
    ASSERT_TRUE(this->window->LockWindow());
    this->list->RemoveItem(this->rows[0], true);
    this->list->LayoutItems(true);
    this->window->UnlockWindow();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(this->Expanded(1));
    EXPECT_FALSE(this->Expanded(2));
    // The list goes with a timer pending (C is now the second row).
    this->HoverRow(1, &this->drag);
    ASSERT_TRUE(this->window->LockWindow());
    this->root->RemoveChild(this->list);
    this->list = nullptr;
    this->window->UnlockWindow();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

} // namespace
