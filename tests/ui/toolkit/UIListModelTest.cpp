/*
 * Exercises the tree a list keeps as a flat sequence of rows: adding, removing, moving, filtering,
 * expanding, selecting, previewing, laying out and scrolling. Build turns "parent/name" specs into
 * rows, Shape renders levels and visibility as one string, and Selected names the chosen rows, so
 * results can be compared as text. Reports are captured on two paths, the list's callback in
 * gListCalls and its subscriber in notes. Only the list made in SetUp has the recording
 * subscriber; a test that replaces it sees the callback path alone. Rows count their own deletion,
 * which is how ownership is checked.
 */
#include "ui/toolkit/UIList.h"

#include "framework/PFontManager.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UIColorManager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

std::vector<std::pair<int, int>> gListCalls;

void RecordList(UIList*, int code, int index)
{
    gListCalls.emplace_back(code, index);
}

// Raised by ~NamedRow and reset in SetUp; a test can tell from it whether a row was freed, kept or
// leaked.
int gDeletedRows = 0;

// A plain row named by its search text that counts its deletion.
class NamedRow : public UIListItem
{
public:
    explicit NamedRow(const char* name) : UIListItem(nullptr, nullptr)
    {
        searchText = name;
        SetSizeLimits(1, 64000, 16, 16, 0, 0);
    }
    ~NamedRow() override { ++gDeletedRows; }
};

class ListModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        colours = UIColorManager::Acquire(nullptr);
        gListCalls.clear();
        gDeletedRows = 0;
        list = std::make_unique<UIList>(0, RecordList);
        list->Subscribe(this, 0xFFFF,
                        [this](Publisher*, uint32_t bits, void*, int32_t value)
                        { notes.emplace_back(bits, value); });
    }
    void TearDown() override
    {
        // A test may already have destroyed the list, so it is checked first. The list goes before
        // the colour manager is released.
        if (list) list->Unsubscribe(this);
        list.reset();
        UIColorManager::Release(nullptr);
    }

    // Adds rows given as "name" or "parent/name" (the parent named earlier).
    void Build(std::vector<std::string> spec, UIList* into = nullptr)
    {
        if (into == nullptr) into = list.get();
        for (const std::string& entry : spec)
        {
            const size_t slash = entry.find('/');
            const std::string name = slash == std::string::npos ? entry : entry.substr(slash + 1);
            UIListItem* parent = slash == std::string::npos ? nullptr : rows.at(entry.substr(0, slash));
            auto* row = new NamedRow(name.c_str());
            rows[name] = row;
            into->AddItem(row, parent);
        }
    }
    // The map does not own rows and is not updated when the list deletes them, so a name is usable
    // only while its row lives.
    UIListItem* Row(const std::string& name) { return rows.at(name); }

    // The rows in display order, a dot per level, hidden rows in brackets.
    std::string Shape(UIList* of = nullptr) const
    {
        if (of == nullptr) of = list.get();
        std::string out;
        for (int i = 0; i < of->CountItems(); ++i)
        {
            const UIListItem* row = of->ItemAt(i);
            if (!out.empty()) out += ' ';
            std::string name(row->level, '.');
            name += row->searchText.String();
            out += row->visible ? name : "[" + name + "]";
        }
        return out;
    }
    std::string Selected() const
    {
        std::string out;
        for (const UIListItem* row : list->GetSelectedItems())
            out += (out.empty() ? "" : " ") + std::string(row->searchText.String());
        return out;
    }

    UIColorManager* colours = nullptr;
    std::unique_ptr<UIList> list;
    std::map<std::string, UIListItem*> rows;
    std::vector<std::pair<uint32_t, int32_t>> notes;
};

// The tables below rely on these display indices: A is 0, a1 is 1, a11 is 2, a12 is 3, a2 is 4, B
// is 5, C is 6 and c1 is 7.
const std::vector<std::string> kTree = {"A", "A/a1", "a1/a11", "a1/a12", "A/a2", "B", "C", "C/c1"};

TEST_F(ListModel, AddingPlacesChildrenAfterTheLastChildsSubtree)
{
    struct row
    {
        const char* what;
        const char* parent; // null: top level
        const char* shape;
    };
    const row rows_[] = {
        {"under A: after a2", "A", "A .a1 ..a11 ..a12 .a2 .new B C .c1"},
        {"under a1: after a12", "a1", "A .a1 ..a11 ..a12 ..new .a2 B C .c1"},
        {"under childless B: right after it", "B", "A .a1 ..a11 ..a12 .a2 B .new C .c1"},
        {"under the last row's parent: appended", "C", "A .a1 ..a11 ..a12 .a2 B C .c1 .new"},
        {"top level: appended", nullptr, "A .a1 ..a11 ..a12 .a2 B C .c1 new"},
    };
    for (const row& r : rows_)
    {
        // Each case starts on a new list; replacing the old one deletes its rows, so the name map
        // is emptied with it.
        list = std::make_unique<UIList>(0, RecordList);
        rows.clear();
        Build(kTree);
        UIListItem* parent = r.parent != nullptr ? Row(r.parent) : nullptr;
        const int children = parent != nullptr ? parent->childCount : 0;
        list->AddItem(new NamedRow("new"), parent);
        EXPECT_EQ(Shape(), r.shape) << r.what;
        if (parent != nullptr)
        {
            EXPECT_EQ(parent->childCount, children + 1) << r.what;
        }
    }
    EXPECT_EQ(list->CountChildren(), list->CountItems()) << "the rows are the list's children";
}

TEST_F(ListModel, ParentOutsideTheListAppendsButStillCountsTheChild)
{
    Build({"A", "B"});
    NamedRow stranger("stranger");
    // A child is one level below its parent, so level 2 here puts x at level 3, drawn as three
    // dots, although the parent is not in the list.
    stranger.level = 2;
    auto* row = new NamedRow("x");
    list->AddItem(row, &stranger);
    EXPECT_EQ(Shape(), "A B ...x");
    EXPECT_EQ(row->parent, &stranger);
    EXPECT_EQ(stranger.childCount, 1);
    row->parent = nullptr; // the stranger goes before the list
}

TEST_F(ListModel, RemovingWithAndWithoutDescendants)
{
    Build(kTree);
    // With true the whole block goes: a1, a11 and a12 are the three deletions counted below, and A
    // is left with a2 as its one child.
    list->RemoveItem(Row("a1"), true);
    EXPECT_EQ(Shape(), "A .a2 B C .c1");
    EXPECT_EQ(Row("A")->childCount, 1);
    EXPECT_EQ(gDeletedRows, 3);

    Build({"C/c2", "c2/c21"});
    // With false only C is deleted. Its direct children c1 and c2 become parentless, while c21
    // still hangs under c2.
    list->RemoveItem(Row("C"), false);
    EXPECT_EQ(Shape(), "A .a2 B .c1 .c2 ..c21") << "orphans keep their levels";
    EXPECT_EQ(Row("c1")->parent, nullptr);
    EXPECT_EQ(Row("c21")->parent, Row("c2"));
    EXPECT_EQ(list->CountChildren(), list->CountItems());
}

TEST_F(ListModel, RemoveAllKeepsTheRowsMarkedToStay)
{
    Build({"A", "B", "C"});
    Row("B")->keepOnClear = true;
    auto* content = new CountingElement("content");
    UIListItem* wrapped = list->AddElement(content, nullptr);
    ASSERT_NE(wrapped, nullptr);
    // The kept row leaves the list like the others but is not deleted. A and C make up the count
    // of two, since the row wrapped around content is not a NamedRow.
    list->RemoveAllItems();
    EXPECT_EQ(list->CountItems(), 0);
    EXPECT_EQ(list->CountChildren(), 0);
    EXPECT_EQ(gDeletedRows, 2);
    std::unique_ptr<UIListItem> kept(Row("B"));
    EXPECT_EQ(kept->Parent(), nullptr);
    EXPECT_EQ(kept->Window(), nullptr);
}

// While another thread takes the window apart its lock is refused: a whole-tree change then changes neither
// list, and the rows stay whose they were; a row AddItem could not make a child is still freed with the list.
TEST_F(ListModel, AWindowThatRefusesItsLockKeepsTheTreesAndFreesEveryRow)
{
    // This local window dies before TearDown runs, so the list has to be gone or out of the window
    // by the end of the body.
    TestWindow window;
    window.Adopt(list.get());
    Build({"A", "A/a1", "B"});
    auto source = std::make_unique<UIList>(0);
    Build({"N", "N/n1"}, source.get());
    auto fresh = std::make_unique<NamedRow>("fresh");
    std::vector<UIListItem*> dropped;

    window.BindLockElsewhere();
    // Each pair is a row and its parent. With the lock refused the call has to fail before it
    // changes anything, so fresh stays with its unique_ptr and no parent is written into it.
    EXPECT_FALSE(list->SetRows({{Row("B"), nullptr}, {fresh.get(), Row("B")}}, &dropped));
    EXPECT_FALSE(list->TakeRowsOf(source.get(), &dropped));
    EXPECT_EQ(Shape(), "A .a1 B");
    EXPECT_EQ(Shape(source.get()), "N .n1");
    EXPECT_TRUE(dropped.empty());
    EXPECT_EQ(fresh->Parent(), nullptr);
    EXPECT_EQ(fresh->parent, nullptr) << "a refused tree's parents are not taken";
    window.UnbindLock();

    // On success the list holds the source's two rows, and its own three former rows come back
    // through dropped. Nothing owns those any more, so the loop below deletes them.
    ASSERT_TRUE(list->TakeRowsOf(source.get(), &dropped));
    EXPECT_EQ(Shape(), "N .n1");
    EXPECT_EQ(list->CountChildren(), 2);
    for (UIListItem* row : list->items)
    {
        EXPECT_EQ(row->Parent(), list.get());
        EXPECT_EQ(row->list, list.get());
        EXPECT_EQ(row->Window(), &window);
    }
    EXPECT_EQ(source->CountItems(), 0);
    EXPECT_EQ(source->CountChildren(), 0);
    ASSERT_EQ(dropped.size(), 3u);
    for (UIListItem* row : dropped)
    {
        EXPECT_EQ(row->Parent(), nullptr);
        delete row;
    }
    EXPECT_EQ(gDeletedRows, 3);

    window.BindLockElsewhere();
    // The row enters the list's items but cannot become a child element, hence three items against
    // two children. The list has to free it all the same.
    list->AddItem(new NamedRow("late"), nullptr);
    EXPECT_EQ(list->CountItems(), 3);
    EXPECT_EQ(list->CountChildren(), 2);
    window.UnbindLock();
    list->Unsubscribe(this);
    list.reset();
    EXPECT_EQ(gDeletedRows, 6) << "N, n1 and the late row";
    fresh.reset();
    source.reset();
    EXPECT_EQ(gDeletedRows, 7);
}

TEST_F(ListModel, MovingARowTakesItsSubtree)
{
    struct row
    {
        const char* what;
        const char* moved;
        int destination;
        int result;
        const char* shape;
    };
    // Destinations are indices before the move, as in kTree. Moving B to 6 aims at C, whose block
    // ends at 7, so B lands behind c1 rather than between C and its child. A row cannot go inside
    // its own block: a1 to 2 aims at a11 and returns -1, while a1 to its own index 1 returns 0 and
    // changes nothing.
    const row rows_[] = {
        {"down onto a sibling with children: after its subtree", "B", 6, 0, "A .a1 ..a11 ..a12 .a2 C .c1 B"},
        {"down onto a deeper row of another tree: past it", "B", 7, 0, "A .a1 ..a11 ..a12 .a2 C .c1 B"},
        {"up above the first row", "B", 0, 0, "B A .a1 ..a11 ..a12 .a2 C .c1"},
        {"down onto a plain sibling", "a1", 4, 0, "A .a2 .a1 ..a11 ..a12 B C .c1"},
        {"onto a row of its own subtree", "a1", 2, -1, "A .a1 ..a11 ..a12 .a2 B C .c1"},
        {"a top row onto its own grandchild", "A", 3, -1, "A .a1 ..a11 ..a12 .a2 B C .c1"},
        {"onto itself", "a1", 1, 0, "A .a1 ..a11 ..a12 .a2 B C .c1"},
        {"negative: appended", "A", -1, 0, "B C .c1 A .a1 ..a11 ..a12 .a2"},
    };
    for (const row& r : rows_)
    {
        list = std::make_unique<UIList>(0, RecordList);
        rows.clear();
        Build(kTree);
        EXPECT_EQ(list->MoveItem(Row(r.moved), r.destination), r.result) << r.what;
        EXPECT_EQ(Shape(), r.shape) << r.what;
    }
    NamedRow stranger("stranger");
    EXPECT_EQ(list->MoveItem(&stranger, 0), -1) << "a row of no list";
    EXPECT_EQ(Shape(), "B C .c1 A .a1 ..a11 ..a12 .a2");
}

// True lets a block move and false leaves it where it is; the decision rests on the first row of
// the block.
bool RefuseC(UIList*, UIListItem* first, int)
{
    return std::string(first->searchText.String()) != "C";
}

TEST_F(ListModel, MovingDraggedRows)
{
    struct row
    {
        const char* what;
        std::vector<const char*> moved;
        int destination;
        bool filter;
        const char* shape;
    };
    // Unlike MoveItem going down, a destination here is the row the block is put in front of: A to
    // 6 lands before C, not behind its subtree. A veto holds back one block and lets the other go,
    // and the call still returns 0.
    const row rows_[] = {
        {"two rows up to the top, in order", {"B", "C"}, 0, false, "B C .c1 A .a1 ..a11 ..a12 .a2"},
        {"one row down before C", {"A"}, 6, false, "B A .a1 ..a11 ..a12 .a2 C .c1"},
        {"appended", {"A", "B"}, -1, false, "C .c1 A .a1 ..a11 ..a12 .a2 B"},
        {"into its own block: stays", {"A"}, 2, false, "A .a1 ..a11 ..a12 .a2 B C .c1"},
        {"the move filter vetoes C", {"B", "C"}, 0, true, "B A .a1 ..a11 ..a12 .a2 C .c1"},
    };
    for (const row& r : rows_)
    {
        list = std::make_unique<UIList>(0, RecordList);
        rows.clear();
        Build(kTree);
        if (r.filter) list->moveFilter = RefuseC;
        TList<UIListItem*> moved;
        for (const char* name : r.moved)
            moved.AddItem(Row(name));
        EXPECT_EQ(list->MoveItems(&moved, r.destination), 0) << r.what;
        EXPECT_EQ(Shape(), r.shape) << r.what;
    }
    NamedRow stranger("stranger");
    TList<UIListItem*> foreign;
    foreign.AddItem(Row("A"));
    foreign.AddItem(&stranger);
    // One row that is not in the list fails the call as a whole, so A, which could have gone to
    // the end, stays too.
    EXPECT_EQ(list->MoveItems(&foreign, -1), -1);
    EXPECT_EQ(Shape(), "B A .a1 ..a11 ..a12 .a2 C .c1") << "nothing moved";
}

TEST_F(ListModel, FilterKeepsAncestorsAndExpandsEverything)
{
    Build(kTree);
    list->SetExpanded(Row("A"), false);
    EXPECT_EQ(Shape(), "A [.a1] [..a11] [..a12] [.a2] B C .c1");
    struct row
    {
        const char* filter;
        const char* shape;
    };
    // "A12" matches one row, and A and a1 stay because they lead to it; a11 and a2, which do not,
    // are hidden. "c" matches C and c1 in their own right.
    const row rows_[] = {
        {"A12", "A .a1 [..a11] ..a12 [.a2] [B] [C] [.c1]"},
        {"c", "[A] [.a1] [..a11] [..a12] [.a2] [B] C .c1"},
        {"zzz", "[A] [.a1] [..a11] [..a12] [.a2] [B] [C] [.c1]"},
        {"", "A .a1 ..a11 ..a12 .a2 B C .c1"},
    };
    for (const row& r : rows_)
    {
        list->SetFilterText(r.filter);
        EXPECT_EQ(Shape(), r.shape) << r.filter;
    }
    EXPECT_TRUE(Row("A")->expanded) << "clearing the filter leaves the rows expanded";
    list->SetFilterText(nullptr);
    EXPECT_TRUE(list->filterText.IsEmpty());

    // The function says which rows to leave out, not which to keep: true for level 2 hides a11 and
    // a12.
    list->SetFilterFunction([](UIListItem* item) { return item->level == 2; });
    EXPECT_EQ(Shape(), "A .a1 [..a11] [..a12] .a2 B C .c1");
    list->SetFilterFunction(nullptr);
    EXPECT_EQ(Shape(), "A .a1 ..a11 ..a12 .a2 B C .c1");
}

TEST_F(ListModel, SearchTextMatchesIgnoringAsciiCase)
{
    struct row
    {
        const char* search;
        const char* filter;
        bool out;
    };
    // The whole filter text has to occur inside the search text, so "bcd" does not match "abc"
    // despite the shared "bc". An empty filter lets a row through even when its search text is
    // empty.
    const row rows_[] = {{"Major Seventh", "seventh", false},
                         {"Major Seventh", "MAJ", false},
                         {"Major", "Major Seventh", true},
                         {"", "x", true},
                         {"", "", false},
                         {"anything", "", false},
                         {"abc", "bcd", true}};
    for (const row& r : rows_)
    {
        NamedRow item(r.search);
        EXPECT_EQ(item.IsFilteredOut(r.filter), r.out) << r.search << " / " << r.filter;
    }
}

TEST_F(ListModel, ExpansionReportsCodesAndMasks)
{
    Build(kTree);
    int32_t bound = -1;
    Row("a1")->expandedVariable = &bound;
    struct step
    {
        const char* what;
        std::function<void()> run;
        std::vector<std::pair<int, int>> calls;
        std::vector<std::pair<uint32_t, int32_t>> notes;
        const char* shape;
        int32_t bound;
    };
    // The steps build on each other. Opening or closing one row sends code 6 to the callback and
    // mask 32 to the subscriber, both with the row's index. Expanding all sends index 0 to the
    // callback but -1 to the subscriber, and collapsing all skips the callback and uses mask 64.
    // Toggling A's children while A is closed changes their state, seen in the bound variable,
    // without changing what is visible.
    const step steps[] = {
        {"collapse a1",
         [&] { list->SetExpanded(Row("a1"), false); },
         {{6, 1}},
         {{32, 1}},
         "A .a1 [..a11] [..a12] .a2 B C .c1",
         0},
        {"again: nothing",
         [&] { list->SetExpanded(Row("a1"), false); },
         {},
         {},
         "A .a1 [..a11] [..a12] .a2 B C .c1",
         0},
        {"expand all", [&] { list->ExpandAll(); }, {{6, 0}}, {{32, -1}}, "A .a1 ..a11 ..a12 .a2 B C .c1", 1},
        {"collapse all: no callback",
         [&] { list->CollapseAll(); },
         {},
         {{64, 0}},
         "A [.a1] [..a11] [..a12] [.a2] B C [.c1]",
         0},
        {"Ctrl on A's expander: expand its children",
         [&] { list->ToggleChildrenExpanded(Row("A")); },
         {{6, 0}},
         {{32, 0}},
         "A [.a1] [..a11] [..a12] [.a2] B C [.c1]",
         1},
        {"expand A: a1's children show",
         [&] { list->SetExpanded(Row("A"), true); },
         {{6, 0}},
         {{32, 0}},
         "A .a1 ..a11 ..a12 .a2 B C [.c1]",
         1},
        {"Ctrl again: collapse them, mask 64 only",
         [&] { list->ToggleChildrenExpanded(Row("A")); },
         {},
         {{64, 0}},
         "A .a1 [..a11] [..a12] .a2 B C [.c1]",
         0},
    };
    for (const step& s : steps)
    {
        gListCalls.clear();
        notes.clear();
        s.run();
        EXPECT_EQ(gListCalls, s.calls) << s.what;
        EXPECT_EQ(notes, s.notes) << s.what;
        EXPECT_EQ(Shape(), s.shape) << s.what;
        EXPECT_EQ(bound, s.bound) << s.what;
    }
}

TEST_F(ListModel, SelectionModesAgainstClicks)
{
    // The mode is set on the clicked row and decides which other selected rows give way: by group
    // in 2 and 3, by siblings in 4 and 5, by both in 6 and 7. In mode 6, A in group 0 gives way to
    // C in group 0, while B in group 1 stays; mode 7 does the opposite. The result is the clicked
    // row's index or -1, and pending is the code of the report still to be fired: 2 selected, 5
    // selected again, 3 deselected, -1 none.
    struct row
    {
        const char* what;
        uint32_t flags;
        int mode;
        std::vector<const char*> before;
        const char* clicked;
        bool toggle;
        bool keepOthers;
        const char* after;
        std::vector<std::pair<int, int>> calls; // before the pending report
        int result;
        int pending;
    };
    // Rows: A(group 0) .a1(1) ..a11(0) ..a12(1) .a2(0) B(1) C(0) .c1(1).
    const row rows_[] = {
        {"mode 0 click replaces, quietly", 0, 0, {"A", "B"}, "C", false, false, "C", {}, 6, 2},
        {"mode 0 Ctrl adds", 0, 0, {"A", "B"}, "C", true, false, "A B C", {}, 6, 2},
        {"mode 0 Ctrl in a single-selection list replaces",
         UIL_SINGLE_SELECTION,
         0,
         {"A"},
         "C",
         true,
         false,
         "C",
         {},
         6,
         2},
        {"mode 0 reporting deselection",
         UIL_REPORT_DESELECTION,
         0,
         {"A", "B"},
         "C",
         false,
         false,
         "C",
         {{3, 0}, {3, 5}},
         6,
         2},
        {"mode 1 reports every deselected row",
         0,
         1,
         {"A", "B"},
         "C",
         true,
         false,
         "C",
         {{3, 0}, {3, 5}},
         6,
         2},
        {"mode 2 drops the same group",
         0,
         2,
         {"A", "B", "a2"},
         "C",
         false,
         false,
         "B C",
         {{3, 0}, {3, 4}},
         6,
         2},
        {"mode 3 drops other groups", 0, 3, {"A", "B", "a2"}, "C", false, false, "A .a2 C", {{3, 5}}, 6, 2},
        {"mode 4 drops siblings", 0, 4, {"a1", "a11", "B"}, "a2", false, false, "a11 a2 B", {{3, 1}}, 4, 2},
        {"mode 4 with Ctrl keeps them", 0, 4, {"a1", "a11", "B"}, "a2", true, false, "a1 a11 a2 B", {}, 4, 2},
        {"mode 5 drops siblings even with Ctrl",
         0,
         5,
         {"a1", "B"},
         "a2",
         true,
         false,
         "a2 B",
         {{3, 1}},
         4,
         2},
        {"mode 6 keeps rows of other parents",
         0,
         6,
         {"A", "a1", "a2"},
         "a12",
         false,
         false,
         "A a1 a12 a2",
         {},
         3,
         2},
        {"mode 6 among top rows", 0, 6, {"A", "B"}, "C", false, false, "B C", {{3, 0}}, 6, 2},
        {"mode 7 drops siblings of other groups", 0, 7, {"A", "B"}, "C", false, false, "A C", {{3, 5}}, 6, 2},
        {"mode -1 changes nothing", 0, -1, {"A"}, "C", false, false, "A", {}, -1, -1},
        {"mode 8 changes nothing", 0, 8, {"A"}, "C", false, false, "A", {}, -1, -1},
        {"mode -2 reports a selection but shows none", 0, -2, {"A"}, "C", false, false, "A", {}, 6, 2},
        {"selected again keeps only it", 0, 0, {"A", "C"}, "C", false, false, "C", {{3, 0}}, 6, 5},
        {"selected again, others kept", 0, 0, {"A", "C"}, "C", false, true, "A C", {}, 6, 5},
        {"selected again with Ctrl: deselected", 0, 0, {"A", "C"}, "C", true, false, "A", {}, 6, 3},
    };
    const int32_t groups[] = {0, 1, 0, 1, 0, 1, 0, 1};
    for (const row& r : rows_)
    {
        list = std::make_unique<UIList>(r.flags, RecordList);
        rows.clear();
        Build(kTree);
        for (int i = 0; i < list->CountItems(); ++i)
            list->ItemAt(i)->groupId = groups[i];
        for (const char* name : r.before)
            Row(name)->Activate();
        // Set only after the Activate calls above, so the mode under test acts on SelectItem
        // alone.
        Row(r.clicked)->selectionMode = int8_t(r.mode);
        gListCalls.clear();
        const int result = list->SelectItem(Row(r.clicked), r.toggle, false, r.keepOthers);
        std::string after = Selected();
        // Rows below the top level show their dot only where the table names one.
        EXPECT_EQ(result, r.result) << r.what;
        EXPECT_EQ(list->pendingCode, r.pending) << r.what;
        EXPECT_EQ(gListCalls, r.calls) << r.what;
        std::string expected = r.after;
        std::string cleaned;
        for (char c : expected)
            if (c != '.') cleaned += c;
        EXPECT_EQ(after, cleaned) << r.what;
        gListCalls.clear();
        // SelectItem only stores the selection report; it goes out when fired, with the result as
        // its row. With nothing stored, as in modes -1 and 8, firing is silent.
        list->FirePendingCallback();
        if (r.pending >= 0)
            EXPECT_EQ(gListCalls, (std::vector<std::pair<int, int>>{{r.pending, r.result}})) << r.what;
        else
            EXPECT_TRUE(gListCalls.empty()) << r.what;
    }
}

TEST_F(ListModel, PendingReportsGoToSubscribersWithTheirMasks)
{
    Build({"A", "B"});
    list->SelectItem(Row("B"), false, false, false);
    notes.clear();
    list->FirePendingCallback();
    // Firing does not use the report up, so the second call sends the same pair again.
    list->FirePendingCallback();
    EXPECT_EQ(notes, (std::vector<std::pair<uint32_t, int32_t>>{{2, 1}, {2, 1}})) << "a report repeats";
    notes.clear();
    // No row has index -1, so nothing is spared. The selected B leaves with one notification,
    // carrying mask 4 and -1 instead of a row.
    list->DeselectAllExcept(-1);
    EXPECT_EQ(notes, (std::vector<std::pair<uint32_t, int32_t>>{{4, -1}}));
    notes.clear();
    list->DeselectAllExcept(-1);
    EXPECT_TRUE(notes.empty()) << "nothing deselected, nothing said";
}

TEST_F(ListModel, ShiftClickExtendsFromTheNearestSelectedRow)
{
    struct row
    {
        const char* what;
        std::vector<const char*> before;
        const char* clicked;
        bool collapseA;
        const char* after;
    };
    // The anchor is the selected row closest to the click. For B at 5, c1 at 7 is two away and A
    // at 0 is five, so 5 to 7 are selected and A is kept as it was. With A collapsed, rows 1 to 4
    // lie in the range but are left out.
    const row rows_[] = {
        {"nothing selected: just the row", {}, "a2", false, "a2"},
        {"down from the anchor", {"a1"}, "B", false, "a1 a11 a12 a2 B"},
        {"up from the nearer anchor", {"A", "c1"}, "B", false, "A B C c1"},
        {"hidden rows are skipped", {"A"}, "B", true, "A B"},
    };
    for (const row& r : rows_)
    {
        list = std::make_unique<UIList>(0, RecordList);
        rows.clear();
        Build(kTree);
        if (r.collapseA) list->SetExpanded(Row("A"), false);
        for (const char* name : r.before)
            Row(name)->Activate();
        list->SelectRangeTo(Row(r.clicked));
        EXPECT_EQ(Selected(), r.after) << r.what;
    }
}

// Handles count up from 1, which leaves 0 to mean that no preview is running.
uint32_t gNextPreview = 0;
std::vector<uint32_t> gStoppedPreviews;

uint32_t StartPreview(UIList*, UIListItem*)
{
    return ++gNextPreview;
}
void StopPreview(UIList*, uint32_t handle)
{
    gStoppedPreviews.push_back(handle);
}

TEST_F(ListModel, PreviewFollowsTheSelection)
{
    gNextPreview = 0;
    gStoppedPreviews.clear();
    Build({"A", "B"});
    list->startPreview = StartPreview;
    list->stopPreview = StopPreview;
    // The third argument asks for a preview. Moving on to B stops handle 1 and leaves handle 2
    // running.
    list->SelectItem(Row("A"), false, true, false);
    EXPECT_EQ(list->previewHandle, 1u);
    EXPECT_EQ(list->previewItem, Row("A"));
    list->SelectItem(Row("B"), false, true, false);
    EXPECT_EQ(gStoppedPreviews, std::vector<uint32_t>{1});
    EXPECT_EQ(list->previewHandle, 2u);
    list->Notify(ui_notify::kHide);
    EXPECT_EQ(gStoppedPreviews, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(list->previewHandle, 0u);
    list->SelectItem(Row("B"), false, false, false);
    EXPECT_EQ(list->previewHandle, 0u) << "no preview asked";
    // Kept aside because the row is about to be deleted, and previewItem must not be left pointing
    // at it.
    UIListItem* b = Row("B");
    list->RemoveItem(Row("A"), false);
    EXPECT_EQ(list->previewItem, b) << "another row's removal leaves it";
    list->RemoveItem(b, false);
    EXPECT_EQ(list->previewItem, nullptr) << "the row's removal clears the pointer";
}

TEST_F(ListModel, RowsThatCannotBeSelectedStayUnselected)
{
    Build({"A", "B"});
    // Two ways to rule a row out: this call on A, and a selection mode of -1 on B.
    Row("A")->SetNotSelectable();
    Row("A")->Activate();
    Row("B")->selectionMode = -1;
    Row("B")->Activate();
    EXPECT_EQ(Selected(), "");
    list->SelectRange(5, -3);
    EXPECT_EQ(Selected(), "") << "clamped, and still nothing selectable";
}

TEST_F(ListModel, LayoutStacksVisibleRowsAndStripesThem)
{
    TestWindow window;
    list = std::make_unique<UIList>(UIL_STRIPES | UIL_REPORT_SHOWN_ROWS, RecordList);
    std::vector<int> shown;
    list->onRowShown = [&](UIList*, int index) { shown.push_back(index); };
    rows.clear();
    Build(kTree);
    list->SetFrame({10, 20, 210, 60});
    list->SetExpanded(Row("a1"), false);
    list->LayoutItems(true);
    const float gap = list->rowGap;
    const char* visibleOrder[] = {"A", "a1", "a2", "B", "C", "c1"};
    // Tops run from the list's own top in steps of 16 plus the gap, counting just visible rows;
    // hidden ones take no space and do not advance the stripes.
    float y = 20;
    int n = 0;
    for (const char* name : visibleOrder)
    {
        const PRect frame = Row(name)->GetFrame();
        EXPECT_EQ(frame.top, y) << name;
        EXPECT_EQ(frame.left, 10) << name;
        EXPECT_EQ(frame.Width(), 200) << name;
        EXPECT_EQ(Row(name)->striped, (n & 1) != 0) << name;
        EXPECT_FALSE(Row(name)->IsHidden()) << name;
        y += 16 + gap;
        ++n;
    }
    EXPECT_TRUE(Row("a11")->IsHidden());
    // The data rectangle starts at 0, 0 regardless of the frame and has no gap after the last row:
    // with a gap of 2 it is 6 times 16 plus 5 times 2, or 106 high.
    EXPECT_EQ(list->DataPosition()->dataRect, PRect(0, 0, 200, 6 * 16 + 5 * gap));
    // These are list indices, not visible positions: the third visible row is a2 at index 4. With
    // a gap of 2 it starts at 20 + 36 = 56, above the frame's bottom at 60, and the fourth at 74
    // is out.
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 4})) << "rows reaching into the list's frame";

    // Scrolling past the end is clamped and the rows follow.
    list->UpdateMousePosition({0, 1000}, true);
    // The furthest scroll leaves the last 40 units of data in view: 106 - 40 = 66 with a gap of 2.
    const float end = 6 * 16 + 5 * gap - 40;
    EXPECT_EQ(list->DataPosition()->scroll.y, end);
    EXPECT_EQ(Row("c1")->GetFrame().bottom, 60);
    EXPECT_EQ(list->RowAtY(59), 7);
    EXPECT_EQ(list->RowAt({50, 59}, UIList::AnyParent()), 7);
    EXPECT_EQ(list->RowAt({5, 59}, UIList::AnyParent()), -1) << "outside the list";
}

} // namespace

namespace
{

TEST_F(ListModel, EdgeScrollingDuringADragAndMotionsThatOutliveTheList)
{
    TestWindow window;
    list = std::make_unique<UIList>(UIL_AUTOSCROLL | UIL_SMOOTH_WHEEL, RecordList);
    list->Subscribe(this, 0xFFFF, [](Publisher*, uint32_t, void*, int32_t) {});
    rows.clear();
    for (int i = 0; i < 40; ++i)
        Build({"r" + std::to_string(i)});
    list->SetFrame({0, 0, 200, 100});
    window.Adopt(list.get());
    list->LayoutItems(true);
    PMessage drag(0x55496C69);

    struct row
    {
        const char* what;
        PPoint where;
        bool message;
        int32_t mode;
        size_t timers;
    };
    // The cases share one list, so motion carries over. A drag at y 95, five units from the bottom
    // edge, starts a timer; from there the mode changes direction or coasts while that timer is
    // kept, so the count stays 1.
    const row rows_[] = {
        {"no drag: nothing", {50, 95}, false, WheelInertia::kCoast, 0},
        {"middle: nothing", {50, 50}, true, WheelInertia::kCoast, 0},
        {"bottom edge: down", {50, 95}, true, WheelInertia::kAcceleratePositive, 1},
        {"top edge: up, same motion", {50, 2}, true, WheelInertia::kAccelerateNegative, 1},
        {"back to the middle: coasting", {50, 50}, true, WheelInertia::kCoast, 1},
        {"beside the list: coasting", {300, 95}, true, WheelInertia::kCoast, 1},
    };
    for (const row& r : rows_)
    {
        list->GlobalMouseMoved(r.where, r.message ? &drag : nullptr);
        EXPECT_EQ(list->scrollAnimation.mode.load(), r.mode) << r.what;
        EXPECT_EQ(window.timers.size(), r.timers) << r.what;
    }
    list->scrollAnimation.mode = WheelInertia::kAcceleratePositive;
    ASSERT_TRUE(window.timers[0](0));
    ASSERT_TRUE(window.timers[0](20000));
    EXPECT_GT(list->DataPosition()->scroll.y, 0) << "the frames scroll the list";

    // The window may still hold the frame callback when the list goes: it must end without touching it.
    auto step = window.timers[0];
    // step is a copy, so it stays callable after the list is gone. The list leaves the window
    // first, because the window still exists when the list is destroyed.
    UIElement::SetWindow(list.get(), nullptr);
    list->Unsubscribe(this);
    list.reset();
    // False says that the motion has ended; the callback has to find that out without the list.
    EXPECT_FALSE(step(40000));
}

} // namespace
