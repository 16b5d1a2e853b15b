// A scroll moves only the rows that come into or leave the view; what the list then shows and answers must be
// what a full layout at the same position gives.
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIScrollGroup.h"

#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/WidgetCanvas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Rows of three heights, so that no row count stands in for a position.
class TallRow : public UIListItem
{
public:
    explicit TallRow(float height) : UIListItem(nullptr, nullptr)
    {
        SetSizeLimits(1, 64000, height, height, 0, 0);
    }
};

class ScrollPlacement : public DarkV5Widgets
{
protected:
    void SetUp() override
    {
        DarkV5Widgets::SetUp();
        list = new UIList(UIL_STRIPES);
        const float heights[] = {16, 30, 9};
        for (int i = 0; i < 400; ++i)
        {
            UIListItem* parent = i % 10 == 0 ? nullptr : list->ItemAt(i - i % 10);
            list->AddItem(new TallRow(heights[i % 3]), parent);
        }
        // Every fifth parent is closed: its nine children are hidden.
        for (int i = 0; i < 400; i += 50)
            list->SetExpanded(list->ItemAt(i), false);
        group = new UIScrollGroup(0, "browser", 0, 2, list);
        window.Adopt(group);
        group->SetFrame({0, 0, 200, 120});
        group->PlaceChildren(group->GetFrame());
        list->LayoutItems(true);
    }
    void TearDown() override
    {
        UIElement::SetWindow(group, nullptr);
        delete group;
        DarkV5Widgets::TearDown();
    }
    float Scroll() { return list->DataPosition()->scroll.y; }

    struct view
    {
        // Shown rows whose frame meets the list's frame: a row left behind by a scroll shows up here too.
        std::vector<std::string> frames;
        // The rows the list names for drawing that meet its frame: every row of frames must be among them.
        std::vector<std::string> named;
        std::vector<int> rowAtY; // RowAtY down the view
        PRect bounds;            // VisibleRowsBounds
    };
    view Look()
    {
        view v;
        const PRect frame = list->GetFrame();
        for (int i = 0; i < list->CountItems(); ++i)
        {
            const PRect r = list->ItemAt(i)->GetFrame();
            const bool meets = r.bottom > frame.top && r.top < frame.bottom;
            if (!meets) continue;
            // Hidden rows keep whatever frame they had; they are not drawn.
            if (!list->ItemAt(i)->visible) continue;
            v.frames.push_back(std::to_string(i) + "@" + std::to_string(int(r.top)) + "+" +
                               std::to_string(int(r.Height())) + (list->ItemAt(i)->striped ? "s" : ""));
        }
        if (const std::vector<UIElement*>* some = list->ChildrenToDraw(frame))
        {
            for (int i = 0; i < list->CountItems(); ++i)
                for (UIElement* named : *some)
                    if (named == list->ItemAt(i)->RowElement() && list->ItemAt(i)->visible)
                    {
                        const PRect r = named->GetFrame();
                        if (r.bottom > frame.top && r.top < frame.bottom)
                            v.named.push_back(std::to_string(i) + "@" + std::to_string(int(r.top)) + "+" +
                                              std::to_string(int(r.Height())) +
                                              (list->ItemAt(i)->striped ? "s" : ""));
                    }
        }
        else
            v.named = v.frames;
        for (float y = frame.top; y < frame.bottom; y += 7)
            v.rowAtY.push_back(list->RowAtY(y));
        v.bounds = list->VisibleRowsBounds();
        return v;
    }

    TestWindow window;
    UIScrollGroup* group = nullptr;
    UIList* list = nullptr;
};

TEST_F(ScrollPlacement, AScrollShowsWhatAFullLayoutShows)
{
    const float steps[] = {120, 240, 37, 1000, 995, 3000, 100000 /* clamped to the end */, 0, 5000, 4880, 60};
    for (float y : steps)
    {
        list->UpdateMousePosition({0, y}, true);
        const float scrolled = Scroll();
        const view quick = Look();
        list->LayoutItems(true);
        ASSERT_EQ(Scroll(), scrolled) << y;
        const view full = Look();
        EXPECT_EQ(quick.frames, full.frames) << y;
        EXPECT_EQ(quick.named, quick.frames) << y << ": a row in view is not drawn";
        EXPECT_EQ(full.named, full.frames) << y;
        EXPECT_EQ(quick.rowAtY, full.rowAtY) << y;
        EXPECT_EQ(quick.bounds, full.bounds) << y;
        EXPECT_FALSE(quick.frames.empty()) << y;
    }
}

TEST_F(ScrollPlacement, ScrollingToAFarRowAndChangesOfTheRowsUseTheirTruePlaces)
{
    // A row far below the view: scrolled to the top, and into the middle.
    list->ScrollItemToTop(list->ItemAt(311));
    EXPECT_EQ(list->ItemAt(311)->GetFrame().top, list->GetFrame().top);
    list->ScrollToItem(list->ItemAt(12));
    const view quick = Look();
    list->LayoutItems(true);
    EXPECT_EQ(quick.frames, Look().frames);

    // A row opened by the user, and a row in view that grew: the next scroll lays out afresh.
    list->SetExpanded(list->ItemAt(50), true);
    list->UpdateMousePosition({0, 700}, true);
    view afterOpen = Look();
    list->LayoutItems(true);
    EXPECT_EQ(afterOpen.frames, Look().frames);
    const int inView = list->RowAtY(list->GetFrame().top + 3);
    ASSERT_GE(inView, 0);
    list->ItemAt(inView)->SetSizeLimits(1, 64000, 44, 44, 0, 0);
    list->ItemAt(inView)->ResizeTo(list->ItemAt(inView)->GetFrame().Width(), 44, false);
    list->UpdateMousePosition({0, Scroll() + 5}, true);
    const view afterGrowth = Look();
    list->LayoutItems(true);
    EXPECT_EQ(afterGrowth.frames, Look().frames);

    // Rows removed and added without a layout in between.
    list->RemoveItem(list->ItemAt(0), true);
    list->UpdateMousePosition({0, 10}, true);
    const view afterRemoval = Look();
    list->LayoutItems(true);
    EXPECT_EQ(afterRemoval.frames, Look().frames);
}

// A row resized by its owner, out of view above or below it or in it: the rows after it move at once and the
// scroll range follows, as a full layout would place them, with no layout in between.
TEST_F(ScrollPlacement, ARowResizedOutOfViewMovesTheRowsAfterItAtOnce)
{
    const float end = 100000; // clamped to the end
    struct Case
    {
        const char* name;
        float scroll;
        int row;     // counted from the first row in view; negative: above it
        float grow;  // added to the row's height
        float moved; // how far the first row in view moves on the screen
    };
    const Case cases[] = {
        {"above the view, grown", 900, -3, 25, 25},
        {"above the view, shrunk", 900, -3, -10, -10},
        {"below the view, grown", 900, 40, 25, 0},
        {"below the view, shrunk", 900, 40, -8, 0},
        {"in the view", 900, 0, 12, 0},
        // At the end the range shrinks under the view: the view keeps its bottom, the rows above come down.
        {"above the view at the end, shrunk", end, -3, -9, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        list->LayoutItems(true);
        list->UpdateMousePosition({0, c.scroll}, true);
        const int first = list->RowAtY(list->GetFrame().top);
        ASSERT_GE(first, 0);
        int target = first;
        for (int step = 0; step != c.row;)
        {
            target += c.row < 0 ? -1 : 1;
            if (list->ItemAt(target)->visible) step += c.row < 0 ? -1 : 1;
        }
        UIListItem* row = list->ItemAt(target);
        ASSERT_TRUE(row->visible);
        const float firstTop = list->ItemAt(first)->GetFrame().top;
        const float bottom = list->DataPosition()->dataRect.bottom;
        const float height = row->GetFrame().Height() + c.grow;

        row->SetSizeLimits(1, 64000, height, height, 0, 0);
        row->ResizeTo(row->GetFrame().Width(), height, false);
        EXPECT_EQ(list->DataPosition()->dataRect.bottom, bottom + c.grow);
        EXPECT_EQ(list->ItemAt(first)->GetFrame().top, firstTop + c.moved);
        const view quick = Look();
        list->LayoutItems(true);
        const view full = Look();
        EXPECT_EQ(quick.frames, full.frames);
        EXPECT_EQ(quick.named, quick.frames) << "a row in view is not drawn";
        EXPECT_EQ(quick.rowAtY, full.rowAtY);
        EXPECT_EQ(quick.bounds, full.bounds);
    }

    // A row of a list that lays out only when told waits for that layout.
    list->UpdateMousePosition({0, 900}, true);
    list->LayoutItems(true);
    list->autoLayout = false;
    const int first = list->RowAtY(list->GetFrame().top);
    ASSERT_GT(first, 0);
    int above = first - 1;
    while (!list->ItemAt(above)->visible)
        --above;
    UIListItem* row = list->ItemAt(above);
    const float firstTop = list->ItemAt(first)->GetFrame().top;
    row->ResizeTo(row->GetFrame().Width(), row->GetFrame().Height() + 30, false);
    EXPECT_EQ(list->ItemAt(first)->GetFrame().top, firstTop);
    list->LayoutItems(true);
    EXPECT_EQ(list->ItemAt(first)->GetFrame().top, firstTop + 30);
}

} // namespace
