#include "editor/settings/SoundFontsSettingsPage.h"

#include "editor/EditorOptionValues.h"
#include "editor/EditorSoundFontDrop.h"
#include "framework/FourCC.h"
#include "library/InstrumentDB.h"
#include "playback/SF2Roster.h"
#include "tests/editor/settings/SettingsPageFixture.h"
#include "tests/support/WindowLockHolder.h"
#include "ui/controls/UISliderControl.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr const char* kSoundFontsPageFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// A page over a roster of its own, whose window work waits until the test runs it.
class SoundFontsPageTest : public SettingsPageFixture
{
protected:
    void SetUp() override
    {
        SettingsPageFixture::SetUp();
        folder =
            fs::temp_directory_path() / ("vq-sf2page-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
        fonts = std::make_unique<SF2Roster>(0.3f, false, false, nullptr, 44100);
        fonts->SetInstrumentFolder(folder.string());
    }
    void TearDown() override
    {
        if (shown != nullptr) shown->WaitForWorker();
        SettingsPageFixture::TearDown();
        shown = nullptr;
        fonts.reset();
        fs::remove_all(folder);
    }

    SoundFontsSettingsPage* Open(TESKEditor& editor)
    {
        shown = GenerateSF2SettingsPanel(editor);
        shown->roster = fonts.get();
        shown->onWindow = [this](std::function<void()> work) { queued.push_back(std::move(work)); };
        shown->feedback = [this](const std::string& text, bool error)
        { said.push_back((error ? "E:" : "I:") + text); };
        shown->UpdateSF2List();
        Place(shown, 900, 500);
        return shown;
    }
    // What the worker handed to the window's looper, run as the looper would.
    void FinishWork()
    {
        shown->WaitForWorker();
        for (auto& work : queued)
            work();
        queued.clear();
    }
    std::string WriteFile(const std::string& name, const std::string& bytes)
    {
        const fs::path path = folder / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    fs::path folder;
    std::unique_ptr<SF2Roster> fonts;
    SoundFontsSettingsPage* shown = nullptr;
    std::vector<std::function<void()>> queued;
    std::vector<std::string> said;
};

void ListSoundFontsPageEntries(SF2Roster& roster)
{
    roster.AddSoundfont("/fonts/Piano.sf2", "Grand Piano", "128 presets in /fonts/Piano.sf2");
    roster.AddSoundfont("/fonts/LOUD.SF2", "Loud", "3 presets in /fonts/LOUD.SF2");
    roster.AddSoundfont("/fonts/strings.sfz", "strings.sfz", "1 preset in /fonts/strings.sfz");
    roster.AddSoundfont("/fonts/readme.txt", "<unnamed>", "<no info>");
}
} // namespace

// The two toggles by the last four characters, case ignored; a file of neither kind shows while either is on.
TEST_F(SoundFontsPageTest, TogglesNarrowTheListByKind)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    ListSoundFontsPageEntries(*fonts);
    SoundFontsSettingsPage* sf2 = Open(*editor);
    struct Case
    {
        int8_t sf2, sfz;
        std::vector<std::string> shown;
    };
    for (const Case& c :
         {Case{1, 1, {"/fonts/Piano.sf2", "/fonts/LOUD.SF2", "/fonts/strings.sfz", "/fonts/readme.txt"}},
          Case{0, 1, {"/fonts/strings.sfz", "/fonts/readme.txt"}},
          Case{1, 0, {"/fonts/Piano.sf2", "/fonts/LOUD.SF2", "/fonts/readme.txt"}}, Case{0, 0, {}}})
    {
        sf2->SoundFontToggle()->SetState(c.sf2);
        sf2->SoundFontToggle()->Invoke(1);
        sf2->SfzToggle()->SetState(c.sfz);
        sf2->SfzToggle()->Invoke(1);
        EXPECT_EQ(editor->Preferences().show_sf2, c.sf2);
        EXPECT_EQ(editor->Preferences().show_sfz, c.sfz);
        EXPECT_EQ(sf2->ShownPaths(), c.shown) << int(c.sf2) << int(c.sfz);
    }
    // A click on the toggle flips it and refills the list.
    Click(sf2->SoundFontToggle());
    EXPECT_EQ(editor->Preferences().show_sf2, 1);
    EXPECT_EQ(sf2->ShownPaths().size(), 3u);

    // The search text is name, path and information joined.
    Click(sf2->SfzToggle());
    const UIListItem* piano = sf2->List()->ItemAt(0);
    EXPECT_STREQ(piano->searchText.String(), "Grand Piano/fonts/Piano.sf2128 presets in /fonts/Piano.sf2");
    sf2->List()->SetFilterText("strings");
    int visible = 0;
    for (int i = 0; i < sf2->List()->CountItems(); ++i)
        visible += sf2->List()->ItemAt(i)->visible ? 1 : 0;
    EXPECT_EQ(visible, 1);
}

// A toggle pressed, or a selection removed, while another of the window's threads holds the window's lock for
// a moment waits for it: the list shows the new state at once, not only at its next change.
TEST_F(SoundFontsPageTest, TogglesAndRemovalsWaitForAnotherThreadHoldingTheWindowsLock)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    ListSoundFontsPageEntries(*fonts);
    SoundFontsSettingsPage* sf2 = Open(*editor);
    ASSERT_EQ(sf2->ShownPaths().size(), 4u) << "both kinds shown at the start";
    const struct
    {
        const char* what;
        std::function<void()> gesture;
        std::vector<std::string> shown;
    } gestures[] = {
        {"SF2 off", [&] { Click(sf2->SoundFontToggle()); }, {"/fonts/strings.sfz", "/fonts/readme.txt"}},
        {"SFZ off", [&] { Click(sf2->SfzToggle()); }, {}},
        {"SF2 on",
         [&] { Click(sf2->SoundFontToggle()); },
         {"/fonts/Piano.sf2", "/fonts/LOUD.SF2", "/fonts/readme.txt"}},
        {"remove the selection",
         [&]
         {
             sf2->List()->SelectItem(sf2->List()->ItemAt(1), true, false, true);
             static_cast<Publisher*>(sf2->List())->Notify(list_mask::kSelected, 1);
             Click(sf2->RemoveButton());
         },
         {"/fonts/Piano.sf2", "/fonts/readme.txt"}},
    };
    for (const auto& g : gestures)
    {
        SCOPED_TRACE(g.what);
        const window_lock_hold hold = GestureWhileAnotherThreadHoldsTheWindowLock(window, g.gesture);
        ASSERT_TRUE(hold.held) << "the other thread could not take the window's lock";
        EXPECT_TRUE(hold.waited) << "the list did not wait for the window's lock";
        EXPECT_EQ(sf2->ShownPaths(), g.shown);
    }
    EXPECT_EQ(fonts->Paths().size(), 3u);
}

TEST_F(SoundFontsPageTest, ShowsTheListInTwoThemes)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    ListSoundFontsPageEntries(*fonts);
    Open(*editor);
    {
        ThemeScope dark("Dark V5");
        EXPECT_TRUE(MatchesGolden(Draw(), "soundfonts_page_dark_v5"));
    }
    {
        ThemeScope light("OS Y Light");
        EXPECT_TRUE(MatchesGolden(Draw(), "soundfonts_page_os_y_light"));
    }
}

// Decibels and linear gain both ways; the slider reaches the editor and the roster.
TEST_F(SoundFontsPageTest, TheGainSliderSetsTheLinearGain)
{
    EXPECT_NEAR(SoundFontsSettingsPage::GainFromDecibels(-36), 0.0158f, 0.0001f);
    EXPECT_EQ(SoundFontsSettingsPage::GainFromDecibels(-120), 0.0f);
    EXPECT_NEAR(SoundFontsSettingsPage::DecibelsFromGain(0.3f), -10.46f, 0.01f);
    EXPECT_EQ(SoundFontsSettingsPage::DecibelsFromGain(0.0f), -120.0f);

    std::unique_ptr<TESKEditor> editor = NewEditor();
    EXPECT_FLOAT_EQ(editor->Options().sf2Gain, 0.3f);
    SoundFontsSettingsPage* sf2 = Open(*editor);
    EXPECT_NEAR(sf2->GainSlider()->GetValue(), -10.5f, 0.05f);
    sf2->GainSlider()->SetValue(-36, 3);
    ASSERT_TRUE(sf2->GainSlider()->changeCallback);
    sf2->GainSlider()->changeCallback(sf2->GainSlider(), ui_action{});
    EXPECT_NEAR(editor->Options().sf2Gain, 0.0158f, 0.0001f);
    EXPECT_NEAR(fonts->Gain(), 0.0158f, 0.0001f);

    // A stored silence shows at the slider's lowest position.
    editor->Options().sf2Gain = 0;
    delete page;
    page = nullptr;
    SoundFontsSettingsPage* silent = Open(*editor);
    EXPECT_FLOAT_EQ(silent->GainSlider()->GetValue(), -36.0f);
}

// "Remove" follows the selection; with nothing selected it stays off and removes nothing.
TEST_F(SoundFontsPageTest, RemoveTakesTheSelectedRowsOnly)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    ListSoundFontsPageEntries(*fonts);
    SoundFontsSettingsPage* sf2 = Open(*editor);
    EXPECT_FALSE(sf2->RemoveButton()->IsEnabled());
    PMessage remove(SoundFontsSettingsPage::kRemove);
    SoundFontsSettingsPage::HandleMessage(sf2, &remove);
    EXPECT_EQ(fonts->Paths().size(), 4u);
    EXPECT_FALSE(sf2->RemoveButton()->IsEnabled());

    sf2->List()->SelectItem(sf2->List()->ItemAt(1), true, false, true);
    sf2->List()->SelectItem(sf2->List()->ItemAt(2), true, false, true);
    static_cast<Publisher*>(sf2->List())->Notify(list_mask::kSelected, 2);
    EXPECT_TRUE(sf2->RemoveButton()->IsEnabled());
    static_cast<Publisher*>(sf2->List())->Notify(list_mask::kEmptyClick, -1);
    EXPECT_FALSE(sf2->RemoveButton()->IsEnabled());
    static_cast<Publisher*>(sf2->List())->Notify(list_mask::kSelected, 2);
    Click(sf2->RemoveButton());
    EXPECT_EQ(fonts->Paths(), (std::vector<std::string>{"/fonts/Piano.sf2", "/fonts/readme.txt"}));
    EXPECT_EQ(sf2->ShownPaths(), fonts->Paths());
    EXPECT_FALSE(sf2->RemoveButton()->IsEnabled());
}

// A real font is loaded on the worker, listed and selected; files that are no sound fonts are named in an
// error and change nothing, also when they share a listed font's file name.
TEST_F(SoundFontsPageTest, AddingLoadsOnTheWorkerAndRefusesBrokenFiles)
{
    ASSERT_TRUE(fs::exists(kSoundFontsPageFont));
    std::unique_ptr<TESKEditor> editor = NewEditor();
    fonts->AddSoundfont("/elsewhere/Same.sf2", "Old copy", "1 preset in /elsewhere/Same.sf2");
    SoundFontsSettingsPage* sf2 = Open(*editor);
    for (const std::string& broken :
         {WriteFile("empty.sf2", ""), WriteFile("Same.sf2", "RIFF\x10\0\0\0sfbkLIST"),
          WriteFile("text.sfz", "this is not <region> anything"), WriteFile("notes.SF2", "plain text\n")})
    {
        said.clear();
        sf2->AddFile(broken);
        FinishWork();
        EXPECT_EQ(fonts->Paths(), (std::vector<std::string>{"/elsewhere/Same.sf2"})) << broken;
        ASSERT_EQ(said.size(), 1u) << broken;
        EXPECT_EQ(said[0].rfind("E:The soundfont could not be loaded.", 0), 0u) << said[0];
        EXPECT_NE(said[0].find(broken), std::string::npos) << said[0];
    }

    said.clear();
    sf2->AddFile(kSoundFontsPageFont);
    FinishWork();
    EXPECT_TRUE(said.empty());
    ASSERT_EQ(fonts->Paths().size(), 2u);
    EXPECT_EQ(sf2->SelectedPaths(), (std::vector<std::string>{kSoundFontsPageFont}));
    EXPECT_TRUE(sf2->RemoveButton()->IsEnabled());
    // Added again: selected, not loaded twice.
    sf2->List()->DeselectAll();
    sf2->AddFile(kSoundFontsPageFont);
    EXPECT_EQ(sf2->SelectedPaths(), (std::vector<std::string>{kSoundFontsPageFont}));
    EXPECT_EQ(fonts->Paths().size(), 2u);
}

// A scan lists what loaded below the folder and reports how many; a dropped font reaches the page.
TEST_F(SoundFontsPageTest, ScanningAndDroppingListFonts)
{
    ASSERT_TRUE(fs::exists(kSoundFontsPageFont));
    std::unique_ptr<TESKEditor> editor = NewEditor();
    const fs::path scanned = folder / "scan";
    fs::create_directories(scanned / "deeper");
    fs::copy_file(kSoundFontsPageFont, scanned / "deeper/General.sf2");
    WriteFile("scan/broken.sf2", "not a font");
    SoundFontsSettingsPage* sf2 = Open(*editor);
    sf2->ScanFolder(scanned.string(), false);
    FinishWork();
    EXPECT_EQ(sf2->ShownPaths(), (std::vector<std::string>{(scanned / "deeper/General.sf2").string()}));
    EXPECT_EQ(said.back(), "I:1 file added.");
    sf2->ScanFolder(scanned.string(), false);
    FinishWork();
    EXPECT_EQ(said.back(), "I:No new files found.");

    // Dropping: only sound-font files are taken.
    EXPECT_FALSE(HandleSoundFontDrop(*editor, "/songs/a.mid"));
    // Dropped onto the editor's window, as its drop command hands files on.
    PMessage drop(FourCC("_DRP"));
    drop.AddString("file", kSoundFontsPageFont);
    editor->DispatchWindowMessage(&drop);
    FinishWork();
    EXPECT_EQ(fonts->Paths().size(), 2u);
    EXPECT_EQ(sf2->SelectedPaths(), (std::vector<std::string>{kSoundFontsPageFont}));
    // A page that is gone takes no drops.
    delete page;
    page = nullptr;
    shown = nullptr;
    EXPECT_FALSE(HandleSoundFontDrop(*editor, kSoundFontsPageFont));
}

// A scan counts the files it went through while it runs, from 0 to all of them, for either kind.
TEST_F(SoundFontsPageTest, ScansReportTheirRunningCount)
{
    ASSERT_TRUE(fs::exists(kSoundFontsPageFont));
    std::unique_ptr<TESKEditor> editor = NewEditor();
    const fs::path scanned = folder / "scan";
    fs::create_directories(scanned / "deeper");
    fs::copy_file(kSoundFontsPageFont, scanned / "deeper/General.sf2");
    fs::copy_file(kSoundFontsPageFont, scanned / "Second.sf2");
    WriteFile("scan/kit.sfz", "<region> sample=missing.wav");
    WriteFile("scan/deeper/drums.sfz", "<region> sample=gone.wav");
    SoundFontsSettingsPage* sf2 = Open(*editor);
    std::mutex reportsLock;
    std::vector<std::string> reports;
    sf2->scanProgress = [&](const std::string& text, int32_t done, int32_t total)
    {
        std::lock_guard guard(reportsLock);
        reports.push_back(text + " (" + std::to_string(done) + "/" + std::to_string(total) + ")");
    };
    sf2->ScanFolder(scanned.string(), false);
    FinishWork();
    EXPECT_EQ(reports, (std::vector<std::string>{"Scanning for soundfonts... 0/2 (0/2)",
                                                 "Scanning for soundfonts... 1/2 (1/2)",
                                                 "Scanning for soundfonts... 2/2 (2/2)"}));
    reports.clear();
    sf2->ScanFolder(scanned.string(), true);
    FinishWork();
    EXPECT_EQ(reports, (std::vector<std::string>{"Scanning for SFZ files... 0/2 (0/2)",
                                                 "Scanning for SFZ files... 1/2 (1/2)",
                                                 "Scanning for SFZ files... 2/2 (2/2)"}));
}

// Closing the page while a scan runs does not wait for the whole folder: the scan stops before its next
// file, and the fonts it listed so far stay listed.
TEST_F(SoundFontsPageTest, ClosingDuringAScanStopsItBeforeTheNextFile)
{
    ASSERT_TRUE(fs::exists(kSoundFontsPageFont));
    std::unique_ptr<TESKEditor> editor = NewEditor();
    const fs::path scanned = folder / "scan";
    fs::create_directories(scanned);
    for (const char* name : {"A.sf2", "B.sf2", "C.sf2"})
        fs::copy_file(kSoundFontsPageFont, scanned / name);
    SoundFontsSettingsPage* sf2 = Open(*editor);
    std::atomic<bool> firstDone{false};
    std::atomic<bool> closing{false};
    // After the first file the scan waits until the page has begun to close.
    sf2->scanProgress = [&](const std::string&, int32_t done, int32_t)
    {
        if (done != 1) return;
        firstDone.store(true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(closing.load() && sf2->ScanStopping()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    sf2->ScanFolder(scanned.string(), false);
    while (!firstDone.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    closing.store(true);
    delete page;
    page = nullptr;
    shown = nullptr;
    EXPECT_EQ(fonts->Paths().size(), 1u);
    // The feedback entry went with the page, and nothing was left for the window.
    queued.clear();
}

// The instrument menus hear of presets that an added or scanned font brought and of a removal.
TEST_F(SoundFontsPageTest, InstrumentMenusHearOfAddedAndRemovedFonts)
{
    ASSERT_TRUE(fs::exists(kSoundFontsPageFont));
    const std::string library = (folder / "Instruments").string();
    fs::create_directories(library);
    InstrumentDB instruments(library.c_str());
    std::vector<int32_t> heard;
    instruments.AddHandler([](Database2*, void* user, int32_t code, DatabaseHandler*)
                           { static_cast<std::vector<int32_t>*>(user)->push_back(code); },
                           &heard);
    std::unique_ptr<TESKEditor> editor = NewEditor();
    SoundFontsSettingsPage* sf2 = Open(*editor);
    sf2->AddFile(kSoundFontsPageFont);
    FinishWork();
    ASSERT_EQ(sf2->SelectedPaths(), (std::vector<std::string>{kSoundFontsPageFont}));
    EXPECT_EQ(heard, (std::vector<int32_t>{database_change::kAdded}));
    static_cast<Publisher*>(sf2->List())->Notify(list_mask::kSelected, 1);
    Click(sf2->RemoveButton());
    EXPECT_TRUE(fonts->Paths().empty());
    EXPECT_EQ(heard, (std::vector<int32_t>{database_change::kAdded, database_change::kRemoved}));
    instruments.RemoveHandler(&heard);
}
