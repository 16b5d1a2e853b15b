// The editor's small services: the version record, the custom folder rule, the start-up log and the splash
// that shows it, the keyboard focus areas and the panel registry the window build walks.
#include "editor/CustomFolders.h"
#include "editor/EditorPanelRegistry.h"
#include "editor/EditorSplash.h"
#include "editor/KeyboardFocusHandler.h"
#include "editor/StartupLog.h"
#include "editor/TESKEditor.h"
#include "editor/VersionInfo.h"
#include "framework/FourCC.h"
#include "framework/PLock.h"
#include "ui/toolkit/UIString.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace
{

// The table fixes both directions at once: each text is parsed and then formatted, so a row fails
// if either step loses something. The failing text is printed beside the mismatch.
TEST(VersionInfo, ParsesAndFormatsTheVersionTexts)
{
    struct row
    {
        const char* text;
        const char* formatted;
    };
    // A third number of zero is dropped, so "6.2.0" gives "6.2" while "6.2.1" stays whole. An
    // upper-case BETA may be followed by a space before its digits. A fourth number is shown as
    // the build only when it is above 1 here: 7 appears, 1 does not. An empty text parses as "0.0"
    // instead of failing.
    const row rows[] = {
        {"6.2.0", "6.2"},
        {"6.2.1", "6.2.1"},
        {"6.2.1b3", "6.2.1b3"},
        {"6.10.3 BETA 4", "6.10.3b4"},
        // After a lower-case b the digits must follow at once.
        {"6.2.0 beta3", "6.2b0"},
        {"6.2.0.7", "6.2 (build 7)"},
        {"6.2.0.1", "6.2"},
        {"", "0.0"},
    };
    for (const row& r : rows)
        EXPECT_STREQ(VersionInfo::Parse(r.text).GetText().String(), r.formatted) << r.text;
}

// A library path ending in "DB" loses those two letters and gets the folder name in their place,
// so "/data/DB" gives "/data/CustomPhrases". A path without that ending comes back unchanged. A
// null and an empty setting both count as no setting, and a filled one replaces the derived path
// entirely.
TEST(CustomFolders, ADBFolderGivesItsSiblingAndASettingWins)
{
    struct row
    {
        const char* library;
        const char* setting;
        const char* expected;
    };
    const row rows[] = {
        {"/data/PhrasesDB", "", "/data/PhrasesCustomPhrases"},
        {"/data/DB", nullptr, "/data/CustomPhrases"},
        {"/data/FactoryPhrases", "", "/data/FactoryPhrases"},
        {"/data/PhrasesDB", "/home/me/Mine", "/home/me/Mine"},
        {"", "", ""},
    };
    for (const row& r : rows)
        EXPECT_STREQ(CustomFolderFor(PString(r.library), "CustomPhrases", r.setting).String(), r.expected)
            << r.library;
}

TEST(StartupLog, DropsALineWhileTheLockIsBoundToAnotherThread)
{
    std::vector<std::string> lines;
    SetStartupLogCallback(
        [&](const char* text, const char* status, const char* detail, int32_t context)
        { lines.push_back(std::string(text) + "|" + status + "|" + detail + "|" + std::to_string(context)); },
        7);
    WriteStartupLog("Loading libraries...", "");
    // Binding the lock makes the next write give up instead of waiting, so the line is lost and
    // not queued for later.
    StartupLogLock().SetBlockingThread(1); // a thread that is not this one
    WriteStartupLog("dropped", "");
    // Zero ends the binding. Without this step the "Done" line below would be dropped as well.
    StartupLogLock().SetBlockingThread(0);
    WriteStartupLog("-", "Done");
    RemoveStartupLogCallback();
    WriteStartupLog("after the splash", "");
    // Each entry reads text, status, detail, context. The first has an empty status and detail,
    // hence three bars before the 7 given at registration.
    EXPECT_EQ(lines, (std::vector<std::string>{"Loading libraries...|||7", "-|Done||7"}));
}

// The log callback and the splash's line group are reached through free functions and outlive a
// single test, so the teardown clears both, even when an ASSERT has ended the test body early.
class Splash : public ::testing::Test
{
protected:
    void TearDown() override
    {
        RemoveStartupLogCallback();
        ForgetSplash();
    }
    // Reads the lines in display order as text and colour. Children that are not text elements are
    // skipped, and without a splash the list is empty.
    std::vector<std::pair<std::string, uint32_t>> Lines()
    {
        std::vector<std::pair<std::string, uint32_t>> lines;
        UIElement* group = SplashLineGroup();
        for (int i = 0; group != nullptr && i < group->CountChildren(); ++i)
            if (auto* line = dynamic_cast<UIString*>(group->ChildAt(i)))
                lines.emplace_back(line->GetText().String(), line->color);
        return lines;
    }
};

// Eight writes end as three log lines, because "-" continues the current line and a repeated title
// updates its own line. "Loading error report" stays red although it finishes with "Done", since
// its title alone mentions an error; the update line turns red through its status.
TEST_F(Splash, ShowsEachStepOnALineWithErrorsInRedAndTicksDoneSteps)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    std::unique_ptr<UIElement> splash(editor.GetSplashTitleElement());
    WriteStartupLog("Loading libraries...", "");
    WriteStartupLog("-", "Done");
    WriteStartupLog("Loading error report", "");
    WriteStartupLog("-", "3 files");
    WriteStartupLog("Loading error report", "Done");
    WriteStartupLog("Checking for updates...", "");
    WriteStartupLog("Checking for updates...", "read error");
    WriteStartupLog("-", "-");

    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 5u); // the title, then the log lines
    EXPECT_EQ(lines[1], std::make_pair(std::string("Initializing..."), splash_color::kStatus));
    EXPECT_EQ(lines[2], std::make_pair(std::string("Loading libraries... ['Appl']"), splash_color::kStatus));
    EXPECT_EQ(lines[3], std::make_pair(std::string("Loading error report ['Appl']"), splash_color::kError));
    EXPECT_EQ(lines[4],
              std::make_pair(std::string("Checking for updates... read error"), splash_color::kError));
    ForgetSplash();
}

// With no splash to draw on, the title and status are still kept. "-" replaces only the status, so
// the title remains the one from the first call.
TEST_F(Splash, ALineBeforeTheSplashIsOnlyRemembered)
{
    ForgetSplash();
    SplashLogLine("Loading preferences...", "");
    SplashLogLine("-", "Reading");
    EXPECT_STREQ(SplashLastTitle().String(), "Loading preferences...");
    EXPECT_STREQ(SplashLastStatus().String(), "Reading");
    EXPECT_EQ(SplashCurrentLine(), nullptr);
}

TEST(KeyboardFocusHandler, StepsThroughTheAreasPassingOverThePhraseEditor)
{
    KeyboardFocusHandler focus;
    // The order of adding is the order of stepping: a code with 0 jumps to that area, while code 0
    // with 1 moves one area forward.
    for (uint32_t code :
         {FourCC("trak"), FourCC("work"), FourCC("time"), FourCC("mast"), FourCC("edit"), FourCC("melo")})
        focus.AddFocusArea(code, "area", true);
    focus.SetFocusArea(FourCC("time"), 0);
    focus.SetFocusArea(0, 1);
    EXPECT_EQ(focus.CurrentArea(), FourCC("mast"));
    focus.SetFocusArea(0, 1); // next would be 'edit': the first instead
    EXPECT_EQ(focus.CurrentArea(), FourCC("trak"));
    // 'melo' comes after the skipped 'edit', so stepping from 'mast' cannot reach it and the test
    // goes there by its code.
    focus.SetFocusArea(FourCC("melo"), 0);
    focus.SetFocusArea(0, 1); // after the last comes the first
    EXPECT_EQ(focus.CurrentArea(), FourCC("trak"));
    focus.SetFocusArea(FourCC("none"), 0); // unknown: unchanged
    EXPECT_EQ(focus.CurrentArea(), FourCC("trak"));
}

// The hooks and recorders write into the fixture instead of touching a real window, so a test can
// read the order of the walk and whether the lock was held for each builder.
class PanelRegistry : public ::testing::Test
{
protected:
    EditorPanelRegistry::walk_hooks Hooks()
    {
        EditorPanelRegistry::walk_hooks hooks;
        hooks.lockWindow = [this]
        {
            // A refused lock leaves the depth alone, because no unlock belongs to it.
            if (refuseLock) return false;
            ++lockDepth;
            return true;
        };
        hooks.unlockWindow = [this] { --lockDepth; };
        hooks.placeRoot = [this] { events.push_back("root"); };
        return hooks;
    }
    EditorPanelRegistry::Builder Recorder(const std::string& name, bool ok = true)
    {
        return [this, name, ok](TESKEditor&, PanelBuildOutput&)
        {
            // The lock state is taken while the builder runs; after the walk the depth is back at
            // zero and would tell nothing.
            events.push_back(name + (lockDepth > 0 ? " locked" : " unlocked"));
            return ok;
        };
    }

    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    EditorPanelRegistry registry;
    std::vector<std::string> events;
    std::vector<std::string> logged;
    int lockDepth = 0;
    bool refuseLock = false;
};

TEST_F(PanelRegistry, HoldsEveryPanelInCreationOrderWithTheMetronomesOutsideTheLock)
{
    ASSERT_EQ(registry.CountSlots(), 29);
    EXPECT_EQ(registry.SlotAt(0)->name, "songeditor");
    EXPECT_EQ(registry.SlotAt(9)->name, "UICurveDB");
    EXPECT_EQ(registry.SlotAt(registry.RootIndex())->name, "Composition");
    EXPECT_EQ(registry.SlotAt(28)->name, "Support");
    for (int32_t i = 0; i < registry.CountSlots(); ++i)
    {
        const auto* slot = registry.SlotAt(i);
        const bool metronome = slot->name.rfind("UIMetronomeInspector", 0) == 0;
        // The comparison works both ways: a metronome built under the lock fails, and so does any
        // other panel built without it.
        EXPECT_EQ(slot->windowLock == PanelWindowLock::Released, metronome) << slot->name;
    }
}

TEST_F(PanelRegistry, WalksFilledSlotsInOrderAndLogsEachEmptyOneOnce)
{
    registry.SetLogger([this](const std::string& line) { logged.push_back(line); });
    registry.Fill("UITransportInspector", Recorder("transport"), true);
    registry.Fill("UIMetronomeInspector", Recorder("metronome"), true);
    registry.Fill("UIPhraseInspectorPE", Recorder("pe inspector"), false);
    registry.Fill("Support", Recorder("support"), false);
    // An unknown name is refused and adds no slot.
    EXPECT_FALSE(registry.Fill("NoSuchPanel", Recorder("x"), true));

    EXPECT_EQ(registry.Walk(editor, Hooks()), 0);
    // The root is placed even though the "Composition" slot is empty, and before "Support" is
    // built.
    EXPECT_EQ(events, (std::vector<std::string>{"transport locked", "metronome unlocked",
                                                "pe inspector locked", "root", "support locked"}));
    EXPECT_EQ(lockDepth, 0);
    // 29 slots less the 4 filled ones leave 25 lines, and the second walk must not add to them.
    EXPECT_EQ(logged.size(), 25u);
    EXPECT_EQ(logged.front(), "Editor panel 'songeditor' is not available: skipped");
    registry.Walk(editor, Hooks());
    EXPECT_EQ(logged.size(), 25u);
}

TEST_F(PanelRegistry, ARequiredPanelThatFailsOrFindsTheWindowLockedFailsTheBuild)
{
    registry.SetLogger([](const std::string&) {});
    registry.Fill("Settings", Recorder("settings", false), false);
    EXPECT_EQ(registry.Walk(editor, Hooks()), 0);
    // Filling a slot again replaces its builder and its required flag, so the same failure now
    // ends the walk with -1.
    registry.Fill("Settings", Recorder("settings", false), true);
    EXPECT_EQ(registry.Walk(editor, Hooks()), -1);

    // The builder succeeds this time, so only the refused lock can cause the -1.
    registry.Fill("Settings", Recorder("settings"), true);
    refuseLock = true;
    events.clear();
    EXPECT_EQ(registry.Walk(editor, Hooks()), -1);
    EXPECT_TRUE(events.empty()); // nothing built, the splash stays
}

} // namespace
