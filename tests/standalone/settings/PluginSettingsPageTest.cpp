// The "Plug-ins" settings page over a fixture of available plug-ins: what its list shows under each filter,
// what its buttons post, the removal of selected plug-ins and the scan options menu.
#include "SettingsPageWindow.h"

#include "editor/EditorPreferences.h"
#include "library/InstrumentDB.h"
#include "library/InstrumentManager.h"
#include "standalone/settings/PluginSettingsPage.h"
#include "tests/support/ScratchFolder.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UITextListItems.h"

#include "framework/PFormattedText.h"

#include <filesystem>
#include <fstream>

namespace
{
namespace fs = std::filesystem;

// Scan options held in the test: what the menu shows and what its choices did.
class FixtureScanOptions : public PluginScanOptions
{
public:
    bool Read(state* out) override
    {
        // While busy is set, Read fails and leaves *out untouched, which stands in for a scan that
        // holds the options.
        if (busy) return false;
        *out = options;
        return true;
    }
    void SetSkipFound(bool on) override { options.skipFound = on; }
    void SetSkipBlacklisted(bool on) override { options.skipBlacklisted = on; }
    void ClearBlacklist() override
    {
        options.blacklist.clear();
        // Counted apart from the list, because an empty blacklist alone can't show that the clear
        // was called, nor how often.
        ++clears;
    }

    // ScanOptionsMenu finds the first item marked without setting skipFound, so it relies on state
    // starting with that option on.
    state options;
    bool busy = false;
    int clears = 0;
};

// One plug-in as AddAvailable takes it. The table below fills the fields by position, so their
// order here must match its rows.
struct fixture_plugin
{
    int32_t kind;
    bool instrument;
    const char* name;
    // Joined to the folder to form the path, which is the key for adding, finding and removing the
    // plug-in; RowNames gives this part back.
    const char* file;
    const char* info;
    const char* version;
    const char* sdk;
};

// In the manager's order: a VST2 entry first, so that the list's VST3-first order shows.
const fixture_plugin kFixturePlugins[] = {
    {available_kind::kVST2, true, "Kars", "Kars-vst.so", "DISTRHO  (1 preset)", "4096", "2400"},
    {available_kind::kVST3, true, "Test Synth", "Test Synth.vst3", "Velquor Tests", "1.0.0", "VST 3.7.9"},
    {available_kind::kVST2, false, "MVerb", "MVerb-vst.so", "DISTRHO", "4096", "2400"},
    {available_kind::kVST3, false, "Test Fx", "Test Fx.vst3", "Velquor Tests", "1.0.1", "3.7.9"},
};

// InstrumentManager is shared by the whole process, so the fixture adds its plug-ins before each
// test and takes them out again afterwards. Pages are made by Open inside the test, when the
// entries are already there to be listed.
class PluginSettingsPageTest : public SettingsPageWindow
{
protected:
    void SetUp() override
    {
        SettingsPageWindow::SetUp();
        for (const fixture_plugin& p : kFixturePlugins)
        {
            const std::string path = folder + "/" + p.file;
            InstrumentManager::Get()->AddAvailable(p.kind, p.instrument, path.c_str(), p.name, p.info,
                                                   p.version, p.sdk);
        }
    }
    void TearDown() override
    {
        // The base deletes the page first, so no page is left showing entries while they are
        // removed from the manager.
        SettingsPageWindow::TearDown();
        // Goes through the whole table even when a test has already removed some of the entries,
        // so no path may be left out whatever the test did.
        for (const fixture_plugin& p : kFixturePlugins)
            InstrumentManager::Get()->RemoveAvailable((folder + "/" + p.file).c_str());
    }

    // Makes a page and hands it to Place, which stores it in page for TearDown to delete. Place
    // overwrites that pointer, so a test that opens a second page must delete the first one
    // itself.
    PluginSettingsPage* Open()
    {
        PluginSettingsPage::Hooks hooks;
        // The hooks capture the fixture; that holds because TearDown deletes the page before the
        // fixture's members go.
        hooks.refreshBrowsers = [this] { ++browserRefreshes; };
        hooks.storeSettings = [this] { ++stores; };
        auto* plugins = new PluginSettingsPage(preferences, &scanOptions, std::move(hooks));
        Place(plugins);
        return plugins;
    }

    // The plug-in name of each row, from its first line.
    static std::vector<std::string> RowNames(PluginSettingsPage* plugins)
    {
        std::vector<std::string> names;
        UIList* list = plugins->List();
        for (int i = 0; i < list->CountItems(); ++i)
        {
            const std::string path = plugins->PathAt(i);
            // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path
            // is kept.
            names.push_back(path.substr(path.find_last_of('/') + 1));
        }
        return names;
    }
    static std::string RowTextAt(PluginSettingsPage* plugins, int index)
    {
        // A row of another type yields an empty string, so the comparison in the test fails with a
        // readable message instead of a crash.
        auto* row = dynamic_cast<UIStringItem*>(plugins->List()->ItemAt(index));
        return row != nullptr ? std::string(row->TextBlock()->Text().View()) : "";
    }
    // With keep false the row replaces the selection; with keep true it joins the rows already
    // selected.
    void Select(PluginSettingsPage* plugins, int index, bool keep)
    {
        UIList* list = plugins->List();
        list->SelectItem(list->ItemAt(index), keep, false, keep);
        // The list holds its selection callback back; firing it here lets the test check the
        // Remove button straight away.
        list->FirePendingCallback();
    }

    ScratchFolder scratch;
    // The list shows the folder: one that stays the same keeps the picture the same (no file is read there).
    const std::string folder = "/opt/vq-test-plugins";
    // Outlives the pages of a test, so a second page starts from the filters that the first one
    // stored.
    EditorPreferences preferences;
    FixtureScanOptions scanOptions;
    int browserRefreshes = 0;
    int stores = 0;
};

TEST_F(PluginSettingsPageTest, ListsVST3BeforeVST2AndLooksAsDrawn)
{
    PluginSettingsPage* plugins = Open();
    // The manager holds Kars, Test Synth, MVerb, Test Fx. The list puts the VST3 pair first and
    // keeps the manager's order within each kind.
    EXPECT_EQ(RowNames(plugins),
              (std::vector<std::string>{"Test Synth.vst3", "Test Fx.vst3", "Kars-vst.so", "MVerb-vst.so"}));
    EXPECT_NE(page->FindChild(PluginSettingsPage::kScrollerName), nullptr);
    EXPECT_FALSE(plugins->RemoveButton()->IsEnabled());
    for (UIButton* toggle : {plugins->VSTButton(), plugins->VST3Button(), plugins->InstrumentsButton(),
                             plugins->EffectsButton()})
        EXPECT_EQ(toggle->GetState(), 1) << toggle->Label().String();
    EXPECT_GE(plugins->List()->GetFrame().Width(), 400);
    EXPECT_GE(plugins->List()->GetFrame().Height(), 340);
    EXPECT_TRUE(MatchesGolden(Draw(), "plugin_settings_page"));

    // The same page made in the light theme.
    delete page;
    // Cleared so that TearDown can't delete the old page twice if the test ends before Open has
    // stored the new one.
    page = nullptr;
    // Must come before Open, so that the new page is built, laid out and drawn in this theme.
    ThemeScope light("OS Y Light");
    Open();
    EXPECT_TRUE(MatchesGolden(Draw(), "plugin_settings_page_os_y_light"));
}

// The row texts: the vendor cut before a preset count, the SDK after "VST ", file and folder.
TEST_F(PluginSettingsPageTest, RowTextsFollowTheFormat)
{
    const std::string colour = PluginSettingsPage::SecondaryColourDigits();
    // Each expected text below contains these digits, so the test stops here if they are
    // malformed.
    ASSERT_EQ(colour.size(), 6u);
    PluginSettingsPage* plugins = Open();
    // The SDK text "VST 3.7.9" loses its prefix and shows as 3.7.9; the next row's plain "3.7.9"
    // shows unchanged.
    EXPECT_EQ(RowTextAt(plugins, 0),
              "[m][*1.3]Test Synth[/*] 1.0.0[/m]\n[c:" + colour +
                  "]Vendor: Velquor Tests   Type: VST3 Instrument (SDK 3.7.9)\nFile: Test "
                  "Synth.vst3 in folder " +
                  folder);
    EXPECT_EQ(RowTextAt(plugins, 1),
              "[m][*1.3]Test Fx[/*] 1.0.1[/m]\n[c:" + colour +
                  "]Vendor: Velquor Tests   Type: VST3 FX (SDK 3.7.9)\nFile: Test Fx.vst3 "
                  "in folder " +
                  folder);
    // Cutting "DISTRHO  (1 preset)" before the bracket leaves two trailing spaces, which with the
    // three separating spaces make five before "Type"; MVerb has three. VST2 rows show neither the
    // version 4096 nor the SDK 2400.
    EXPECT_EQ(RowTextAt(plugins, 2), "[m][*1.3]Kars[/*][/m]\n[c:" + colour +
                                         "]Vendor: DISTRHO     Type: VST2 Instrument\nFile: Kars-vst.so in "
                                         "folder " +
                                         folder);
    EXPECT_EQ(RowTextAt(plugins, 3), "[m][*1.3]MVerb[/*][/m]\n[c:" + colour +
                                         "]Vendor: DISTRHO   Type: VST2 FX\nFile: MVerb-vst.so in folder " +
                                         folder);
}

// Each toggle stores its filter and rebuilds the list, pressed as the user presses it.
TEST_F(PluginSettingsPageTest, FiltersAsTable)
{
    struct Case
    {
        bool vst, vst3, instruments, effects;
        std::vector<std::string> rows;
    };
    // The cases run on one page and each starts from the toggles the last one left. The first
    // clicks only VST3; the second clicks both VST and VST3. The final case turns everything on
    // again, which the click after the loop relies on.
    const Case cases[] = {
        {true, false, true, true, {"Kars-vst.so", "MVerb-vst.so"}},
        {false, true, true, true, {"Test Synth.vst3", "Test Fx.vst3"}},
        {true, true, true, false, {"Test Synth.vst3", "Kars-vst.so"}},
        {true, true, false, true, {"Test Fx.vst3", "MVerb-vst.so"}},
        {true, true, false, false, {}},
        {false, false, true, true, {}},
        {true, true, true, true, {"Test Synth.vst3", "Test Fx.vst3", "Kars-vst.so", "MVerb-vst.so"}},
    };
    PluginSettingsPage* plugins = Open();
    for (const Case& c : cases)
    {
        const std::pair<UIButton*, bool> wanted[] = {{plugins->VSTButton(), c.vst},
                                                     {plugins->VST3Button(), c.vst3},
                                                     {plugins->InstrumentsButton(), c.instruments},
                                                     {plugins->EffectsButton(), c.effects}};
        for (const auto& [button, on] : wanted)
            if ((button->GetState() != 0) != on) Click(button);
        EXPECT_EQ(RowNames(plugins), c.rows);
        EXPECT_EQ(preferences.show_vst_plugins, c.vst ? 1 : 0);
        EXPECT_EQ(preferences.show_vst3_plugins, c.vst3 ? 1 : 0);
        EXPECT_EQ(preferences.show_instrument_plugins, c.instruments ? 1 : 0);
        EXPECT_EQ(preferences.show_effect_plugins, c.effects ? 1 : 0);
    }
    // Filtering is handled within the page: no toggle click posts a message.
    EXPECT_TRUE(TakePosted().empty());

    // The filters are the stored preferences: a new page starts from them.
    Click(plugins->VST3Button());
    delete page;
    page = nullptr;
    plugins = Open();
    EXPECT_EQ(plugins->VST3Button()->GetState(), 0);
    EXPECT_EQ(RowNames(plugins), (std::vector<std::string>{"Kars-vst.so", "MVerb-vst.so"}));
}

TEST_F(PluginSettingsPageTest, ButtonsPostTheirCommands)
{
    PluginSettingsPage* plugins = Open();
    const std::pair<UIButton*, uint32_t> buttons[] = {{plugins->AddButton(), plugin_command::kAdd},
                                                      {plugins->ScanVSTButton(), plugin_command::kScanVST},
                                                      {plugins->ScanVST3Button(), plugin_command::kScanVST3}};
    for (const auto& [button, what] : buttons)
    {
        Click(button);
        // TakePosted empties the window's messages, so the count of one belongs to this click
        // alone.
        std::vector<PMessage> posted = TakePosted();
        ASSERT_EQ(posted.size(), 1u) << button->GetName();
        EXPECT_EQ(posted[0].what, what) << button->GetName();
    }
    EXPECT_STREQ(plugins->ScanVST3Button()->HelpText().String(),
                 "Scan folders for VST3 instrument plugins.\nThe scanning may take minutes.");
}

// Selecting rows enables "Remove"; removing takes the plug-ins out of the list, the manager, their
// definition files and the instrument database, disables "Remove" and stores the settings.
TEST_F(PluginSettingsPageTest, RemovingSelectedPlugins)
{
    const std::string instruments = scratch / "Instruments";
    fs::create_directories(instruments);
    InstrumentDB database(instruments.c_str());
    const std::string kars = folder + "/Kars-vst.so";
    const std::string synth = folder + "/Test Synth.vst3";
    // A definition file in the instrument folder, as a scan leaves it for a plug-in in a system folder.
    const std::string definition = instruments + "/Test Synth.vst3.vqINST";
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // removal looks for it.
    std::ofstream(definition) << "definition";

    PluginSettingsPage* plugins = Open();
    Select(plugins, 0, false);
    EXPECT_TRUE(plugins->RemoveButton()->IsEnabled());
    Select(plugins, 2, true);
    EXPECT_TRUE(plugins->RemoveButton()->IsEnabled());
    plugins->List()->DeselectAll();
    plugins->List()->FirePendingCallback();
    EXPECT_FALSE(plugins->RemoveButton()->IsEnabled()) << "nothing selected";

    Select(plugins, 0, false);
    // Rows 0 and 2 are Test Synth and Kars. Once row 0 is gone, index 2 is MVerb, so a removal
    // working from outdated indexes would show up in the names below.
    Select(plugins, 2, true);
    Click(plugins->RemoveButton());
    EXPECT_EQ(RowNames(plugins), (std::vector<std::string>{"Test Fx.vst3", "MVerb-vst.so"}));
    EXPECT_FALSE(plugins->RemoveButton()->IsEnabled());
    EXPECT_FALSE(InstrumentManager::Get()->FindAvailable(kars.c_str()));
    EXPECT_FALSE(InstrumentManager::Get()->FindAvailable(synth.c_str()));
    EXPECT_FALSE(fs::exists(definition));
    // One store and one browser refresh for the whole removal, not one for each of the two
    // plug-ins.
    EXPECT_EQ(stores, 1);
    EXPECT_EQ(browserRefreshes, 1);
}

TEST_F(PluginSettingsPageTest, TheListStaysWhileTheWindowIsHeldElsewhere)
{
    PluginSettingsPage* plugins = Open();
    // Changes only the manager, so it now holds three plug-ins while the list still shows four.
    InstrumentManager::Get()->RemoveAvailable((folder + "/Kars-vst.so").c_str());
    window.BindLockElsewhere();
    plugins->UpdateVSTiList();
    window.UnbindLock();
    // Checked after the lock is released: the update was skipped, not queued, and the list catches
    // up only at the next call.
    EXPECT_EQ(plugins->List()->CountItems(), 4);
    plugins->UpdateVSTiList();
    EXPECT_EQ(plugins->List()->CountItems(), 3);
}

TEST_F(PluginSettingsPageTest, ScanOptionsMenu)
{
    PluginSettingsPage* plugins = Open();
    struct Case
    {
        std::vector<std::string> blacklist;
        const char* title;
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {{}, "Blacklist is empty", {"No plug-ins blacklisted"}},
        {{"/x/Broken.so"}, "1 plug-in blacklisted", {"/x/Broken.so"}},
        {{"/x/a.so", "/y/b.vst3"}, "2 plug-ins blacklisted", {"/x/a.so", "/y/b.vst3"}},
    };
    for (const Case& c : cases)
    {
        scanOptions.options.blacklist = c.blacklist;
        // The caller owns the menu that is built, and each call reads the options afresh.
        std::unique_ptr<UIPopUp> menu(plugins->BuildScanOptionsMenu());
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->CountItems(), 5);
        EXPECT_STREQ(menu->ItemAt(0)->Label().String(), "Skip plug-ins already found");
        EXPECT_TRUE(menu->ItemAt(0)->IsMarked());
        EXPECT_STREQ(menu->ItemAt(1)->Label().String(), "Skip plug-ins in the blacklist");
        EXPECT_TRUE(menu->ItemAt(2)->IsSeparator());
        EXPECT_STREQ(menu->ItemAt(3)->Label().String(), "Clear blacklist");
        // Clearing can be chosen only when the blacklist has an entry.
        EXPECT_EQ(menu->ItemAt(3)->IsEnabled(), !c.blacklist.empty());
        EXPECT_STREQ(menu->ItemAt(4)->Label().String(), c.title);
        UIPopUp* sub = menu->ItemAt(4)->SubMenu();
        ASSERT_NE(sub, nullptr);
        std::vector<std::string> listed;
        for (UIMenuItem* item : sub->Items())
        {
            listed.emplace_back(item->Label().String());
            // The submenu is for reading only: its paths, or the single line for an empty
            // blacklist, can't be chosen.
            EXPECT_FALSE(item->IsEnabled());
        }
        EXPECT_EQ(listed, c.listed);
    }

    // Chosen through the button: each choice flips its option, and the next menu shows the new state.
    auto choose = [&](const char* label)
    {
        // Stands in for the user's pick while the menu is open; returning null means nothing was
        // chosen.
        window.popUpAnswer = [&](PPoint, UIPopUp* popUp) -> UIMenuItem*
        {
            for (UIMenuItem* item : popUp->Items())
                if (std::string(label) == item->Label().String()) return item;
            return nullptr;
        };
        Click(plugins->OptionsButton());
        // The answer captures label by reference, so it must not stay set after choose returns.
        window.popUpAnswer = nullptr;
    };
    choose("Skip plug-ins already found");
    EXPECT_FALSE(scanOptions.options.skipFound);
    choose("Skip plug-ins already found");
    EXPECT_TRUE(scanOptions.options.skipFound);
    choose("Skip plug-ins in the blacklist");
    EXPECT_FALSE(scanOptions.options.skipBlacklisted);
    // The last table case left two paths in the blacklist, so this item is enabled here.
    choose("Clear blacklist");
    EXPECT_EQ(scanOptions.clears, 1);
    EXPECT_TRUE(scanOptions.options.blacklist.empty());

    // While a scan owns the options no menu opens.
    scanOptions.busy = true;
    // Read fails while busy, so there is no menu to build; the unique_ptr would free one if it
    // came.
    EXPECT_EQ(std::unique_ptr<UIPopUp>(plugins->BuildScanOptionsMenu()), nullptr);
    const size_t places = window.popUpPlaces.size();
    Click(plugins->OptionsButton());
    // An unchanged count of recorded places shows that the click opened no pop-up.
    EXPECT_EQ(window.popUpPlaces.size(), places);
}

} // namespace
