/*
 * Runs an envelope browser against a small preset library in a scratch folder and checks its
 * preview, its published selections, its properties and its removal of presets. Each test starts
 * from the same five presets in two groups, drives the browser with the list message that reports
 * a selection, and compares what it shows with the library's own objects by address. Preview
 * checks need the preview shown first, because it starts hidden. The last two tests compare drawn
 * pictures with stored ones and are skipped in sanitizer builds.
 */
#include "editor/browsers/UICurveDB.h"

#include "editor/DragSources.h"
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UICurveEditor.h"
#include "framework/PMessage.h"
#include "library/DatabaseRecord.h"
#include "model/curves/MIDICCCurvePreset.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/RecordingContext.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Drawn as the song editor docks the browser (LibraryBrowserTest.cpp).
PDrawSurface BrowserPicture(UIKitWindow* window, UIElement* element, int width, int height);
// Defined in another source file and declared here by hand, so a change to its parameters there
// must be repeated here or the link fails.
PDrawSurface PropertiesPicture(UIKitWindow* window, UIElement* properties);

// Holds the library, the browser and all they point to. The browser gets the addresses of parent,
// presets and editor, so these members must outlive it; TearDown releases it before any of them is
// destroyed.
class CurveBrowserTest : public ::testing::Test
{
protected:
    // The folder must exist before the database opens on it, and the presets are added before the
    // browser is built, so the browser starts with a filled library.
    void SetUp() override
    {
        folder = (std::filesystem::path(scratch.Path()) / MIDICCCurvePreset::kFolderName).string();
        std::filesystem::create_directories(folder);
        presets = std::make_unique<MIDICCCurvePresetDB>(folder.c_str());
        // The last ticks are chosen around multiples of 256: 1000 and 700 lie below one, 1025 is
        // one past 1024, 768 is exactly one, and "Blank" has no points at all.
        AddPreset("Swell", "Volume", {{0, 0.0f}, {512, 0.8f}, {1000, 0.3f}});
        AddPreset("Long Swell", "Volume", {{0, 0.2f}, {1025, 1.0f}});
        AddPreset("Wobble", "Modulation", {{0, 0.5f}, {256, 1.0f}, {700, 0.0f}});
        AddPreset("Bar", "Modulation", {{0, 0.5f}, {768, 0.9f}});
        AddPreset("Blank", "Modulation", {});
        window = new UIKitWindow(&platform, PRect(0, 0, 320, 480), "curvebrowser", "Envelopes");
        browser = new UICurveDB(&parent, presets.get(), &editor);
        // Answers OK to every question at once, so a removal never waits for a user.
        browser->askOKCancel = [](const char*, const char*) { return true; };
        window->SetRootElement(browser->Panel(), nullptr, true, false);
        window->RecalculateLayout2(true);
    }
    // The order matters: the browser goes first while its library still exists, then the library's
    // link to a browser model is cleared, then the window quits, and the library is destroyed
    // last.
    void TearDown() override
    {
        browser->Release();
        presets->SetBrowserModel(nullptr);
        window->Quit();
        presets.reset();
    }
    // The curve is complete before the preset is handed to the library, and the test does not
    // delete the preset afterwards.
    void AddPreset(const char* name, const char* group, std::vector<std::pair<int32_t, float>> points)
    {
        auto* preset = new MIDICCCurvePreset;
        preset->curve.SetController(11);
        for (const auto& [tick, value] : points)
            preset->curve.AddPoint(tick, value);
        presets->AddPreset(preset, group, name);
    }
    // Delivers the message directly instead of clicking a row. Null sends it without a "record"
    // entry, which stands for an empty selection. The records' selected flags are not set here;
    // tests that depend on them set them as well.
    void Select(DatabaseRecord* record)
    {
        PMessage selection(LibraryBrowser::kListCode);
        if (record != nullptr) selection.AddPointer("record", record);
        browser->MessageReceived(&selection);
    }
    MIDICCCurvePreset* Preset(const char* name) const
    {
        return MIDICCCurvePresetDB::PresetOf(presets->FindRecord(name));
    }

    ThemeScope theme{"Dark V5"};
    ScratchFolder scratch;
    std::string folder;
    std::unique_ptr<MIDICCCurvePresetDB> presets;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    Context parent{nullptr, "curve browser parent"};
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    UICurveDB* browser = nullptr;
};

// The preview spans the selected curve's last tick rounded up to a multiple of 256; without a selection a
// bar, for a curve without points nothing. The view shows the library's own curve.
TEST_F(CurveBrowserTest, PreviewSpansTheCurveRoundedToQuarterBars)
{
    browser->SetShowPreview(true);
    struct Case
    {
        const char* name;
        int32_t span;
    };
    // Traced: 1000 rounds up to 4 * 256 = 1024, 1025 needs a fifth step and gives 1280, 700 gives
    // 768, and 768 is already a multiple and stays. The null name is the case without a selection.
    for (const Case& c : {Case{"Swell", 1024}, Case{"Long Swell", 1280}, Case{"Wobble", 768},
                          Case{"Bar", 768}, Case{"Blank", 0}, Case{nullptr, 1024}})
    {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(none)");
        Select(c.name != nullptr ? presets->FindRecord(c.name) : nullptr);
        EXPECT_EQ(browser->TimeAxisPhrase().length, c.span);
        EXPECT_EQ(browser->TimeAxisPhrase().definition.length, c.span);
        EXPECT_EQ(browser->TimeStrip()->viewEndTick - browser->TimeStrip()->viewStartTick, c.span);
        EXPECT_EQ(browser->CurveView()->rangeEnd, c.span);
        MIDICCCurvePreset* shown = c.name != nullptr ? Preset(c.name) : nullptr;
        // Compares addresses, so a view holding a copy with equal points would fail.
        EXPECT_EQ(browser->CurveView()->curve, shown != nullptr ? &shown->curve : nullptr);
        EXPECT_EQ(browser->CurrentPreset(), shown);
    }
}

// A hidden preview is left alone while selections are still published; showing it shows the current preset.
TEST_F(CurveBrowserTest, HiddenPreviewFollowsOnlyWhenShown)
{
    RecordingContext listener(nullptr, "curve listener");
    listener.Subscribe("UICurveDB:CurveSelected");
    Select(presets->FindRecord("Long Swell"));
    ASSERT_EQ(listener.Received().size(), 1u);
    EXPECT_EQ(listener.Received()[0].message.GetPointer("object"), static_cast<void*>(Preset("Long Swell")));
    EXPECT_EQ(listener.Received()[0].message.GetInt32("state"), 2);
    EXPECT_EQ(browser->CurveView()->curve, nullptr);
    // 1024 is the span used without a selection; "Long Swell" would have given 1280.
    EXPECT_EQ(browser->CurveView()->rangeEnd, 1024);

    // No new selection is sent, so showing the preview has to fetch the current preset by itself.
    browser->SetShowPreview(true);
    EXPECT_EQ(browser->CurveView()->curve, &Preset("Long Swell")->curve);
    EXPECT_EQ(browser->CurveView()->rangeEnd, 1280);

    Select(nullptr);
    // Two messages for two selections: showing the preview in between published none.
    ASSERT_EQ(listener.Received().size(), 2u);
    EXPECT_EQ(listener.Received()[1].message.GetPointer("object"), nullptr);
    EXPECT_EQ(listener.Received()[1].message.GetInt32("state"), 0);
    EXPECT_EQ(browser->CurveView()->curve, nullptr);
    EXPECT_EQ(browser->CurrentPreset(), nullptr);
}

// The curve view is read-only: clicks, wheel turns and dropped curves leave the library's curve as it was.
TEST_F(CurveBrowserTest, CurveViewNeverChangesTheLibrarysCurve)
{
    browser->SetShowPreview(true);
    // Lays the window out again now that the preview is shown, so that the frame read below is its
    // current one.
    window->RecalculateLayout2(true);
    Select(presets->FindRecord("Swell"));
    MIDICCCurve& curve = Preset("Swell")->curve;
    // A copy of the points, since the reference above follows any change to the library's curve.
    const std::vector<MIDICCPoint> before(curve.Points().begin(), curve.Points().end());
    UICurveEditor* view = browser->CurveView();
    const PRect frame = view->GetFrame();
    const PPoint middle((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    view->MouseDown(middle, 1, 1, 0);
    view->MouseDown(middle, 1, 2, 0);
    view->MouseWheel(middle, 3.0f, 0);
    PMessage dropped(drag_code::kCurve);
    dropped.AddPointer("record", presets->FindRecord("Wobble"));
    view->MessageDropped(middle, &dropped);
    // Stops here on a different count, because the loop indexes the curve by the old size.
    ASSERT_EQ(curve.CountPoints(), static_cast<int>(before.size()));
    for (size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ(curve.PointAt(static_cast<int>(i)).tick, before[i].tick);
        EXPECT_FLOAT_EQ(curve.PointAt(static_cast<int>(i)).value, before[i].value);
    }
    view->UpdateHelpText(middle);
    EXPECT_EQ(view->HelpText().View(), "Not editable");
}

// One envelope's properties: its tags, then "Remove"; removing the shown envelope clears the preview and
// rewrites the library without it.
TEST_F(CurveBrowserTest, RemovingTheShownEnvelopeClearsThePreview)
{
    browser->SetShowPreview(true);
    DatabaseRecord* wobble = presets->FindRecord("Wobble");
    // Sets the flag on every record, clearing it on the others, so exactly one envelope counts as
    // selected.
    for (DatabaseRecord* record : presets->Records())
        record->SetFlag(record_flag::kSelected, record == wobble);
    Select(wobble);
    std::unique_ptr<UIElement> properties(browser->PreparePhraseProperties());
    auto* remove = dynamic_cast<UIButton*>(properties->FindChild("Remove"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->HelpText().View(), "Remove envelope from the library. ");
    ASSERT_GE(properties->CountChildren(), 3);
    // The button is looked up inside the last child, which proves the position of its row and not
    // just its presence.
    EXPECT_EQ(properties->ChildAt(properties->CountChildren() - 1)->FindChild("Remove"), remove)
        << "the button's row comes after the tag editor";
    EXPECT_EQ(browser->PropertiesTitle().View(), "Wobble");

    browser->RemoveSelected();
    EXPECT_EQ(presets->FindRecord("Wobble"), nullptr);
    EXPECT_EQ(browser->CurrentPreset(), nullptr);
    EXPECT_EQ(browser->CurveView()->curve, nullptr);
    // A second database on the same folder shows what was written to disk, not what the first
    // holds in memory. Finding "Swell" rules out a library that was simply emptied.
    MIDICCCurvePresetDB reread(folder.c_str());
    EXPECT_EQ(reread.FindRecord("Wobble"), nullptr);
    EXPECT_NE(reread.FindRecord("Swell"), nullptr);

    // Five presets less the removed one leave four. Only the flags change here, without a new
    // selection message, and the title follows them.
    for (DatabaseRecord* record : presets->Records())
        record->SetFlag(record_flag::kSelected, true);
    EXPECT_EQ(browser->PropertiesTitle().View(), "4 envelopes selected");
}

TEST_F(CurveBrowserTest, PanelAndTokenPageLookAsTheyDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    browser->SetShowSearch(true);
    browser->SetShowPreview(true);
    browser->ListModel()->ExpandAll();
    Select(presets->FindRecord("Swell"));
    EXPECT_TRUE(MatchesGolden(BrowserPicture(window, browser->Panel(), 320, 480), "curve_browser"));
    std::unique_ptr<UIElement> tokens(browser->MakeTokenHelpPage());
    // The token page is not part of the window's layout, so its limits are calculated here before
    // its preferred size is read; the picture is then drawn at that size.
    tokens->CalculateGroupLimits();
    const int width = static_cast<int>(tokens->PreferredWidth());
    const int height = static_cast<int>(tokens->PreferredHeight());
    EXPECT_TRUE(MatchesGolden(BrowserPicture(window, tokens.get(), width, height), "curve_browser_tokens"));
}

// The properties of one envelope (its tags and removal), as the program draws them.
TEST_F(CurveBrowserTest, PropertiesEditorLooksAsItDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    DatabaseRecord* swell = presets->FindRecord("Swell");
    ASSERT_NE(swell, nullptr);
    for (DatabaseRecord* record : presets->Records())
        record->SetFlag(record_flag::kSelected, record == swell);
    browser->ListModel()->Filter("", "1");
    std::unique_ptr<UIElement> properties(browser->PreparePhraseProperties());
    EXPECT_TRUE(MatchesGolden(PropertiesPicture(window, properties.get()), "curve_properties"));
}
