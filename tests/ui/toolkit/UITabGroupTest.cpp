#include "ui/toolkit/UITabGroup.h"

#include "framework/PDirectRenderer.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/WidgetCanvas.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{

// What the plain-function callbacks heard, in order.
std::vector<std::pair<int, uint32_t>> gTabCalls;
std::vector<int> gSelections;

void RecordTab(UITabGroup*, int index, uint32_t code)
{
    gTabCalls.emplace_back(index, code);
}

void RecordSelection(UITabGroup*, int index)
{
    gSelections.push_back(index);
}

// A 40 x 20 tab, opaque except for a transparent 6 x 6 top-left corner.
PDirectRenderer* CornerTab(UITabGroup*, const char*, float* advance, float width, float height, bool,
                           ui_tab_record*)
{
    const float w = width > 0 ? width : 40;
    const float h = height > 0 ? height : 20;
    auto* list = new PDirectRenderer;
    list->SetCanvas({0, 0, w, h});
    draw_command top;
    top.anchors = {anchor_code::Low(), anchor_code::Low(), anchor_code::High(), anchor_code::Low()};
    top.offsets = {6, 0, 0, 6};
    top.colours = {0xFF808080, 0, 0, 0};
    list->Add(top);
    draw_command rest = top;
    rest.anchors = {anchor_code::Low(), anchor_code::Low(), anchor_code::High(), anchor_code::High()};
    rest.offsets = {0, 6, 0, 0};
    list->Add(rest);
    list->Layout();
    *advance = w - 4;
    return list;
}

class TabGroup : public DarkV5Widgets
{
protected:
    void SetUp() override
    {
        DarkV5Widgets::SetUp();
        PFontManager::Get()->LoadEmbeddedFonts();
        gTabCalls.clear();
        gSelections.clear();
    }

    // A group of named tabs over plain pages, rendered on a wide frame.
    UITabGroup* Make(std::vector<const char*> names, uint32_t style = 0, bool render = true)
    {
        auto* group = new UITabGroup(style);
        owned.reset(group);
        for (const char* name : names)
            group->AddTab(name, new CountingElement(name), RecordTab);
        group->selectionCallback = RecordSelection;
        group->SetFrame({0, 0, 600, 300});
        if (render) group->RenderTabs(group->GetFrame());
        return group;
    }

    std::unique_ptr<UITabGroup> owned;
};

TEST_F(TabGroup, SelectionClampsRefusesAndSkipsRepeats)
{
    struct row
    {
        const char* what;
        int start;
        int index;
        bool force;
        int selected;
        std::vector<std::pair<int, uint32_t>> calls;
        std::vector<int> selections;
    };
    const row rows[] = {
        {"past the end selects the last",
         0,
         7,
         false,
         2,
         {{0, tab_code::kDeselected}, {2, tab_code::kSelected}},
         {2}},
        {"negative changes nothing", 1, -1, false, 1, {}, {}},
        {"the selected tab again changes nothing", 1, 1, false, 1, {}, {}},
        {"forced again only reports", 1, 1, true, 1, {}, {1}},
        {"earlier tab: 'Sele' first in list order",
         2,
         0,
         false,
         0,
         {{0, tab_code::kSelected}, {2, tab_code::kDeselected}},
         {0}},
        {"later tab: 'Dese' first in list order",
         0,
         1,
         false,
         1,
         {{0, tab_code::kDeselected}, {1, tab_code::kSelected}},
         {1}},
    };
    for (const row& r : rows)
    {
        UITabGroup* group = Make({"One", "Two", "Three"});
        group->SelectTab(r.start, false);
        gTabCalls.clear();
        gSelections.clear();
        group->SelectTab(r.index, r.force);
        EXPECT_EQ(group->GetSelectedTab(), r.selected) << r.what;
        EXPECT_EQ(gTabCalls, r.calls) << r.what;
        EXPECT_EQ(gSelections, r.selections) << r.what;
        for (int i = 0; i < group->CountTabs(); ++i)
            EXPECT_EQ(group->TabAt(i)->page->IsHidden(), i != r.selected) << r.what << ", page " << i;
    }
}

TEST_F(TabGroup, SingleTabAndEmptyGroupSelectTheFirst)
{
    UITabGroup* group = Make({"Only"});
    group->SelectTab(5, false);
    EXPECT_EQ(group->GetSelectedTab(), 0);
    UITabGroup empty(0);
    empty.SelectTab(3, false);
    EXPECT_EQ(empty.GetSelectedTab(), 0);
    EXPECT_EQ(empty.FindTab("x"), -1);
}

TEST_F(TabGroup, FindByNameAndByTag)
{
    UITabGroup* group = Make({"Chords", "Scales", "Chords"}, 0, false);
    group->TabAt(1)->page->Value() = PValue(42);
    EXPECT_EQ(group->FindTab("Chords"), 0);
    EXPECT_EQ(group->FindTab("Scales"), 1);
    EXPECT_EQ(group->FindTab("chords"), -1) << "names compare exactly";
    EXPECT_EQ(group->FindTab(nullptr), -1);
    EXPECT_EQ(group->FindTabByTag(42), 1);
    EXPECT_EQ(group->FindTabByTag(7), -1);

    UITabGroup unnamed(0);
    unnamed.AddTab(nullptr, new CountingElement("Page name"), nullptr);
    unnamed.AddTab(nullptr, new CountingElement(nullptr), nullptr);
    EXPECT_EQ(unnamed.TabAt(0)->name, PString("Page name"));
    EXPECT_EQ(unnamed.TabAt(1)->name, PString(""));
    EXPECT_EQ(unnamed.CountChildren(), 2) << "pages without a window become children";
}

TEST_F(TabGroup, TabsOverlapByFourAndShareTheRowHeight)
{
    UITabGroup* group = Make({"A", "Longer name", "Mid"});
    ASSERT_EQ(group->Rows(), 1);
    float x = 0, advances = 0;
    for (int i = 0; i < group->CountTabs(); ++i)
    {
        const ui_tab_record* tab = group->TabAt(i);
        const PRect bounds = tab->bitmap->Bounds();
        EXPECT_EQ(bounds.left, x) << i;
        EXPECT_EQ(bounds.top, 0) << i;
        EXPECT_EQ(bounds.Height(), group->RowHeight()) << i;
        EXPECT_EQ(tab->advance, bounds.Width() - 4) << i;
        x += tab->advance;
        advances += tab->advance;
    }
    EXPECT_EQ(group->BarWidth(), advances);
    EXPECT_LT(group->TabAt(0)->bitmap->Width(), group->TabAt(1)->bitmap->Width());
}

TEST_F(TabGroup, EqualWidthsTakeTheWidest)
{
    UITabGroup* group = Make({"A", "Much longer name", "Mid"}, tab_style::kEqualWidths);
    const int widest = group->TabAt(1)->bitmap->Width();
    for (int i = 0; i < group->CountTabs(); ++i)
        EXPECT_EQ(group->TabAt(i)->bitmap->Width(), widest) << i;
}

TEST_F(TabGroup, WrappedBarMovesThePageDownByEachRow)
{
    struct row
    {
        float width;
        int rows;
    };
    const row rows[] = {{1000, 1}, {250, 2}, {100, 5}, {10, 5}};
    for (const row& r : rows)
    {
        UITabGroup* group =
            Make({"Chords", "Scales", "Rhythms", "Phrases", "Songs"}, tab_style::kWrap, false);
        group->SetFrame({10, 20, 10 + r.width, 420});
        group->LayoutPages(group->GetFrame());
        EXPECT_EQ(group->Rows(), r.rows) << r.width;
        const PRect page = group->TabAt(0)->page->GetFrame();
        EXPECT_EQ(page.top, 20 + float(r.rows) * group->RowHeight()) << r.width;
        EXPECT_EQ(page.Height(), 400 - float(r.rows) * group->RowHeight()) << r.width;
        EXPECT_EQ(page.Width(), r.width);
        for (int i = 1; i < group->CountTabs(); ++i)
        {
            const PRect tab = group->TabAt(i)->bitmap->Bounds();
            if (tab.left == 0)
            {
                EXPECT_GT(tab.top, 0) << "a tab starting a row lies below the first";
            }
        }
    }
}

// A wrapped bar keeps clear of the corner element at its right end: the rows beside it end where it begins.
// Tabs 40 wide at every 36 units, rows 20 high; the corner 50 wide, and one or two rows high.
TEST_F(TabGroup, WrappedTabsKeepClearOfTheCornerElement)
{
    struct row
    {
        const char* what;
        float width, cornerHeight;
        int rows;
        std::vector<PPoint> tops; // each tab's top-left
    };
    const row rows[] = {
        {"all beside the corner", 300, 20, 1, {{0, 0}, {36, 0}, {72, 0}, {108, 0}, {144, 0}}},
        {"the third would reach under the corner",
         150,
         20,
         2,
         {{0, 0}, {36, 0}, {0, 20}, {36, 20}, {72, 20}}},
        {"a corner two rows high narrows both", 150, 40, 3, {{0, 0}, {36, 0}, {0, 20}, {36, 20}, {0, 40}}},
        {"not even the first fits beside it", 80, 20, 4, {{0, 20}, {36, 20}, {0, 40}, {36, 40}, {0, 60}}},
    };
    for (const row& r : rows)
    {
        UITabGroup* group = Make({"A", "B", "C", "D", "E"}, tab_style::kWrap, false);
        group->painter = CornerTab;
        auto* corner = new CountingElement("corner");
        group->cornerElement = corner;
        group->AddChild(corner);
        corner->SetPreferredSize(50, r.cornerHeight);
        group->SetFrame({10, 20, 10 + r.width, 420});
        group->LayoutPages(group->GetFrame());
        EXPECT_EQ(group->Rows(), r.rows) << r.what;
        EXPECT_EQ(corner->GetFrame(), PRect(10 + r.width - 50, 20, 10 + r.width, 20 + r.cornerHeight))
            << r.what;
        for (int i = 0; i < group->CountTabs(); ++i)
        {
            const PRect tab = group->TabAt(i)->bitmap->Bounds();
            EXPECT_EQ(tab.LeftTop(), r.tops[size_t(i)]) << r.what << ", tab " << i;
            if (tab.top < r.cornerHeight)
            {
                EXPECT_LE(tab.right, r.width - 50) << r.what << ", tab " << i << " lies under the corner";
            }
        }
        // A click on the last tab, wherever it went, selects it.
        const PRect last = group->TabAt(4)->bitmap->Bounds();
        group->MouseDown({10 + last.left + 20, 20 + last.top + 10}, 1, 1, 0);
        EXPECT_EQ(group->GetSelectedTab(), 4) << r.what;
    }
}

TEST_F(TabGroup, ClickOnATransparentCornerFallsToTheTabBeneath)
{
    UITabGroup* group = Make({"A", "B", "C"}, 0, false);
    group->painter = CornerTab;
    group->SetFrame({100, 50, 700, 350});
    group->RenderTabs(group->GetFrame());
    // Tabs at 0, 36 and 72 (advance 36), each 40 wide; C selected.
    group->SelectTab(2, false);
    gTabCalls.clear();
    struct row
    {
        const char* what;
        PPoint point; // relative to the frame
        int selected;
    };
    const row rows[] = {
        {"B's transparent corner over A's body", {37, 2}, 0},
        {"A's own transparent corner: nothing", {2, 2}, 2},
        {"B's body", {50, 10}, 1},
        {"past every tab", {200, 10}, 2},
        {"below the bar", {10, 30}, 2},
        {"the selected tab's body wins over a later tab", {74, 10}, 2},
    };
    for (const row& r : rows)
    {
        group->SelectTab(2, false);
        group->MouseDown({100 + r.point.x, 50 + r.point.y}, 1, 1, 0);
        EXPECT_EQ(group->GetSelectedTab(), r.selected) << r.what;
    }
}

TEST_F(TabGroup, RefusedLockIgnoresClicks)
{
    TestWindow window;
    auto* root = new UIElement(VERTICAL, "root", 0, 0);
    UITabGroup* group = Make({"A", "B"}, 0, false);
    root->AddChild(owned.release());
    window.Adopt(root);
    group->SetFrame({0, 0, 400, 200});
    group->LayoutPages(group->GetFrame());
    const PRect second = group->TabAt(1)->bitmap->Bounds();
    const PPoint inside{second.left + second.Width() / 2, second.top + second.Height() / 2};
    window.BindLockElsewhere();
    group->MouseDown(inside, 1, 1, 0);
    EXPECT_EQ(group->GetSelectedTab(), 0);
    window.UnbindLock();
    group->MouseDown(inside, 1, 1, 0);
    EXPECT_EQ(group->GetSelectedTab(), 1);
    EXPECT_TRUE(window.LockIsFree());
    EXPECT_GE(window.redrawAll, 1) << "a selection in a window redraws it whole";
    UIElement::SetWindow(root, nullptr);
    delete root;
}

// A lazy tab's page is made the first time the tab is selected, once, in the window the group is in; until
// then the tab has no page, and a lazy tab added as the selected one is made at once.
TEST_F(TabGroup, ALazyPageIsMadeWhenItsTabIsFirstSelected)
{
    TestWindow window;
    auto* root = new UIElement(VERTICAL, "root", 0, 0);
    UITabGroup* group = Make({"A"}, 0, false);
    int made = 0;
    CountingElement* lazy = nullptr;
    group->AddLazyTab(
        "B",
        [&]
        {
            ++made;
            lazy = new CountingElement("B page");
            return lazy;
        },
        RecordTab);
    root->AddChild(owned.release());
    window.Adopt(root);
    group->SetFrame({0, 0, 400, 200});
    group->LayoutPages(group->GetFrame());
    EXPECT_EQ(made, 0);
    EXPECT_EQ(group->TabAt(1)->page, nullptr);
    EXPECT_EQ(group->CountChildren(), 1);

    gTabCalls.clear();
    group->SelectTab(1, false);
    ASSERT_EQ(made, 1);
    EXPECT_EQ(group->TabAt(1)->page, lazy);
    EXPECT_EQ(lazy->Parent(), group);
    EXPECT_EQ(lazy->Window(), &window);
    EXPECT_FALSE(lazy->IsHidden());
    EXPECT_TRUE(group->TabAt(0)->page->IsHidden());
    EXPECT_EQ(gTabCalls,
              (std::vector<std::pair<int, uint32_t>>{{0, tab_code::kDeselected}, {1, tab_code::kSelected}}));
    EXPECT_TRUE(window.LockIsFree());

    // Away and back: the same page, made once.
    group->SelectTab(0, false);
    EXPECT_TRUE(lazy->IsHidden());
    group->SelectTab(1, false);
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(lazy->IsHidden());

    // The first tab of a new group is the selected one: made as it is added; a maker that gives no page
    // leaves the tab empty.
    UITabGroup first(0);
    int firstMade = 0;
    first.AddLazyTab(
        "Only", [&] { return ++firstMade, new CountingElement("Only"); }, nullptr);
    EXPECT_EQ(firstMade, 1);
    EXPECT_NE(first.TabAt(0)->page, nullptr);
    first.AddLazyTab(
        "None", [] { return static_cast<UIElement*>(nullptr); }, nullptr);
    first.SelectTab(1, false);
    EXPECT_EQ(first.GetSelectedTab(), 1);
    EXPECT_EQ(first.TabAt(1)->page, nullptr);
    UIElement::SetWindow(root, nullptr);
    delete root;
}

// With kScrollTallPages every page, made at once or when first shown, lies in a scroll group of its own
// that asks for the page's smallest size and scrolls it where it gets less; the group finds the page inside
// it, and a tab added without a name takes the page's.
TEST_F(TabGroup, ScrollTallPagesHoldsEachPageInAScrollGroup)
{
    UITabGroup group(tab_style::kScrollTallPages);
    auto* eager = new CountingElement("Eager");
    eager->SetSizeLimits(100, 64000, 300, 64000, 1, 0);
    group.AddTab(nullptr, eager, nullptr);
    UIElement* lazy = nullptr;
    group.AddLazyTab(
        "Lazy", [&] { return lazy = new CountingElement("Lazy page"); }, nullptr);
    EXPECT_EQ(group.TabAt(0)->name, PString("Eager"));
    auto* scroller = dynamic_cast<UIScrollGroup*>(group.TabAt(0)->page);
    ASSERT_NE(scroller, nullptr);
    EXPECT_EQ(scroller->Content(), eager);
    EXPECT_EQ(group.PageAt(0), eager);
    EXPECT_EQ(group.PageAt(1), nullptr) << "not made yet";
    group.CalculateGroupLimits();
    EXPECT_GE(group.MinHeight(), 300) << "the page's smallest height";
    // Given less than that, the page keeps its height and scrolls upright.
    scroller->SetFrame({0, 0, 200, 150});
    scroller->LayoutChildren(200, 150);
    EXPECT_FLOAT_EQ(eager->GetFrame().Height(), 300);
    EXPECT_FALSE(scroller->GetScrollbar(true)->IsHidden());
    group.SelectTab(1, false);
    ASSERT_NE(lazy, nullptr);
    EXPECT_EQ(group.PageAt(1), lazy);
    EXPECT_NE(group.TabAt(1)->page, lazy);
    EXPECT_EQ(dynamic_cast<UIScrollGroup*>(group.TabAt(1)->page)->Content(), lazy);
    // A group without the style holds its pages as they are.
    UITabGroup plain(0);
    auto* page = new CountingElement("Plain");
    plain.AddTab("Plain", page, nullptr);
    EXPECT_EQ(plain.TabAt(0)->page, page);
    EXPECT_EQ(plain.PageAt(0), page);
}

TEST_F(TabGroup, LimitsAddTheBarToThePage)
{
    struct row
    {
        uint32_t style;
        float savedW, savedH;
        float prefW, prefH;
    };
    const row rows[] = {{0, 0, 0, 200, 100},
                        {tab_style::kSizeFromPage, 0, 0, 200, 100},
                        {tab_style::kSizeFromPage, 300, 150, 300, 150}};
    for (const row& r : rows)
    {
        UITabGroup* group = Make({"A", "B"}, r.style);
        auto* page = group->TabAt(0)->page;
        // A plain page is measured afresh: its preferred size becomes its minimum.
        page->SetSizeLimits(200, 500, 100, 400, 0, 0);
        group->TabAt(0)->savedWidth = r.savedW;
        group->TabAt(0)->savedHeight = r.savedH;
        group->CalculateGroupLimits();
        const float bar = group->BarHeight();
        ASSERT_GT(bar, 0);
        EXPECT_EQ(group->MinWidth(), 200) << r.style;
        EXPECT_EQ(group->MinHeight(), 100 + bar) << r.style;
        EXPECT_EQ(group->MaxHeight(), 400 + bar) << r.style;
        EXPECT_EQ(group->PreferredWidth(), r.prefW) << r.style;
        EXPECT_EQ(group->PreferredHeight(), r.prefH + bar) << r.style;
    }

    // Kept from a smaller page shown last, the size would leave a page that asks for more at its least
    // height: it gets its own preferred height.
    UITabGroup* group = Make({"A", "B"}, tab_style::kSizeFromPage);
    auto* page = group->TabAt(0)->page;
    page->SetSizeLimits(200, 500, 100, 400, 0, 0);
    // Measured once, the page then asks for more than its least size.
    group->CalculateGroupLimits();
    page->SetPreferredSize(250, 300);
    group->TabAt(0)->savedWidth = 250;
    group->TabAt(0)->savedHeight = 150;
    group->CalculateGroupLimits();
    EXPECT_EQ(group->PreferredWidth(), 250);
    EXPECT_EQ(group->PreferredHeight(), 300 + group->BarHeight());
}

// A group that must show its row whole is never narrower than its tabs, however narrow its page; a page wider
// than the row keeps its own width. Laid out at that least width, every tab lies inside the group in one row.
TEST_F(TabGroup, RowWidthMinimumKeepsEveryTabWhole)
{
    const uint32_t style = tab_style::kSizeFromPage | tab_style::kCompact | tab_style::kRowWidthMinimum;
    for (const float pageWidth : {60.0f, 900.0f})
    {
        UITabGroup* group = Make({"General", "Chord", "Variations", "Harmonize"}, style);
        group->TabAt(0)->page->SetSizeLimits(pageWidth, 2000, 50, 400, 0, 0);
        group->CalculateGroupLimits();
        const float row = group->OneRowWidth();
        ASSERT_GT(row, 60);
        ASSERT_LT(row, 900);
        EXPECT_EQ(group->MinWidth(), std::max(row, pageWidth)) << pageWidth;
        EXPECT_GE(group->PreferredWidth(), group->MinWidth()) << pageWidth;
        group->SetFrame({0, 0, group->MinWidth(), 300});
        group->LayoutPages(group->GetFrame());
        EXPECT_EQ(group->Rows(), 1);
        for (int i = 0; i < group->CountTabs(); ++i)
            EXPECT_LE(group->TabAt(i)->bitmap->Bounds().right, group->MinWidth())
                << group->TabAt(i)->name.String();
    }
    // Without the style the group takes the page's width and its last tab runs past it.
    UITabGroup* plain =
        Make({"General", "Chord", "Variations", "Harmonize"}, tab_style::kSizeFromPage | tab_style::kCompact);
    plain->TabAt(0)->page->SetSizeLimits(60, 2000, 50, 400, 0, 0);
    plain->CalculateGroupLimits();
    EXPECT_EQ(plain->MinWidth(), 60);
}

// With wrapping the row's width is only what the group asks for: its least width is its page's. Laid out at
// the row's width its tabs stay in one row; narrower, they flow into further rows inside the group.
TEST_F(TabGroup, RowWidthMinimumWithWrappingFlowsInANarrowerGroup)
{
    const uint32_t style =
        tab_style::kSizeFromPage | tab_style::kCompact | tab_style::kRowWidthMinimum | tab_style::kWrap;
    UITabGroup* group = Make({"General", "Chord", "Variations", "Harmonize"}, style);
    group->TabAt(0)->page->SetSizeLimits(60, 2000, 50, 400, 0, 0);
    group->CalculateGroupLimits();
    const float row = group->OneRowWidth();
    ASSERT_GT(row, 120);
    EXPECT_EQ(group->MinWidth(), 60);
    EXPECT_EQ(group->PreferredWidth(), row);
    for (const float width : {row, std::floor(row / 2)})
    {
        SCOPED_TRACE(width);
        group->SetFrame({0, 0, width, 300});
        group->LayoutPages(group->GetFrame());
        EXPECT_EQ(group->Rows() == 1, width == row);
        for (int i = 0; i < group->CountTabs(); ++i)
            EXPECT_LE(group->TabAt(i)->bitmap->Bounds().right, width) << group->TabAt(i)->name.String();
    }
}

TEST_F(TabGroup, ThemeChangeRendersTheTabsAgain)
{
    UITabGroup* group = Make({"A", "B"});
    PDrawSurface canvas = Canvas(200, 60);
    DrawElement(&canvas, group);
    const uint32_t before = group->TabAt(1)->bitmap->PixelAt(10, group->TabAt(1)->bitmap->Height() - 1);
    manager->SetValue(0xE00000, 0xFF00FF00);
    DrawElement(&canvas, group);
    const uint32_t after = group->TabAt(1)->bitmap->PixelAt(10, group->TabAt(1)->bitmap->Height() - 1);
    EXPECT_NE(before, after);
    EXPECT_EQ(after & 0xFFF0F0F0u, 0xFF00F000u) << "the bottom of the gradient is the new fill";
    manager->ApplyBuiltinTheme("Dark V5", false);
}

TEST_F(TabGroup, ShadingMixesWhiteIntoTheTop)
{
    struct row
    {
        uint32_t shading;
        uint32_t top;
    };
    // Fill 0xFF102030: c becomes (c x keep + add) / 256.
    const row rows[] = {{0, 0xFF102030}, {1, 0xFF2D3B49}, {2, 0xFF4B5763}, {3, 0xFF69737D}, {9, 0xFF102030}};
    for (const row& r : rows)
    {
        manager->SetValue(0xE00000, 0xFF102030);
        manager->SetValue(0xEEFFFF, r.shading);
        UITabGroup* group = Make({"A", "B"});
        EXPECT_EQ(group->TabAt(1)->bitmap->PixelAt(2, 0), r.top) << r.shading;
    }
    manager->ApplyBuiltinTheme("Dark V5", false);
}

// ---- Pictures -------------------------------------------------------------------------------------------

class TabBarGolden : public TabGroup
{
protected:
    void DrawBars(const char* golden)
    {
        PDrawSurface canvas = Canvas(260, 150);
        struct bar
        {
            uint32_t style;
            float top, width;
        };
        const bar bars[] = {{0, 2, 256}, {tab_style::kWrap, 40, 150}, {tab_style::kEqualWidths, 110, 256}};
        for (const bar& b : bars)
        {
            UITabGroup* group = Make({"Chords", "Scales", "Rhythm", "Songs"}, b.style, false);
            group->SetFrame({2, b.top, 2 + b.width, b.top + 60});
            group->RenderTabs(group->GetFrame());
            group->SelectTab(1, false);
            group->SetFrame({2, b.top, 2 + b.width, b.top + group->BarHeight()});
            DrawElement(&canvas, group);
        }
        EXPECT_TRUE(MatchesGolden(canvas, golden));
    }
};

TEST_F(TabBarGolden, DarkV5)
{
    DrawBars("tab_bars_dark_v5");
}

TEST_F(TabBarGolden, LightTheme)
{
    manager->ApplyBuiltinTheme("OS Y Light", false);
    DrawBars("tab_bars_light");
    manager->ApplyBuiltinTheme("Dark V5", false);
}

} // namespace
