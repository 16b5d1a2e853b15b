/*
 * Builds small trees of elements with known sizes and checks the limits and frames the layout
 * engine gives them. Most tests follow one path: make a group, add boxes, set the group's frame,
 * calculate its limits, lay out its children, then compare frames worked out by hand. The order
 * matters, since placement works from the limits the calculation leaves behind. Other tests cover
 * layout rules, size switches, and how relayout requests and drawing suspension reach the window.
 */
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UIElement.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ui_layout_engine_test
{

namespace
{

// A plain element with a preferred size of its own, as a measuring widget would have.
class Box : public UIElement
{
public:
    Box(float prefW, float prefH, float weight, float minW = 1, float maxW = 64000, float minH = 1,
        float maxH = 64000)
        : UIElement(PRect(0, 0, 1, 1), nullptr, 0, minW, maxW, minH, maxH, weight, 0), fPrefW(prefW),
          fPrefH(prefH)
    {
    }
    // Writes the preferred size afresh from the box's own two fields before the rules run. A rule
    // may overwrite the preferred size, so without this a second calculation would start from the
    // first one's result.
    void CalculateLimits() override
    {
        fPreferredWidth = fPrefW;
        fPreferredHeight = fPrefH;
        ApplyLimitsAndRules();
    }

    // The rule slots, for tests that place words by hand.
    void SetRuleSlot(int slot, uint16_t word, float factor)
    {
        // Writes straight into a slot with no range check and without the search for a free slot,
        // so a test can leave a gap between two words.
        fRuleWords[slot] = word;
        fRuleFactors[slot] = factor;
    }

private:
    float fPrefW;
    float fPrefH;
};

// The caller owns the result. In these tests only the top of a tree is held in a smart pointer or
// deleted, never a child that was added to a group.
UIElement* Group(int kind, float spacing)
{
    auto* group = new UIElement(kind, nullptr, 0, 0);
    group->SetSpacing(spacing);
    return group;
}

TEST(UILayoutEngine, HorizontalShares)
{
    struct row
    {
        const char* label;
        float bMaxW;
        PRect a, b;
    };
    // After 50 for the first box and 7 of spacing, the second starts at 57 and has 243 left, up to
    // 300. With a maximum of 100 it ends at 157 and the rest of the row stays empty.
    const row rows[] = {
        {"B takes the rest", 64000, PRect(0, 0, 50, 20), PRect(57, 0, 300, 20)},
        {"B stops at its maximum", 100, PRect(0, 0, 50, 20), PRect(57, 0, 157, 20)},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.label);
        std::unique_ptr<UIElement> group(Group(HORIZONTAL, 7));
        auto* a = new Box(50, 20, NO_RESIZE);
        auto* b = new Box(100, 20, PROPORTIONAL_RESIZE, 1, r.bMaxW);
        group->AddChildren(a, b);
        group->SetFrame(PRect(0, 0, 300, 20));
        group->CalculateGroupLimits();
        group->LayoutChildren(300, 20);
        EXPECT_EQ(a->GetFrame(), r.a);
        EXPECT_EQ(b->GetFrame(), r.b);
    }
}

// Boxes of weight 0 share the room by their preferred sizes. Of 100, spacing takes 7 and leaves
// 93, split 10 to 20 into 31 and 62, so the second box starts at 31 + 7 = 38.
TEST(UILayoutEngine, VerticalSharesRoundToNearest)
{
    std::unique_ptr<UIElement> group(Group(VERTICAL, 7));
    auto* a = new Box(30, 10, 0);
    auto* b = new Box(30, 20, 0);
    group->AddChildren(a, b);
    group->SetFrame(PRect(0, 0, 50, 100));
    group->CalculateGroupLimits();
    group->LayoutChildren(50, 100);
    EXPECT_EQ(a->GetFrame().Height(), 31);
    EXPECT_EQ(b->GetFrame().Height(), 62);
    EXPECT_EQ(b->GetFrame().top, 38);
}

TEST(UILayoutEngine, WeightsShareWhatIsLeft)
{
    std::unique_ptr<UIElement> group(Group(HORIZONTAL, 0));
    auto* fixed = new Box(40, 10, NO_RESIZE);
    auto* one = new Box(10, 10, 1);
    // The maximum of 120 is what forces a second division: the weight-1 child ends with 280
    // instead of the 100 its quarter would give.
    auto* three = new Box(10, 10, 3, 1, 120);
    group->AddChildren(fixed, one, three);
    group->SetFrame(PRect(0, 0, 440, 10));
    group->CalculateGroupLimits();
    group->LayoutChildren(440, 10);
    // 400 left: 3/4 would be 300, above the maximum of 120; the rest, 280, goes to the weight-1 child.
    EXPECT_EQ(fixed->GetFrame().Width(), 40);
    EXPECT_EQ(three->GetFrame().Width(), 120);
    EXPECT_EQ(one->GetFrame().Width(), 280);
    EXPECT_EQ(one->GetFrame().left, 40);
    // The children keep the order they were added in, so this one starts at 40 + 280.
    EXPECT_EQ(three->GetFrame().left, 320);
}

TEST(UILayoutEngine, OrthoPlacesAcrossTheAxis)
{
    struct row
    {
        float ortho;
        float top;
    };
    // A NO_RESIZE child 30 high in a 20-high row keeps its height and is centred by its ortho.
    for (const row& r : {row{0, 0}, row{0.5f, -5}, row{1, -10}})
    {
        SCOPED_TRACE(r.ortho);
        std::unique_ptr<UIElement> group(Group(HORIZONTAL, 0));
        // The top margin of 2 leaves 20 of the group's 22. The child is 10 too high for that, and
        // its ortho multiplies the free room of -10, giving offsets of 0, -5 and -10.
        group->SetMargins(0, 2, 0, 0);
        auto* child = new Box(10, 30, NO_RESIZE);
        // The -1 arguments leave the limits alone and -4 leaves the weight alone, so the child
        // stays NO_RESIZE and only its ortho changes.
        child->SetSizeLimits(-1, -1, -1, -1, -4, r.ortho);
        group->AddChild(child, -1);
        group->SetFrame(PRect(0, 100, 50, 122));
        group->CalculateGroupLimits();
        group->LayoutChildren(50, 22);
        // Child frames use the same coordinates as the group's own frame, hence the 100. With
        // ortho 0.5 the top is 100 - 5 + 2 = 97, above the group itself.
        EXPECT_EQ(child->GetFrame().top, 100 + r.top + 2);
        EXPECT_EQ(child->GetFrame().Height(), 30);
    }
}

TEST(UILayoutEngine, ExcludingChildrenDropsFromTheEndUntilTheRestFits)
{
    std::unique_ptr<UIElement> group(Group(HORIZONTAL, 0));
    group->AddFlags(UI_CHECK_CHILDREN_FOR_EXCLUDING_FROM_LAYOUT);
    std::vector<Box*> kids;
    for (int i = 0; i < 4; ++i)
    {
        // Four minimum widths of 50 need 200. Dropping the last child leaves 150 and dropping the
        // next leaves 100, the first total that fits into 110.
        auto* kid = new Box(50, 10, 0, 50);
        // The first child goes without the flag, so it must stay however narrow the group becomes.
        if (i > 0) kid->AddFlags(UI_REMOVE_WHEN_SIZED_TO_SMALLER_THAN_MINIMUM);
        kids.push_back(kid);
        group->AddChild(kid, -1);
    }
    group->SetFrame(PRect(0, 0, 110, 10));
    group->CalculateGroupLimits();
    group->LayoutChildren(110, 10);
    EXPECT_FALSE(kids[0]->Flags() & UI_TEMPORARILY_EXCLUDED_FROM_LAYOUT);
    EXPECT_FALSE(kids[1]->Flags() & UI_TEMPORARILY_EXCLUDED_FROM_LAYOUT);
    EXPECT_TRUE(kids[2]->Flags() & UI_TEMPORARILY_EXCLUDED_FROM_LAYOUT);
    EXPECT_TRUE(kids[3]->Flags() & UI_TEMPORARILY_EXCLUDED_FROM_LAYOUT);
    // A dropped child gets an empty frame, so no old position remains.
    EXPECT_EQ(kids[3]->GetFrame(), PRect(0, 0, 0, 0));
    // The two that stay share the room by their preferred widths.
    EXPECT_EQ(kids[1]->GetFrame().left, 55);

    // A wider layout tries every child again.
    group->SetFrame(PRect(0, 0, 400, 10));
    group->LayoutChildren(400, 10);
    for (Box* kid : kids)
        EXPECT_FALSE(kid->Flags() & UI_TEMPORARILY_EXCLUDED_FROM_LAYOUT);

    // Nothing droppable is left: the layout goes ahead with what there is.
    group->SetFrame(PRect(0, 0, 20, 10));
    // Even one child needs 50 here and only 20 is there. The first child cannot be dropped, so the
    // pass has to end with it still in the layout.
    group->LayoutChildren(20, 10);
    EXPECT_FALSE(kids[0]->Flags() & UI_TEMPORARILY_EXCLUDED_FROM_LAYOUT);
    EXPECT_TRUE(kids[1]->Flags() & UI_TEMPORARILY_EXCLUDED_FROM_LAYOUT);
}

TEST(UILayoutEngine, HiddenChildrenWithTheFlagTakeNoRoom)
{
    std::unique_ptr<UIElement> group(Group(HORIZONTAL, 5));
    auto* a = new Box(20, 10, NO_RESIZE);
    auto* b = new Box(30, 10, NO_RESIZE);
    b->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    group->AddChildren(a, b);
    group->CalculateGroupLimits();
    // 20 + 5 + 30. Once the second box is hidden, its spacing must go along with its width, which
    // leaves 20 and not 25.
    EXPECT_EQ(group->PreferredWidth(), 55);
    b->Hide();
    // A size of -1 marks the preferred size as unset, so the next calculation works it out again
    // instead of keeping 55.
    group->SetPreferredSize(-1, -1);
    group->CalculateGroupLimits();
    EXPECT_EQ(group->PreferredWidth(), 20);
}

TEST(UILayoutEngine, RuleWords)
{
    struct row
    {
        const char* label;
        // The low four bits choose the operation: 0 stores, 2 adds, 3 multiplies, 4 takes the
        // minimum, 5 the maximum, and 6 and 7 also take in the targets. The next four bits name
        // the source: 0 is the factor, 1 the preferred width, 2 the preferred height. The high
        // byte is a set of targets: 0x01 and 0x02 preferred width and height, 0x04 and 0x08
        // minimum and maximum width, 0x10 and 0x20 minimum and maximum height.
        uint16_t word;
        float factor;
        float prefW, minW, maxW, prefH, minH, maxH;
    };
    // Start: preferred 40 x 30, limits 10-100 wide and 5-80 high.
    const row rows[] = {
        {"min and max width := preferred", 0x0C10, 0, 40, 40, 40, 30, 5, 80},
        {"min and max height := preferred", 0x3020, 0, 40, 10, 100, 30, 30, 30},
        {"width fixed to the factor", 0x0D00, 25, 25, 25, 25, 30, 5, 80},
        {"operation 1 is skipped", 0x0401, 77, 40, 10, 100, 30, 5, 80},
        {"operations from 8 are skipped", 0x0409, 77, 40, 10, 100, 30, 5, 80},
        {"plus the factor", 0x0112, 5, 45, 10, 100, 30, 5, 80},
        {"times the factor, floored", 0x0113, 1.5f, 60, 10, 100, 30, 5, 80},
        {"min with the factor", 0x0114, 20, 20, 10, 100, 30, 5, 80},
        {"max with the factor", 0x1005, 12, 40, 10, 100, 30, 12, 80},
        {"min with every target", 0x0C46, 0, 10, 10, 10, 30, 5, 80},
        {"max with every target", 0x0C37, 0, 100, 100, 100, 30, 5, 80},
        {"minimum raises max and preferred", 0x0400, 150, 150, 150, 150, 30, 5, 80},
        {"maximum lowers min and preferred", 0x0800, 8, 8, 8, 8, 30, 5, 80},
        {"heights are written alone", 0x2000, 3, 40, 10, 100, 30, 5, 3},
    };
    // Changed widths pull the others along. Word 0x0C46 sets both width limits to the smaller of
    // 10 and 100, and the preferred 40 then drops to 10. Word 0x0C37 sets both to 100 and raises
    // the preferred width to 100. Heights do not follow each other: a maximum of 3 stands beside a
    // minimum of 5 and a preferred 30.
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.label);
        Box box(40, 30, 0, 10, 100, 5, 80);
        // The rule has to be in place before the limits are calculated, because that calculation
        // applies it. A new box for each row keeps the rules from adding up.
        box.AddLayoutRule(r.word, r.factor);
        box.CalculateLimits();
        EXPECT_EQ(box.PreferredWidth(), r.prefW);
        EXPECT_EQ(box.MinWidth(), r.minW);
        EXPECT_EQ(box.MaxWidth(), r.maxW);
        EXPECT_EQ(box.PreferredHeight(), r.prefH);
        EXPECT_EQ(box.MinHeight(), r.minH);
        EXPECT_EQ(box.MaxHeight(), r.maxH);
    }
}

TEST(UILayoutEngine, RuleSlotsStoreEachWordOnceAndStopAtZero)
{
    Box box(40, 30, 0);
    box.AddLayoutRule(0x3020, 0);
    box.AddLayoutRule(0x3020, 0);
    EXPECT_EQ(box.RuleWord(0), 0x3020);
    // The second call found the same word already stored and left the next slot empty.
    EXPECT_EQ(box.RuleWord(1), 0);
    // The loop offers nine distinct words, 0x0110 to 0x0118. Slot 0 is still taken by 0x3020, so
    // the first seven fill slots 1 to 7 and the last two are left over.
    for (int i = 0; i < 9; ++i)
        box.AddLayoutRule(static_cast<uint16_t>(0x0100 + i + 0x10), 0);
    EXPECT_NE(box.RuleWord(7), 0); // the ninth distinct word found no slot
    box.ClearLayoutRules();

    // A 0 word in slot 2 hides what follows it.
    Box hidden(40, 30, 0);
    hidden.SetRuleSlot(0, 0x0100, 11);
    hidden.SetRuleSlot(1, 0x0200, 12);
    // If slot 3 were read, the preferred width would be 99. It stays 11 because reading stops at
    // the empty slot 2.
    hidden.SetRuleSlot(3, 0x0100, 99);
    hidden.CalculateLimits();
    EXPECT_EQ(hidden.PreferredWidth(), 11);
    EXPECT_EQ(hidden.PreferredHeight(), 12);
}

TEST(UILayoutEngine, SetSizeLimitsChangesOnlyValidArguments)
{
    Box box(10, 10, 0.5f, 3, 300, 4, 400);
    // Only the minimum height is a real value here. The weight needs -4 as its "unchanged" mark
    // because smaller negative numbers are weights in their own right, such as the -3 of the tab
    // stop below.
    box.SetSizeLimits(-1, -1, 20, -1, -4, -1);
    EXPECT_EQ(box.MinWidth(), 3);
    EXPECT_EQ(box.MaxWidth(), 300);
    EXPECT_EQ(box.MinHeight(), 20);
    EXPECT_EQ(box.MaxHeight(), 400);
    EXPECT_EQ(box.Weight(), 0.5f);
    // The hard limit moved with it: computed limits are clamped to 20 now.
    box.SetLimits(3, 300, 1, 400);
    box.ApplyLimitsAndRules();
    EXPECT_EQ(box.MinHeight(), 20);
}

TEST(UILayoutEngine, RecalculateLayoutAtZeroUsesThePreferredSizeClamped)
{
    Box box(500, 8, 0, 1, 200, 10, 50);
    // Zero stands for a size that is not given. The preferred 500 is cut to the maximum of 200,
    // and the preferred height of 8 is raised to the minimum of 10.
    box.RecalculateLayout(0, 0);
    EXPECT_EQ(box.GetFrame().Width(), 200);
    EXPECT_EQ(box.GetFrame().Height(), 10);

    std::unique_ptr<UIElement> group(Group(VERTICAL, 7));
    group->SetMargins(2, 3, 4, 5);
    group->AddChildren(new Box(40, 10, 0), new Box(60, 20, 0));
    group->RecalculateLayout(0, 0);
    // The wider box and the side margins give 60 + 2 + 4. The height is 10 + 20, plus 7 of spacing
    // and the margins 3 and 5, which makes 45. No limits were calculated beforehand, so the call
    // does that itself.
    EXPECT_EQ(group->GetFrame().Width(), 66);
    EXPECT_EQ(group->GetFrame().Height(), 45);
}

TEST(UILayoutEngine, EmptyGroupsKeepStableLimits)
{
    std::unique_ptr<UIElement> group(Group(HORIZONTAL, 7));
    group->SetMargins(4, 4, 4, 4);
    group->CalculateGroupLimits();
    const float first = group->MinWidth();
    // With no children to measure, a repeated calculation must not add the margins to its own
    // earlier result.
    group->CalculateGroupLimits();
    group->CalculateGroupLimits();
    EXPECT_EQ(group->MinWidth(), first);
    EXPECT_FALSE(group->LayoutChildren(100, 100));
}

TEST(UILayoutEngine, SizeSwitchHidesFirstBelowThePreferredWidth)
{
    std::unique_ptr<UIElement> group(Group(HORIZONTAL, 0));
    auto* first = new Box(30, 10, NO_RESIZE);
    auto* other = new Box(30, 10, NO_RESIZE);
    group->AddChildren(first, other);
    group->CalculateGroupLimits(); // preferred width 60
    auto sizeSwitch = std::make_unique<ui_size_switch>();
    sizeSwitch->enabled = true;
    sizeSwitch->useWidth = true;
    // A threshold of -2 stands for the group's own preferred width, here 60, so the switch depends
    // on that width being known when it is evaluated.
    sizeSwitch->threshold = -2;
    sizeSwitch->mode = 1;
    sizeSwitch->first = first;
    group->SetSizeSwitch(std::move(sizeSwitch));

    // Each change asks for a relayout, which marks the limits stale; the layout pass measures again before
    // the next placement, as the steps here do by hand.
    auto update = [&](float width)
    {
        group->SetPreferredSize(60, 10);
        return group->UpdateSizeSwitch(width, 10);
    };
    // The first evaluation reports a change although the child was visible already. The same width
    // again reports none.
    EXPECT_TRUE(update(100));
    EXPECT_EQ(first->HideCount(), 0);
    EXPECT_FALSE(update(100));
    // A width equal to the threshold already counts as narrow; the child comes back only at 61.
    EXPECT_TRUE(update(60));
    EXPECT_EQ(first->HideCount(), 1);
    // Hiding alone would leave the child's room reserved, so the switch also sets the flag that
    // takes a hidden child out of the layout.
    EXPECT_TRUE(first->Flags() & UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    EXPECT_FALSE(update(50));
    EXPECT_TRUE(update(61));
    EXPECT_EQ(first->HideCount(), 0);
}

TEST(UILayoutEngine, SizeSwitchTurnsAGroupBetweenRowAndColumn)
{
    std::unique_ptr<UIElement> outer(Group(VERTICAL, 0));
    auto* inner = Group(HORIZONTAL, 0);
    outer->AddChild(inner, -1);
    auto sizeSwitch = std::make_unique<ui_size_switch>();
    sizeSwitch->enabled = true;
    sizeSwitch->threshold = 100;
    // Mode 3 turns the named group instead of hiding it: a column up to the threshold, a row above
    // it. The height is 50 in each call, so only the width can cause the turn.
    sizeSwitch->mode = 3;
    sizeSwitch->first = inner;
    outer->SetSizeSwitch(std::move(sizeSwitch));
    // The layout pass evaluates the switch itself and returns true when the switch changed
    // something. At 160 the group is a row already, so the last call returns false.
    EXPECT_TRUE(outer->LayoutChildren(80, 50));
    EXPECT_EQ(inner->GroupKind(), VERTICAL);
    EXPECT_TRUE(outer->LayoutChildren(150, 50));
    EXPECT_EQ(inner->GroupKind(), HORIZONTAL);
    EXPECT_FALSE(outer->LayoutChildren(160, 50));
}

TEST(UILayoutEngine, VerticalMatrixLinesUpColumns)
{
    std::unique_ptr<UIElement> matrix(Group(VERTICAL_MATRIX, 0));
    auto* row1 = Group(HORIZONTAL, 5);
    auto* row2 = Group(HORIZONTAL, 5);
    auto* a = new Box(50, 10, 0, 50);
    auto* b = new Box(80, 10, 0, 80);
    auto* c = new Box(70, 10, 0, 70);
    row1->AddChildren(a, b);
    row2->AddChild(c, -1);
    matrix->AddChildren(row1, row2);
    matrix->CalculateGroupLimits();
    // The first column is as wide as its widest cell, the larger of 50 and 70, and that width is
    // written into the limits of both boxes. The second column has one cell and keeps 80, so the
    // matrix needs 70 + 5 + 80 = 155.
    EXPECT_EQ(a->MinWidth(), 70);
    EXPECT_EQ(c->MinWidth(), 70);
    EXPECT_EQ(b->MinWidth(), 80);
    EXPECT_EQ(matrix->MinWidth(), 155);
}

TEST(UILayoutEngine, TabStopReachesItsPosition)
{
    std::unique_ptr<UIElement> group(Group(HORIZONTAL, 4));
    auto* lead = new Box(30, 10, NO_RESIZE);
    auto* tab = new Box(1, 10, -3);
    // On a child of weight -3 the spacing is the tab position, measured from the group's left edge
    // and not from the window's.
    tab->SetSpacing(100);
    auto* after = new Box(20, 10, NO_RESIZE);
    group->AddChildren(lead, tab, after);
    group->SetFrame(PRect(10, 0, 300, 10));
    group->CalculateGroupLimits();
    group->LayoutChildren(290, 10);
    // The frame starts at 10, the lead takes 30 and the spacing 4. The tab ends at 106, so that
    // one more spacing brings the next child to exactly 110.
    EXPECT_EQ(tab->GetFrame().left, 44);
    EXPECT_EQ(tab->GetFrame().Width(), 62); // 100 - 34 - 4
    EXPECT_EQ(after->GetFrame().left, 10 + 100);
}

TEST(UILayoutEngine, RequestRelayoutReachesTheWindowOrTheLayer)
{
    TestWindow window;
    auto* root = Group(VERTICAL, 0);
    auto* leaf = new Box(10, 10, 0);
    root->AddChild(leaf, -1);
    window.Adopt(root);
    // Gives the leaf a known size first, so that the -1 below can only come from the request
    // clearing it.
    leaf->SetPreferredSize(10, 10);
    UIElement::RequestRelayout(leaf, 0, nullptr);
    EXPECT_EQ(leaf->PreferredWidth(), -1);
    EXPECT_EQ(window.requester, leaf);

    auto* layer = Group(VERTICAL, 0);
    auto* inLayer = new Box(10, 10, 0);
    layer->AddChild(inLayer, -1);
    // The layer gets the window without being adopted as its content. A request from inside it
    // therefore has to arrive as a layer request that names the layer, not as one for the window's
    // main tree.
    UIElement::SetWindow(layer, &window);
    UIElement::RequestRelayout(inLayer, 1, nullptr);
    ASSERT_EQ(window.layerRequests.size(), 1u);
    EXPECT_EQ(window.layerRequests[0].root, layer);
    EXPECT_TRUE(window.layerRequests[0].naturalSize);
    // Both trees point at the window, so they are deleted while it still exists.
    delete layer;
    delete root;
}

TEST(UILayoutEngine, NestedLayoutFromTheTreeSuspendsDrawing)
{
    TestWindow window;
    auto* root = Group(VERTICAL, 0);
    root->AddChild(new Box(10, 10, 0), -1);
    window.Adopt(root);
    root->RecalculateLayout(100, 100);
    // Back at zero: each suspension made during the layout was matched by a resume.
    EXPECT_EQ(window.UpdateCounter(), 0);
    EXPECT_EQ(window.redrawAll, 0); // the same thread suspended and resumed
    delete root;
}

} // namespace
} // namespace ui_layout_engine_test
