// Rows taken out and put in by their indices move the table of the rows' places rather than lay the list out
// again: what the list then shows, and its tree, must be what a full layout of the same rows gives.
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIScrollGroup.h"

#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/WidgetCanvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
class SizedRow : public UIListItem
{
public:
    SizedRow(float height, int id) : UIListItem(nullptr, nullptr), id(id)
    {
        SetSizeLimits(1, 64000, height, height, 0, 0);
    }
    const int id;
};

int IdOf(const UIListItem* row)
{
    return static_cast<const SizedRow*>(row)->id;
}

class ReplaceRows : public DarkV5Widgets
{
protected:
    // 120 rows: a parent every tenth row with nine children, every fourth parent closed.
    void SetUp() override
    {
        DarkV5Widgets::SetUp();
        list = new UIList(0);
        for (int i = 0; i < 120; ++i)
        {
            UIListItem* parent = i % 10 == 0 ? nullptr : list->ItemAt(i - i % 10);
            list->AddItem(new SizedRow(kHeights[i % 3], i), parent);
        }
        for (int i = 0; i < 120; i += 40)
            list->SetExpanded(list->ItemAt(i), false);
        group = new UIScrollGroup(0, "rows", 0, 2, list);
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

    // The scroll range and the frame of every shown row that meets the list's frame, by the rows' ids.
    std::vector<std::string> Shown() const
    {
        std::vector<std::string> lines{"range " + std::to_string(list->DataPosition()->dataRect.Height())};
        const PRect frame = list->GetFrame();
        for (int i = 0; i < list->CountItems(); ++i)
        {
            const UIListItem* row = list->ItemAt(i);
            const PRect r = row->GetFrame();
            if (row->visible && r.bottom > frame.top && r.top < frame.bottom)
                lines.push_back(std::to_string(IdOf(row)) + "@" + std::to_string(int(r.top)));
        }
        return lines;
    }
    // Each row's id with its parent's, level and child count, in order.
    std::vector<std::string> Tree() const
    {
        std::vector<std::string> lines;
        for (const UIListItem* row : list->items)
            lines.push_back(std::to_string(IdOf(row)) + "<" +
                            (row->parent != nullptr ? std::to_string(IdOf(row->parent)) : "-") + " L" +
                            std::to_string(row->level) + " C" + std::to_string(row->childCount));
        return lines;
    }

    static constexpr float kHeights[] = {16, 30, 9};
    TestWindow window;
    UIScrollGroup* group = nullptr;
    UIList* list = nullptr;
};
} // namespace

TEST_F(ReplaceRows, RowsTakenOutAndPutInLieWhereAFullLayoutPutsThem)
{
    struct replace_case
    {
        const char* what;
        // Scrolled so that this row is at the top first.
        int top;
        std::vector<int> removed;
        // New rows: index once all are in, and the index (before the change) of the parent; -1 top level.
        std::vector<std::pair<int, int>> added;
        // A subtree moved: the index of its root, and where it goes once the others are out.
        int movedRoot = -1;
        int movedTo = 0;
    };
    const replace_case cases[] = {
        {"rows in view taken out", 10, {11, 12, 15}, {}},
        {"rows above the view taken out, a whole subtree among them",
         60,
         {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 33},
         {}},
        {"rows below the view taken out and rows put in above it", 50, {101, 102}, {{3, 0}, {52, 50}}},
        {"a row in view replaced, one under a closed parent put in", 20, {21}, {{21, 20}, {44, 40}}},
        {"a subtree moved up past the view", 30, {}, {}, 70, 10},
        {"a subtree moved down, hidden rows taken out before it", 0, {3, 4}, {}, 10, 48},
    };
    for (const replace_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (&c != cases)
        {
            TearDown();
            SetUp();
        }
        list->ScrollItemToTop(list->ItemAt(c.top));
        std::vector<UIListItem*> before(list->items.begin(), list->items.end());
        std::vector<int> removed = c.removed;
        std::vector<UIListItem*> moving;
        if (c.movedRoot >= 0)
        {
            for (int i = c.movedRoot; i < c.movedRoot + 10; ++i)
            {
                removed.push_back(i);
                moving.push_back(list->ItemAt(i));
            }
            std::sort(removed.begin(), removed.end());
        }
        // The list as it should end: the rows that stay in order, the moved subtree and the new rows at
        // theirs.
        std::vector<UIListItem*> expected;
        for (int i = 0; i < static_cast<int>(before.size()); ++i)
            if (!std::binary_search(removed.begin(), removed.end(), i)) expected.push_back(before[i]);
        expected.insert(expected.begin() + c.movedTo, moving.begin(), moving.end());
        std::vector<UIList::inserted_row> rows;
        for (const UIListItem* row : moving)
            rows.push_back({const_cast<UIListItem*>(row), row->parent, 0});
        std::vector<std::unique_ptr<SizedRow>> made;
        for (const auto& [index, parent] : c.added)
        {
            made.push_back(std::make_unique<SizedRow>(kHeights[index % 3], 1000 + index));
            expected.insert(expected.begin() + index, made.back().get());
            rows.push_back(
                {made.back().get(), parent >= 0 ? before[static_cast<size_t>(parent)] : nullptr, 0});
        }
        for (UIList::inserted_row& row : rows)
            row.index =
                static_cast<int>(std::find(expected.begin(), expected.end(), row.row) - expected.begin());
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.index < b.index; });

        std::vector<UIListItem*> taken;
        ASSERT_TRUE(list->ReplaceRows(removed, rows, &taken));
        for (std::unique_ptr<SizedRow>& row : made)
            static_cast<void>(row.release());
        EXPECT_EQ(taken.size(), removed.size());
        EXPECT_EQ(std::vector<UIListItem*>(list->items.begin(), list->items.end()), expected);
        const std::vector<std::string> placed = Shown();
        const std::vector<std::string> tree = Tree();
        for (UIListItem* row : taken)
            if (std::find(moving.begin(), moving.end(), row) == moving.end()) delete row;
        // The tree the list keeps, against the one it makes of the same rows added afresh.
        std::vector<UIList::placed_row> whole;
        for (UIListItem* row : list->items)
            whole.push_back({row, row->parent});
        ASSERT_TRUE(list->SetRows(whole, nullptr));
        EXPECT_EQ(Tree(), tree);
        list->LayoutItems(true);
        EXPECT_EQ(Shown(), placed);
    }
}

TEST_F(ReplaceRows, IndicesOutOfOrderOrARowOfAnotherListChangeNothing)
{
    const std::vector<std::string> tree = Tree();
    const uint64_t version = list->RowsVersion();
    UIList other(0);
    UIListItem* elsewhere = other.AddItem(new SizedRow(16, 999), nullptr);
    SizedRow fresh(16, 998);
    struct refused_case
    {
        const char* what;
        std::vector<int> removed;
        std::vector<UIList::inserted_row> rows;
    };
    const refused_case cases[] = {
        {"removals out of order", {5, 3}, {}},
        {"a removal past the end", {119, 120}, {}},
        {"a row of another list", {}, {{elsewhere, nullptr, 0}}},
        {"a row of this list that stays", {4}, {{list->ItemAt(7), nullptr, 0}}},
        {"a row put in past the end", {0}, {{&fresh, nullptr, 120}}},
    };
    for (const refused_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<UIListItem*> taken;
        EXPECT_FALSE(list->ReplaceRows(c.removed, c.rows, &taken));
        EXPECT_TRUE(taken.empty());
        EXPECT_EQ(Tree(), tree);
        EXPECT_EQ(list->RowsVersion(), version);
    }
}
