#include "framework/PDrawSurface.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIMenuLayout.h"
#include "ui/toolkit/UIMenuSelector.h"
#include "ui/toolkit/UIPopUp.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
class MenuDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = new UIElement(HORIZONTAL, nullptr, 0, 0);
        root->SetFrame(PRect(0, 0, 400, 100));
        window.Adopt(root);
    }
    void TearDown() override { delete root; }

    ThemeScope theme{"Dark V5"};
    TestWindow window;
    UIElement* root = nullptr;
};

// A menu with every kind of row, filled as its first opening fills it.
void FillEditMenu(UIPopUp& popUp)
{
    popUp.AddItem(new UIMenuItem("Cut", nullptr, 'X', menu_modifier::kCtrl));
    popUp.AddItem(new UIMenuItem("Save & Quit", nullptr, 'Q', menu_modifier::kCtrl | menu_modifier::kShift));
    popUp.AddSeparator();
    popUp.AddItems("-Recent");
    popUp.AddItems("Snap to grid");
    popUp.ItemAt(4)->SetMarked(true);
    auto* exports = new UIPopUp();
    exports->AddItems("MIDI file|MusicXML");
    popUp.AddSubMenu("Export", exports);
    popUp.BuildNative();
    popUp.SetBuilt(true);
}

TEST_F(MenuDrawing, AnOpenMenuDrawsAsTheGoldenImage)
{
    UIPopUp popUp;
    FillEditMenu(popUp);
    const std::vector<kit_menu_entry> entries = kit_menus::Entries(popUp.NativeMenu());
    const menu_layout layout = UIMenuLayout::Measure(entries);
    PDrawSurface canvas = WindowCanvas(static_cast<int>(layout.width), static_cast<int>(layout.height));
    UIMenuLayout::Draw(&canvas, layout, entries, 1);
    EXPECT_TRUE(MatchesGolden(canvas, "menu_open"));

    // The literal ampersand is drawn, the shortcut sits right-aligned in its own column.
    const PRect save = layout.rows[1];
    EXPECT_EQ(canvas.PixelAt(static_cast<int>(save.left + 2), static_cast<int>(save.top + 2)),
              ThemeColor(0xBD0000) | 0xFF000000u);
    EXPECT_EQ(UIMenuLayout::RowAt(layout, PPoint(10, (save.top + save.bottom) / 2)), 1);
    EXPECT_EQ(UIMenuLayout::RowAt(layout, PPoint(0, (save.top + save.bottom) / 2)), -1); // the border
}

TEST_F(MenuDrawing, TheMenuFieldDrawsAsTheGoldenImage)
{
    auto* popUp = new UIPopUp();
    popUp->AddItems("Small|Medium|Large (slow)");
    popUp->ItemAt(2)->SetMarked(true);
    auto* field = new UIMenuField("Size:", "Select", 0, popUp, 0x13, nullptr);
    root->AddChild(field, -1);
    field->CalculateLimits();
    field->SetFrame(PRect(4, 4, 4 + field->PreferredWidth() + 40, 4 + field->PreferredHeight()));
    EXPECT_EQ(std::string(field->Label().View()), "Large ");
    PDrawSurface canvas = WindowCanvas(static_cast<int>(field->GetFrame().right + 4),
                                       static_cast<int>(field->GetFrame().bottom + 4));
    DrawElementTree(&canvas, root, canvas.Bounds());
    EXPECT_TRUE(MatchesGolden(canvas, "menu_field"));
}

TEST_F(MenuDrawing, TheMenuSelectorDrawsAsTheGoldenImage)
{
    auto* selector = new UIMenuSelector(UIMenuSelector::CCallback(nullptr));
    selector->SetTitle("Speed");
    for (const char* speed : {"1/2", "1x", "2x"})
        selector->AddEntry(speed, speed[0] == '1' && speed[1] == '/' ? -2 : speed[0] - '0');
    selector->SetIntValue(1);
    selector->SetSpinnerHighlight(1);
    root->AddChild(selector, -1);
    selector->CalculateLimits();
    selector->SetFrame(PRect(4, 4, 124, 4 + selector->PreferredHeight()));
    EXPECT_EQ(std::string(selector->Label().View()), "Speed: 1x");
    PDrawSurface canvas = WindowCanvas(128, static_cast<int>(selector->GetFrame().bottom + 4));
    DrawElementTree(&canvas, root, canvas.Bounds());
    EXPECT_TRUE(MatchesGolden(canvas, "menu_selector"));
}
} // namespace
