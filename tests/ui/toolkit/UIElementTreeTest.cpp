/*
 * Puts the toolkit's element tree through its changes (adding, removing, replacing, hiding,
 * moving, looking up) and checks what the elements and their window record about each. Tests that
 * need a window build a Tree, act on its root, then read the rectangles, layout requests and
 * requester noted by TestWindow and the counters and notes kept by CountingElement. Setting up a
 * tree leaves records of its own, so tests clear them just before the step they measure. Elements
 * made with new pass to the parent that accepts them; one that is refused, or taken out alive, has
 * to be deleted by the test.
 */
#include "framework/PDrawSurface.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UIElement.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

// A window with one adopted root. The root's 200 by 200 frame has room for the rectangles used
// below, up to 100,100,110,110.
struct Tree
{
    TestWindow window;
    UIElement* root = new UIElement(VERTICAL, "root", 0, 0);
    Tree()
    {
        root->SetFrame(PRect(0, 0, 200, 200));
        window.Adopt(root);
    }
    // The body runs before the members are destroyed, so the root goes while window still exists.
    // An element taken out of the tree beforehand is not reached from here.
    ~Tree() { delete root; }
};

TEST(UIElementTree, AddChildRejectsParentedSelfAndNull)
{
    UIElement a(VERTICAL, "a", 0, 0);
    UIElement b(VERTICAL, "b", 0, 0);
    // On the heap because a takes it over at the first AddChild. The refused calls after that must
    // leave it with a, or it would be deleted twice when both parents go out of scope.
    auto* child = new UIElement(0u, 0.0f);
    ASSERT_EQ(a.AddChild(child, -1), &a);
    EXPECT_EQ(b.AddChild(child, -1), nullptr);
    EXPECT_EQ(child->Parent(), &a);
    EXPECT_EQ(a.CountChildren(), 1);
    EXPECT_EQ(b.CountChildren(), 0);
    EXPECT_EQ(a.AddChild(&a, -1), nullptr);
    EXPECT_EQ(a.AddChild(nullptr, -1), nullptr);
    EXPECT_EQ(a.AttachChild(child), nullptr);
}

TEST(UIElementTree, AddChildIndexInsertsOrAppends)
{
    UIElement group(HORIZONTAL, nullptr, 0, 0);
    auto* first = new UIElement(0u, 0.0f);
    auto* second = new UIElement(0u, 0.0f);
    auto* front = new UIElement(0u, 0.0f);
    auto* back = new UIElement(0u, 0.0f);
    group.AddChild(first, -1);
    group.AddChild(second, -1);
    // The order grows from first, second to front, first, second. Index 99 lies past the end and
    // so appends, just as -1 does.
    group.AddChild(front, 0);
    group.AddChild(back, 99);
    ASSERT_EQ(group.CountChildren(), 4);
    EXPECT_EQ(group.ChildAt(0), front);
    EXPECT_EQ(group.ChildAt(1), first);
    EXPECT_EQ(group.ChildAt(2), second);
    EXPECT_EQ(group.ChildAt(3), back);
    EXPECT_EQ(group.ChildAt(4), nullptr);
    EXPECT_EQ(group.ChildAt(-1), nullptr);
}

TEST(UIElementTree, AddChildInWindowAttachesOnceTakesDefaultMarginsAndRequestsLayout)
{
    Tree tree;
    // Index 0 is read back below as the left margin and index 3 as the bottom one.
    tree.window.fDefaultMargins[0] = 3;
    tree.window.fDefaultMargins[3] = 4;
    auto* child = new CountingElement("c");
    auto* grandchild = new CountingElement("g");
    // Joined while neither has a window, so the single AddChild on the root has to carry the whole
    // subtree in.
    child->AddChild(grandchild, -1);
    ASSERT_EQ(tree.root->AddChild(child, -1), tree.root);
    EXPECT_EQ(child->Window(), &tree.window);
    EXPECT_EQ(grandchild->Window(), &tree.window);
    EXPECT_EQ(child->attached, 1);
    EXPECT_EQ(grandchild->attached, 1);
    EXPECT_EQ(child->added, 1);
    EXPECT_EQ(child->Margins().left, 3);
    EXPECT_EQ(child->Margins().bottom, 4);
    EXPECT_EQ(tree.window.requester, child);
    EXPECT_EQ(child->PreferredWidth(), -1);
    EXPECT_FALSE(tree.window.invalidated.empty());

    // Moving the subtree to another parent of the same window attaches nothing twice.
    ASSERT_EQ(tree.root->DetachChild(child), 0);
    EXPECT_EQ(child->detached, 1);
    EXPECT_EQ(grandchild->detached, 1);
    EXPECT_EQ(child->Window(), nullptr);
    tree.root->AddChild(child, -1);
    // The counters are totals over an element's life: 1 from the first add and 1 from this one. A
    // 3 would mean that one add attached the element twice.
    EXPECT_EQ(child->attached, 2);
    EXPECT_EQ(grandchild->attached, 2);
}

TEST(UIElementTree, HiddenParentPassesItsCounterToNewChildren)
{
    UIElement parent(VERTICAL, nullptr, 0, 0);
    parent.Hide();
    auto* child = new UIElement(0u, 0.0f);
    parent.AddChild(child, -1);
    // The parent's count of 1 reaches the child, but the child was not hidden in its own right,
    // and IsHiddenInParent tells the two apart. Show on the parent takes the same 1 off again.
    EXPECT_EQ(child->HideCount(), 1);
    EXPECT_FALSE(child->IsHiddenInParent());
    parent.Show();
    EXPECT_EQ(parent.HideCount(), 0);
    EXPECT_EQ(child->HideCount(), 0);
}

TEST(UIElementTree, HideTwiceShowOnceOnlyFirstAndLastChangeTheLook)
{
    Tree tree;
    auto* group = new CountingElement("group");
    group->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    auto* child = new CountingElement("child");
    auto* grandchild = new CountingElement("grandchild");
    child->AddChild(grandchild, -1);
    group->AddChild(child, -1);
    tree.root->AddChild(group, -1);

    struct step
    {
        const char* label;
        void (UIElement::*action)();
        int groupCount;
        int descendantCount;
        bool invalidates;
        bool relayout;
    };
    // The count runs 0, 1, 2, 1, 0. Only the steps from 0 to 1 and from 1 to 0 change what is
    // seen, so only the outer rows expect a repaint and a new layout, while the counts below the
    // group follow each step.
    const step steps[] = {
        {"first hide", &UIElement::Hide, 1, 1, true, true},
        {"second hide", &UIElement::Hide, 2, 2, false, false},
        {"first show", &UIElement::Show, 1, 1, false, false},
        {"last show", &UIElement::Show, 0, 0, true, true},
    };
    for (const step& s : steps)
    {
        SCOPED_TRACE(s.label);
        // The records pile up over the loop; without clearing them the second hide would still
        // show the rectangle of the first.
        tree.window.invalidated.clear();
        tree.window.layoutRequests = 0;
        child->notes.clear();
        (group->*s.action)();
        EXPECT_EQ(group->HideCount(), s.groupCount);
        EXPECT_EQ(child->HideCount(), s.descendantCount);
        EXPECT_EQ(grandchild->HideCount(), s.descendantCount);
        EXPECT_EQ(!tree.window.invalidated.empty(), s.invalidates);
        EXPECT_EQ(tree.window.layoutRequests > 0, s.relayout);
        // A note is due on every step, even when the look stays the same. ASSERT stops here on an
        // empty list, before notes[0] is read.
        ASSERT_EQ(child->notes.size(), 1u);
        EXPECT_EQ(child->notes[0], s.action == &UIElement::Hide ? ui_notify::kHide : ui_notify::kShow);
    }
    // The element never hears its own hide or show.
    EXPECT_TRUE(group->notes.empty());
}

TEST(UIElementTree, SetHideCountInvalidatesOnlyWhenVisibilityFlips)
{
    Tree tree;
    auto* child = new CountingElement("c");
    tree.root->AddChild(child, -1);
    tree.window.invalidated.clear();
    child->SetHideCount(1);
    EXPECT_EQ(tree.window.invalidated.size(), 1u);
    tree.window.invalidated.clear();
    // From 1 to 2 the child stays hidden, so nothing needs repainting; setting 2 again changes
    // nothing at all.
    child->SetHideCount(2);
    EXPECT_TRUE(tree.window.invalidated.empty());
    child->SetHideCount(2);
    EXPECT_TRUE(tree.window.invalidated.empty());
}

TEST(UIElementTree, RemoveChildDeletesNotifiesAndAsksForRelayout)
{
    Tree tree;
    auto* child = new CountingElement("c");
    child->SetFrame(PRect(10, 10, 30, 30));
    tree.root->AddChild(child, -1);
    // The window holds plain pointers to elements. Two are planted here because removal has to
    // clear them, or the window would go on pointing at a deleted child.
    tree.window.fPressedElement = child;
    tree.window.fMouseDownListeners.AddItem(child);
    tree.window.layoutRequests = 0;
    tree.window.invalidated.clear();
    bool deleted = false;
    // The hook reports through a local, since the child itself must not be read once RemoveChild
    // has returned.
    child->SetDetachedHook([&](UIElement*) { deleted = true; });
    EXPECT_EQ(tree.root->RemoveChild(child, true), 0);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(tree.root->CountChildren(), 0);
    EXPECT_EQ(tree.window.fPressedElement, nullptr);
    EXPECT_EQ(tree.window.fMouseDownListeners.CountItems(), 0);
    EXPECT_EQ(tree.window.layoutRequests, 1);
    // The add had left the child as requester, so that pointer must be gone as well.
    EXPECT_EQ(tree.window.requester, nullptr);
    ASSERT_FALSE(tree.window.invalidated.empty());
    // The last rectangle is the child's whole former frame, the area the parent has to paint over.
    EXPECT_EQ(tree.window.invalidated.back(), PRect(10, 10, 30, 30));
}

TEST(UIElementTree, RemovalsOfStrangersAndNullReturnMinusOne)
{
    Tree tree;
    // Stands on the stack and never joins the tree, so the refused calls must leave it alone;
    // deleting it would be an error.
    UIElement stranger(0u, 0.0f);
    auto* child = new UIElement(0u, 0.0f);
    EXPECT_EQ(tree.root->RemoveChild(&stranger, true), -1); // no children yet
    tree.root->AddChild(child, -1);
    EXPECT_EQ(tree.root->RemoveChild(&stranger, true), -1);
    EXPECT_EQ(tree.root->RemoveChild(nullptr, true), -1);
    EXPECT_EQ(tree.root->DetachChild(&stranger), -1);
    EXPECT_EQ(tree.root->ReplaceChild(child, nullptr), -1);
    // The lock was released every time: this thread can still take it.
    EXPECT_TRUE(tree.window.LockWindow());
    tree.window.UnlockWindow();
}

TEST(UIElementTree, ReplaceChildKeepsIndexAndFrame)
{
    Tree tree;
    auto* a = new UIElement(0u, 0.0f);
    auto* b = new CountingElement("b");
    auto* c = new UIElement(0u, 0.0f);
    tree.root->AddChildren(a, b, c);
    // Only b is given this frame. The replacement never gets a SetFrame of its own, so finding
    // 5,6,7,8 there shows that it was handed over.
    b->SetFrame(PRect(5, 6, 7, 8));
    auto* replacement = new CountingElement("r");
    ASSERT_EQ(tree.root->ReplaceChild(b, replacement), 0);
    EXPECT_EQ(tree.root->ChildAt(1), replacement);
    EXPECT_EQ(replacement->GetFrame(), PRect(5, 6, 7, 8));
    EXPECT_EQ(replacement->Window(), &tree.window);
    EXPECT_EQ(replacement->attached, 1);
    EXPECT_EQ(b->Parent(), nullptr);
    EXPECT_EQ(b->detached, 1);
    ASSERT_EQ(b->notes.size(), 1u);
    EXPECT_EQ(b->notes[0], ui_notify::kRemove);
    // ReplaceChild gives the old element back without a parent, so the tree's destructor no longer
    // reaches it.
    delete b;
}

TEST(UIElementTree, RemoveAllChildrenDetachesAndDeletesOnRequest)
{
    Tree tree;
    auto* a = new CountingElement("a");
    auto* b = new CountingElement("b");
    tree.root->AddChildren(a, b);
    // With these arguments the children outlive the call: the test reads a afterwards and has to
    // delete both. Unlike ReplaceChild, this route sends no kRemove note.
    EXPECT_TRUE(tree.root->RemoveAllChildren(true, false));
    EXPECT_EQ(tree.root->CountChildren(), 0);
    EXPECT_EQ(a->detached, 1);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(a->Window(), nullptr);
    EXPECT_TRUE(a->notes.empty()); // no 'Remo'
    delete a;
    delete b;
}

TEST(UIElementTree, RefusedWindowLockLeavesTheTreeAlone)
{
    Tree tree;
    auto* kept = new UIElement(0u, 0.0f);
    tree.root->AddChild(kept, -1);
    // From here until UnbindLock this thread cannot get the window's lock. Each call must then
    // fail before it changes anything, which also means that child and overlay still belong to the
    // test.
    tree.window.BindLockElsewhere();
    auto* child = new UIElement(0u, 0.0f);
    EXPECT_EQ(tree.root->AddChild(child, -1), nullptr);
    EXPECT_EQ(tree.root->AttachChild(child), nullptr);
    EXPECT_EQ(child->Parent(), nullptr);
    EXPECT_EQ(tree.root->RemoveChild(kept, true), -1);
    EXPECT_EQ(tree.root->DetachChild(kept), -1);
    EXPECT_FALSE(tree.root->RemoveAllChildren(true, true));
    auto* overlay = new UIElement(0u, 0.0f);
    EXPECT_FALSE(tree.root->AddOverlay(overlay));
    delete overlay;
    EXPECT_FALSE(UIElement::SetWindow(child, &tree.window));
    EXPECT_EQ(child->Window(), nullptr);
    EXPECT_EQ(tree.root->CountChildren(), 1);
    EXPECT_EQ(tree.root->CountOverlays(), 0);
    tree.window.UnbindLock();
    delete child;
}

TEST(UIElementTree, OverlaysAreOwnedAndRemoved)
{
    Tree tree;
    auto* overlay = new CountingElement("o");
    ASSERT_TRUE(tree.root->AddOverlay(overlay));
    EXPECT_EQ(overlay->Parent(), tree.root);
    EXPECT_EQ(overlay->attached, 1);
    // The test has no delete for the overlay, as the root owns it from AddOverlay on; the pointer
    // must not be used after this line.
    tree.root->RemoveOverlays();
    EXPECT_EQ(tree.root->CountOverlays(), 0);
    // A parent deleted with its overlays still in place takes them along (checked under the sanitizer).
    auto* parent = new UIElement(VERTICAL, nullptr, 0, 0);
    parent->AddOverlay(new UIElement(0u, 0.0f));
    delete parent;
}

TEST(UIElementTree, FindChildPrefersDirectChildren)
{
    UIElement root(VERTICAL, nullptr, 0, 0);
    auto* first = new UIElement(VERTICAL, "first", 0, 0);
    auto* deep = new UIElement(0u, 0.0f);
    deep->SetName("target");
    first->AddChild(deep, -1);
    auto* direct = new UIElement(0u, 0.0f);
    direct->SetName("target");
    root.AddChildren(first, direct);
    // A plain depth-first walk would meet deep first, as it sits under the child at index 0.
    // Getting direct shows that a parent's own children are compared before the search goes
    // deeper.
    EXPECT_EQ(root.FindChild("target"), direct);
    EXPECT_EQ(root.FindChild(nullptr), nullptr);
    EXPECT_EQ(root.FindChild("none"), nullptr);
    EXPECT_EQ(first->FindChild("target"), deep);
    EXPECT_TRUE(root.HasDescendant(deep));
    EXPECT_FALSE(root.HasDescendant(&root));
    EXPECT_FALSE(root.HasDescendant(nullptr));
    EXPECT_EQ(root.FindIf([&](UIElement* e) { return e == deep; }), deep);
}

TEST(UIElementTree, HelpTextSetsTheFlagAndEmptyKeepsIt)
{
    UIElement e(0u, 0.0f);
    e.SetHelpText("");
    EXPECT_FALSE(e.Flags() & UI_SHOW_HELP_TEXT);
    e.SetHelpText("Tip");
    EXPECT_TRUE(e.Flags() & UI_SHOW_HELP_TEXT);
    e.SetHelpText("");
    EXPECT_TRUE(e.Flags() & UI_SHOW_HELP_TEXT);
    // The cast gives the null the type const char* and so picks that form of SetHelpText. Null
    // empties the text.
    e.SetHelpText(static_cast<const char*>(nullptr));
    EXPECT_TRUE(e.HelpText().IsEmpty());
}

TEST(UIElementTree, MoveToRoundsAndCarriesChildren)
{
    UIElement parent(PRect(0, 0, 100, 50), nullptr, 0, 1, 64000, 1, 64000, 0, 0);
    auto* child = new UIElement(PRect(5, 5, 15, 15), nullptr, 0, 1, 64000, 1, 64000, 0, 0);
    parent.AddChild(child, -1);
    // 10.4 rounds to 10 and 20.6 to 21 while the size of 100 by 50 stays, hence 110 and 71. The
    // child moves by the same 10 and 21, from 5,5 to 15,26.
    parent.MoveTo(PPoint(10.4f, 20.6f), true);
    EXPECT_EQ(parent.GetFrame(), PRect(10, 21, 110, 71));
    EXPECT_EQ(child->GetFrame(), PRect(15, 26, 25, 36));
    // The parent is already there, so the child must not be shifted a second time.
    parent.MoveTo(PPoint(10, 21), true);
    EXPECT_EQ(child->GetFrame(), PRect(15, 26, 25, 36));
    UIElement::MoveTo(nullptr, PPoint(1, 1), true);
}

TEST(UIElementTree, MoveToInvalidatesUnionOrBothRectangles)
{
    Tree tree;
    auto* e = new UIElement(PRect(0, 0, 10, 10), nullptr, UI_WILL_DRAW, 1, 64000, 1, 64000, 0, 0);
    tree.root->AddChild(e, -1);
    tree.window.invalidated.clear();
    e->MoveTo(PPoint(5, 0), true); // overlapping: one rectangle
    ASSERT_EQ(tree.window.invalidated.size(), 1u);
    EXPECT_EQ(tree.window.invalidated[0], PRect(0, 0, 15, 10));
    tree.window.invalidated.clear();
    // One rectangle around both places would be 5,0,110,110, mostly area that never changed. Two
    // are expected instead, the old place first.
    e->MoveTo(PPoint(100, 100), true); // far apart: two
    ASSERT_EQ(tree.window.invalidated.size(), 2u);
    EXPECT_EQ(tree.window.invalidated[0], PRect(5, 0, 15, 10));
    EXPECT_EQ(tree.window.invalidated[1], PRect(100, 100, 110, 110));
}

TEST(UIElementTree, ResizeToNegativeKeepsThatSide)
{
    UIElement e(PRect(0, 0, 40, 40), nullptr, 0, 1, 64000, 1, 64000, 0, 0);
    e.ResizeTo(-1, 50.4f, false);
    EXPECT_EQ(e.GetFrame(), PRect(0, 0, 40, 50));
    UIElement::ResizeTo(nullptr, 1, 1, false);
}

TEST(UIElementTree, ContainsPointExcludesRightAndBottomEdges)
{
    UIElement e(PRect(0, 0, 10, 10), nullptr, 0, 1, 64000, 1, 64000, 0, 0);
    // A frame from 0 to 10 holds 0 but not 10, so a neighbour starting at 10 shares no point with
    // it.
    EXPECT_TRUE(e.ContainsPoint(PPoint(0, 0)));
    EXPECT_TRUE(e.ContainsPoint(PPoint(9.9f, 9.9f)));
    EXPECT_FALSE(e.ContainsPoint(PPoint(10, 5)));
    EXPECT_FALSE(e.ContainsPoint(PPoint(5, 10)));
}

TEST(UIElementTree, EnablingReachesTheWholeSubtree)
{
    UIElement parent(VERTICAL, nullptr, 0, 0);
    auto* child = new UIElement(0u, 0.0f);
    parent.AddChild(child, -1);
    child->SetEnabled(false);
    parent.SetEnabled(true); // unchanged on the parent, still applied below
    EXPECT_TRUE(child->IsEnabled());
    parent.SetEnabled(false);
    EXPECT_FALSE(child->IsEnabled());
}

TEST(UIElementTree, ContextComesFromTheNearestAncestorThenTheWindow)
{
    Tree tree;
    auto* group = new UIElement(VERTICAL, nullptr, 0, 0);
    auto* leaf = new UIElement(0u, 0.0f);
    group->AddChild(leaf, -1);
    tree.root->AddChild(group, -1);
    // Made-up addresses that are only compared. GetContext may pass them on, but nothing here may
    // follow them.
    auto* windowContext = reinterpret_cast<Context*>(0x10);
    auto* groupContext = reinterpret_cast<Context*>(0x20);
    tree.window.fContext = windowContext;
    EXPECT_EQ(leaf->GetContext(), windowContext);
    group->SetContext(groupContext);
    EXPECT_EQ(leaf->GetContext(), groupContext);
}

TEST(UIElementTree, ResizeGripIsATriangleOfTwentyEightDots)
{
    PDrawSurface surface;
    ASSERT_TRUE(surface.InitFromRect(PRect(0, 0, 40, 40)));
    DrawResizeGrip(&surface, PPoint(30, 30));
    int dots = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (surface.PixelAt(x, y) != 0) ++dots;
    // Seven dots in the longest row, then one fewer each time: 7+6+5+4+3+2+1 = 28. Scanning the
    // whole surface also catches dots drawn outside the triangle.
    EXPECT_EQ(dots, 28);
    EXPECT_NE(surface.PixelAt(27, 27), 0u); // the lowest-right one
    // Counting left from 27 in steps of 2, the dot with j = 6 lies at 27 - 12 = 15.
    EXPECT_NE(surface.PixelAt(15, 27), 0u); // j = 6 on the bottom row
    EXPECT_EQ(surface.PixelAt(28, 27), 0u);
    EXPECT_EQ(surface.PixelAt(26, 27), 0u); // a 2-unit pitch
}

} // namespace
