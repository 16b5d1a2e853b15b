// The instrument browser over a small preset library: its kind menu where plug-ins are hosted and where they
// are not, the properties' rename and regroup, which change a preset only when the text differs (typed on
// the keyboard, saved and read back), and the pictures of its panel and properties.
#include "editor/browsers/UIInstrumentDB.h"

#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "library/DatabaseRecord.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/editor/browsers/KeyedFields.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIList.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
// One preset of each kind the menu offers, and a VST3 one.
constexpr const char* kInstrumentBrowserPresets =
    "#Instrument Presets\r\n"
    "name=\"Test Piano\"; kind=\"MIDI\"; _program=0; function=3; category=Keys; \r\n"
    "name=\"Test Font Bass\"; kind=\"SF2\"; file=\"Absent.sf2\"; _program=33; category=Bass; \r\n"
    "name=\"Test Plug\"; kind=\"VSTI\"; file=\"Absent.so\"; category=Synths; \r\n"
    "name=\"Test Module\"; kind=\"VST3\"; file=\"Absent.vst3\"; category=Synths; \r\n";

class InstrumentBrowserTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        Drop();
        InstrumentDB::SetReadsHostedPresets(false);
        if (window != nullptr) window->Quit();
    }
    // A browser built as the program that does or does not host plug-ins builds it.
    void Make(bool hosted)
    {
        Drop();
        InstrumentDB::SetReadsHostedPresets(hosted);
        const std::string folder = scratch.Path();
        std::ofstream(folder + "/Test.vqINST") << kInstrumentBrowserPresets;
        instruments = std::make_unique<InstrumentDB>(folder.c_str());
        ASSERT_EQ(instruments->LoadListFile(folder.c_str(), (folder + "/Test.vqINST").c_str(), 0), 0);
        if (window == nullptr)
            window = new UIKitWindow(&platform, PRect(0, 0, 320, 480), "instbrowser", "Inst");
        // A parent of its own: no view state persisted by an earlier browser.
        parent = std::make_unique<Context>(nullptr, "instrument browser parent");
        browser = new UIInstrumentDB(parent.get(), instruments.get(), &editor);
        window->SetRootElement(browser->Panel(), nullptr, true, false);
        window->RecalculateLayout2(true);
    }
    void Drop()
    {
        if (browser != nullptr)
        {
            window->SetRootElement(nullptr, nullptr, true, false);
            browser->Release();
        }
        browser = nullptr;
        if (instruments != nullptr) instruments->SetBrowserModel(nullptr);
        instruments.reset();
    }
    std::vector<std::string> Listed() const
    {
        std::vector<std::string> names;
        for (const DatabaseRecord* record : browser->ListModel()->Records().VisibleRecords())
            if (std::string(record->name.View()).rfind("Test ", 0) == 0)
                names.emplace_back(record->name.View());
        std::sort(names.begin(), names.end());
        return names;
    }
    DatabaseRecord* Select(const char* name)
    {
        DatabaseRecord* record = instruments->FindRecord(name);
        browser->ListModel()->SelectRecord(record, false);
        return record;
    }

    // The theme the other browser pictures of this program are drawn in, restored afterwards.
    ThemeScope theme{"Dark V5"};
    ScratchFolder scratch;
    HeadlessPlatform platform;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    std::unique_ptr<Context> parent;
    std::unique_ptr<InstrumentDB> instruments;
    UIKitWindow* window = nullptr;
    UIInstrumentDB* browser = nullptr;
};
} // namespace

// Without hosted plug-ins the menu has no VST3 entry (plug-in presets are read as MIDI ones there); where
// they are hosted the VST3 preset is listed from the start (filter "&15") until "VST3" is chosen off.
// Choosing "SoundFont" off from mask 7 filters with 5.
TEST_F(InstrumentBrowserTest, KindMenuFollowsWhetherPluginsAreHosted)
{
    struct kind_case
    {
        bool hosted;
        std::vector<std::string> labels;
        const char* filter;
        std::vector<std::string> listed;
    };
    const std::vector<kind_case> cases = {
        {false,
         {"MIDI", "SoundFont", "VST"},
         "{instkind}&7",
         {"Test Font Bass", "Test Module", "Test Piano", "Test Plug"}},
        {true,
         {"MIDI", "SoundFont", "VST", "VST3"},
         "{instkind}&15",
         {"Test Font Bass", "Test Module", "Test Piano", "Test Plug"}},
    };
    for (const kind_case& each : cases)
    {
        SCOPED_TRACE(each.hosted ? "hosted" : "not hosted");
        Make(each.hosted);
        std::vector<std::string> labels;
        for (const browser_kind_entry& entry : browser->KindEntries())
            labels.emplace_back(entry.label);
        EXPECT_EQ(labels, each.labels);
        EXPECT_EQ(browser->ListModel()->Records().FilterExpressionText(), each.filter);
        EXPECT_EQ(browser->KindMask(), each.hosted ? 15 : 7);
        EXPECT_EQ(Listed(), each.listed);
        if (each.hosted)
        {
            browser->ChooseKind(8);
            EXPECT_EQ(browser->ListModel()->Records().FilterExpressionText(), "{instkind}&7");
            EXPECT_EQ(Listed(), (std::vector<std::string>{"Test Font Bass", "Test Piano", "Test Plug"}));
        }
        browser->ChooseKind(2);
        EXPECT_EQ(browser->ListModel()->Records().FilterExpressionText(), "{instkind}&5");
        EXPECT_EQ(Listed(), each.hosted
                                ? (std::vector<std::string>{"Test Piano", "Test Plug"})
                                : (std::vector<std::string>{"Test Module", "Test Piano", "Test Plug"}));
    }
}

// A name or group typed again as it is changes nothing and leaves the preset unmarked; a new name renames the
// record and its preset, a new group moves it, each marked to be written at the end.
TEST_F(InstrumentBrowserTest, RenameAndRegroupChangeOnlyWhatDiffers)
{
    Make(false);
    DatabaseRecord* record = Select("Test Piano");
    ASSERT_NE(record, nullptr);
    const std::string group = instruments->GetRecordGroup(record);
    EXPECT_FALSE(browser->RenameSelectedPreset("Test Piano"));
    EXPECT_FALSE(browser->RegroupSelectedPreset(group.c_str()));
    EXPECT_FALSE(record->HasFlag(record_flag::kChanged));

    EXPECT_TRUE(browser->RenameSelectedPreset("Test Grand"));
    EXPECT_EQ(record->name, "Test Grand");
    EXPECT_EQ(InstrumentDB::GetInstrumentOfRecord(record)->name, "Test Grand");
    EXPECT_TRUE(record->HasFlag(record_flag::kChanged));
    EXPECT_TRUE(browser->RegroupSelectedPreset("Keys/Grand"));
    EXPECT_STREQ(instruments->GetRecordGroup(record), "Keys/Grand");
    EXPECT_EQ(Listed(),
              (std::vector<std::string>{"Test Font Bass", "Test Grand", "Test Module", "Test Plug"}));
}

// The properties' name and group typed on the keyboard: Return commits each, and the preset file the library
// writes holds them, read back by a fresh library; the old name is gone from it.
TEST_F(InstrumentBrowserTest, NameAndGroupTypedInThePropertiesAreSavedAndReadBack)
{
    Make(false);
    DatabaseRecord* record = Select("Test Piano");
    ASSERT_NE(record, nullptr);
    KeyedFields keyed(platform, browser->PreparePhraseProperties());
    EXPECT_EQ(keyed.TypeAndReturn("Name:", "Test Upright"), "");
    EXPECT_EQ(record->name, "Test Upright");
    EXPECT_EQ(InstrumentDB::GetInstrumentOfRecord(record)->name, "Test Upright");
    EXPECT_EQ(keyed.TypeAndReturn("Group:", "Keys/Upright"), "");
    EXPECT_STREQ(instruments->GetRecordGroup(record), "Keys/Upright");
    ASSERT_GE(instruments->Save(), 1);

    const std::string folder = scratch.Path();
    InstrumentDB reread(folder.c_str());
    ASSERT_EQ(reread.LoadListFile(folder.c_str(), (folder + "/Test.vqINST").c_str(), 0), 0);
    DatabaseRecord* back = reread.FindRecord("Test Upright");
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(reread.GetRecordGroup(back), "Keys/Upright");
    EXPECT_EQ(InstrumentDB::GetInstrumentOfRecord(back)->program, 0);
    EXPECT_EQ(reread.FindRecord("Test Piano"), nullptr);
    EXPECT_NE(reread.FindRecord("Test Font Bass"), nullptr) << "the file's other presets stay";
}

// The panel with its search row and the groups open, and the properties of one preset (name, group, tags,
// Preview and Remove), as the program draws them.
TEST_F(InstrumentBrowserTest, PanelAndPropertiesLookAsTheyDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    Make(true);
    browser->SetShowSearch(true);
    browser->ListModel()->ExpandAll();
    Select("Test Piano");
    auto picture = [this](UIElement* element, int width, int height)
    {
        window->RecalculateLayout2(true);
        if (element->Parent() == nullptr && element->Window() == nullptr)
        {
            element->SetFrame(PRect(0, 0, static_cast<float>(width), static_cast<float>(height)));
            element->RecalculateLayout(static_cast<float>(width), static_cast<float>(height));
        }
        PDrawSurface surface = WindowCanvas(width, height);
        DrawElementTree(&surface, element, surface.Bounds());
        return surface;
    };
    EXPECT_TRUE(MatchesGolden(picture(browser->Panel(), 320, 300), "instrument_browser"));
    std::unique_ptr<UIElement> properties(browser->PreparePhraseProperties());
    ASSERT_NE(properties->FindChild("Preview"), nullptr);
    properties->CalculateGroupLimits();
    EXPECT_TRUE(MatchesGolden(picture(properties.get(), 360, static_cast<int>(properties->PreferredHeight())),
                              "instrument_browser_properties"));
}

// Groups the user opened or closed in the list stay so when the library changes and the list model
// refreshes (a loader adding presets, a rename).
TEST_F(InstrumentBrowserTest, OpenAndClosedGroupsSurviveARefresh)
{
    Make(false);
    auto expanded = [this](const char* group)
    {
        UIListItem* row = browser->ListModel()->RowOfGroup(group);
        return row != nullptr && row->expanded;
    };
    UIList* list = browser->ListModel()->List();
    DatabaseRecord* piano = instruments->FindRecord("Test Piano");
    ASSERT_NE(piano, nullptr);
    int renames = 0;
    for (const bool open : {true, false, true})
    {
        SCOPED_TRACE(open ? "opened" : "closed");
        list->SetExpanded(browser->ListModel()->RowOfGroup("Test"), open);
        ASSERT_EQ(expanded("Test"), open);
        browser->ListModel()->RefreshAfterChange();
        EXPECT_EQ(expanded("Test"), open);
        piano->SetFlag(record_flag::kSelected);
        ASSERT_TRUE(browser->RenameSelectedPreset(("Test Renamed " + std::to_string(++renames)).c_str()));
        EXPECT_EQ(expanded("Test"), open) << "after a rename";
    }

    // Ctrl+click on a group's box opens or closes its sub-groups together; closing them lasts too.
    piano->SetFlag(record_flag::kSelected);
    ASSERT_TRUE(browser->RegroupSelectedPreset("Keys"));
    ASSERT_NE(browser->ListModel()->RowOfGroup("Test\\Keys"), nullptr);
    for (const bool open : {true, false})
    {
        SCOPED_TRACE(open ? "sub-groups opened" : "sub-groups closed");
        if (expanded("Test\\Keys") != open)
            list->ToggleChildrenExpanded(browser->ListModel()->RowOfGroup("Test"));
        ASSERT_EQ(expanded("Test\\Keys"), open);
        browser->ListModel()->RefreshAfterChange();
        EXPECT_EQ(expanded("Test\\Keys"), open);
    }
}
