#include "ui/toolkit/UIScrollGroup.h"

#include "framework/PDrawSurface.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "tests/ui/toolkit/WidgetCanvas.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIScrollbar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

class ScrollGroup : public DarkV5Widgets
{
protected:
    void TearDown() override
    {
        if (group != nullptr && group->Window() != nullptr) UIElement::SetWindow(group, nullptr);
        owned.reset();
        DarkV5Widgets::TearDown();
    }
    UIScrollGroup* Make(int32_t flags, int32_t hMode, int32_t vMode, UIElement* content = nullptr)
    {
        if (content == nullptr) content = new CountingElement("content");
        group = new UIScrollGroup(flags, "group", hMode, vMode, content);
        owned.reset(group);
        return group;
    }

    TestWindow window;
    std::unique_ptr<UIScrollGroup> owned;
    UIScrollGroup* group = nullptr;
};

// The bars are 14 thick at the default font size; the group is 300 x 200 at (10, 20).
TEST_F(ScrollGroup, PlacesBarsAndContentByTheirModes)
{
    struct row
    {
        const char* what;
        int32_t flags;
        int32_t hMode, vMode;
        float extraWidth;
        PRect hbar, vbar, content;
    };
    const PRect none;
    const row rows[] = {
        {"no bars", 0, 0, 0, 0, none, none, {10, 20, 310, 220}},
        {"left", 0, 0, 1, 0, none, {10, 20, 24, 220}, {24, 20, 310, 220}},
        {"right", 0, 0, 2, 0, none, {296, 20, 310, 220}, {10, 20, 296, 220}},
        {"right, room for the resize corner",
         UISG_WINDOW_RESIZER,
         0,
         2,
         0,
         none,
         {296, 20, 310, 206},
         {10, 20, 296, 220}},
        {"top", 0, 1, 0, 0, {10, 20, 310, 34}, none, {10, 34, 310, 220}},
        {"bottom", 0, 2, 0, 0, {10, 206, 310, 220}, none, {10, 20, 310, 206}},
        {"bottom after extras", 0, 2, 0, 30, {40, 206, 310, 220}, none, {10, 20, 310, 206}},
        {"bottom, room for the resize corner",
         UISG_WINDOW_RESIZER,
         2,
         0,
         0,
         {10, 206, 296, 220},
         none,
         {10, 20, 310, 206}},
        {"top and left", 0, 1, 1, 0, {24, 20, 310, 34}, {10, 34, 24, 220}, {24, 34, 310, 220}},
        {"top and right", 0, 1, 2, 0, {10, 20, 296, 34}, {296, 34, 310, 220}, {10, 34, 296, 220}},
        {"bottom and left", 0, 2, 1, 0, {24, 206, 310, 220}, {10, 20, 24, 206}, {24, 20, 310, 206}},
        {"bottom and right", 0, 2, 2, 0, {10, 206, 296, 220}, {296, 20, 310, 206}, {10, 20, 296, 206}},
        {"bottom and right after extras",
         0,
         2,
         2,
         30,
         {40, 206, 296, 220},
         {296, 20, 310, 206},
         {10, 20, 296, 206}},
        {"a border all round", UISG_BORDER_ALL, 0, 2, 0, none, {295, 21, 309, 219}, {11, 21, 295, 219}},
    };
    for (const row& r : rows)
    {
        Make(r.flags, r.hMode, r.vMode);
        group->extraWidth = r.extraWidth;
        group->SetFrame({10, 20, 310, 220});
        group->PlaceChildren(group->GetFrame());
        if (r.hMode != 0)
        {
            EXPECT_EQ(group->hbar->GetFrame(), r.hbar) << r.what;
        }
        if (r.vMode != 0)
        {
            EXPECT_EQ(group->vbar->GetFrame(), r.vbar) << r.what;
        }
        EXPECT_EQ(group->content->GetFrame(), r.content) << r.what;
        EXPECT_EQ(group->GetContentRect(), r.content) << r.what;
        EXPECT_EQ(group->hbar->IsHidden(), r.hMode == 0) << r.what;
        EXPECT_EQ(group->vbar->IsHidden(), r.vMode == 0) << r.what;
    }
}

TEST_F(ScrollGroup, BorderSidesComeFromTheFirstBorderBit)
{
    struct row
    {
        int32_t flags;
        bool left, top, right, bottom;
    };
    const row rows[] = {
        {UISG_BORDER_NO_RIGHT, true, true, false, true},
        {UISG_BORDER_NO_BOTTOM, true, true, true, false},
        {UISG_BORDER_TOP_LEFT, true, true, false, false},
        {UISG_BORDER_BOTTOM, false, false, false, true},
        {UISG_BORDER_ALL, true, true, true, true},
        {UISG_BORDER_ALL | UISG_BORDER_TOP_LEFT, true, true, false, false},
    };
    for (const row& r : rows)
    {
        Make(r.flags, 0, 2);
        UIBorder* border = group->Border();
        ASSERT_NE(border, nullptr) << r.flags;
        EXPECT_EQ(group->ChildAt(0), border) << "the border is the first child";
        EXPECT_EQ(border->leftToken != 0, r.left) << r.flags;
        EXPECT_EQ(border->topToken != 0, r.top) << r.flags;
        EXPECT_EQ(border->rightToken != 0, r.right) << r.flags;
        EXPECT_EQ(border->bottomToken != 0, r.bottom) << r.flags;
        EXPECT_TRUE(border->HasFlags(UI_SCROLLGROUP_BORDER_SPECIAL_HANDLING));
    }
    Make(0, 0, 2);
    EXPECT_EQ(group->Border(), nullptr);
    EXPECT_EQ(group->ChildAt(0), group->hbar);
    EXPECT_EQ(group->ChildAt(2), group->content);
}

TEST_F(ScrollGroup, WheelGoesToTheBarOfItsAxisEvenWhenHidden)
{
    Make(0, 0, 2);
    window.Adopt(group);
    group->SetFrame({0, 0, 214, 200});
    group->PlaceChildren(group->GetFrame());
    group->content->SetDataRect({0, 0, 200, 200}, false);
    group->MouseWheel({50, 50}, 1, 0x1);
    EXPECT_NE(group->hbar->wheel.velocity.load(), 0) << "Shift: the hidden horizontal bar";
    EXPECT_EQ(group->vbar->wheel.velocity.load(), 0);
    group->hbar->wheel.Clear();
    group->MouseWheel({50, 50}, 1, 0);
    EXPECT_NE(group->vbar->wheel.velocity.load(), 0);
    EXPECT_EQ(group->hbar->wheel.velocity.load(), 0);
    // Nothing to scroll: the step ends at once without moving.
    group->vbar->wheel.velocity = -10;
    EXPECT_FALSE(group->vbar->ApplyWheelStep());
    EXPECT_EQ(group->content->DataPosition()->scroll, PPoint(0, 0));
}

TEST_F(ScrollGroup, ContentWidthFollowsTheViewportInContentMode)
{
    auto* content = new CountingElement("content");
    content->SetFrame({0, 0, 500, 800});
    content->SetSizeLimits(1, 64000, 800, 64000, 0, 0);
    Make(UISG_CONTENT_MODE | UISG_CONTENT_WIDTH_FOLLOWS | UISG_CONTENT_HEIGHT_AT_LEAST, 0, 2, content);
    for (float width : {214.0f, 114.0f})
    {
        group->SetFrame({0, 0, width, 300});
        group->PlaceChildren(group->GetFrame());
        EXPECT_EQ(content->GetFrame().Width(), width - 14) << width;
        EXPECT_EQ(content->GetFrame().Height(), 800) << width;
        EXPECT_EQ(content->DataPosition()->dataRect, PRect(0, 0, width - 14, 300)) << "the viewport";
        EXPECT_TRUE(group->hbar->IsEverythingVisible()) << "only vertical scrolling is left";
        EXPECT_FALSE(group->vbar->IsEverythingVisible());
    }
    // A scroll moves the content at the next draw, once.
    content->SetContentScroll({0, 100}, true);
    PDrawSurface canvas = Canvas(120, 300);
    DrawElement(&canvas, group);
    EXPECT_EQ(content->GetFrame().top, -100);
    EXPECT_EQ(group->lastContentScroll, PPoint(0, 100));
}

// Content mode, the content's width following the viewport, with the bottom bar as needed: the content is
// never narrower than its least width; below it the bar shows, the content scrolls sideways and the group
// grows by the bar so its rows stay in view (the layout above is asked to run again); a wide enough group
// loses the bar and its growth again, and a sideways scroll no longer needed goes back to the start.
TEST_F(ScrollGroup, ContentModeScrollsSidewaysBelowTheContentsLeastWidth)
{
    auto* content = new CountingElement("content");
    content->SetFrame({0, 0, 10, 100});
    content->SetSizeLimits(600, 64000, 100, 100, 0, 0);
    Make(UISG_CONTENT_MODE | UISG_CONTENT_WIDTH_FOLLOWS | UISG_HORIZONTAL_AS_NEEDED, 0, 2, content);
    group->SetLimits(1, 64000, 100, 100);
    struct size_case
    {
        float width;
        bool hbar;
        float contentWidth;
        bool relayout;
    };
    // The bars are 14 thick: a 400-pixel group leaves a 386-pixel viewport, an 800-pixel one 786.
    for (const size_case& c : {size_case{400, true, 600, true}, size_case{500, true, 600, false},
                               size_case{800, false, 786, true}, size_case{400, true, 600, true}})
    {
        SCOPED_TRACE(std::to_string(int(c.width)));
        group->SetFrame({0, 0, c.width, group->MaxHeight()});
        EXPECT_EQ(group->PlaceChildren(group->GetFrame()), c.relayout);
        group->CalculateGroupLimits();
        EXPECT_EQ(!group->hbar->IsHidden(), c.hbar);
        EXPECT_EQ(content->GetFrame().Width(), c.contentWidth);
        EXPECT_EQ(group->MinHeight(), c.hbar ? 114 : 100);
        EXPECT_EQ(group->MaxHeight(), c.hbar ? 114 : 100);
        EXPECT_EQ(group->PreferredHeight(), c.hbar ? 114 : 100);
        if (!c.hbar) continue;
        // Laid out again at the height it asks for: the viewport above the bar holds the content's height.
        group->SetFrame({0, 0, c.width, group->MaxHeight()});
        EXPECT_FALSE(group->PlaceChildren(group->GetFrame()));
        EXPECT_EQ(group->hbar->GetFrame(), PRect(0, 100, c.width - 14, 114));
        EXPECT_EQ(group->GetContentRect().Height(), 100);
        EXPECT_FALSE(group->hbar->IsEverythingVisible());
    }
    content->SetContentScroll({150, 0}, true);
    group->PlaceChildren(group->GetFrame());
    EXPECT_EQ(content->GetFrame().left, -150) << "scrolled sideways";
    group->SetFrame({0, 0, 800, 114});
    group->PlaceChildren(group->GetFrame());
    EXPECT_TRUE(group->hbar->IsHidden());
    EXPECT_EQ(content->DataPosition()->scroll.x, 0);
    EXPECT_EQ(content->GetFrame().left, 0);
}

// A list whose element row cannot be squeezed to its width: the row keeps its least width, the list's data
// is as wide as that row, and the group's bottom bar shows while the viewport is narrower; scrolled sideways,
// the row moves left. In a wide enough group the bar goes again and the data is the list's own width.
TEST_F(ScrollGroup, AListsRowWiderThanTheViewportScrollsSideways)
{
    auto* list = new UIList(UIL_SINGLE_SELECTION);
    auto* row = new CountingElement("row");
    row->SetSizeLimits(600, 64000, 20, 20, 1, 0);
    list->AddElement(row, nullptr);
    Make(UISG_HORIZONTAL_AS_NEEDED, 0, 2, list);
    struct size_case
    {
        float width;
        bool hbar;
    };
    // The bars are 14 thick: a 400-pixel group leaves the list 386, an 800-pixel one 786.
    for (const size_case& c : {size_case{400, true}, size_case{800, false}, size_case{400, true}})
    {
        SCOPED_TRACE(std::to_string(int(c.width)));
        group->SetFrame({0, 0, c.width, 200});
        group->PlaceChildren(group->GetFrame());
        EXPECT_EQ(!group->hbar->IsHidden(), c.hbar);
        EXPECT_EQ(list->GetFrame().Height(), c.hbar ? 186 : 200);
        // The row starts past the list's expander column.
        const float inset = row->GetFrame().left - list->GetFrame().left;
        EXPECT_GT(inset, 0);
        EXPECT_EQ(row->GetFrame().Width(), c.hbar ? 600 : 786 - inset);
        ASSERT_NE(list->DataPosition(), nullptr);
        EXPECT_EQ(list->DataPosition()->dataRect.Width(), c.hbar ? inset + 600 : 786);
    }
    const float inset = row->GetFrame().left - list->GetFrame().left;
    list->UpdateMousePosition({100, 0}, true);
    list->LayoutItems(true);
    EXPECT_EQ(row->GetFrame().left, inset - 100);
    // No further than the row's end.
    list->UpdateMousePosition({1000, 0}, true);
    list->LayoutItems(true);
    EXPECT_EQ(row->GetFrame().left, 386 - 600);
}

// Fill or scroll: the content fills a viewport larger than its least size with no bar; in a smaller one it
// keeps its least size in that direction and a bar for it comes, which goes again when the group grows. The
// group asks for no least size of its own.
TEST_F(ScrollGroup, FillOrScrollFillsALargeViewportAndScrollsASmallOne)
{
    auto* content = new CountingElement("content");
    content->SetSizeLimits(500, 64000, 300, 64000, 1, 1);
    Make(UISG_FILL_OR_SCROLL, 0, 0, content);
    group->CalculateGroupLimits();
    EXPECT_LE(group->MinWidth(), 1);
    EXPECT_LE(group->MinHeight(), 1);
    struct row
    {
        float width, height;
        bool hbar, vbar;
        PRect content;
    };
    // The bars are 14 thick; a bar for one direction can make the other one short of room too.
    const row rows[] = {
        {800, 600, false, false, {0, 0, 800, 600}}, {400, 600, true, false, {0, 0, 500, 586}},
        {800, 200, false, true, {0, 0, 786, 300}},  {510, 250, true, true, {0, 0, 500, 300}},
        {400, 310, true, true, {0, 0, 500, 300}},   {800, 600, false, false, {0, 0, 800, 600}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(std::to_string(int(r.width)) + " x " + std::to_string(int(r.height)));
        group->SetFrame({0, 0, r.width, r.height});
        group->PlaceChildren(group->GetFrame());
        EXPECT_EQ(!group->hbar->IsHidden(), r.hbar);
        EXPECT_EQ(!group->vbar->IsHidden(), r.vbar);
        EXPECT_EQ(content->GetFrame(), r.content);
        const PRect view = group->GetContentRect();
        EXPECT_EQ(view.Width(), r.width - (r.vbar ? 14 : 0));
        EXPECT_EQ(view.Height(), r.height - (r.hbar ? 14 : 0));
    }
    // Scrolled to the far corner, the content's right and bottom edges meet the viewport's; a larger
    // viewport takes the scroll back.
    group->SetFrame({0, 0, 400, 200});
    group->PlaceChildren(group->GetFrame());
    content->SetContentScroll({1000, 1000}, true);
    PDrawSurface canvas = Canvas(400, 200);
    DrawElement(&canvas, group);
    EXPECT_EQ(content->GetFrame().right, 386);
    EXPECT_EQ(content->GetFrame().bottom, 186);
    group->SetFrame({0, 0, 800, 600});
    group->PlaceChildren(group->GetFrame());
    EXPECT_EQ(content->GetFrame(), PRect(0, 0, 800, 600));
}

// A group whose least height follows the width it was last laid out at, as a row that breaks into more
// lines below some width does.
class NarrowGrowsTaller : public UIElement
{
public:
    NarrowGrowsTaller() : UIElement(VERTICAL, "content", 0, 0) {}
    void CalculateGroupLimits() override
    {
        const float least = laidOutWidth < 300 ? 400 : 200;
        SetLimits(250, 64000, least, 64000);
        SetPreferredSize(500, least);
    }
    bool LayoutChildren(float width, float) override
    {
        laidOutWidth = width;
        return false;
    }
    float laidOutWidth = 1000;
};

// Fill or scroll within a room: the group asks for its content's least and preferred sizes, each no more than
// the room it is given, so that a holder with room enough lays the content out as it would without the
// group, and one with less room scrolls it; a room lower than the content adds the upright bar's width.
// Content that asks for more once laid out at a new width is reported as a change; measured again, the group
// asks for the new size up to the room.
TEST_F(ScrollGroup, FillOrScrollInARoomAsksForTheContentUpToTheRoom)
{
    auto* content = new NarrowGrowsTaller;
    Make(UISG_FILL_OR_SCROLL | UISG_CONTENT_SIZE_IN_ROOM, 0, 0, content);
    struct row
    {
        PPoint room;
        PRect limits; // least width and height, preferred width and height
    };
    const row rows[] = {{{64000, 64000}, {250, 200, 500, 200}},
                        {{400, 150}, {264, 150, 400, 150}},
                        {{600, 150}, {264, 150, 514, 150}},
                        {{100, 64000}, {100, 200, 100, 200}}};
    for (const row& r : rows)
    {
        SCOPED_TRACE(std::to_string(int(r.room.x)) + " x " + std::to_string(int(r.room.y)));
        group->SetRoom(r.room.x, r.room.y);
        group->CalculateGroupLimits();
        EXPECT_EQ(
            PRect(group->MinWidth(), group->MinHeight(), group->PreferredWidth(), group->PreferredHeight()),
            r.limits);
    }
    group->SetRoom(400, 150);
    group->CalculateGroupLimits();
    // The upright bar takes 14 of the 400: laid out 386 wide, the content keeps its height.
    group->SetFrame({0, 0, 400, 150});
    EXPECT_FALSE(group->PlaceChildren(group->GetFrame()));
    EXPECT_FALSE(group->vbar->IsHidden());
    EXPECT_EQ(content->GetFrame().Height(), 200);
    // Laid out 266 wide it asks for 400: a change; placed again with the new limits it is that high.
    group->SetFrame({0, 0, 280, 150});
    EXPECT_TRUE(group->PlaceChildren(group->GetFrame()));
    group->CalculateGroupLimits();
    EXPECT_EQ(group->MinHeight(), 150);
    EXPECT_FALSE(group->PlaceChildren(group->GetFrame()));
    EXPECT_EQ(content->GetFrame().Height(), 400);
    EXPECT_TRUE(group->hbar->IsHidden()) << "266 holds the content's least width";
}

TEST_F(ScrollGroup, LimitsAddTheBarsAndTheBorder)
{
    struct row
    {
        const char* what;
        int32_t flags;
        int32_t hMode, vMode;
        uint32_t widthEntry;
        bool collapsed;
        float minW, minH;
    };
    const row rows[] = {
        {"right bar", 0, 0, 2, 0, false, 114, 50},
        {"both bars and a border", UISG_BORDER_ALL, 2, 2, 0, false, 116, 66},
        {"width entry 40", 0, 0, 2, 40, false, 140, 50},
        {"width entry 1 gives 16", 0, 0, 2, 1, false, 116, 50},
        {"auto-collapsed bar adds 1", 0, 0, 2, 0, true, 101, 50},
    };
    for (const row& r : rows)
    {
        manager->SetValue(0x84FFFF, r.widthEntry);
        auto* content = new CountingElement("content");
        content->SetSizeLimits(100, 1000, 50, 1000, 0, 0);
        Make(r.flags, r.hMode, r.vMode, content);
        if (r.collapsed)
        {
            window.Adopt(group);
            group->vbar->SetBehaviourFlags(UISB_AUTO_COLLAPSE);
            group->SetFrame({0, 0, 214, 200});
            group->PlaceChildren(group->GetFrame());
            content->SetDataRect({0, 0, 200, 100}, false);
            PDrawSurface canvas = Canvas(214, 200);
            DrawElement(&canvas, group->vbar);
            ASSERT_TRUE(group->vbar->IsCollapsed());
            EXPECT_EQ(content->GetFrame().Width(), 213) << "the content takes the bar's room";
            EXPECT_EQ(group->vbar->GetFrame().left, 213);
        }
        group->CalculateGroupLimits();
        EXPECT_EQ(group->MinWidth(), r.minW) << r.what;
        EXPECT_EQ(group->MinHeight(), r.minH) << r.what;
        if (r.collapsed) UIElement::SetWindow(group, nullptr);
    }
    manager->SetValue(0x84FFFF, 0);
}

TEST_F(ScrollGroup, DrawHandsTheViewportToTheWindowAsTheContentClip)
{
    Make(UISG_BORDER_ALL, 2, 2);
    window.Adopt(group);
    group->SetFrame({0, 0, 200, 100});
    group->PlaceChildren(group->GetFrame());
    PDrawSurface canvas = Canvas(200, 100);
    DrawElement(&canvas, group);
    EXPECT_EQ(window.clipChild, group->content);
    EXPECT_EQ(window.childClip, PRect(1, 1, 185, 85));
}

TEST_F(ScrollGroup, CornerGolden)
{
    PDrawSurface canvas = Canvas(200, 110);
    struct part
    {
        int32_t flags;
        PRect frame;
    };
    const part parts[] = {{UISG_BORDER_ALL, {2, 2, 96, 106}}, {UISG_CONTENT_MODE, {104, 2, 198, 106}}};
    std::vector<std::unique_ptr<UIScrollGroup>> groups;
    for (const part& p : parts)
    {
        auto* content = new UIElement(PRect(0, 0, 300, 300), "content", 0, 1, 64000, 1, 64000, 0, 0);
        auto* g = new UIScrollGroup(p.flags, "group", 2, 2, content);
        groups.emplace_back(g);
        g->cornerColor = 0x810000;
        g->SetFrame(p.frame);
        g->PlaceChildren(p.frame);
        if (!(p.flags & UISG_CONTENT_MODE)) content->SetDataRect({0, 0, 300, 300}, false);
        content->UpdateMousePosition({40, 80}, true);
        DrawElementTree(&canvas, g, canvas.Bounds());
        DrawElementTree(&canvas, g, canvas.Bounds());
    }
    EXPECT_TRUE(MatchesGolden(canvas, "scroll_group_corners"));
}

} // namespace
