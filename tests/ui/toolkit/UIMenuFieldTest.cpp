#include "ui/toolkit/UIMenuField.h"

#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <gtest/gtest.h>

#include <string>

namespace ui_menu_field_test
{

namespace
{
std::string Text(const PString& text)
{
    return std::string(text.View());
}

// A field in a window, framed at (10, 40) to (210, 62); the script picks the item to choose.
struct MenuFieldFixture : ::testing::Test
{
    TestWindow window;
    UIElement* root = new CountingElement("root");
    UIMenuField* field = nullptr;

    void SetUp() override
    {
        window.Adopt(root);
        root->SetFrame(PRect(0, 0, 400, 200));
    }
    void TearDown() override { delete root; }

    void Place(UIMenuField* made)
    {
        field = made;
        root->AddChild(field, -1);
        field->CalculateLimits();
        field->SetFrame(PRect(10, 40, 210, 62));
    }
    void Choose(const char* label)
    {
        const std::string wanted = label;
        window.popUpAnswer = [wanted](PPoint, UIPopUp* popUp) -> UIMenuItem*
        {
            for (UIMenuItem* item : popUp->Items())
                if (Text(item->Label()) == wanted) return item;
            return nullptr;
        };
    }
    // A press inside the drop-down body (the content rectangle the sizing pass leaves).
    void Press()
    {
        const PRect area = UIMenuField::PressArea(field);
        field->MouseDown(PPoint(area.left + 2, area.top + 2), 1, 1, 0);
    }
};

UIPopUp* Sizes()
{
    auto* popUp = new UIPopUp();
    popUp->AddItems("Small|Medium|Large (slow)");
    popUp->ItemAt(1)->SetMarked(true);
    return popUp;
}

TEST_F(MenuFieldFixture, ConstructorsSetTheDropDownLookAndTheMarkedLabel)
{
    auto* captioned = new UIMenuField("Size:", "Select", 0, Sizes(), 3, nullptr);
    EXPECT_EQ(captioned->Style(), button_style::kDropDown);
    EXPECT_EQ(captioned->Behaviour(), UIB_SECOND_RIGHT);
    EXPECT_EQ(Text(captioned->SecondLabel()), "Size:");
    EXPECT_EQ(Text(captioned->Label()), "Medium");
    EXPECT_TRUE(captioned->HasFlags(UI_ALLOW_H_RESIZE | UI_ALLOW_V_RESIZE));
    EXPECT_EQ(captioned->RuleWord(0), 0);
    delete captioned;

    auto* wide = new UIMenuField(nullptr, UIMF_NO_CONTENT_WIDTH);
    EXPECT_EQ(wide->Behaviour(), UIB_SECOND_RIGHT | UIB_NO_CONTENT_WIDTH);
    ASSERT_NE(wide->GetPopUp(), nullptr);
    EXPECT_EQ(Text(wide->Label()), "");
    delete wide;

    auto* listing =
        new UIMenuField("", "", 0, nullptr, UIMF_LIST_MARKED | UIMF_NO_MINIMUM_WIDTH_ADJUST, nullptr);
    EXPECT_EQ(listing->RuleWord(0), UI_SET_PREFW);
    EXPECT_FLOAT_EQ(listing->RuleFactor(0), 100);
    EXPECT_FALSE(listing->HasFlags(UI_ADJUST_MINIMUM_WIDTH));
    delete listing;

    UIMenuField plain([](UIMenuField*, UIMenuItem*) {});
    EXPECT_EQ(plain.FieldFlags(), UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED);
}

TEST_F(MenuFieldFixture, ChoosingMovesTheMarkAndSetsTheLabel)
{
    const struct
    {
        uint32_t flags;
        const char* label;
    } cases[] = {{3, "Large (slow)"}, {0x13, "Large "}};
    for (const auto& c : cases)
    {
        Place(new UIMenuField("", "", 0, Sizes(), c.flags, nullptr));
        Choose("Large (slow)");
        Press();
        EXPECT_EQ(field->GetPopUp()->FindMarkedItem(), field->GetPopUp()->ItemAt(2));
        EXPECT_FALSE(field->GetPopUp()->ItemAt(1)->IsMarked());
        EXPECT_EQ(Text(field->Label()), c.label) << c.flags;
        EXPECT_FALSE(window.fPopUpOpen.load());
        root->RemoveChild(field);
    }
}

TEST_F(MenuFieldFixture, TheMenuOpensWithTheMarkedItemOverTheField)
{
    Place(new UIMenuField("", "", 0, Sizes(), 3, nullptr));
    Press(); // dismissed, but the menu is filled now
    Press();
    ASSERT_EQ(window.popUpPlaces.size(), 2u);
    const float rowTop = field->GetPopUp()->ItemAt(1)->GetNativeRect().top;
    ASSERT_GT(rowTop, 0);
    EXPECT_FLOAT_EQ(window.popUpPlaces[1].y, std::max(40 - rowTop, 1.0f));
    EXPECT_FLOAT_EQ(window.popUpPlaces[1].x, 10);

    // Never above y = 1.
    field->SetFrame(PRect(10, 2, 210, 24));
    Press();
    EXPECT_FLOAT_EQ(window.popUpPlaces.back().y, 1);

    // Flags 1 alone and a sub-menu's pop-up open unshifted.
    auto* sub = Sizes();
    UIPopUp holder;
    holder.AddSubMenu("sizes", sub);
    EXPECT_FLOAT_EQ(UIMenuField::PopUpPlace(PRect(10, 40, 50, 60), sub, sub->ItemAt(2)).y, 40);
}

TEST_F(MenuFieldFixture, ThePressAreaIsTheContentUnlessOpenAnywhere)
{
    for (uint32_t flags : {3u, 3u | UIMF_OPEN_ANYWHERE})
    {
        Place(new UIMenuField("Size:", "", 0, Sizes(), flags, nullptr));
        field->CalculateLimits();
        field->SetFrame(PRect(10, 40, 210, 62));
        ASSERT_GT(field->ContentInsets()[0], 0);
        const size_t before = window.popUpPlaces.size();
        field->MouseDown(PPoint(12, 50), 1, 1, 0); // on the caption
        EXPECT_EQ(window.popUpPlaces.size(), before + ((flags & UIMF_OPEN_ANYWHERE) ? 1 : 0)) << flags;
        root->RemoveChild(field);
    }
}

TEST_F(MenuFieldFixture, ListLabels)
{
    Place(new UIMenuField("", "", 0, nullptr, UIMF_LIST_MARKED, nullptr));
    field->UpdateLabel();
    EXPECT_EQ(Text(field->Label()), "Select");
    field->GetPopUp()->AddItems("Bass|Drums|Keys");
    field->UpdateLabel();
    EXPECT_EQ(Text(field->Label()), "Select");
    field->GetPopUp()->ItemAt(0)->SetMarked(true);
    field->GetPopUp()->ItemAt(2)->SetMarked(true);
    field->UpdateLabel();
    EXPECT_EQ(Text(field->Label()), "Bass, Keys");
    root->RemoveChild(field);

    const struct
    {
        const char* items;
        const char* label;
    } leading[] = {
        {"-|a|b", "<none>"}, {"a|b|c|-|d", "(3) a, b, c"}, {"a|b|-caption|-|d", "(3) a, b, caption"}};
    for (const auto& c : leading)
    {
        Place(new UIMenuField(nullptr, UIMF_LIST_LEADING | UIMF_COUNT_LEADING));
        field->GetPopUp()->AddItems(c.items);
        field->UpdateLabel();
        EXPECT_EQ(Text(field->Label()), c.label) << c.items;
        root->RemoveChild(field);
    }
}

TEST_F(MenuFieldFixture, LongLeadingListsStopPastTwoHundredBytes)
{
    Place(new UIMenuField(nullptr, UIMF_LIST_LEADING));
    for (int i = 0; i < 40; ++i)
        field->GetPopUp()->AddItems("twelve chars");
    field->UpdateLabel();
    EXPECT_GT(field->Label().Length(), 200);
    EXPECT_LT(field->Label().Length(), 200 + 14);
}

TEST_F(MenuFieldFixture, Latin1SignsAreRepairedInMarkedLabels)
{
    EXPECT_EQ(Text(UIMenuField::RepairLatin1(PString("Brand\xAE x\xB2 \xC2\xA9"))),
              "Brand\xC2\xAE x\xC2\xB2 \xC2\xA9");
    Place(new UIMenuField(nullptr, 3));
    field->GetPopUp()->AddItems("Acme\xA9");
    field->GetPopUp()->ItemAt(0)->SetMarked(true);
    field->UpdateLabel();
    EXPECT_EQ(Text(field->Label()), "Acme\xC2\xA9");
}

TEST_F(MenuFieldFixture, StandAloneItemsAreToggledButNeverTheChoice)
{
    Place(new UIMenuField("", "", 0, Sizes(), 3 | UIMF_TOGGLE_CHOSEN, nullptr));
    auto* extra = new UIMenuItem("Show all", 0u);
    extra->SetStandAlone(true);
    field->GetPopUp()->AddItem(extra);
    Choose("Show all");
    Press();
    EXPECT_TRUE(extra->IsMarked());
    EXPECT_TRUE(field->GetPopUp()->ItemAt(1)->IsMarked());
    EXPECT_EQ(Text(field->Label()), "Medium");
    Press();
    EXPECT_FALSE(extra->IsMarked());
}

TEST_F(MenuFieldFixture, MarkInOwnMenuLeavesOtherMenusAlone)
{
    auto* popUp = new UIPopUp();
    auto* sub = new UIPopUp();
    sub->AddItems("x|y");
    popUp->AddItems("a");
    popUp->AddSubMenu("sub", sub);
    popUp->ItemAt(0)->SetMarked(true);
    sub->ItemAt(0)->SetMarked(true);
    Place(new UIMenuField(popUp, UIMF_MARK_IN_OWN_MENU));
    window.popUpAnswer = [sub](PPoint, UIPopUp*) { return sub->ItemAt(1); };
    Press();
    EXPECT_TRUE(popUp->ItemAt(0)->IsMarked());
    EXPECT_FALSE(sub->ItemAt(0)->IsMarked());
    EXPECT_TRUE(sub->ItemAt(1)->IsMarked());
}

TEST_F(MenuFieldFixture, TheChoiceIsReportedOnce)
{
    auto* popUp = new UIPopUp();
    PMessage message(FourCC("size"));
    popUp->AddItem(new UIMenuItem("Tiny", &message, 0, 0));
    popUp->AddItem(new UIMenuItem(
        "Ignored", [](UIMenuItem*) {}, true));
    int callbacks = 0;
    int beforeOpen = 0;
    Place(new UIMenuField("", "", 0, popUp, 3, [&](UIMenuField*, UIMenuItem*) { ++callbacks; }));
    field->SetBeforeOpen([&](UIPopUp*) { ++beforeOpen; });
    Choose("Tiny");
    Press();
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(window.posted.empty());

    field->SetChoiceCallback(nullptr);
    Press();
    ASSERT_EQ(window.posted.size(), 1u);
    EXPECT_EQ(window.posted[0]->what, FourCC("size"));

    // An item with its own callback has been handled inside the menu: marks and label stay.
    popUp->ItemAt(0)->SetMarked(false);
    Choose("Ignored");
    Press();
    EXPECT_EQ(popUp->FindMarkedItem(), nullptr);
    EXPECT_EQ(window.posted.size(), 1u);
    EXPECT_EQ(beforeOpen, 3);
}

TEST_F(MenuFieldFixture, AFieldTakenOutWhileItsMenuIsOpenDropsTheChoice)
{
    Place(new UIMenuField("", "", 0, Sizes(), 3, nullptr));
    window.popUpAnswer = [this](PPoint, UIPopUp* popUp)
    {
        root->DetachChild(field);
        return popUp->ItemAt(2);
    };
    Press();
    EXPECT_TRUE(field->GetPopUp()->ItemAt(1)->IsMarked());
    EXPECT_EQ(Text(field->Label()), "Medium");
    delete field;
}

TEST_F(MenuFieldFixture, MarkingStillRunsWhenTheWindowLockIsRefused)
{
    Place(new UIMenuField("", "", 0, Sizes(), 3, nullptr));
    Choose("Small");
    window.BindLockElsewhere();
    Press();
    window.UnbindLock();
    EXPECT_TRUE(field->GetPopUp()->ItemAt(0)->IsMarked());
    EXPECT_EQ(Text(field->Label()), "Small");
}

// An item's label shows every ampersand literally: each is doubled, wherever it stands.
TEST(MenuItemLabel, AmpersandsAreDoubled)
{
    const struct
    {
        const char* label;
        const char* shown;
    } cases[] = {
        {"Rock & Roll", "Rock && Roll"}, {"&Open", "&&Open"},
        {"Save &", "Save &&"},           {"&&", "&&&&"},
        {"Note 36/C1", "Note 36/C1"},    {"", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Text(UIMenuItem::DoubleAmpersands(c.label)), c.shown) << c.label;
        EXPECT_EQ(Text(UIMenuItem(c.label, uint32_t{0}).DisplayLabel()), c.shown) << c.label;
    }
    EXPECT_EQ(Text(UIMenuItem::DoubleAmpersands(nullptr)), "");
}
} // namespace
} // namespace ui_menu_field_test
