// The list and its scroll bar in a real window on both platforms: presses go through the window's dispatch,
// and the bar's paging and thumb drag run in the window's own local loops on a scripted clock.
#include "framework/PDrawSurface.h"
#include "tests/ui/window/MouseSuite.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/toolkit/UITabGroup.h"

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
