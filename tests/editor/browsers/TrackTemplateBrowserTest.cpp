/*
 * Fills a scratch folder's library with four templates saved from a song's tracks, puts the
 * browser over it in a headless window, and compares what it draws with stored pictures. The
 * fixture builds library, window and browser in that order for the test. The test first draws the
 * whole panel, then marks one record as selected and draws the properties built for it.
 */
#include "editor/browsers/UITrackTemplateDB.h"

#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "library/DatabaseRecord.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "model/song/TrackTemplateDB.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/theory/TheoryTestSupport.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

// Drawn as the song editor docks the browser (LibraryBrowserTest.cpp).
PDrawSurface BrowserPicture(UIKitWindow* window, UIElement* element, int width, int height);
PDrawSurface PropertiesPicture(UIKitWindow* window, UIElement* properties);

// The track-template browser over a library of a few templates saved from a song's tracks into two groups.
class TrackTemplateBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        folder = (std::filesystem::path(scratch.Path()) / TrackTemplateDB::kFolderName).string();
        std::filesystem::create_directories(folder);
        templates = std::make_unique<TrackTemplateDB>(folder.c_str());
        Save("Grand Piano", "Keys");
        Save("Electric Piano", "Keys");
        Save("Finger Bass", "Bass");
        Save("Pad", "");
        window = new UIKitWindow(&platform, PRect(0, 0, 320, 480), "templatebrowser", "Track templates");
        browser = new UITrackTemplateDB(&parent, templates.get(), &editor);
        window->SetRootElement(browser->Panel(), nullptr, true, false);
        window->RecalculateLayout2(true);
    }
    void TearDown() override
    {
        // The browser was built on a raw pointer to the library, so it is released first and the
        // library is deleted last, after its browser model has been cleared.
        browser->Release();
        templates->SetBrowserModel(nullptr);
        window->Quit();
        templates.reset();
    }
    void Save(const char* name, const char* group)
    {
        auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
        track->SetName(name);
        song.AddTrack(track);
        // Zero counts as saved, only a negative result fails. A failure returns from Save alone,
        // so SetUp carries on, but the test body is then not run.
        ASSERT_GE(templates->SaveTrack(track, name, group), 0) << name;
    }

    // Members are built from top to bottom and destroyed in reverse, so the theme and settings are
    // in place before the editor exists and outlast it.
    ThemeScope theme{"Dark V5"};
    TheorySettingsForTest settings;
    ScratchFolder scratch;
    std::string folder;
    Song song;
    std::unique_ptr<TrackTemplateDB> templates;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    Context parent{nullptr, "track template browser parent"};
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    UITrackTemplateDB* browser = nullptr;
};

// The panel with its search row and the groups open, and the properties of one template (Remove and where
// the templates are kept), as the program draws them.
TEST_F(TrackTemplateBrowserTest, PanelAndPropertiesLookAsTheyDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    browser->SetShowSearch(true);
    browser->ListModel()->ExpandAll();
    // Counts records, not group rows: two in Keys, one in Bass and Pad make 4.
    ASSERT_EQ(browser->ListModel()->Records().VisibleRecords().CountItems(), 4);
    EXPECT_TRUE(MatchesGolden(BrowserPicture(window, browser->Panel(), 320, 300), "track_template_browser"));

    DatabaseRecord* piano = templates->FindRecord("Grand Piano");
    ASSERT_NE(piano, nullptr);
    // The flag is written on every record, clearing it on the others, so the piano alone is
    // selected when the properties are built.
    for (DatabaseRecord* record : templates->Records())
        record->SetFlag(record_flag::kSelected, record == piano);
    // The test owns this element, which is destroyed when the body ends, before TearDown releases
    // the browser.
    std::unique_ptr<UIElement> properties(browser->PreparePhraseProperties());
    ASSERT_NE(properties->FindChild("Remove"), nullptr);
    EXPECT_TRUE(MatchesGolden(PropertiesPicture(window, properties.get()), "track_template_properties"));
}
