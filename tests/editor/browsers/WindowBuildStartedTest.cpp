// What the window's build leaves in a started editor once the window has laid itself out: the settings
// page's chord preview controls follow the chord palette's options whenever a main tab is shown.
#include "StartedEditorFixture.h"

#include "editor/chords/UIChordSettings.h"
#include "editor/settings/PreviewSettingsPage.h"
#include "editor/settings/SettingsWindow.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/toolkit/UIUniversalController.h"

#include <gtest/gtest.h>

namespace
{

class WindowBuildStarted : public StartedEditor
{
protected:
    void RegisterPanels(TESKEditor& e) override
    {
        RegisterSettingsWindow(e, SettingsDeliverable::Plugin, nullptr);
    }
    void TearDown() override
    {
        ChordPaletteSettings()->SetPreviewOptions(savedOptions);
        StartedEditor::TearDown();
    }
    PreviewSettingsPage* PreviewPage() const
    {
        UIElement* found = window->GetRootElement()->FindIf(
            [](UIElement* e) { return dynamic_cast<PreviewSettingsPage*>(e); });
        return dynamic_cast<PreviewSettingsPage*>(found);
    }
    int32_t savedOptions = ChordPaletteSettings()->PreviewOptions();
};

} // namespace

TEST_F(WindowBuildStarted, TheChordPreviewControlsShowThePalettesOptionsWhenTheirPageComesBack)
{
    PreviewSettingsPage* page = nullptr;
    OnWindow([&] { page = PreviewPage(); });
    ASSERT_NE(page, nullptr);
    // The palette plays through the active track's instrument; the page was built when it said otherwise.
    OnWindow(
        [&]
        {
            ChordPaletteSettings()->SetPreviewOptions(
                PreviewSettingsPage::WithInstrumentChoice(ChordPaletteSettings()->PreviewOptions(), 2));
            ASSERT_NE(page->InstrumentChoice()->GetValue(), 2);
        });
    // Showing the settings page (its "Preview" tab already chosen inside it) shows what the palette says.
    OnWindow(
        [&]
        {
            auto* tabs = dynamic_cast<UITabGroup*>(window->GetRootElement()->FindIf(
                [](UIElement* e) { return dynamic_cast<UITabGroup*>(e) != nullptr; }));
            ASSERT_NE(tabs, nullptr);
            const int index = tabs->FindTab(kSettingsWindowName);
            ASSERT_GE(index, 0);
            tabs->SelectTab(index, true);
            EXPECT_EQ(page->InstrumentChoice()->GetValue(), 2);
        });
}
