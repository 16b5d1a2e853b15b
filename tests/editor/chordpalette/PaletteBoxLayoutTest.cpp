/*
 * Checks how palette boxes are laid out and which chords go into them. The layout tests build a
 * bare page, run LayoutPaletteBoxes over it and read back the positions and counts written into
 * its items; cells of 60 by 20 keep the sums easy to do by hand. The PalettePage tests go from
 * chords to strips and from scales to boxes. In both kinds of page a box's first child is the
 * root-note column, so strip n is child n + 1.
 */
#include "editor/chordpalette/PaletteBoxLayout.h"
#include "tests/editor/chords/ChordWidgetFixture.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace
{
constexpr int32_t kWidth = 60;
constexpr int32_t kHeight = 20;

// A page of boxes, each with a root-note column and strips holding the given numbers of chords.
PaletteBoxItem* MakePage(palette_items& items, const std::vector<std::vector<int>>& boxes)
{
    // Empties the store so that a reused one holds a single page. Items link to each other by
    // plain pointers, so the returned page must not be used after items is gone or refilled.
    items.owned.clear();
    PaletteBoxItem* page = items.Add(PaletteBoxItem::kContainer, PaletteBoxItem::kPageLevel, 0);
    for (size_t b = 0; b < boxes.size(); ++b)
    {
        PaletteBoxItem* box =
            items.Add(PaletteBoxItem::kContainer, PaletteBoxItem::kBoxLevel, int16_t(b % 12));
        page->children.push_back(box);
        box->children.push_back(items.Add(PaletteBoxItem::kRootColumn, PaletteBoxItem::kStripLevel, 0));
        for (int count : boxes[b])
        {
            PaletteBoxItem* strip = items.Add(PaletteBoxItem::kContainer, PaletteBoxItem::kStripLevel, 0);
            box->children.push_back(strip);
            for (int i = 0; i < count; ++i)
                strip->children.push_back(items.Add(PaletteBoxItem::kChord, PaletteBoxItem::kChordLevel, 0));
        }
    }
    return page;
}

palette_layout_limits Limits(int32_t rows = 4, int32_t columns = 10)
{
    palette_layout_limits limits;
    limits.maxRowsPerBox = rows;
    limits.maxColumns = columns;
    limits.buttonWidth = kWidth;
    limits.buttonHeight = kHeight;
    return limits;
}

// Drops entry 0, the root column's, which leaves one column count per strip. The list must not be
// empty.
std::vector<int32_t> StripColumns(const palette_layout_columns& columns)
{
    return std::vector<int32_t>(columns.perStrip.begin() + 1, columns.perStrip.end());
}

TEST(PaletteBoxLayout, ColumnsRowsAndReductionFollowTheLimits)
{
    struct layout_case
    {
        const char* what;
        std::vector<std::vector<int>> boxes;
        int32_t rows;
        int32_t columns;
        std::vector<int32_t> stripColumns;
        int32_t chordsPerColumn; // of the first box
    };
    const std::vector<std::vector<int>> twelve(12, std::vector<int>{8});
    // At 4 rows, 2, 5 and 9 chords need 1, 2 and 3 columns. In the six-column case 12, 12 and 8
    // chords would need 3 + 3 + 2 = 8, so the strips are cut to 2 each. Two strips under a limit
    // of 1 still get a column each. In the last case the fullest strip has 2 chords, so a column
    // holds 2 and not the permitted 4.
    const layout_case cases[] = {
        {"2, 5 and 9 chords", {{2, 5, 9}}, 4, 10, {1, 2, 3}, 4},
        {"twelve boxes", twelve, 6, 10, {3}, 3},
        {"six columns", {{12, 12, 8}}, 4, 6, {2, 2, 2}, 4},
        {"one column left", {{12, 12}}, 4, 1, {1, 1}, 4},
        {"few chords", {{1, 2}}, 4, 10, {1, 1}, 2},
    };
    for (const layout_case& c : cases)
    {
        palette_items items;
        PaletteBoxItem* page = MakePage(items, c.boxes);
        const palette_layout_columns columns = LayoutPaletteBoxes(*page, Limits(c.rows, c.columns));
        EXPECT_EQ(StripColumns(columns), c.stripColumns) << c.what;
        EXPECT_EQ(columns.chordsPerColumn.front(), c.chordsPerColumn) << c.what;
    }
}

TEST(PaletteBoxLayout, BoxesStackAndChordsFillColumnByColumn)
{
    palette_items items;
    PaletteBoxItem* page = MakePage(items, {{2, 5, 9}, {1}});
    LayoutPaletteBoxes(*page, Limits());
    PaletteBoxItem* box = page->children[0];
    EXPECT_FLOAT_EQ(box->y, 0);
    // Each row after the first adds one pixel: 4 * 20 + 3 = 83. The second box has a single row
    // and adds none.
    EXPECT_FLOAT_EQ(box->height, 4 * kHeight + 3);
    EXPECT_FLOAT_EQ(page->children[1]->y, box->height);
    EXPECT_FLOAT_EQ(page->children[1]->height, kHeight);
    EXPECT_FLOAT_EQ(box->children[0]->width, 4 * kWidth / 5);
    // Strips: 1, 2 and 3 columns, 8 pixels apart.
    EXPECT_FLOAT_EQ(box->children[1]->x, 0);
    EXPECT_FLOAT_EQ(box->children[1]->width, kWidth);
    EXPECT_FLOAT_EQ(box->children[2]->x, kWidth + 8);
    // Each column after the first adds two pixels, so the strips are 60, 122 and 184 wide. The box
    // also counts the gap after its last strip: 198 + 184 + 8 = 390.
    EXPECT_FLOAT_EQ(box->children[2]->width, 2 * kWidth + 2);
    EXPECT_FLOAT_EQ(box->children[3]->x, box->children[2]->x + 2 * kWidth + 2 + 8);
    EXPECT_FLOAT_EQ(box->width, box->children[3]->x + 3 * kWidth + 4 + 8);
    // The nine chords: four, four and one per column.
    const PaletteBoxItem* strip = box->children[3];
    for (int i = 0; i < 9; ++i)
    {
        const PaletteBoxItem* chord = strip->children[static_cast<size_t>(i)];
        EXPECT_TRUE(chord->placed) << i;
        // A chord's x includes that of its strip, but the extra pixels in the strip's width do not
        // shift it. Chord 5 is in column 1, row 1: x is 198 + 60 = 258 and y is 20.
        EXPECT_FLOAT_EQ(chord->x, strip->x + static_cast<float>((i / 4) * kWidth)) << i;
        EXPECT_FLOAT_EQ(chord->y, static_cast<float>((i % 4) * kHeight)) << i;
    }
    // Zero means that no chord was left out, not that none is shown.
    EXPECT_EQ(strip->shownCount, 0);
}

TEST(PaletteBoxLayout, AStripWithoutRoomMarksItsOverflow)
{
    palette_items items;
    PaletteBoxItem* page = MakePage(items, {{12, 12, 8}});
    LayoutPaletteBoxes(*page, Limits(4, 6));
    const PaletteBoxItem* strip = page->children[0]->children[1];
    // Two columns of four: eight placed, the last slot left for the "+ N" field.
    EXPECT_EQ(strip->shownCount, 7);
    for (size_t i = 0; i < strip->children.size(); ++i)
        EXPECT_EQ(strip->children[i]->placed, i < 8) << i;
    EXPECT_EQ(page->children[0]->children[3]->shownCount, 0);
}

TEST(PaletteBoxLayout, SmallButtonsScaleTheCellsButNotTheRootColumn)
{
    palette_items items;
    PaletteBoxItem* page = MakePage(items, {{3}});
    palette_layout_limits limits = Limits();
    limits.smallButtons = true;
    LayoutPaletteBoxes(*page, limits);
    const PaletteBoxItem* box = page->children[0];
    EXPECT_FLOAT_EQ(box->children[0]->width, 4 * kWidth / 5);
    // Integer arithmetic: 60 * 13 / 16 gives 48 and 20 * 13 / 16 gives 16, so the box is 3 * 16 +
    // 2 = 50 high.
    EXPECT_FLOAT_EQ(box->children[1]->children[0]->width, kWidth * 13 / 16);
    EXPECT_FLOAT_EQ(box->height, 3 * (kHeight * 13 / 16) + 2);
}

BasicChord Intervals(std::initializer_list<int16_t> intervals)
{
    BasicChord chord;
    chord.Clear();
    for (int16_t interval : intervals)
        chord.AddInterval(interval);
    return chord;
}

TEST(PalettePage, StripsFollowTheChordsReach)
{
    struct strip_case
    {
        std::initializer_list<int16_t> intervals;
        int strip;
    };
    // A top interval of 9 gives strip 1, 10 or 11 strip 2, 14 strip 3, 17 strip 4 and 21 strip 5.
    // A bare octave has no strip, hence -1, while 24 above a third leaves the chord in strip 0.
    for (const strip_case& c :
         {strip_case{{0, 4, 7}, 0}, strip_case{{0, 4, 8}, 0}, strip_case{{0, 4, 7, 9}, 1},
          strip_case{{0, 4, 7, 10}, 2}, strip_case{{0, 4, 7, 11}, 2}, strip_case{{0, 12}, -1},
          strip_case{{0, 4, 7, 10, 14}, 3}, strip_case{{0, 4, 7, 10, 17}, 4},
          strip_case{{0, 4, 7, 10, 21}, 5}, strip_case{{0, 4, 24}, 0}})
        EXPECT_EQ(PaletteStripOf(Intervals(c.intervals)), c.strip) << c.intervals.size() << " " << c.strip;
}

TEST(PalettePage, BoxesPerScaleNoteWithTheLibraryChordsTheScalesHold)
{
    LoadShippedChords();
    Scale major;
    major.SetMajorOrMinor(0, false);
    major.UpdateDegreeTable();
    palette_items items;
    BuildPaletteItems(items, major, nullptr, nullptr, 2, false);
    PaletteBoxItem* page = items.Page();
    std::vector<int> roots;
    for (PaletteBoxItem* box : page->children)
    {
        roots.push_back(box->pitchClass);
        ASSERT_EQ(box->children.size(), 4u) << "root column, Base, +6, +7";
        EXPECT_EQ(box->children[0]->kind, PaletteBoxItem::kRootColumn);
        for (size_t j = 1; j < box->children.size(); ++j)
            for (PaletteBoxItem* item : box->children[j]->children)
            {
                EXPECT_EQ(item->chord.root, box->pitchClass);
                EXPECT_TRUE(major.ContainsChord(item->chord)) << item->chord.name.String();
                EXPECT_EQ(PaletteStripOf(item->chord), static_cast<int>(j) - 1);
                EXPECT_GT(item->chord.intervals.Count(), 2);
            }
    }
    EXPECT_EQ(roots, (std::vector<int>{0, 2, 4, 5, 7, 9, 11}));
    // On C: the major triad but not the minor one; the major seventh in "+7".
    const auto has = [](const PaletteBoxItem* strip, std::initializer_list<int16_t> intervals)
    {
        const BasicChord wanted = Intervals(intervals);
        // Counts are compared first because std::equal walks the wanted length: without that, {0,
        // 4, 7} would match the start of {0, 4, 7, 10}, and a shorter chord would be read past its
        // end.
        for (const PaletteBoxItem* item : strip->children)
            if (item->chord.intervals.Count() == wanted.intervals.Count() &&
                std::equal(wanted.intervals.begin(), wanted.intervals.end(), item->chord.intervals.begin()))
                return true;
        return false;
    };
    const PaletteBoxItem* c = page->children[0];
    EXPECT_TRUE(has(c->children[1], {0, 4, 7}));
    EXPECT_FALSE(has(c->children[1], {0, 3, 7}));
    EXPECT_TRUE(has(c->children[3], {0, 4, 7, 11}));
    EXPECT_FALSE(has(c->children[3], {0, 4, 7, 10}));

    // A reference scale adds the boxes of its own notes (C minor: E flat, A flat and B flat).
    Scale minor;
    minor.SetMajorOrMinor(0, true);
    minor.UpdateDegreeTable();
    // The same store is filled again, so the page is fetched anew through Page() and not through
    // the earlier pointers.
    BuildPaletteItems(items, major, &minor, nullptr, 0, false);
    roots.clear();
    for (PaletteBoxItem* box : items.Page()->children)
        roots.push_back(box->pitchClass);
    // A note that both scales hold gets one box, and the boxes stay in ascending order: seven plus
    // three makes ten.
    EXPECT_EQ(roots, (std::vector<int>{0, 2, 3, 4, 5, 7, 8, 9, 10, 11}));
    // C minor's triad now fits on C.
    EXPECT_TRUE(has(items.Page()->children[0]->children[1], {0, 3, 7}));
}
} // namespace
