/*
 * Checks how typing into a search bar filters a tree of rows. The fixture puts the bar and its
 * list under one root in a test window, with both parent rows collapsed. Text reaches the bar
 * through the window's editor: a click on the field opens an edit, EditChange stands for
 * keystrokes, and EndEdit commits or cancels. The field's change handler passes the text to the
 * list, whose visible rows Shown joins into one comparable string.
 */
#include "ui/toolkit/UIListFilterer.h"

#include "framework/PFontManager.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{

// A search bar above a small tree of instrument rows, both in one window.
struct Filterer : ::testing::Test
{
    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = nullptr;
    UIList* list = nullptr;
    UIListFilterer* bar = nullptr;
    // Keyed by the name after the slash, so a name may appear only once in the tree.
    std::map<std::string, UIListItem*> rows;

    void SetUp() override
    {
        root = new UIElement(VERTICAL, "root", 1, 1);
        // The bar is handed its list on construction, so the list is made first even though the
        // bar is added to the root before it.
        list = new UIList(0);
        bar = new UIListFilterer(list);
        root->AddChild(bar, -1);
        root->AddChild(list, -1);
        for (const char* spec : {"Drums", "Drums/Kick", "Drums/Snare", "Bass", "Bass/Fretless", "Keys"})
        {
            const std::string entry = spec;
            const size_t slash = entry.find('/');
            const std::string name = slash == std::string::npos ? entry : entry.substr(slash + 1);
            // A parent has to come before its children in the table, because at() throws for a
            // name that has no row yet.
            UIListItem* parent = slash == std::string::npos ? nullptr : rows.at(entry.substr(0, slash));
            rows[name] = list->AddString(name.c_str(), parent);
            rows[name]->searchText = name.c_str();
        }
        // With both parents collapsed the fixture starts at "Drums Bass Keys", which lets a test
        // see whether a filter has expanded anything.
        list->SetExpanded(rows["Drums"], false);
        list->SetExpanded(rows["Bass"], false);
        window.Adopt(root);
        root->CalculateGroupLimits();
        root->ResizeTo(300, 200, false);
        root->LayoutChildren(300, 200);
    }
    void TearDown() override
    {
        // The tree leaves the window before it is deleted, while the window member is still alive.
        // The list and the bar are children of the root and are not deleted separately.
        UIElement::SetWindow(root, nullptr);
        delete root;
    }

    // The shown rows in display order.
    std::string Shown() const
    {
        std::string out;
        for (int i = 0; i < list->CountItems(); ++i)
            if (list->ItemAt(i)->visible)
            {
                if (!out.empty()) out += ' ';
                out += list->ItemAt(i)->searchText.String();
            }
        return out;
    }
    // A fatal assertion in here ends only this helper, not the test that called it.
    void StartTyping()
    {
        UITextControl* field = bar->Field();
        field->MouseDown(PPoint(field->GetFrame().left + 6, field->GetFrame().top + 4), 1, 1, 0);
        ASSERT_EQ(window.editState, 1);
    }
};

TEST_F(Filterer, IsASearchIconAFieldAndAResetButtonInARow)
{
    ASSERT_EQ(bar->CountChildren(), 3);
    EXPECT_EQ(bar->ChildAt(0), bar->Icon());
    EXPECT_EQ(bar->ChildAt(1), bar->Field());
    EXPECT_EQ(bar->ChildAt(2), bar->ResetButton());
    EXPECT_EQ(bar->Flags(), 0x48u);
    EXPECT_EQ(bar->list, list);
    UITextControl* field = bar->Field();
    EXPECT_EQ(field->options, 0xE3);
    EXPECT_STREQ(field->placeholder.String(), "Search by text");
    EXPECT_STREQ(field->HelpText().String(), "Search by text");
    EXPECT_EQ(field->HardMinWidth(), 80);
    EXPECT_EQ(field->HardMaxHeight(), 200);
    EXPECT_STREQ(bar->ResetButton()->HelpText().String(), "Reset search");
    // Side by side, in that order, the field taking the width left over.
    const PRect icon = bar->Icon()->GetFrame();
    const PRect box = field->GetFrame();
    const PRect reset = bar->ResetButton()->GetFrame();
    EXPECT_LE(icon.right, box.left);
    EXPECT_LE(box.right, reset.left);
    EXPECT_GT(box.Width(), 160);
    // The placeholder goes to the editor, which shows it while the text is empty.
    StartTyping();
    EXPECT_EQ(window.editHint, "Search by text");
}

TEST_F(Filterer, EveryChangeOfTheTextRefiltersTheList)
{
    EXPECT_EQ(Shown(), "Drums Bass Keys");
    StartTyping();
    struct row
    {
        const char* text;
        const char* shown;
    };
    // The steps run within one edit, so each starts from the rows the previous one left. For "s"
    // just Kick lacks the letter; for "sn" Snare alone matches and brings Drums back as its
    // parent.
    const row steps[] = {
        {"s", "Drums Snare Bass Fretless Keys"}, // the filter expands every row and keeps the ancestors
        {"sn", "Drums Snare"},
        {"snx", ""},
        {"KI", "Drums Kick"},                        // case does not matter
        {"", "Drums Kick Snare Bass Fretless Keys"}, // rows the filter expanded stay expanded
    };
    for (const row& step : steps)
    {
        window.EditChange(step.text);
        EXPECT_STREQ(list->filterText.String(), step.text) << step.text;
        EXPECT_EQ(Shown(), step.shown) << step.text;
    }
    window.EndEdit(true);
    EXPECT_STREQ(bar->Field()->GetText(), "");
}

TEST_F(Filterer, ResetEmptiesTheFieldAndTheFilterEvenWhenTheFieldIsEmpty)
{
    StartTyping();
    window.EditChange("bass");
    window.EndEdit(true);
    ASSERT_STREQ(bar->Field()->GetText(), "bass");
    // Fretless stays hidden: a match keeps its ancestors in view but not its children.
    ASSERT_EQ(Shown(), "Bass");
    int updates = 0;
    // The bar's own handler is kept and called from the wrapper, so updates are counted while the
    // filtering still happens.
    auto update = bar->Field()->onChange;
    bar->Field()->onChange = [&](UITextControl* field)
    {
        ++updates;
        update(field);
    };

    bar->ResetButton()->Invoke(1);
    EXPECT_STREQ(bar->Field()->GetText(), "");
    EXPECT_STREQ(list->filterText.String(), "");
    EXPECT_EQ(Shown(), "Drums Kick Snare Bass Fretless Keys");
    EXPECT_EQ(updates, 1);

    // A filter set behind the empty field's back: the reset still runs the update once, and clears it.
    list->SetFilterText("keys");
    bar->ResetButton()->Invoke(1);
    EXPECT_EQ(updates, 2);
    EXPECT_STREQ(list->filterText.String(), "");
}

TEST_F(Filterer, AnEditEndedWithEscapeTakesTheFilterBackWithTheField)
{
    StartTyping();
    window.EditChange("kick");
    ASSERT_EQ(Shown(), "Drums Kick");
    // Passing false cancels the edit, which puts back the empty text from before it. The list has
    // to follow, or it would stay filtered on "kick" under an empty field.
    window.EndEdit(false);
    EXPECT_STREQ(bar->Field()->GetText(), "");
    EXPECT_STREQ(list->filterText.String(), "");
}

TEST_F(Filterer, NothingIsFilteredWithoutAWindowOrItsLock)
{
    // The window's lock held by another thread: the change is not applied.
    StartTyping();
    window.BindLockElsewhere();
    window.EditChange("kick");
    window.UnbindLock();
    EXPECT_STREQ(list->filterText.String(), "");
    EXPECT_EQ(Shown(), "Drums Bass Keys");
    window.EndEdit(false);

    // A list outside any window.
    UIList alone(0);
    alone.AddString("Kick", nullptr)->searchText = "Kick";
    alone.AddString("Snare", nullptr)->searchText = "Snare";
    // The bar is declared after its list and so destroyed before it, which keeps its list pointer
    // valid to the end.
    UIListFilterer loose(&alone);
    UITextControl* field = loose.Field();
    // Only the field enters the window, so an edit can run while the list it filters has none.
    window.Adopt(field);
    field->MouseDown(PPoint(field->GetFrame().left + 6, field->GetFrame().top + 4), 1, 1, 0);
    window.EditChange("kick");
    EXPECT_STREQ(alone.filterText.String(), "");
    EXPECT_TRUE(alone.ItemAt(1)->visible);
    window.EndEdit(true);
    // The field has to leave before its bar goes out of scope, and the root goes back in because
    // TearDown detaches it from the window.
    UIElement::SetWindow(field, nullptr);
    window.Adopt(root);

    // And no list at all.
    UIListFilterer listless(nullptr);
    listless.ResetButton()->Invoke(1);
    EXPECT_STREQ(listless.Field()->GetText(), "");
}

TEST_F(Filterer, DrawsAsTheGoldenImage)
{
    StartTyping();
    window.EditChange("sn");
    window.EndEdit(true);
    // Limits are computed before the preferred height is asked for. The bar then moves to the
    // origin, so that it fills the 240 wide canvas.
    bar->CalculateGroupLimits();
    bar->MoveTo(PPoint(0, 0), false);
    bar->ResizeTo(240, bar->PreferredHeight(), false);
    bar->LayoutChildren(240, bar->PreferredHeight());
    PDrawSurface canvas = WindowCanvas(240, static_cast<int>(bar->PreferredHeight()));
    DrawElementTree(&canvas, bar, canvas.Bounds());
    EXPECT_TRUE(MatchesGolden(canvas, "list_filterer"));
}

} // namespace
