#include "ui/toolkit/UIPopUp.h"

#include "framework/PMessage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UIMenuItem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui_pop_up_test
{

namespace
{
std::string Text(const PString& text)
{
    return std::string(text.View());
}

// Builds the pop-up's menu as its first opening does, without a window.
void Open(UIPopUp& popUp)
{
    TestWindow window;
    popUp.Go(PPoint(0, 0), &window, nullptr);
}

TEST(UIMenuItem, ShortcutTextNamesModifiersInTheirOrder)
{
    const struct
    {
        char key;
        uint32_t modifiers;
        const char* shown;
    } cases[] = {
        {' ', menu_modifier::kShift | menu_modifier::kCtrl, "Quit\tCtrl-Shift-Space"},
        {'A', menu_modifier::kOption, "Quit\tOption-A"},
        {'\r', 0, "Quit\tEnter"},
        {'x', 0xF, "Quit\tCtrl-Alt-Shift-Option-x"},
        {0, menu_modifier::kCtrl, "Quit"},
    };
    for (const auto& c : cases)
    {
        UIMenuItem item("Quit", nullptr, c.key, c.modifiers);
        EXPECT_EQ(Text(item.DisplayLabel()), c.shown) << int(c.key);
        EXPECT_EQ(Text(item.Label()), "Quit");
    }
}

TEST(UIMenuItem, AmpersandsAreDoubledForTheMenuButNotBySetLabel)
{
    UIMenuItem item("Save & Quit", nullptr, 'S', menu_modifier::kCtrl);
    EXPECT_EQ(Text(item.DisplayLabel()), "Save && Quit\tCtrl-S");
    std::string label, shortcut;
    kit_menus::SplitShownText(Text(item.DisplayLabel()), &label, &shortcut);
    EXPECT_EQ(label, "Save & Quit");
    EXPECT_EQ(shortcut, "Ctrl-S");

    item.SetLabel("Load & Go");
    EXPECT_EQ(Text(item.Label()), "Load & Go");
    EXPECT_EQ(Text(item.DisplayLabel()), "Load & Go\tCtrl-S");
}

TEST(UIMenuItem, IdsAreConsecutiveAndNeverZero)
{
    UIMenuItem first("a", 0u);
    UIMenuItem second("-", nullptr, 0, 0);
    UIMenuItem third("b", PValue(int32_t(4)));
    EXPECT_GT(first.NativeId(), 0);
    EXPECT_EQ(second.NativeId(), first.NativeId() + 1);
    EXPECT_EQ(third.NativeId(), first.NativeId() + 2);
    ASSERT_NE(first.Message(), nullptr);
    EXPECT_EQ(first.Message()->what, 0u);
    EXPECT_EQ(first.Modifiers(), menu_modifier::kAlt);
}

TEST(UIPopUp, AddItemsMakesItemsSeparatorsAndCaptions)
{
    UIPopUp popUp;
    popUp.AddItems("a|-|-b|c");
    ASSERT_EQ(popUp.CountItems(), 4);
    EXPECT_EQ(Text(popUp.ItemAt(0)->Label()), "a");
    EXPECT_TRUE(popUp.ItemAt(1)->IsSeparator());
    EXPECT_EQ(popUp.ItemAt(1)->Owner(), nullptr);
    EXPECT_EQ(Text(popUp.ItemAt(2)->Label()), "b");
    EXPECT_FALSE(popUp.ItemAt(2)->IsEnabled());
    EXPECT_EQ(Text(popUp.ItemAt(3)->Label()), "c");
    EXPECT_TRUE(popUp.ItemAt(3)->IsEnabled());
    EXPECT_EQ(popUp.ItemAt(0)->Owner(), &popUp);

    popUp.AddItems(nullptr);
    popUp.AddItems("");
    EXPECT_EQ(popUp.CountItems(), 5); // the empty text is one empty item
    EXPECT_EQ(popUp.AddItem(nullptr), nullptr);
    EXPECT_EQ(popUp.ItemAt(9), nullptr);
    UIMenuItem foreign("x", 0u);
    EXPECT_EQ(popUp.IndexOf(&foreign), -1);
    popUp.RemoveItem(&foreign);
    EXPECT_EQ(popUp.CountItems(), 5);
}

TEST(UIPopUp, OpeningFillsTheMenuAndMovesTheStateThere)
{
    UIPopUp popUp;
    popUp.AddItems("a|-|-b|c");
    UIMenuItem* c = popUp.ItemAt(3);
    c->SetMarked(true);
    EXPECT_EQ(c->State(), kit_menu_state::kChecked);
    EXPECT_EQ(kit_menus::Count(popUp.NativeMenu()), 0);

    Open(popUp);
    ASSERT_TRUE(popUp.IsBuilt());
    const std::vector<kit_menu_entry> entries = kit_menus::Entries(popUp.NativeMenu());
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_TRUE(entries[1].separator);
    EXPECT_EQ(entries[2].state, kit_menu_state::kDisabled);
    EXPECT_EQ(entries[3].state, kit_menu_state::kChecked);
    EXPECT_EQ(entries[3].id, c->NativeId());

    // From now on the menu holds the mark; the item's own field stays as it was.
    c->SetMarked(false);
    EXPECT_FALSE(c->IsMarked());
    EXPECT_EQ(c->State(), kit_menu_state::kChecked);
    EXPECT_EQ(kit_menus::State(popUp.NativeMenu(), c->NativeId()), 0);
    popUp.ItemAt(0)->SetLabel("renamed");
    EXPECT_EQ(kit_menus::Entries(popUp.NativeMenu())[0].text, "renamed");

    // Added and removed items reach the open menu at once, at their places.
    popUp.AddItem(new UIMenuItem("first", 0u), 0);
    popUp.AddSeparator();
    popUp.RemoveItem(popUp.ItemAt(2)); // the separator of the text
    const std::vector<kit_menu_entry> after = kit_menus::Entries(popUp.NativeMenu());
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(after[0].text, "first");
    EXPECT_EQ(after[1].text, "renamed");
    EXPECT_EQ(after[2].text, "b");
    EXPECT_TRUE(after[4].separator);
}

TEST(UIPopUp, RemovingTheLastItemOfAnOpenedPopUpLeavesAFreshMenu)
{
    UIPopUp popUp;
    popUp.AddItems("a|b");
    Open(popUp);
    const kit_menu old = popUp.NativeMenu();
    popUp.RemoveItem(popUp.ItemAt(0));
    EXPECT_EQ(popUp.NativeMenu(), old);
    popUp.RemoveItem(popUp.ItemAt(0));
    EXPECT_NE(popUp.NativeMenu(), old);
    EXPECT_FALSE(kit_menus::Exists(old));
    EXPECT_EQ(kit_menus::Count(popUp.NativeMenu()), 0);
    EXPECT_TRUE(popUp.IsBuilt());
    popUp.AddItem(new UIMenuItem("again", 0u));
    EXPECT_EQ(kit_menus::Count(popUp.NativeMenu()), 1);
    EXPECT_TRUE(popUp.ItemAt(0)->IsNative());

    // Removing everything makes the next opening fill the menu anew.
    popUp.RemoveAllItems();
    EXPECT_FALSE(popUp.IsBuilt());
    popUp.AddItems("x|y");
    EXPECT_EQ(kit_menus::Count(popUp.NativeMenu()), 0);
    Open(popUp);
    EXPECT_EQ(kit_menus::Count(popUp.NativeMenu()), 2);
}

TEST(UIPopUp, GoHandsTheChoiceToCallbacksOrReturnsIt)
{
    TestWindow window;
    UIPopUp popUp;
    int itemCalls = 0;
    std::vector<UIMenuItem*> popUpCalls;
    popUp.AddItem(new UIMenuItem(
        "own", [&](UIMenuItem*) { ++itemCalls; }, false));
    popUp.AddItems("plain");
    popUp.SetCallback([&](UIMenuItem* item) { popUpCalls.push_back(item); });

    window.popUpAnswer = [](PPoint, UIPopUp* p) { return p->ItemAt(0); };
    EXPECT_EQ(popUp.Go(PPoint(3, 4), &window, nullptr), nullptr);
    EXPECT_EQ(itemCalls, 1);
    EXPECT_TRUE(popUpCalls.empty());

    window.popUpAnswer = [](PPoint, UIPopUp* p) { return p->ItemAt(1); };
    EXPECT_EQ(popUp.Go(PPoint(3, 4), &window, nullptr), popUp.ItemAt(1));
    ASSERT_EQ(popUpCalls.size(), 1u);
    EXPECT_EQ(popUpCalls[0], popUp.ItemAt(1));

    window.popUpAnswer = nullptr; // dismissed
    EXPECT_EQ(popUp.Go(PPoint(3, 4), &window, nullptr), nullptr);
    EXPECT_EQ(popUpCalls.size(), 1u);
    EXPECT_EQ(itemCalls, 1);
    ASSERT_EQ(window.popUpPlaces.size(), 3u);
    EXPECT_EQ(window.popUpPlaces[0].x, 3);
}

TEST(UIPopUp, SubMenusAreSearchedDepthFirstAtTheirPlace)
{
    auto* inner = new UIPopUp();
    inner->AddItems("deep1|deep2");
    auto* middle = new UIPopUp();
    middle->AddItems("m1");
    middle->AddSubMenu("inner", inner);
    UIPopUp popUp;
    popUp.AddItems("top1");
    popUp.AddSubMenu("middle", middle);
    popUp.AddItems("top2");
    EXPECT_EQ(inner->Parent(), middle);
    EXPECT_EQ(middle->Parent(), &popUp);

    UIMenuItem* deep2 = inner->ItemAt(1);
    EXPECT_EQ(UIPopUp::FindMenuItem(&popUp, deep2->NativeId()), deep2);
    EXPECT_EQ(UIPopUp::FindMenuItem(&popUp, popUp.ItemAt(2)->NativeId()), popUp.ItemAt(2));
    EXPECT_EQ(UIPopUp::FindMenuItem(&popUp, 0), nullptr);
    EXPECT_EQ(UIPopUp::FindMenuItem(&popUp, -5), nullptr);

    // No earlier mark: the one inside the sub-menu is found; an item with a sub-menu never is.
    EXPECT_EQ(popUp.FindMarkedItem(), nullptr);
    deep2->SetMarked(true);
    EXPECT_EQ(popUp.FindMarkedItem(), deep2);
    popUp.ItemAt(2)->SetMarked(true);
    EXPECT_EQ(popUp.FindMarkedItem(), deep2);

    popUp.MarkItemWithLabel("m1");
    EXPECT_EQ(popUp.FindMarkedItem(), middle->ItemAt(0));
    EXPECT_FALSE(deep2->IsMarked());
    popUp.MarkItemWithLabel("nothing");
    EXPECT_EQ(popUp.FindMarkedItem(), nullptr);
    EXPECT_FALSE(popUp.ItemAt(2)->IsMarked());

    // Opening fills the sub-menus' menus too, and the entry of a sub-menu names its menu.
    Open(popUp);
    const std::vector<kit_menu_entry> entries = kit_menus::Entries(popUp.NativeMenu());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].subMenu, middle->NativeMenu());
    EXPECT_EQ(kit_menus::Count(inner->NativeMenu()), 2);
    // Marking the sub-menu's entry of an opened pop-up marks what lies inside it.
    UIMenuItem::SetMarked(popUp.ItemAt(1), true);
    EXPECT_TRUE(middle->ItemAt(0)->IsMarked());
    EXPECT_EQ(kit_menus::State(popUp.NativeMenu(), popUp.ItemAt(1)->NativeId()), 0);
    // The filled sub-menus show later changes of their items at the next opening, though the items keep
    // their state themselves.
    EXPECT_EQ(middle->ItemAt(0)->State(), kit_menu_state::kChecked);
    EXPECT_EQ(kit_menus::State(middle->NativeMenu(), middle->ItemAt(0)->NativeId()),
              static_cast<int32_t>(kit_menu_state::kChecked));
    inner->ItemAt(0)->SetEnabled(false)->SetLabel("renamed");
    const std::vector<kit_menu_entry> deep = kit_menus::Entries(inner->NativeMenu());
    EXPECT_EQ(deep[0].state, kit_menu_state::kDisabled);
    EXPECT_EQ(deep[0].text, "renamed");
    popUp.MarkItemWithLabel("deep2");
    EXPECT_EQ(kit_menus::State(middle->NativeMenu(), middle->ItemAt(0)->NativeId()), 0);
    EXPECT_EQ(kit_menus::State(inner->NativeMenu(), deep2->NativeId()),
              static_cast<int32_t>(kit_menu_state::kChecked));
    EXPECT_EQ(UIMenuItem::SetMarked(nullptr, true), nullptr);
}

TEST(UIPopUp, NativeRectTellsHowFarBelowTheFirstRowAnItemLies)
{
    UIPopUp popUp;
    popUp.AddItems("one|-|three");
    EXPECT_EQ(popUp.ItemAt(2)->GetNativeRect().top, 0); // not in the menu yet
    Open(popUp);
    const PRect first = popUp.ItemAt(0)->GetNativeRect();
    const PRect third = popUp.ItemAt(2)->GetNativeRect();
    EXPECT_EQ(first.top, 0);
    EXPECT_GT(first.Height(), 0);
    EXPECT_FLOAT_EQ(third.top, first.Height() + 7); // one row and the separator
    const PRect separator = popUp.ItemAt(1)->GetNativeRect();
    EXPECT_EQ(separator.Width(), 0); // separators live in no menu of their own
}

TEST(UIPopUp, DestroyingAPopUpFreesItsMenus)
{
    const int32_t before = kit_menus::CountMenus();
    {
        auto* sub = new UIPopUp();
        sub->AddItems("s");
        UIPopUp popUp;
        popUp.AddSubMenu("sub", sub);
        Open(popUp);
        EXPECT_EQ(kit_menus::CountMenus(), before + 2);
    }
    EXPECT_EQ(kit_menus::CountMenus(), before);
}
} // namespace
} // namespace ui_pop_up_test
