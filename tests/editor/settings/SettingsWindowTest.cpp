#include "editor/settings/SettingsWindow.h"

#include "editor/EditorPanelRegistry.h"
#include "editor/settings/SettingsListPage.h"
#include "tests/editor/settings/SettingsPageFixture.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UITabGroup.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
using SettingsWindowTabs = SettingsPageFixture;

std::vector<std::string> SettingsTabTitles(UITabGroup* tabs)
{
    std::vector<std::string> titles;
    for (int i = 0; i < tabs->CountTabs(); ++i)
        titles.emplace_back(tabs->TabAt(i)->name.View());
    return titles;
}
} // namespace

// The plug-in's window holds only the shared pages; a deliverable's own pages go in front of them.
TEST_F(SettingsWindowTabs, SharedPagesFollowTheDeliverablesOwn)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    std::unique_ptr<UITabGroup> plugin(GenerateSettingsPanel(*editor, SettingsDeliverable::Plugin, nullptr));
    EXPECT_STREQ(plugin->GetName(), kSettingsWindowName);
    EXPECT_EQ(SettingsTabTitles(plugin.get()),
              (std::vector<std::string>{"Soundfonts/SFZ", "Preview", "Locations", "Miscellaneous",
                                        "User Interface", "Keyboard Shortcuts"}));

    std::unique_ptr<UITabGroup> standalone(
        GenerateSettingsPanel(*editor, SettingsDeliverable::Standalone,
                              [](TESKEditor&, UITabGroup* tabs)
                              { tabs->AddTab("MIDI", new UIElement(VERTICAL, "MIDI", 1, 1), nullptr); }));
    EXPECT_EQ(SettingsTabTitles(standalone.get()),
              (std::vector<std::string>{"MIDI", "Soundfonts/SFZ", "Preview", "Locations", "Miscellaneous",
                                        "User Interface", "Keyboard Shortcuts"}));

    // The window fills the editor's "Settings" slot.
    RegisterSettingsWindow(*editor, SettingsDeliverable::Plugin, nullptr);
    const EditorPanelRegistry::slot* slot =
        editor->GetPanelRegistry().SlotAt(editor->GetPanelRegistry().IndexOf(kSettingsWindowName));
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(slot->builder);
    PanelBuildOutput output;
    EXPECT_TRUE(slot->builder(*editor, output));
    std::unique_ptr<UIElement> built(output.page);
    EXPECT_NE(dynamic_cast<UITabGroup*>(built.get()), nullptr);
}

// The plug-in's preview device menu ends with one entry, selected and ticked, however often it is refilled.
TEST_F(SettingsWindowTabs, PluginDeviceMenusAlwaysHoldTheirOneEntry)
{
    for (int round = 0; round < 3; ++round)
    {
        auto preview = std::make_unique<UIMenuField>("Device:", "Select", 80, new UIPopUp(),
                                                     UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
        for (int fill = 0; fill <= round; ++fill)
            FillPreviewDeviceMenu(preview.get());
        ASSERT_EQ(preview->GetPopUp()->CountItems(), 1);
        EXPECT_EQ(Marked(preview.get()), "<none>");
    }
    // A refused window lock leaves the menu as it was.
    auto* held =
        new UIMenuField("Device:", "Select", 80, new UIPopUp(), UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED, nullptr);
    held->GetPopUp()->AddItem(new UIMenuItem("Old", static_cast<const PMessage*>(nullptr), 0, 0));
    Place(held, 300, 30);
    window.BindLockElsewhere();
    FillPreviewDeviceMenu(held);
    window.UnbindLock();
    EXPECT_EQ(held->GetPopUp()->CountItems(), 1);
    EXPECT_EQ(held->GetPopUp()->ItemAt(0)->Label().String(), std::string("Old"));
}

// The AI commands without the local model show where it is installed: the "Miscellaneous" page, with the
// closed "AI Functions" heading opened and scrolled to the top of its list.
TEST_F(SettingsWindowTabs, TheLocalModelRowIsShownOnTheMiscellaneousPage)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    editor->Preferences().misc_list_ai_functions_state = 0;
    auto* root = new UIElement(VERTICAL, "root", 1, 1);
    EXPECT_FALSE(ShowLocalModelSettings(root)) << "no settings window";
    UITabGroup* tabs = GenerateSettingsPanel(*editor, SettingsDeliverable::Plugin, nullptr);
    root->AddChild(tabs);
    Place(root, 900, 500);
    ASSERT_EQ(tabs->GetSelectedTab(), 0);
    ASSERT_TRUE(ShowLocalModelSettings(root));
    Relayout();
    EXPECT_EQ(tabs->GetSelectedTab(), tabs->FindTab(kMiscellaneousPageName));
    auto* misc = dynamic_cast<SettingsListPage*>(tabs->PageAt(tabs->GetSelectedTab()));
    ASSERT_NE(misc, nullptr);
    UIListItem* heading = Row(misc, "AI Functions");
    ASSERT_NE(heading, nullptr);
    EXPECT_TRUE(heading->expanded);
    EXPECT_EQ(editor->Preferences().misc_list_ai_functions_state, 1) << "the heading remembers it is open";
    EXPECT_GT(misc->List()->GetDataPosition().y, 0) << "the list scrolled down to the heading";
}
