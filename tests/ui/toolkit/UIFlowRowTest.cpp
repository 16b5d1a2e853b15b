// The flow row's line breaking at a table of widths: kept children share a line, the child that gives up
// width first shrinks before the others, the row is never narrower than its widest run, the weighted
// child takes what a line leaves, and the row's height follows the lines, inside a page that scrolls too.
#include "ui/toolkit/UIFlowRow.h"

#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/toolkit/UIString.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace ui_flow_row_test
{
namespace
{

// A named box with a preferred size of its own.
class Box : public UIElement
{
public:
    Box(const char* name, float prefW, float minW, float weight, float prefH = 20)
        : UIElement(PRect(0, 0, 1, 1), name, 0, minW, 64000, 1, 64000, weight, 0), fPrefW(prefW),
          fPrefH(prefH)
    {
    }
    void CalculateLimits() override
    {
        fPreferredWidth = fPrefW;
        fPreferredHeight = fPrefH;
        ApplyLimitsAndRules();
    }

private:
    float fPrefW;
    float fPrefH;
};

struct flow_fixture
{
    // a: fixed 100; b and c (30 high) kept together, 60 + 40; d: 120 down to 30, gives up width first;
    // e: 50 down to 20; f: a flexible 1.
    flow_fixture() : row(std::make_unique<UIFlowRow>("row", 0, 2))
    {
        auto* a = new Box("a", 100, 100, NO_RESIZE);
        auto* b = new Box("b", 60, 60, NO_RESIZE);
        auto* c = new Box("c", 40, 40, NO_RESIZE, 30);
        d = new Box("d", 120, 30, 0);
        e = new Box("e", 50, 20, 0);
        f = new Box("f", 1, 1, 1);
        row->AddChildren(a, b, c, d, e);
        row->AddChild(f);
        row->KeepWithNext(b);
        row->GiveUpWidthFirst(d);
    }
    // The names on each line, the lines apart by " | ".
    std::string Lines() const
    {
        std::string text;
        for (const UIFlowRow::line_span& span : row->Lines())
        {
            if (!text.empty()) text += " |";
            for (int i = span.first; i < span.end; ++i)
                if (!row->ChildAt(i)->IsHidden()) text += std::string(" ") + row->ChildAt(i)->GetName();
        }
        return text;
    }
    std::unique_ptr<UIFlowRow> row;
    UIElement* d = nullptr;
    UIElement* e = nullptr;
    UIElement* f = nullptr;
};

TEST(UIFlowRow, BreaksOnlyWhereShrinkingCannotHelp)
{
    struct width_case
    {
        const char* what;
        float width;
        const char* lines;
        float d, e, f;
        float height;
    };
    const width_case kCases[] = {
        {"room to spare goes to the flexible child", 400, " a b c d e f", 120, 50, 30, 30},
        {"exactly the preferred widths", 371, " a b c d e f", 120, 50, 1, 30},
        {"the child that gives up width first shrinks alone", 321, " a b c d e f", 70, 50, 1, 30},
        {"then the others", 261, " a b c d e f", 30, 30, 1, 30},
        {"one pixel short of the minimums: the last child moves down", 250, " a b c d e | f", 30, 20, 250,
         52},
        {"the kept pair moves down together", 190, " a | b c d e f", 39, 50, 1, 52},
        {"asked for less than its widest run, the row keeps that run's width", 90, " a | b c | d e f", 49, 50,
         1, 74},
    };
    for (const width_case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        flow_fixture fixture;
        fixture.row->RecalculateLayout(c.width, 0);
        EXPECT_EQ(fixture.Lines(), c.lines);
        EXPECT_FLOAT_EQ(fixture.d->GetFrame().Width(), c.d);
        EXPECT_FLOAT_EQ(fixture.e->GetFrame().Width(), c.e);
        EXPECT_FLOAT_EQ(fixture.f->GetFrame().Width(), c.f);
        EXPECT_FLOAT_EQ(fixture.row->GetFrame().Height(), c.height) << "the height does not follow the lines";
        // Nothing leaves the row's width while its widest kept run fits.
        for (int i = 0; i < fixture.row->CountChildren() && c.width >= 100; ++i)
            EXPECT_LE(fixture.row->ChildAt(i)->GetFrame().right, c.width)
                << fixture.row->ChildAt(i)->GetName();
    }
}

TEST(UIFlowRow, AsksForOneLineAndNeedsItsWidestKeptRun)
{
    flow_fixture fixture;
    fixture.row->CalculateGroupLimits();
    EXPECT_FLOAT_EQ(fixture.row->PreferredWidth(), 371);
    EXPECT_FLOAT_EQ(fixture.row->MinWidth(), 100) << "a alone, and b with c";
    EXPECT_FLOAT_EQ(fixture.row->PreferredHeight(), 30);
    // A hidden child that leaves the layout takes no room and no line.
    fixture.e->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    fixture.e->Hide();
    fixture.row->RecalculateLayout(250, 0);
    EXPECT_EQ(fixture.Lines(), " a b c d f");
}

TEST(UIFlowRow, AWholeChildTakesTheNextLineRatherThanShrinkBesideOthers)
{
    UIFlowRow row("row", 0, 0);
    auto* a = new Box("a", 100, 100, NO_RESIZE);
    auto* options = new Box("options", 200, 50, 0);
    row.AddChildren(a, options);
    row.KeepWhole(options);
    row.RecalculateLayout(300, 0);
    EXPECT_EQ(row.Lines().size(), 1u) << "room for both at their widths";
    row.RecalculateLayout(250, 0);
    ASSERT_EQ(row.Lines().size(), 2u);
    EXPECT_FLOAT_EQ(options->GetFrame().left, 0);
    EXPECT_FLOAT_EQ(options->GetFrame().Width(), 200);
    // Alone on its line and still too wide, it shrinks there.
    row.RecalculateLayout(120, 0);
    EXPECT_FLOAT_EQ(options->GetFrame().Width(), 120);
}

// A child that shrinks only alone keeps its width beside another child on a line short of room, the other
// giving what the line lacks (a child only kept whole gives its share); alone on a line it shrinks.
TEST(UIFlowRow, AChildThatShrinksOnlyAloneGivesNoWidthBesideOthers)
{
    for (const bool alone : {true, false})
    {
        UIFlowRow row("row", 0, 0);
        auto* menu = new Box("menu", 150, 50, 0);
        auto* slider = new Box("slider", 200, 100, 0);
        row.AddChildren(menu, slider);
        if (alone)
            row.ShrinkOnlyAlone(slider);
        else
            row.KeepWhole(slider);
        row.RecalculateLayout(300, 0);
        ASSERT_EQ(row.Lines().size(), 1u);
        if (alone)
        {
            EXPECT_FLOAT_EQ(slider->GetFrame().Width(), 200);
            EXPECT_FLOAT_EQ(menu->GetFrame().Width(), 100);
        }
        else
        {
            EXPECT_LT(slider->GetFrame().Width(), 200);
        }
        row.RecalculateLayout(150, 0);
        ASSERT_EQ(row.Lines().size(), 2u);
        EXPECT_FLOAT_EQ(slider->GetFrame().Width(), 150) << "alone on its line it shrinks";
    }
}

// A child that keeps its width in a plain row (a field of fixed width) and shrinks only alone: beside
// others it keeps that width, and only alone on a line narrower than it does it go down to its least width,
// which is then all the row asks for.
TEST(UIFlowRow, AFixedWidthChildThatShrinksOnlyAloneGoesDownToItsLeastWidthAlone)
{
    UIFlowRow row("row", 10, 0);
    auto* button = new Box("button", 80, 80, NO_RESIZE);
    auto* field = new Box("field", 300, 10, NO_RESIZE);
    field->AddLayoutRule(UI_SET_MINW, 120);
    row.AddChildren(button, field);
    row.ShrinkOnlyAlone(field);
    row.RecalculateLayout(400, 0);
    ASSERT_EQ(row.Lines().size(), 1u);
    EXPECT_FLOAT_EQ(field->GetFrame().Width(), 300);
    EXPECT_FLOAT_EQ(row.LeastWidth(), 120);
    row.RecalculateLayout(200, 0);
    ASSERT_EQ(row.Lines().size(), 2u);
    EXPECT_FLOAT_EQ(field->GetFrame().Width(), 200) << "alone on its line it gives what the row lacks";
    EXPECT_FLOAT_EQ(button->GetFrame().Width(), 80);
}

// Asked to, a run kept together that is wider than the row breaks between its children after all, so that
// the row needs only its widest child's width; a run that fits stays together.
TEST(UIFlowRow, AKeptRunWiderThanTheRowBreaksWhenAsked)
{
    UIFlowRow row("row", 10, 0);
    row.BreakKeptWhenNarrow();
    auto* first = new Box("first", 60, 60, NO_RESIZE);
    auto* caption = new Box("caption", 30, 30, NO_RESIZE);
    auto* button = new Box("button", 120, 120, NO_RESIZE);
    row.AddChildren(first, caption, button);
    row.KeepWithNext(caption);
    row.CalculateGroupLimits();
    EXPECT_FLOAT_EQ(row.MinWidth(), 120) << "the widest child, not the caption with its button";
    row.RecalculateLayout(170, 0);
    ASSERT_EQ(row.Lines().size(), 2u);
    EXPECT_EQ(row.Lines()[1].first, 1) << "the run fits the row: it moves down whole";
    row.RecalculateLayout(130, 0);
    ASSERT_EQ(row.Lines().size(), 2u);
    EXPECT_EQ(row.Lines()[0].end, 2) << "the caption ends the line above its button";
    EXPECT_EQ(row.Lines()[1].first, 2);
    EXPECT_FLOAT_EQ(button->GetFrame().Width(), 120);
}

// Asked to, a row on one line takes the height it is given, up to its tallest child's largest, as the plain
// row does; broken into lines it is as high as they are.
TEST(UIFlowRow, OnOneLineItFillsTheHeightWhenAsked)
{
    UIFlowRow row("row", 0, 0);
    row.LayOutOneLineAsRow();
    row.FillHeightOnOneLine();
    auto* button = new Box("button", 100, 100, NO_RESIZE);
    auto* drop = new Box("drop", 100, 50, 1);
    row.AddChildren(button, drop);
    row.RecalculateLayout(300, 0);
    row.CalculateGroupLimits();
    EXPECT_GT(row.MaxHeight(), row.MinHeight());
    row.SetFrame(PRect(0, 0, 300, 60));
    row.LayoutChildren(300, 60);
    EXPECT_FLOAT_EQ(drop->GetFrame().Height(), 60);
    row.RecalculateLayout(120, 0);
    ASSERT_EQ(row.Lines().size(), 2u);
    row.CalculateGroupLimits();
    EXPECT_FLOAT_EQ(row.MaxHeight(), row.MinHeight());
}

// Asked to, a row on one line shares its room as the horizontal group it stands in for does (children of no
// weight grow with their preferred widths there, where a flow line gives them nothing); narrower than its
// children's least widths it still breaks into lines.
TEST(UIFlowRow, OnOneLineItSharesTheRoomAsAHorizontalGroup)
{
    const auto fill = [](UIElement* row)
    {
        row->SetSpacing(8);
        row->AddChildren(new Box("label", 80, 80, NO_RESIZE), new Box("menu", 100, 100, 0),
                         new Box("second", 60, 60, 0));
    };
    UIElement plain(HORIZONTAL, "plain", 0, 0);
    fill(&plain);
    UIFlowRow row("row", 8, 2);
    row.LayOutOneLineAsRow();
    fill(&row);
    plain.SetFrame(PRect(0, 0, 500, 20));
    plain.RecalculateLayout(500, 20);
    row.RecalculateLayout(500, 0);
    ASSERT_EQ(row.Lines().size(), 1u);
    EXPECT_GT(plain.ChildAt(1)->GetFrame().Width(), 100) << "the horizontal group gives the menu more room";
    for (int i = 0; i < row.CountChildren(); ++i)
        EXPECT_EQ(row.ChildAt(i)->GetFrame(), plain.ChildAt(i)->GetFrame()) << row.ChildAt(i)->GetName();
    row.RecalculateLayout(200, 0);
    EXPECT_EQ(row.Lines().size(), 2u);
    EXPECT_FLOAT_EQ(row.ChildAt(2)->GetFrame().left, 0) << "the last child begins the second line";
}

// A child put in the place of one kept whole (a menu remade with other choices) is kept whole in its turn.
TEST(UIFlowRow, AReplacementKeepsWhatTheRowKnewOfTheChildItReplaces)
{
    UIFlowRow row("row", 0, 0);
    auto* a = new Box("a", 100, 100, NO_RESIZE);
    auto* options = new Box("options", 200, 50, 0);
    row.AddChildren(a, options);
    row.KeepWhole(options);
    auto* fresh = new Box("fresh", 200, 50, 0);
    ASSERT_EQ(row.ReplaceChild(options, fresh), 0);
    delete options;
    row.RecalculateLayout(250, 0);
    ASSERT_EQ(row.Lines().size(), 2u);
    EXPECT_FLOAT_EQ(fresh->GetFrame().Width(), 200);
}

TEST(UIFlowRow, ATextLabelStaysOnTheLineOfTheControlAfterIt)
{
    ThemeScope theme{"Dark V5"};
    UIFlowRow row("row", 0, 0);
    row.KeepLabelsWithNext();
    auto* a = new Box("a", 100, 100, NO_RESIZE);
    auto* label = new UIString("Label:", false);
    auto* b = new Box("b", 100, 100, NO_RESIZE);
    row.AddChildren(a, label, b);
    row.CalculateGroupLimits();
    EXPECT_FLOAT_EQ(row.MinWidth(), label->PreferredWidth() + 100) << "the label and b are one run";
    row.RecalculateLayout(200 + label->PreferredWidth() - 1, 0);
    ASSERT_EQ(row.Lines().size(), 2u);
    EXPECT_EQ(row.Lines()[1].first, 1) << "the label went down with b";
    EXPECT_FLOAT_EQ(label->GetFrame().top, b->GetFrame().top);
}

// A page that scrolls lays its rows out again when one breaks into more lines at the width the scroll
// group gives it: the element below the row moves below its last line.
TEST(UIFlowRow, InAScrollingPageTheRowsBelowMakeWayForItsLines)
{
    auto* row = new UIFlowRow("row", 0, 2);
    auto* a = new Box("a", 100, 100, NO_RESIZE);
    auto* b = new Box("b", 100, 100, NO_RESIZE);
    row->AddChildren(a, b);
    auto* below = new Box("below", 50, 50, NO_RESIZE);
    auto* column = new UIElement(VERTICAL, "column", 0, 0);
    column->SetSpacing(0);
    column->AddChildren(row, below);
    UIScrollGroup page(UISG_FILL_OR_SCROLL, "page", 0, 0, column);
    struct width_case
    {
        float width;
        float rowHeight;
    };
    for (const width_case& c : {width_case{300, 20}, width_case{150, 42}, width_case{300, 20}})
    {
        SCOPED_TRACE(std::to_string(int(c.width)) + " wide");
        page.RecalculateLayout(c.width, 400);
        EXPECT_FLOAT_EQ(row->GetFrame().Height(), c.rowHeight);
        EXPECT_FLOAT_EQ(b->GetFrame().bottom, row->GetFrame().bottom);
        EXPECT_GE(below->GetFrame().top, b->GetFrame().bottom) << "the row's last line lies under the next";
        EXPECT_TRUE(page.GetScrollbar(false)->IsHidden()) << "the page scrolls sideways";
    }
}

} // namespace
} // namespace ui_flow_row_test
