// What the window's build leaves in a started editor once the window has laid itself out: the new
// composition fills the song view's width (the view learns its width only at that first layout, and the fit
// follows the width until the zoom is changed), and the
// settings page's chord preview controls follow the chord palette's options whenever a main tab is shown.
#include "StartedEditorFixture.h"

#include "editor/chords/UIChordSettings.h"
#include "editor/settings/PreviewSettingsPage.h"
#include "editor/settings/SettingsWindow.h"
#include "editor/songview/SongView.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/SongViewState.h"
#include "platform/kit/KitEvent.h"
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
    SongView* View() const { return songEditor->GetSongView(); }
    // The zoom at which the composition's beats fill the lanes' room in the view's width.
    float FittingZoom() const
    {
        const SongFragment* root = editor->GetSong()->GetRootFragment();
        return View()->fWidthFit.ZoomToFitRoom(View()->GetFrame().Width()) * 256.0f /
               static_cast<float>(root->length);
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

TEST_F(WindowBuildStarted, TheNewCompositionFillsTheSongViewsWidthOnceTheWindowIsLaidOut)
{
    Frames();
    OnWindow(
        [&]
        {
            EXPECT_FALSE(View()->fWidthFit.zoom_to_fit_pending);
            EXPECT_GT(View()->GetFrame().Width(), 400);
            EXPECT_FLOAT_EQ(View()->pixels_per_beat, FittingZoom())
                << "the whole composition fills the width";
            EXPECT_GT(View()->pixels_per_beat, 32.0f) << "more than the view's first zoom shows";
        });

    // A window whose size changes before anything else set the zoom fits again at its new size (a real
    // window's first layout may come at another size than the one it settles at); once the zoom is the
    // user's, a new size keeps it.
    const auto resize = [&](int32_t width, int32_t height)
    {
        kit_event resized;
        resized.type = KitEventType::Resized;
        resized.window = window->GetNativeWindow();
        resized.width = width;
        resized.height = height;
        platform.Post(resized);
        platform.DeliverPostedEvents();
        Frames();
    };
    float firstWidth = 0;
    OnWindow([&] { firstWidth = View()->GetFrame().Width(); });
    resize(1500, 900);
    OnWindow(
        [&]
        {
            EXPECT_GT(View()->GetFrame().Width(), firstWidth);
            EXPECT_FLOAT_EQ(View()->pixels_per_beat, FittingZoom()) << "fitted to the new width";
            View()->pixels_per_beat = 40;
        });
    resize(1100, 800);
    OnWindow([&] { EXPECT_EQ(View()->pixels_per_beat, 40.0f) << "the user's zoom stays"; });

    // A composition that keeps its own zoom shows it, also when it arrives before the view has a width.
    OnWindow(
        [&]
        {
            View()->fWidthFit.zoom_to_fit_pending = true;
            SongViewState kept;
            kept.pixelsPerBeat = 20;
            View()->TakeViewState(kept);
        });
    Frames();
    OnWindow([&] { EXPECT_EQ(View()->pixels_per_beat, 20.0f); });
}

TEST_F(WindowBuildStarted, TheChordPreviewControlsShowThePalettesOptionsWhenTheirPageComesBack)
{
    UITabGroup* tabs = nullptr;
    int settingsIndex = -1;
    OnWindow(
        [&]
        {
            tabs = dynamic_cast<UITabGroup*>(window->GetRootElement()->FindIf(
                [](UIElement* e) { return dynamic_cast<UITabGroup*>(e) != nullptr; }));
            ASSERT_NE(tabs, nullptr);
            settingsIndex = tabs->FindTab(kSettingsWindowName);
        });
    ASSERT_GE(settingsIndex, 0);
    // The page is made when its tab is first shown: the settings page, its "Preview" tab, then back to the
    // composition.
    OnWindow([&] { EXPECT_EQ(PreviewPage(), nullptr); });
    PreviewSettingsPage* page = nullptr;
    OnWindow(
        [&]
        {
            tabs->SelectTab(settingsIndex, true);
            auto* settings = dynamic_cast<UITabGroup*>(tabs->TabAt(settingsIndex)->page);
            ASSERT_NE(settings, nullptr);
            settings->SelectTab(settings->FindTab(kPreviewPageName), true);
            page = PreviewPage();
            tabs->SelectTab(0, true);
        });
    ASSERT_NE(page, nullptr);
    // The palette plays through the active track's instrument; the page was made when it said otherwise.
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
            tabs->SelectTab(settingsIndex, true);
            EXPECT_EQ(page->InstrumentChoice()->GetValue(), 2);
        });
}
