/*
 * Drives UIElement directly, without real input, in three groups of tests. The search tests build
 * a tree of boxes in a Scene and compare the pointer FindElementAt returns for a point, so
 * nesting, order of adding and flags decide the result. The data position tests set a data
 * rectangle, ask for a scroll position and read back what clamping and rounding left of it. The
 * trackpad tests send gestures to an element and count, in probe classes, whether they arrive at
 * scroll bars or turn into wheel steps. Children are made on the heap because their parent deletes
 * them.
 */
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UIElement.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{

constexpr uint32_t kDropCode = 0x54455354; // 'TEST'

// The box has no name, no weight and limits of 1 to 64000, so only its rectangle and flags matter
// to a test. It belongs to the caller until a parent takes it.
UIElement* Box(float l, float t, float r, float b, uint32_t flags = 0)
{
    return new UIElement(PRect(l, t, r, b), nullptr, flags, 1, 64000, 1, 64000, 0, 0);
}

// Asks to be consulted before a press and then agrees only within 5 units of its left edge: placed
// at x 50, it takes a press at 52 and refuses one at 60.
class Refusing : public UIElement
{
public:
    Refusing(float l, float t, float r, float b)
        : UIElement(PRect(l, t, r, b), nullptr, UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_ASK_BEFORE_MOUSE_DOWN, 1,
                    64000, 1, 64000, 0, 0)
    {
    }
    bool AcceptsMouseDown(PPoint point) override { return point.x < GetFrame().left + 5; }
};

// A window whose root covers 0..100 x 0..100.
struct Scene
{
    TestWindow window;
    UIElement* root = Box(0, 0, 100, 100);
    Scene() { window.Adopt(root); }
    // The destructor body runs before the members are destroyed, so the tree is deleted while the
    // window it is attached to still exists.
    ~Scene() { delete root; }
    // Returns the child so that a test can build and name a node in one step. The tests rely on
    // the order of adding being the order of the siblings.
    UIElement* Add(UIElement* parent, UIElement* child)
    {
        parent->AddChild(child, -1);
        return child;
    }
    UIElement* Down(float x, float y)
    {
        return root->FindElementAt(PPoint(x, y), UISearchKind::MouseDown, 0);
    }
};

// The point (25, 25) lies in both button (10 to 30) and over (20 to 40), which have the same
// depth, so the one added later gets it. At (80, 80) neither covers the point and their parent
// answers; (150, 150) is outside the root.
TEST(UIHitSearch, DeeperWinsAndLaterWinsAtEqualDepth)
{
    Scene s;
    UIElement* panel = s.Add(s.root, Box(0, 0, 100, 100, UI_REQUIRES_MOUSE_DOWN_EVENTS));
    UIElement* button = s.Add(panel, Box(10, 10, 30, 30, UI_REQUIRES_MOUSE_DOWN_EVENTS));
    UIElement* over = s.Add(panel, Box(20, 20, 40, 40, UI_REQUIRES_MOUSE_DOWN_EVENTS));
    EXPECT_EQ(s.Down(15, 15), button);
    EXPECT_EQ(s.Down(25, 25), over);
    EXPECT_EQ(s.Down(80, 80), panel);
    EXPECT_EQ(s.Down(150, 150), nullptr);
}

TEST(UIHitSearch, MouseDownCandidatesMustBeShownAttachedEnabledAndWilling)
{
    Scene s;
    UIElement* panel = s.Add(s.root, Box(0, 0, 100, 100, UI_REQUIRES_MOUSE_DOWN_EVENTS));
    UIElement* button = s.Add(panel, Box(10, 10, 30, 30, UI_REQUIRES_MOUSE_DOWN_EVENTS));
    button->SetEnabled(false);
    // A disabled or hidden button does not swallow the press: the search falls back to the panel
    // that contains it.
    EXPECT_EQ(s.Down(15, 15), panel);
    button->SetEnabled(true);
    button->Hide();
    EXPECT_EQ(s.Down(15, 15), panel);
    button->Show();
    EXPECT_EQ(s.Down(15, 15), button);

    // A refusal works the same way: at (60, 60) the element is under the point but declines, and
    // the panel behind it is found.
    UIElement* picky = s.Add(panel, new Refusing(50, 50, 70, 70));
    EXPECT_EQ(s.Down(52, 60), picky);
    EXPECT_EQ(s.Down(60, 60), panel);

    // Outside a window nothing takes a press.
    UIElement loose(PRect(0, 0, 10, 10), nullptr, UI_REQUIRES_MOUSE_DOWN_EVENTS, 1, 64000, 1, 64000, 0, 0);
    EXPECT_EQ(loose.FindElementAt(PPoint(5, 5), UISearchKind::MouseDown, 0), nullptr);
}

TEST(UIHitSearch, StopFlagEndsTheSearchAtOnce)
{
    Scene s;
    // The stopper takes no presses itself. Its flag ends the search with what was found inside it,
    // here a box at depth 2 below the root, although a box at depth 3 comes later and would
    // otherwise win.
    UIElement* stopper = s.Add(s.root, Box(0, 0, 50, 50));
    stopper->AddFlags(UI_STOP_MOUSE_DOWN_SEARCH);
    UIElement* inside = s.Add(stopper, Box(0, 0, 50, 50, UI_REQUIRES_MOUSE_DOWN_EVENTS));
    // A later, deeper candidate elsewhere in the tree loses against the stopping one.
    UIElement* later = s.Add(s.root, Box(0, 0, 50, 50));
    UIElement* laterDeep = s.Add(later, Box(0, 0, 50, 50));
    s.Add(laterDeep, Box(0, 0, 50, 50, UI_REQUIRES_MOUSE_DOWN_EVENTS));
    EXPECT_EQ(s.Down(10, 10), inside);
}

TEST(UIHitSearch, HorizontalStopKeepsLaterSiblingsOut)
{
    Scene s;
    UIElement* first = s.Add(s.root, Box(0, 0, 50, 50, UI_REQUIRES_MOUSE_DOWN_EVENTS));
    UIElement* second = s.Add(s.root, Box(0, 0, 50, 50, UI_REQUIRES_MOUSE_DOWN_EVENTS));
    // Both siblings cover the same area, so without a flag the later one wins; with the flag on
    // the first, the second is no longer considered.
    EXPECT_EQ(s.Down(10, 10), second);
    first->AddFlags(UI_STOP_MOUSE_DOWN_SEARCH_HORIZONTALLY);
    EXPECT_EQ(s.Down(10, 10), first);
}

TEST(UIHitSearch, AnEmptyChildEndsTheSearchUnlessItIsAScrollGroupBorder)
{
    Scene s;
    UIElement* border = s.Add(s.root, Box(0, 0, 100, 100)); // takes nothing itself
    UIElement* target = s.Add(s.root, Box(0, 0, 100, 100, UI_REQUIRES_MOUSE_DOWN_EVENTS));
    // The border lies under the point but yields nothing, and that ends the walk over the siblings
    // before target is reached. The root has no press flag either, so the result is null.
    EXPECT_EQ(s.Down(10, 10), nullptr);
    border->AddFlags(UI_SCROLLGROUP_BORDER_SPECIAL_HANDLING);
    EXPECT_EQ(s.Down(10, 10), target);
    // Overlays are not reached either when a child ends the search.
    border->ClearFlags(UI_SCROLLGROUP_BORDER_SPECIAL_HANDLING);
    UIElement* overlay = Box(0, 0, 20, 20, UI_REQUIRES_MOUSE_DOWN_EVENTS);
    ASSERT_TRUE(s.root->AddOverlay(overlay));
    EXPECT_EQ(s.Down(10, 10), nullptr);
    s.root->RemoveChild(border, false);
    EXPECT_EQ(s.Down(10, 10), overlay); // overlays come after the children and win at equal depth
    EXPECT_EQ(s.Down(50, 50), target);
}

TEST(UIHitSearch, ClipRectangleCutsTheElement)
{
    Scene s;
    UIElement* clipped = s.Add(s.root, Box(0, 0, 100, 100, UI_REQUIRES_MOUSE_DOWN_EVENTS));
    // The clip rectangle halves the area that can be hit: x 25 is inside both frame and clip, x 75
    // only inside the frame.
    clipped->SetClipRect(PRect(0, 0, 50, 100));
    EXPECT_EQ(s.Down(25, 10), clipped);
    EXPECT_EQ(s.Down(75, 10), nullptr);
    clipped->SetClipRect(PRect(200, 200, 300, 300)); // an empty cut takes nothing
    EXPECT_EQ(s.Down(25, 10), nullptr);
}

TEST(UIHitSearch, DropAndMoveSearchesUseTheirOwnMarks)
{
    Scene s;
    UIElement* list = s.Add(s.root, Box(0, 0, 100, 100));
    list->SetDropType(2, kDropCode);
    UIElement* row = s.Add(list, Box(0, 0, 100, 20, UI_REQUIRES_MOUSE_MOVED_EVENTS));
    // The row is deeper and also under the point, but has no drop type, so a drop search passes
    // over it and returns the list. A different code, or 0, matches nothing.
    EXPECT_EQ(s.root->FindElementAt(PPoint(5, 5), UISearchKind::Drop, kDropCode), list);
    EXPECT_EQ(s.root->FindElementAt(PPoint(5, 5), UISearchKind::Drop, 0x41424344), nullptr);
    EXPECT_EQ(s.root->FindElementAt(PPoint(5, 5), UISearchKind::Drop, 0), nullptr);
    EXPECT_EQ(s.root->FindElementAt(PPoint(5, 5), UISearchKind::MouseMoved, 0), row);
    // A drop target that is hidden or disabled still takes drops: only presses ask for those.
    list->SetEnabled(false);
    // At y 50 the point is below the row, which ends at 20.
    EXPECT_EQ(s.root->FindElementAt(PPoint(5, 50), UISearchKind::Drop, kDropCode), list);
}

// ---- Data position ----------------------------------------------------------------------------------------

TEST(UIDataPosition, VisibleRectClampsTheScrollPosition)
{
    UIElement view(PRect(0, 0, 200, 100), nullptr, 0, 1, 64000, 1, 64000, 0, 0);
    // Without a data rectangle there is nothing to scroll, and both the visible part and the
    // position are empty.
    EXPECT_EQ(view.GetVisibleDataRect(), PRect());
    EXPECT_EQ(view.GetDataPosition(), PPoint());
    view.SetDataRect(PRect(0, 0, 1000, 500), false);
    view.UpdateMousePosition(PPoint(900, 450), false);
    const PRect visible = view.GetVisibleDataRect();
    // The view is 200 x 100 and the data 1000 x 500, so the furthest position is 1000 - 200 = 800
    // across and 500 - 100 = 400 down; the 900 and 450 asked for are cut to that.
    EXPECT_EQ(visible, PRect(800, 400, 1000, 500));
    EXPECT_EQ(view.GetDataPosition(), PPoint(800, 400));

    view.UpdateMousePosition(PPoint(-50, -20), true);
    EXPECT_EQ(view.GetDataPosition(), PPoint(0, 0));

    view.SetDataInsets(PRect(10, 0, 10, 0)); // 180 units of data show
    view.UpdateMousePosition(PPoint(900, 0), true);
    // The insets take 10 from each side of the 200 wide view, which moves the furthest position to
    // 1000 - 180 = 820.
    EXPECT_EQ(view.GetDataPosition().x, 820);
}

TEST(UIDataPosition, UpdateMousePositionRoundsAndKeepsTheRemainder)
{
    UIElement view(PRect(0, 0, 200, 100), nullptr, 0, 1, 64000, 1, 64000, 0, 0);
    view.UpdateMousePosition(PPoint(10.6f, 3.2f), true);
    EXPECT_EQ(view.GetDataPosition(), PPoint(11, 3));
    // The remainder is what was asked for minus the rounded position: 10.6 - 11 = -0.4 and 3.2 - 3
    // = 0.2. It is negative when the position was rounded up.
    EXPECT_NEAR(view.OwnDataPosition()->remainder.x, -0.4f, 1e-5);
    EXPECT_NEAR(view.OwnDataPosition()->remainder.y, 0.2f, 1e-5);
}

TEST(UIDataPosition, ChildrenCanUseTheirParentsRecord)
{
    UIElement parent(PRect(0, 0, 100, 100), nullptr, 0, 1, 64000, 1, 64000, 0, 0);
    auto* child = Box(0, 0, 100, 100, UI_USE_PARENTS_DATAPOSITION);
    parent.AddChild(child, -1);
    // With the flag set, the child's calls write to the parent's record. The child gets none of
    // its own, and both elements report the same position.
    child->SetDataRect(PRect(0, 0, 400, 400), false);
    child->UpdateMousePosition(PPoint(30, 40), true);
    EXPECT_EQ(child->OwnDataPosition(), nullptr);
    EXPECT_EQ(parent.GetDataPosition(), PPoint(30, 40));
    EXPECT_EQ(child->GetDataPosition(), PPoint(30, 40));
}

TEST(UIDataPosition, ChangesInvalidateTheBarsAndTheView)
{
    Scene s;
    UIElement* view = s.Add(s.root, Box(0, 0, 50, 50));
    UIElement* hBar = s.Add(s.root, Box(0, 90, 100, 100));
    UIElement* vBar = s.Add(s.root, Box(90, 0, 100, 90));
    view->SetScrollBars(hBar, vBar);
    // Building the scene may already have invalidated areas, so the list is emptied before each
    // step to count that step alone.
    s.window.invalidated.clear();
    view->SetDataRect(PRect(0, 0, 400, 50), true);
    // The view (validity changed) and both bars (every side changed).
    EXPECT_EQ(s.window.invalidated.size(), 3u);
    s.window.invalidated.clear();
    // Only the width of the data changes here, which leaves the vertical bar as it was. The view
    // is recorded first, then the bar.
    view->SetDataRect(PRect(0, 0, 600, 50), true);
    ASSERT_EQ(s.window.invalidated.size(), 2u); // the view and the horizontal bar only
    EXPECT_EQ(s.window.invalidated[1], hBar->GetFrame());
    s.window.invalidated.clear();
    view->UpdateMousePosition(PPoint(100, 0), true);
    EXPECT_EQ(s.window.invalidated.size(), 2u); // both bars, not the view
    s.window.invalidated.clear();
    // The position is the same as before, so nothing is redrawn.
    view->UpdateMousePosition(PPoint(100, 0), true);
    EXPECT_TRUE(s.window.invalidated.empty());
}

TEST(UIDataPosition, ContentModeClampsToTheViewport)
{
    UIElement content(PRect(0, 0, 300, 200), nullptr, UI_DATAPOSITION_CONTENT_MODE, 1, 64000, 1, 64000, 0, 0);
    // In this mode the element's own frame is the content and the rectangle set here is the
    // viewport. The furthest scroll is 300 - 100 = 200 across, which cuts the 500; 50.4 is within
    // 200 - 100 = 100 and is only rounded.
    content.SetContentDataRect(PRect(0, 0, 100, 100));
    content.SetContentScroll(PPoint(500, 50.4f), true);
    EXPECT_EQ(content.GetDataPosition(), PPoint(200, 50));
    // Shrinking the content re-clamps through the resize.
    content.ResizeTo(150, 80, false);
    // Now 150 - 100 leaves 50 across, and a content 80 high is smaller than the viewport, so the
    // vertical position becomes 0 and not negative.
    EXPECT_EQ(content.GetDataPosition(), PPoint(50, 0));
}

TEST(UIDataPosition, ResizeReclampsAViewModeRecord)
{
    UIElement view(PRect(0, 0, 100, 100), nullptr, 0, 1, 64000, 1, 64000, 0, 0);
    view.SetDataRect(PRect(0, 0, 300, 100), false);
    view.UpdateMousePosition(PPoint(200, 0), true);
    view.ResizeTo(250, 100, false);
    // Widening the view from 100 to 250 leaves 300 - 250 = 50 to scroll, so the old position of
    // 200 is pulled back.
    EXPECT_EQ(view.GetDataPosition().x, 50);
}

// ---- Trackpad routing -------------------------------------------------------------------------------------

class TrackpadProbe : public UIElement
{
public:
    TrackpadProbe() : UIElement(PRect(0, 0, 10, 10), nullptr, 0, 1, 64000, 1, 64000, 0, 0) {}
    // Overrides the default routing, so a gesture that arrives is counted and goes no further. The
    // probe serves as a scroll bar and, in the last test, as a parent.
    void Trackpad(PPoint, float dx, float dy, int) override
    {
        ++trackpads;
        lastDx = dx;
        lastDy = dy;
    }
    void MouseWheel(PPoint, float delta, int) override
    {
        ++wheels;
        lastWheel = delta;
    }
    int trackpads = 0;
    int wheels = 0;
    float lastDx = 0, lastDy = 0, lastWheel = 0;
};

// Routes trackpad gestures the default way and counts the wheel steps they turn into.
class WheelProbe : public UIElement
{
public:
    WheelProbe() : UIElement(PRect(0, 0, 10, 10), nullptr, 0, 1, 64000, 1, 64000, 0, 0) {}
    void MouseWheel(PPoint, float delta, int) override
    {
        ++wheels;
        lastWheel = delta;
    }
    int wheels = 0;
    float lastWheel = 0;
};

TEST(UITrackpad, GoesToTheNearestScrollBarsWithinFiveAncestors)
{
    // The bars are on the stack and are not part of the chain; the chain is deleted at the end of
    // the test, while they still exist.
    TrackpadProbe hBar, vBar;
    // A chain leaf <- p1 <- ... <- p6, built on the heap so the parents own it.
    auto* top = new UIElement(VERTICAL, nullptr, 0, 0);
    UIElement* parent = top;
    std::vector<UIElement*> chain{top};
    for (int i = 0; i < 5; ++i)
    {
        auto* next = new UIElement(VERTICAL, nullptr, 0, 0);
        parent->AddChild(next, -1);
        chain.push_back(next);
        parent = next;
    }
    auto* leaf = new WheelProbe;
    parent->AddChild(leaf, -1);

    // chain[5] is the leaf's direct parent, so counting upwards chain[1] is the fifth ancestor and
    // chain[0] the sixth.
    chain[1]->SetScrollBars(&hBar, &vBar); // the fifth ancestor of the leaf
    leaf->Trackpad(PPoint(1, 1), 2, 3, 0);
    EXPECT_EQ(hBar.trackpads, 1);
    EXPECT_EQ(vBar.trackpads, 1);
    EXPECT_EQ(vBar.lastDy, 3);
    EXPECT_EQ(leaf->wheels, 0);

    // One level further up is out of reach: the gesture becomes a wheel step, one per 12 ms.
    chain[1]->SetScrollBars(nullptr, nullptr);
    chain[0]->SetScrollBars(&hBar, &vBar);
    // Waiting longer than the 12 ms interval makes sure that the next gesture may become a step.
    // Of the two sent back to back, the second falls within the interval and is dropped, so the
    // count is 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    leaf->Trackpad(PPoint(1, 1), 0, -2, 0);
    leaf->Trackpad(PPoint(1, 1), 0, -2, 0);
    EXPECT_EQ(leaf->wheels, 1);
    EXPECT_EQ(leaf->lastWheel, -2);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    leaf->Trackpad(PPoint(1, 1), 0, 1, 0);
    EXPECT_EQ(leaf->wheels, 2);
    // Still 1 from the first part: the bars on the sixth ancestor received nothing.
    EXPECT_EQ(hBar.trackpads, 1);
    delete top;
}

TEST(UITrackpad, OwnBarsComeFirstAndWheelGoesToTheParent)
{
    TrackpadProbe bar;
    auto* parent = new TrackpadProbe;
    auto* child = new UIElement(PRect(0, 0, 5, 5), nullptr, 0, 1, 64000, 1, 64000, 0, 0);
    parent->AddChild(child, -1);
    // Only a vertical bar is set; the missing horizontal one is passed over. The parent would
    // count a gesture too, but the child's own bar takes it first.
    child->SetScrollBars(nullptr, &bar);
    child->Trackpad(PPoint(), 1, 1, 0);
    EXPECT_EQ(bar.trackpads, 1);
    // A plain element does not use a wheel step itself and hands it to its parent with the delta
    // unchanged.
    child->MouseWheel(PPoint(), 1.5f, 0);
    EXPECT_EQ(parent->wheels, 1);
    EXPECT_EQ(parent->lastWheel, 1.5f);
    delete parent;
}

} // namespace
