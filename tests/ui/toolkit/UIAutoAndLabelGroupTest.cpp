/*
 * Checks two layout groups: one that flows its elements into as many rows as the width demands,
 * and one that puts a caption beside or above its content, or drops it. The tests follow the
 * toolkit's order: CalculateGroupLimits gathers the sizes, then LayoutChildren places the children
 * for a given width and height. Its result tells whether the arrangement changed, which several
 * tests rely on. Caption sizes come from MeasureCaption rather than fixed numbers, so the
 * expectations follow the font.
 */
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/UIMarkupServices.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UIAutoGroup.h"
#include "ui/toolkit/UILabelGroup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{

// Only the minimum size matters to these tests; the maximum of 64000 leaves the element free to
// take whatever room the group gives it.
UIElement* Item(float minW, float minH = 20)
{
    return new UIElement(PRect(0, 0, 1, 1), nullptr, 0, minW, 64000, minH, 64000, 0, 0);
}

// With spacing 7, n items of width w need n * w + (n - 1) * 7 in one row.
std::unique_ptr<UIAutoGroup> AutoGroupOf(int count, float width)
{
    auto group = std::make_unique<UIAutoGroup>();
    group->SetSpacing(7);
    for (int i = 0; i < count; ++i)
        group->AddChild(Item(width), -1);
    return group;
}

TEST(UIAutoGroup, FlowsIntoRowsThatFit)
{
    struct row
    {
        float width;
        std::vector<int32_t> counts;
    };
    // Three items of 50 need 50 + 7 + 50 + 7 + 50 = 164, so 164 just fits and 160 breaks after the
    // second. At 100 even two (107) are too many. At 40 a single item is already too wide, yet
    // each row still takes one, so no item is lost.
    for (const row& r : {row{160, {2, 1}}, row{164, {3}}, row{100, {1, 1, 1}}, row{40, {1, 1, 1}}})
    {
        SCOPED_TRACE(r.width);
        auto group = AutoGroupOf(3, 50);
        group->SetFrame(PRect(0, 0, r.width, 100));
        group->CalculateGroupLimits();
        EXPECT_TRUE(group->LayoutChildren(r.width, 100));
        EXPECT_EQ(group->RowCounts(), r.counts);
        ASSERT_EQ(group->CountChildren(), 1);
        UIElement* structure = group->ChildAt(0);
        EXPECT_STREQ(structure->GetName(), UIAutoGroup::kInnerName);
        // A single row is the horizontal structure itself, with the items directly in it. Several
        // rows add a level: a vertical structure with one child per row.
        if (r.counts.size() == 1)
        {
            EXPECT_EQ(structure->GroupKind(), HORIZONTAL);
            EXPECT_EQ(structure->CountChildren(), 3);
        }
        else
        {
            EXPECT_EQ(structure->GroupKind(), VERTICAL);
            ASSERT_EQ(structure->CountChildren(), static_cast<int>(r.counts.size()));
            for (size_t i = 0; i < r.counts.size(); ++i)
                EXPECT_EQ(structure->ChildAt(static_cast<int>(i))->CountChildren(), r.counts[i]);
        }
    }
}

TEST(UIAutoGroup, SamePartitionKeepsTheStructure)
{
    auto group = AutoGroupOf(3, 50);
    group->SetFrame(PRect(0, 0, 160, 100));
    group->CalculateGroupLimits();
    EXPECT_TRUE(group->LayoutChildren(160, 100));
    UIElement* structure = group->ChildAt(0);
    UIElement* firstRow = structure->ChildAt(0);
    // One unit more still gives rows of two and one, so the result is false and the same structure
    // and row objects stay in place; only the frames are worked out again.
    EXPECT_FALSE(group->LayoutChildren(161, 100));
    EXPECT_EQ(group->ChildAt(0), structure);
    EXPECT_EQ(structure->ChildAt(0), firstRow);
    // Elements sit in their rows in order from the group's left edge and share the row's width.
    EXPECT_EQ(firstRow->ChildAt(0)->GetFrame().left, 0);
    // The row's 161 units less the gap of 7 leave 154 for two items, 77 each, so the second starts
    // at 84.
    EXPECT_EQ(firstRow->ChildAt(1)->GetFrame().left, 77 + 7);

    // At 400 all three fit in one row, so the partition changes. The structure is fetched again
    // below instead of using the pointer taken before the rebuild.
    EXPECT_TRUE(group->LayoutChildren(400, 100));
    EXPECT_EQ(group->RowCounts(), std::vector<int32_t>{3});
    EXPECT_EQ(group->ChildAt(0)->CountChildren(), 3);
}

// Even with no elements there is an inner structure, and RowCounts holds a single 0 rather than
// being empty. The first layout counts as a change.
TEST(UIAutoGroup, EmptyGroupBuildsOneEmptyRow)
{
    UIAutoGroup group;
    group.SetFrame(PRect(0, 0, 100, 50));
    EXPECT_TRUE(group.LayoutChildren(100, 50));
    EXPECT_EQ(group.RowCounts(), std::vector<int32_t>{0});
    ASSERT_EQ(group.CountChildren(), 1);
    EXPECT_EQ(group.ChildAt(0)->GroupKind(), HORIZONTAL);
    EXPECT_EQ(group.ChildAt(0)->CountChildren(), 0);
}

// No layout has run yet, so there is no real width to flow the items into and the group falls back
// on its measure width. The height of 40 is two rows with no gap between them.
TEST(UIAutoGroup, StaleLimitsMeasureAtTheMeasureWidth)
{
    auto group = AutoGroupOf(5, 60);
    group->CalculateGroupLimits();
    // 200 units hold three items of 60 (60 + 7 + 60 + 7 + 60 = 194) and then two: two rows of 20.
    EXPECT_EQ(group->PreferredWidth(), 200);
    EXPECT_EQ(group->PreferredHeight(), 40);
}

// Four items of 50 flow two by two at 120 and into one row at 300, where they need 221. The second
// layout therefore moves items that are already attached to new parents, and they must keep their
// window through it.
TEST(UIAutoGroup, InAWindowTheRebuildKeepsEveryElementAttached)
{
    TestWindow window;
    auto* root = new UIElement(VERTICAL, nullptr, 0, 0);
    window.Adopt(root);
    auto* group = new UIAutoGroup;
    group->SetSpacing(7);
    std::vector<UIElement*> items;
    for (int i = 0; i < 4; ++i)
    {
        items.push_back(Item(50));
        group->AddChild(items.back(), -1);
    }
    root->AddChild(group, -1);
    group->SetFrame(PRect(0, 0, 120, 100));
    group->LayoutChildren(120, 100);
    group->LayoutChildren(300, 100);
    for (UIElement* item : items)
    {
        EXPECT_EQ(item->Window(), &window);
        EXPECT_TRUE(item->IsAttached());
        EXPECT_TRUE(group->HasDescendant(item));
    }
    // The items vector only borrows its pointers; the items go with the tree. The window is
    // declared before root, so it is still alive here.
    delete root;
}

// ---- Label group ------------------------------------------------------------------------------------------

class UILabelGroupTest : public ::testing::Test
{
protected:
    // Captions are measured with the embedded fonts, so these must be loaded before a group asks
    // for a text width.
    void SetUp() override { PFontManager::Get()->LoadEmbeddedFonts(); }
};

// A caption width of 0 means the text's own width plus a gap of 8. The frame gives the origin (10)
// while the arguments give the size, and edges are rounded to whole units: a text 50 wide would
// put the content at 68 with a width of 242.
TEST_F(UILabelGroupTest, CaptionStandsInFrontOfTheContent)
{
    auto* content = Item(100, 20);
    UILabelGroup group("Volume:", 0, content);
    group.SetFrame(PRect(10, 10, 11, 11));
    group.CalculateGroupLimits();
    float tw = 0;
    group.MeasureCaption(false, &tw, nullptr);
    ASSERT_GT(tw, 0);
    EXPECT_EQ(group.CaptionColumn(), tw + 8);
    EXPECT_EQ(group.MinWidth(), tw + 8 + 100);
    group.LayoutChildren(300, 30);
    EXPECT_EQ(content->GetFrame().left, std::floor(10 + tw + 8 + 0.5f));
    EXPECT_EQ(content->GetFrame().Width(), std::floor(300 - (tw + 8) + 0.5f));
}

TEST_F(UILabelGroupTest, ShortRoomDropsOrLiftsTheCaption)
{
    struct row
    {
        const char* label;
        uint32_t flags;
        bool shown;
        bool above;
    };
    const row rows[] = {
        {"dropped", UILabelGroup::kShrinkCaption | UILabelGroup::kDropCaption, false, false},
        {"above", UILabelGroup::kShrinkCaption | UILabelGroup::kCaptionAbove, true, true},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.label);
        auto* content = Item(100, 20);
        UILabelGroup group("A rather long caption", 0, content);
        group.SetLabelFlags(r.flags);
        group.CalculateGroupLimits();
        float tw = 0, th = 0;
        group.MeasureCaption(true, &tw, &th);
        // The content's minimum of 100 comes first, which leaves the caption 10 units less than
        // its text needs.
        const float width = 100 + tw - 10; // leaves less than the caption's text width
        EXPECT_TRUE(group.LayoutChildren(width, 80));
        EXPECT_EQ(group.IsCaptionShown(), r.shown);
        EXPECT_EQ(group.IsCaptionAbove(), r.above);
        EXPECT_EQ(content->GetFrame().left, 0);
        EXPECT_EQ(content->GetFrame().Width(), std::floor(width + 0.5f));
        // A caption above takes its text height from the top, and the content gets the rest of the
        // 80. A dropped one leaves the content the full height.
        if (r.above)
        {
            EXPECT_EQ(content->GetFrame().top, std::floor(th + 0.5f));
            EXPECT_EQ(content->GetFrame().Height(), std::floor(80 - th + 0.5f));
        }
        else
        {
            EXPECT_EQ(content->GetFrame().top, 0);
        }
        // The same width again changes nothing.
        EXPECT_FALSE(group.LayoutChildren(width, 80));
    }
}

// A caption that may be dropped or go above asks for no more than that leaves, also once laid out beside its
// content: a page laid out wide first can still be given less room later, and its caption then moves. A
// caption that must stay beside asks for its column.
TEST_F(UILabelGroupTest, TheSmallestWidthStaysWhatTheFlagsAllowAfterALayoutBeside)
{
    struct row
    {
        const char* label;
        uint32_t flags;
        bool captionCounts;
    };
    const row rows[] = {
        {"dropped", UILabelGroup::kShrinkCaption | UILabelGroup::kDropCaption, false},
        {"above", UILabelGroup::kShrinkCaption | UILabelGroup::kCaptionAbove, false},
        {"beside", 0, true},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.label);
        auto* content = Item(100, 20);
        UILabelGroup group("Caption", 80, content);
        group.SetLabelFlags(r.flags);
        group.CalculateGroupLimits();
        const float first = group.MinWidth();
        group.LayoutChildren(400, 30);
        ASSERT_TRUE(group.IsCaptionShown());
        ASSERT_FALSE(group.IsCaptionAbove());
        group.CalculateGroupLimits();
        EXPECT_EQ(group.MinWidth(), first);
        // The given caption width of 80 is the whole column, with no gap added: 80 + 100 = 180.
        EXPECT_EQ(group.MinWidth(), r.captionCounts ? 180 : 100);
    }
}

// The full column would be the text width plus 8. Only 4 beyond the text is left here, so the
// column gives up the other 4 and the content keeps its 100.
TEST_F(UILabelGroupTest, ShrinkableCaptionTakesWhatIsLeft)
{
    auto* content = Item(100, 20);
    UILabelGroup group("Caption", 0, content);
    group.SetLabelFlags(UILabelGroup::kShrinkCaption);
    group.CalculateGroupLimits();
    float tw = 0;
    group.MeasureCaption(true, &tw, nullptr);
    group.LayoutChildren(100 + tw + 4, 30);
    EXPECT_EQ(group.CaptionColumn(), tw + 4);
}

// The column's own limit pass does the aligning: the kAlignWidth caption takes over the 120 of its
// sibling, although its text is far shorter.
TEST_F(UILabelGroupTest, VerticalGroupAlignsAutomaticCaptions)
{
    UIElement column(VERTICAL, nullptr, 0, 0);
    auto* automatic = new UILabelGroup("A:", UILabelGroup::kAlignWidth, Item(50));
    auto* fixed = new UILabelGroup("B:", 120, Item(50));
    column.AddChildren(automatic, fixed);
    column.CalculateGroupLimits();
    EXPECT_EQ(automatic->CaptionWidth(), 120);
    EXPECT_EQ(fixed->CaptionWidth(), 120);
    EXPECT_EQ(automatic->CaptionColumn(), 120);
}

// With no content there is nothing to arrange, so the layout reports no change, and the caption's
// text size sets the limits.
TEST_F(UILabelGroupTest, WithoutContentTheCaptionIsTheSize)
{
    UILabelGroup group(PString("Only"), 0xFF0000);
    EXPECT_FALSE(group.LayoutChildren(100, 20));
    group.SetPreferredSize(10, 10); // limits are current: the caption's size
    group.CalculateGroupLimits();
    float tw = 0, th = 0;
    group.MeasureCaption(true, &tw, &th);
    EXPECT_EQ(group.MinWidth(), tw);
    EXPECT_EQ(group.MaxHeight(), th);
}

TEST_F(UILabelGroupTest, DisabledCaptionIsBlendedTowardsTheDisabledColour)
{
    // The caption is black only while no theme resolves its colour token; other tests install the toolkit's
    // services, so this one states the state it needs and puts the previous one back.
    UIMarkupServices* previous = GetUIMarkupServices();
    InstallUIMarkupServices(nullptr);
    TestWindow window;
    // White at full strength, so a disabled caption should lose all of its black.
    window.fDisabledColor = 0xFFFFFFFF;
    window.fDisabledStrength = 0xFF;
    // Returns the lowest low byte of any pixel. The grey background caps it at 0x80, so a disabled
    // result of 0x80 means that no text pixel is darker than the background.
    auto darkest = [&](bool enabled)
    {
        auto* group = new UILabelGroup("Mute", 0, Item(20));
        window.Adopt(group);
        group->SetFrame(PRect(0, 0, 80, 20));
        group->SetEnabled(enabled);
        PDrawSurface surface;
        surface.InitFromRect(PRect(0, 0, 80, 20));
        surface.FillRect(PRect(0, 0, 80, 20), pixel_mode::Copy, 0xFF808080);
        group->Draw(&surface);
        uint32_t lowest = 255;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 80; ++x)
                lowest = std::min(lowest, surface.PixelAt(x, y) & 0xFF);
        // The window must not keep a pointer to the group about to be deleted.
        window.root = nullptr;
        delete group;
        return lowest;
    };
    // These checks don't end the test when they fail, so the line that puts the services back is
    // still reached.
    EXPECT_LT(darkest(true), 0x40u);  // black text on grey
    EXPECT_GE(darkest(false), 0x80u); // text as light as the background or lighter
    InstallUIMarkupServices(previous);
}

} // namespace
