// The VST3 scan on real modules copied into a scratch folder: the test instrument and effect, a module that
// crashes when loaded, a missing one and one named as our own plug-in. Each module is first described by the
// program's scan helper, as the program does.
#include "standalone/hosting/PluginScanner.h"
#include "standalone/hosting/PluginDescribeProcess.h"
#include "standalone/hosting/VST2Roster.h"
#include "standalone/hosting/VST3DebugLog.h"
#include "standalone/hosting/VST3InstrumentFile.h"
#include "standalone/hosting/VST3Roster.h"

#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "library/InstrumentDB.h"
#include "library/InstrumentManager.h"

#include "platform/os/OsThread.h"
#include "tests/standalone/hosting/HostedPluginTestSupport.h"
#include "tests/support/ForkCounter.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace plugin_scanner_test
{

namespace
{
using namespace hosting_test;
namespace fs = std::filesystem;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PluginScan : public ::testing::Test
{
protected:
    PluginScan()
    {
        app.Run();
        fs::create_directories(settings);
        fs::create_directories(instruments);
        fs::create_directories(modules);
        for (const std::string& bundle :
             {SynthBundle(), std::string(VQ_TEST_FX_BUNDLE), std::string(VQ_TEST_CRASH_BUNDLE)})
            fs::copy(bundle, modules + "/" + fs::path(bundle).filename().string(),
                     fs::copy_options::recursive);
        VST3Roster::Get()->SetFailurePause(0);
        scanner.SetSavePreferences([this] { ++saves; });
        plugin_describe::SetHelperProgram(VQ_SCAN_HELPER);
    }
    ~PluginScan() override
    {
        plugin_describe::SetHelperProgram("");
        for (const std::string& path : {synth, fx, crash, missing})
            InstrumentManager::Get()->RemoveAvailable(path.c_str());
        app.Quit();
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    PApplication app{"", false};
    const std::string settings = scratch / "data/Settings";
    const std::string instruments = scratch / "data/Instruments";
    const std::string modules = scratch / "modules";
    const std::string synth = modules + "/VQ Test Synth.vst3";
    const std::string fx = modules + "/VQ Test Fx.vst3";
    const std::string crash = modules + "/VQ Test Crash.vst3";
    const std::string missing = modules + "/Missing.vst3";
    InstrumentDB database{instruments.c_str()};
    PluginScanner scanner{settings, scratch / "data"};
    int saves = 0;
};

TEST_F(PluginScan, AScanAddsDescribableModulesAndBlacklistsTheRest)
{
    const std::vector<std::string> paths{synth, fx, crash, modules + "/Velquor 6.vst3", synth, missing};
    test_support::ForkCounter forks;
    ASSERT_TRUE(forks.Ok());
    const PluginScanner::Counters counters = scanner.ScanVST3Plugins(&paths);
    EXPECT_EQ(forks.Count(), 0) << "a module is described by a fresh program, never by a fork of this one";
    EXPECT_EQ(counters.added, 2);
    EXPECT_EQ(counters.skipped, 1) << "the second look at the instrument";
    EXPECT_EQ(counters.blacklisted, 2) << "the crashing module (in its child) and the missing one";
    EXPECT_EQ(PluginScanner::SummaryText(counters), "2 added, 1 skipped, 2 blacklisted plug-ins");
    EXPECT_EQ(scanner.Blacklist(), (std::vector<std::string>{crash, missing}));
    EXPECT_FALSE(fs::exists(scanner.MarkerPath()));
    EXPECT_EQ(saves, 5) << "after each scanned module and at the end";

    InstrumentManager::AvailablePluginInfo info;
    ASSERT_TRUE(InstrumentManager::Get()->FindAvailable(synth.c_str(), &info));
    EXPECT_EQ(info.kind, available_kind::kVST3);
    EXPECT_TRUE(info.isInstrument);
    EXPECT_STREQ(info.name.String(), "VQ Test Synth");
    EXPECT_STREQ(info.info.String(), "Velquor Tests");
    EXPECT_STREQ(info.version.String(), "1.0.0");
    ASSERT_TRUE(InstrumentManager::Get()->FindAvailable("VQ Test Fx", &info));
    EXPECT_FALSE(info.isInstrument);

    // The instrument's definition goes to the instrument folder; the effect gets none.
    const std::string definition = instruments + "/VQ Test Synth.vst3.vqINST";
    EXPECT_EQ(ReadAll(definition), FormatVST3InstrumentFile(synth, true));
    EXPECT_EQ(ReadAll(definition), "#Instruments generated from VST3 plugin \"" + synth +
                                       "\" programs:\r\n"
                                       "#format: vstiplugin=\"name.vst3\";\r\n"
                                       "vstiplugin=\"" +
                                       synth +
                                       "\"; create_new_instance=0; preset_selection=0; sort=0; group=0;\r\n"
                                       "#format: name=<name>; kind=<MIDI|VSTI|VST3|SF2>; _program=<prg>; "
                                       "category=<cat>; function=<fn>; \r\n"
                                       "name=\"Default\"; _file=\"" +
                                       synth + "\"; kind=VST3;\r\n");
    EXPECT_FALSE(fs::exists(instruments + "/VQ Test Fx.vst3.vqINST"));
    EXPECT_NE(database.FindInstrument("VQ Test Synth.vst3", "Default"), nullptr)
        << "loaded into the database";
    EXPECT_NE(ReadAll(scratch / "data/VST3ScanLog.txt").find("Name: VQ Test Synth\n"), std::string::npos);
}

TEST_F(PluginScan, ARescanRewritesTheDefinitionWhereItLiesAndRegistersOnce)
{
    const std::string beside = synth + ".vqINST";
    std::ofstream(beside) << "old";
    const std::vector<std::string> once{synth, crash};
    scanner.ScanVST3Plugins(&once);
    EXPECT_EQ(ReadAll(beside), FormatVST3InstrumentFile(synth, true));
    EXPECT_FALSE(fs::exists(instruments + "/VQ Test Synth.vst3.vqINST"));
    const int32_t available = InstrumentManager::Get()->CountAvailable();

    scanner.skipFound = false;
    std::ofstream(beside) << "old";
    const PluginScanner::Counters again = scanner.ScanVST3Plugins(&once);
    EXPECT_EQ(again.added, 1);
    EXPECT_EQ(again.skipped, 1) << "the blacklisted module";
    EXPECT_EQ(ReadAll(beside), FormatVST3InstrumentFile(synth, true));
    EXPECT_EQ(InstrumentManager::Get()->CountAvailable(), available);

    // By hand, the blacklist does not count and nothing is blacklisted.
    EXPECT_FALSE(scanner.AddPluginManually(missing));
    EXPECT_EQ(scanner.Blacklist(), std::vector<std::string>{crash});
}

// While another thread holds the scan log's lock, as a thread writing to it may at any moment, a module is
// still described apart: a fork of this process would wait on that lock in its child until it counted as
// hung. A writer that opens the log where it is a pipe nobody reads holds the lock until the test reads it.
TEST_F(PluginScan, AModuleIsDescribedWhileAnotherThreadHoldsTheLogsLock)
{
    const std::string library = scratch / "Test Instrument.so";
    fs::create_symlink(VQ_TEST_VST2, library);
    const std::string pipe = scratch / "held-log";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    SetVST3DebugLogPath(pipe.c_str());
    std::atomic<uint32_t> holderId{0};
    std::atomic<bool> released{false};
    std::thread holder(
        [&]
        {
            holderId = vq::os::OsThread::CurrentThreadId();
            EnableVST3DebugLog(true);
            released = true;
        });
    while (holderId == 0)
        std::this_thread::yield();
    ASSERT_TRUE(WaitUntilAsleep(holderId, [&] { return released.load(); })) << "the log's lock was not held";

    scanner.SetChildPatience(5'000);
    const auto started = std::chrono::steady_clock::now();
    PluginScanner::Counters counters;
    scanner.ScanVST2PluginFile(library, &counters);
    const auto took = std::chrono::steady_clock::now() - started;

    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    holder.join();
    ::close(reader);
    EnableVST3DebugLog(false);
    SetVST3DebugLogPath("");
    EXPECT_EQ(counters.added, 1) << scanner.LastProgressText();
    EXPECT_TRUE(scanner.Blacklist().empty());
    EXPECT_LT(took, std::chrono::seconds(4)) << "the describing waited";
    InstrumentManager::AvailablePluginInfo info;
    ASSERT_TRUE(InstrumentManager::Get()->FindAvailable(library.c_str(), &info));
    EXPECT_STREQ(info.name.String(), "VQ Test VST2");
    InstrumentManager::Get()->RemoveAvailable(library.c_str());
}

// A module that never finishes loading costs its helper, ended after the scan's patience: counted as crashed
// and blacklisted, the program untouched.
TEST_F(PluginScan, AModuleThatHangsIsEndedAfterThePatienceAndBlacklisted)
{
    ScopedEnv hang("VQ_TEST_SYNTH_HANG_LOAD", "1");
    scanner.SetChildPatience(1'000);
    const auto started = std::chrono::steady_clock::now();
    PluginScanner::Counters counters;
    scanner.ScanVST3PluginFile(synth, &counters);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(counters.blacklisted, 1);
    EXPECT_EQ(counters.added, 0);
    EXPECT_EQ(scanner.LastProgressText(), "Plug-in crashed");
    EXPECT_EQ(scanner.Blacklist(), std::vector<std::string>{synth});
    EXPECT_GE(took, std::chrono::milliseconds(1'000));
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_FALSE(InstrumentManager::Get()->FindAvailable(synth.c_str()));
    EXPECT_FALSE(fs::exists(scanner.MarkerPath()));
}

// What is no helper's answer: a program that ends without one counts as a crash; no program to start leaves
// the module to this process.
TEST_F(PluginScan, AHelperThatGivesNoAnswerCountsAsACrash)
{
    plugin_describe::SetHelperProgram("/bin/true");
    EXPECT_EQ(plugin_describe::DescribeApart(synth, false, 5'000), plugin_describe::kCrashed);
    plugin_describe::SetHelperProgram(scratch / "absent");
    EXPECT_EQ(plugin_describe::DescribeApart(synth, false, 5'000), std::nullopt);
    plugin_describe::SetHelperProgram("");
    EXPECT_EQ(plugin_describe::DescribeApart(synth, false, 5'000), std::nullopt);
    plugin_describe::SetHelperProgram(VQ_SCAN_HELPER);
    EXPECT_EQ(plugin_describe::DescribeApart(synth, false, 5'000), 0);
    EXPECT_EQ(plugin_describe::DescribeApart(missing, false, 5'000), -1) << "the module's own load status";
}

// The helper refuses arguments that are not the scan's before it loads anything.
TEST(PluginDescribeHelper, RefusesArgumentsThatAreNotTheScans)
{
    const std::string module = VQ_TEST_CRASH_BUNDLE;
    const std::vector<std::vector<const char*>> cases = {
        {"velquor-scan"},
        {"velquor-scan", "vst3", "3"},
        {"velquor-scan", "vst4", "3", module.c_str()},
        {"velquor-scan", "vst3", "x3", module.c_str()},
        {"velquor-scan", "vst3", "", module.c_str()},
        {"velquor-scan", "vst3", "1", module.c_str()},
        {"velquor-scan", "vst3", "99999999999", module.c_str()},
        {"velquor-scan", "vst3", "987", module.c_str()},
        {"velquor-scan", "vst3", "3", ""},
        {"velquor-scan", "vst3", "3", module.c_str(), "more"},
    };
    for (const std::vector<const char*>& arguments : cases)
        EXPECT_EQ(plugin_describe::RunDescribeHelper(static_cast<int>(arguments.size()), arguments.data()), 2)
            << arguments.size() << " arguments";
}

// The program as it scans in its own process, started by the test below: its own application and main thread,
// and no child to describe the module in. Skipped when the test runs it not.
TEST(PluginScanChildProcess, ScansTheModuleItIsGiven)
{
    const char* module = std::getenv("VQ_SCAN_CHILD_MODULE");
    const char* settings = std::getenv("VQ_SCAN_CHILD_SETTINGS");
    const char* data = std::getenv("VQ_SCAN_CHILD_DATA");
    if (module == nullptr || settings == nullptr || data == nullptr)
        GTEST_SKIP() << "run by the crash test only";
    PApplication program("", false);
    program.Run();
    PluginScanner scanner(settings, data);
    scanner.SetDescribeInChild(false);
    PluginScanner::Counters counters;
    scanner.ScanVST3PluginFile(module, &counters);
    program.Quit();
}

// Something else where the scan's marker should be (a pipe nobody writes to, a folder) is no marker: the
// start neither waits on it nor blacklists anything.
TEST_F(PluginScan, WhatIsNoMarkerFileIsNoCrash)
{
    PluginScanner nextStart(settings, scratch / "data");
    const std::string marker = nextStart.MarkerPath();
    for (const bool pipe : {true, false})
    {
        SCOPED_TRACE(pipe ? "a pipe" : "a folder");
        fs::remove_all(marker);
        ASSERT_EQ(pipe ? ::mkfifo(marker.c_str(), 0600) : ::mkdir(marker.c_str(), 0700), 0);
        std::future<std::string> checked =
            std::async(std::launch::async, [&nextStart] { return nextStart.CheckCrashMarker(); });
        const bool returned = checked.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        // A reader stuck on the pipe is let go by a writer that closes at once, so a failure still ends.
        if (!returned) ::close(::open(marker.c_str(), O_WRONLY | O_NONBLOCK));
        EXPECT_TRUE(returned) << "the start waited on what stands at the marker's place";
        EXPECT_EQ(checked.get(), "");
        EXPECT_TRUE(nextStart.Blacklist().empty());
    }
    fs::remove_all(marker);
}

TEST_F(PluginScan, AModuleThatCrashesTheProgramIsBlacklistedAtTheNextStart)
{
    std::string output;
    {
        ScopedEnv module("VQ_SCAN_CHILD_MODULE", crash);
        ScopedEnv settingsFolder("VQ_SCAN_CHILD_SETTINGS", settings);
        ScopedEnv dataFolder("VQ_SCAN_CHILD_DATA", scratch / "data");
        const int status = test_support::RunProgramCapturing(
            {"/proc/self/exe", "--gtest_filter=PluginScanChildProcess.ScansTheModuleItIsGiven"},
            scratch / "child.txt", &output);
        ASSERT_NE(status, 0) << "the scan took the program down\n" << output;
    }
    ASSERT_EQ(ReadAll(scanner.MarkerPath()), crash + std::string(1, '\0'));

    PluginScanner nextStart(settings, scratch / "data");
    const std::string message = nextStart.CheckCrashMarker();
    EXPECT_EQ(message.rfind("Plug-in '" + crash + "' \ncrashed during scanning so it was blacklisted.", 0),
              0u);
    EXPECT_EQ(nextStart.Blacklist(), std::vector<std::string>{crash});
    EXPECT_FALSE(fs::exists(nextStart.MarkerPath()));
    EXPECT_EQ(nextStart.CheckCrashMarker(), "") << "only once";

    PluginScanner::Counters counters;
    nextStart.ScanVST3PluginFile(crash, &counters);
    EXPECT_EQ(counters.skipped, 1) << "never loaded again";

    // The blacklist lives in the settings.
    PMessage stored;
    nextStart.StoreBlacklist(&stored);
    PluginScanner later(settings, scratch / "data");
    later.LoadBlacklist(stored);
    EXPECT_EQ(later.Blacklist(), std::vector<std::string>{crash});
}

TEST_F(PluginScan, DefinitionFilesRefusePathsThatWouldBreakTheirRecords)
{
    for (const char* bad : {"/a/b\"c.vst3", "/a/b;c.vst3", "/a/b\nc.vst3", ""})
        EXPECT_EQ(FormatVST3InstrumentFile(bad, true), "") << bad;
    EXPECT_FALSE(WriteVST3InstrumentFile(modules + "/x\";evil=1.vst3", true, true));
    EXPECT_TRUE(fs::is_empty(instruments));

    std::string found;
    EXPECT_FALSE(FindVST3InstrumentFile(synth, &found));
    EXPECT_TRUE(WriteVST3InstrumentFile(synth, false, false));
    EXPECT_TRUE(FindVST3InstrumentFile(synth, &found));
    EXPECT_EQ(found, instruments + "/VQ Test Synth.vst3.vqINST");
    EXPECT_NE(ReadAll(found).find("create_new_instance=1;"), std::string::npos);
    EXPECT_FALSE(WriteVST3InstrumentFile(synth, true, false)) << "kept without overwrite";
    std::ofstream(synth + ".vqINST") << "beside";
    EXPECT_TRUE(FindVST3InstrumentFile(synth, &found));
    EXPECT_EQ(found, synth + ".vqINST") << "beside the module first";
}

// The VST2 folder scan: libraries up to two folders down, in name order, never hidden folders or our own.
TEST_F(PluginScan, TheVST2FolderScanFindsLibrariesTwoFoldersDown)
{
    const std::string top = scratch / "vst";
    for (const char* file : {"a.so", "sub/b.so", "sub/deeper/c.so", "sub/deeper/deepest/d.so", ".hidden/e.so",
                             "Velquor 6.so", "f.SO", "notes.txt", "sub/0.so"})
    {
        fs::create_directories(fs::path(top + "/" + file).parent_path());
        std::ofstream(top + "/" + file) << "x";
    }
    VST2Roster* roster = VST2Roster::Get();
    roster->ClearFoundFiles();
    roster->ScanFolder(top, 2);
    std::vector<std::string> found;
    for (int32_t i = 0; roster->GetFoundFile(i) != nullptr; ++i)
        found.push_back(roster->GetFoundFile(i));
    EXPECT_EQ(found, (std::vector<std::string>{top + "/a.so", top + "/sub/0.so", top + "/sub/b.so",
                                               top + "/sub/deeper/c.so"}));
    roster->ClearFoundFiles();
    EXPECT_EQ(roster->GetFoundFile(0), nullptr);
}

TEST_F(PluginScan, AVST2ScanAddsInstrumentsWithTheirProgramsAndBlacklistsWhatWillNotLoad)
{
    const std::string folder = scratch / "vst";
    fs::create_directories(folder);
    const std::string instrument = folder + "/Test Instrument.so";
    const std::string broken = folder + "/Broken.so";
    fs::create_symlink(VQ_TEST_VST2, instrument);
    std::ofstream(broken) << "not a library";

    PluginScanner::Counters counters = scanner.ScanVST2Folder(folder);
    EXPECT_EQ(counters.added, 1);
    EXPECT_EQ(counters.blacklisted, 1);
    EXPECT_EQ(scanner.Blacklist(), std::vector<std::string>{broken});
    EXPECT_FALSE(fs::exists(scanner.MarkerPath()));
    InstrumentManager::AvailablePluginInfo info;
    ASSERT_TRUE(InstrumentManager::Get()->FindAvailable(instrument.c_str(), &info));
    EXPECT_EQ(info.kind, available_kind::kVST2);
    EXPECT_TRUE(info.isInstrument);
    EXPECT_STREQ(info.name.String(), "VQ Test VST2");
    EXPECT_STREQ(info.info.String(), "Velquor Tests  (3 presets)");
    EXPECT_STREQ(info.version.String(), "1");
    EXPECT_STREQ(info.sdkVersion.String(), "2400");
    const std::string definition = ReadAll(instruments + "/Test Instrument.so.vqINST");
    EXPECT_NE(definition.find("name=\"Prog 2\"; _file=\"" + instrument + "\"; kind=VSTI; _program=2;"),
              std::string::npos)
        << definition;

    // A second scan passes over both.
    counters = scanner.ScanVST2Folder(folder);
    EXPECT_EQ(counters.skipped, 2);
    EXPECT_EQ(counters.added + counters.blacklisted, 0);
    InstrumentManager::Get()->RemoveAvailable(instrument.c_str());

    // By hand a broken library is told and never blacklisted.
    scanner.ClearBlacklist();
    EXPECT_FALSE(scanner.AddPluginManually(broken));
    EXPECT_TRUE(scanner.Blacklist().empty());
    EXPECT_TRUE(scanner.AddPluginManually(instrument));
    InstrumentManager::Get()->RemoveAvailable(instrument.c_str());
}

// Debian's Linux VST2 plug-ins as the real peers: two instruments and an effect of the DPF collection.
TEST_F(PluginScan, DebiansVST2PluginsAreScannedAsInstrumentsAndEffects)
{
    const std::string system = "/usr/lib/vst";
    for (const char* name : {"Kars-vst.so", "Nekobi-vst.so", "MVerb-vst.so"})
        if (!fs::exists(system + "/" + name)) GTEST_SKIP() << "dpf-plugins-vst is not installed";
    const std::string folder = scratch / "vst";
    fs::create_directories(folder);
    for (const char* name : {"Kars-vst.so", "Nekobi-vst.so", "MVerb-vst.so"})
        fs::create_symlink(system + "/" + name, folder + "/" + name);
    const PluginScanner::Counters counters = scanner.ScanVST2Folder(folder);
    EXPECT_EQ(counters.added, 3);
    EXPECT_EQ(counters.blacklisted, 0);
    for (const auto& [name, instrument] : std::vector<std::pair<std::string, bool>>{
             {"Kars-vst.so", true}, {"Nekobi-vst.so", true}, {"MVerb-vst.so", false}})
    {
        const std::string path = folder + "/" + name;
        InstrumentManager::AvailablePluginInfo info;
        ASSERT_TRUE(InstrumentManager::Get()->FindAvailable(path.c_str(), &info)) << name;
        EXPECT_EQ(info.isInstrument, instrument) << name;
        EXPECT_EQ(fs::exists(instruments + "/" + name + ".vqINST"), instrument) << name;
        InstrumentManager::Get()->RemoveAvailable(path.c_str());
    }
}

TEST_F(PluginScan, TheDefaultVST2FolderIsTheFirstUsualPlaceThatExists)
{
    const std::string listed = scratch / "listed";
    const std::string home = scratch / "home";
    fs::create_directories(home + "/.vst");
    {
        ScopedEnv path("VST_PATH", scratch / "absent" + ":" + listed);
        ScopedEnv user("HOME", home);
        EXPECT_EQ(PluginScanner::FindDefaultPluginFolder(), home + "/.vst");
        fs::create_directories(listed);
        EXPECT_EQ(PluginScanner::FindDefaultPluginFolder(), listed);
    }
}
} // namespace
} // namespace plugin_scanner_test
