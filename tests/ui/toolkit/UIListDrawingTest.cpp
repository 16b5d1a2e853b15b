/*
 * Draws lists of two-string rows with the real theme and fonts and compares the result with stored
 * images. The fixture loads the fonts before a row is made, since rows take their height from the
 * text. Each drawing test fills a list, lays it out, sets the selection or drag state directly,
 * and then draws the element tree into a canvas.
 */
#include "ui/toolkit/UIDoubleStringItem.h"
#include "ui/toolkit/UIList.h"

#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "tests/ui/toolkit/WidgetCanvas.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{

class ListDrawing : public DarkV5Widgets
{
protected:
    void SetUp() override
    {
        DarkV5Widgets::SetUp();
        PFontManager::Get()->LoadEmbeddedFonts();
    }
    // Makes a measured row. The caller owns it until it is added to a list. A second text position
    // of 0 puts the second string on a line of its own, any other value used here puts it beside
    // the first.
    static UIDoubleStringItem* Row(const char* first, const char* second, float secondX = 90)
    {
        auto* row = new UIDoubleStringItem(first, second);
        row->secondTextX = secondX;
        row->searchText = first;
        // Must come after the text position is set, because that decides between one line and two.
        row->CalculateLimits();
        return row;
    }
};

TEST_F(ListDrawing, DoubleStringRowsAreOneOrTwoLinesHigh)
{
    std::unique_ptr<UIDoubleStringItem> oneLine(Row("Cmaj7", "C E G B", 90));
    std::unique_ptr<UIDoubleStringItem> twoLines(Row("Cmaj7", "C E G B", 0));
    const float line = oneLine->PreferredHeight();
    EXPECT_GT(line, 10);
    EXPECT_GT(twoLines->PreferredHeight(), line + 8);
    EXPECT_EQ(oneLine->MinHeight(), oneLine->MaxHeight()) << "the row keeps its height";
    EXPECT_GT(twoLines->secondLineY, twoLines->firstTextY);
}

TEST_F(ListDrawing, FlatListWithStripesAndASelectionGolden)
{
    UIList list(UIL_STRIPES | UIL_FLAT, nullptr);
    list.SetFrame({2, 2, 178, 98});
    const char* names[][2] = {{"Cmaj7", "C E G B"}, {"Dm7", "D F A C"},        {"G7", "G B D F"},
                              {"Am9", "A C E G B"}, {"Fmaj7#11", "F A C E B"}, {"E7b9", "E G# B D F"}};
    for (auto& n : names)
        list.AddItem(Row(n[0], n[1]), nullptr);
    // Rows need their frames before the list is drawn.
    list.LayoutItems(true);
    list.SelectItem(list.ItemAt(2), false, false, false);
    PDrawSurface canvas = Canvas(180, 100);
    DrawElementTree(&canvas, &list, canvas.Bounds());
    EXPECT_TRUE(MatchesGolden(canvas, "list_flat_stripes_selection"));
}

TEST_F(ListDrawing, TreeWithExpandersAndInsertionLineGolden)
{
    UIList list(UIL_ACCEPT_ROW_DROPS, nullptr);
    list.SetFrame({2, 2, 178, 118});
    UIListItem* chords = list.AddItem(Row("Chords", "", 0), nullptr);
    UIListItem* sevenths = list.AddItem(Row("Sevenths", ""), chords);
    list.AddItem(Row("Cmaj7", "C E G B"), sevenths);
    list.AddItem(Row("Dm7", "D F A C"), sevenths);
    UIListItem* triads = list.AddItem(Row("Triads", ""), chords);
    list.AddItem(Row("C", "C E G"), triads);
    list.SetExpanded(triads, false);
    list.AddItem(Row("Scales", ""), nullptr);
    // The first row was made with position 0 and so measured as two lines; this brings all listed
    // rows to the same column. The cast holds because each row in this list came from Row. The
    // layout is then updated to take the change in.
    for (int i = 0; i < list.CountItems(); ++i)
        static_cast<UIDoubleStringItem*>(list.ItemAt(i))->secondTextX = 90;
    list.UpdateLayout();
    // Counted from 0 in the order the rows were added, 3 is Dm7 and 4 is Triads. The drop fields
    // are set by hand so that no drag has to be played through.
    list.SelectItem(list.ItemAt(3), false, false, false);
    list.dropIndicatorRow = 4;
    list.dropAfter = false;
    PDrawSurface canvas = Canvas(180, 120);
    DrawElementTree(&canvas, &list, canvas.Bounds());
    EXPECT_TRUE(MatchesGolden(canvas, "list_tree_expanders_insertion"));
}

TEST_F(ListDrawing, RubberBandGolden)
{
    UIList list(UIL_RUBBER_BAND | UIL_FLAT, nullptr);
    list.SetFrame({2, 2, 118, 78});
    for (const char* name : {"One", "Two", "Three", "Four"})
        list.AddItem(Row(name, ""), nullptr);
    list.LayoutItems(true);
    list.rubberBandActive = true;
    // The first corner lies to the right of and below the second, as after a drag up and to the
    // left, so the drawing has to put the edges in order itself.
    const float band[4] = {90, 60, 20, 10};
    std::copy(band, band + 4, list.rubberBand);
    PDrawSurface canvas = Canvas(120, 80);
    DrawElementTree(&canvas, &list, canvas.Bounds());
    // The band is drawn in a separate step over the finished rows. Resetting the clip keeps it
    // from being cut by whatever the tree drawing left set.
    canvas.SetClip(canvas.Bounds());
    list.DrawAfterChildren(&canvas);
    EXPECT_TRUE(MatchesGolden(canvas, "list_rubber_band"));
}

} // namespace
