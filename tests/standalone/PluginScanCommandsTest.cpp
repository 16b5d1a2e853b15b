// The plug-in commands of the editor window on real plug-ins: Debian's DPF VST2 libraries and our own test
// VST3 bundles. Dialogs answer from the test; the scans run on their worker while the test thread serves the
// window's jobs, as the window thread does.
#include "standalone/PluginScanCommands.h"

#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "library/InstrumentDB.h"
#include "library/InstrumentManager.h"
#include "standalone/hosting/PluginDescribeProcess.h"
#include "standalone/hosting/VST3Roster.h"

#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

namespace
{
namespace fs = std::filesystem;

class PluginScanCommandsTest : public ::testing::Test
{
protected:
    PluginScanCommandsTest()
    {
        app.Run();
        fs::create_directories(settings);
        fs::create_directories(instruments);
        VST3Roster::Get()->SetFailurePause(0);
        // Modules are described in the program's scan helper, as the program does.
        plugin_describe::SetHelperProgram(VQ_SCAN_HELPER);
    }
    ~PluginScanCommandsTest() override
    {
        commands.reset();
        plugin_describe::SetHelperProgram("");
        for (const std::string& path : added)
            InstrumentManager::Get()->RemoveAvailable(path.c_str());
        app.Quit();
    }

    void Make(const PMessage& stored = PMessage())
    {
        PluginScanCommands::Environment environment;
        environment.settingsFolder = settings;
        environment.dataFolder = scratch / "data";
        environment.filePanel = [this](const file_panel_request& request)
        {
            std::unique_lock lock(mutex);
            requests.push_back(request);
            ++panelsAsked;
            changed.notify_all();
            changed.wait(lock, [this] { return panelOpen == false; });
            return PString(panelAnswer.c_str());
        };
        environment.post = [this](const PMessage& message)
        {
            if (onPost)
            {
                onPost(message);
                return;
            }
            std::lock_guard lock(mutex);
            posted.push_back(message);
        };
        environment.onWindowThread = [this](std::function<void()> job)
        {
            std::lock_guard lock(mutex);
            windowJobs.push_back(std::move(job));
        };
        environment.progress = [this](const std::string& title, const std::string& text)
        {
            std::lock_guard lock(mutex);
            progress.push_back(title.empty() ? "(closed)" : title + ": " + text);
        };
        environment.inform = [this](const std::string& text) { informed.push_back(text); };
        environment.ask = [this](const char* title, const char*)
        {
            std::lock_guard lock(mutex);
            questions.emplace_back(title);
            return answerYes;
        };
        environment.save = [this](const PMessage& list)
        {
            std::lock_guard lock(mutex);
            ++saves;
            lastBlacklist = list;
        };
        environment.pluginFolder = [this] { return folder; };
        environment.setPluginFolder = [this](const std::string& chosen) { folder = chosen; };
        environment.refreshLists = [this] { ++refreshes; };
        commands = std::make_unique<PluginScanCommands>(std::move(environment), stored);
    }

    // Serves the main thread's jobs (the plug-in calls of a scan) until the job has ended, then runs what it
    // left for the window.
    void Settle()
    {
        while (commands->IsBusy())
        {
            app.Jobs().RunDue();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        commands->WaitForJob();
        std::vector<std::function<void()>> jobs;
        {
            std::lock_guard lock(mutex);
            jobs.swap(windowJobs);
        }
        for (auto& job : jobs)
            job();
    }
    // Handles the messages the job posted, as the window would.
    void HandlePosted()
    {
        std::vector<PMessage> messages;
        {
            std::lock_guard lock(mutex);
            messages.swap(posted);
        }
        for (const PMessage& message : messages)
            EXPECT_TRUE(commands->Handle(message));
    }

    // The scanned plug-ins load without a display: a server another test started may end while one of them
    // still talks to it, and Xlib then ends the whole process.
    ScopedEnv noDisplay{"DISPLAY", std::nullopt};
    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv home{"HOME", scratch / "home"};
    PApplication app{"", false};
    const std::string settings = scratch / "data/Settings";
    const std::string instruments = scratch / "data/Instruments";
    InstrumentDB database{instruments.c_str()};
    std::unique_ptr<PluginScanCommands> commands;

    std::mutex mutex;
    std::condition_variable changed;
    bool panelOpen = false;
    int panelsAsked = 0;
    std::string panelAnswer;
    std::vector<file_panel_request> requests;
    std::vector<PMessage> posted;
    std::vector<std::function<void()>> windowJobs;
    std::vector<std::string> progress;
    std::vector<std::string> informed;
    std::vector<std::string> questions;
    bool answerYes = true;
    int saves = 0;
    PMessage lastBlacklist;
    std::string folder = "/usr/lib/vst";
    int refreshes = 0;
    std::vector<std::string> added;
    std::function<void(const PMessage&)> onPost;
};

// 'VSSc' asks for a folder and posts the answer as 'VS@!'; that scans the folder: Debian's two instruments
// and an effect, and a library that will not load, which is blacklisted and saved at once.
TEST_F(PluginScanCommandsTest, AFolderScanOfDebiansPlugins)
{
    for (const char* name : {"Kars-vst.so", "Nekobi-vst.so", "MVerb-vst.so"})
        if (!fs::exists(std::string("/usr/lib/vst/") + name))
            GTEST_SKIP() << "dpf-plugins-vst is not installed";
    const std::string chosen = scratch / "vst";
    fs::create_directories(chosen + "/synths");
    fs::create_symlink("/usr/lib/vst/Kars-vst.so", chosen + "/synths/Kars-vst.so");
    fs::create_symlink("/usr/lib/vst/Nekobi-vst.so", chosen + "/Nekobi-vst.so");
    fs::create_symlink("/usr/lib/vst/MVerb-vst.so", chosen + "/MVerb-vst.so");
    WriteTextFile(chosen + "/Broken.so", "not a library");
    for (const char* name : {"synths/Kars-vst.so", "Nekobi-vst.so", "MVerb-vst.so", "Broken.so"})
        added.push_back(chosen + "/" + name);
    Make();
    panelAnswer = chosen;

    ASSERT_TRUE(commands->Handle(PMessage(plugin_command::kScanVST)));
    Settle();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, FilePanelKind::ChooseFolder);
    EXPECT_STREQ(requests[0].title.String(), "Select a directory to scan");
    EXPECT_STREQ(requests[0].folder.String(), "/usr/lib/vst");
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].what, plugin_command::kFolderChosen);
    EXPECT_EQ(posted[0].GetInt32("result", -1), 0);
    EXPECT_STREQ(posted[0].GetString("fullpathandfile"), chosen.c_str());
    EXPECT_EQ(refreshes, 0) << "nothing scanned yet";

    HandlePosted();
    Settle();
    EXPECT_EQ(folder, chosen) << "the folder preference keeps the chosen folder";
    EXPECT_EQ(informed, std::vector<std::string>{"3 added, 0 skipped, 1 blacklisted plug-ins"});
    EXPECT_EQ(refreshes, 1);
    ASSERT_GE(progress.size(), 3u);
    EXPECT_EQ(progress.front(), "Scanning directories for VSTi plug-ins: Please wait.");
    EXPECT_NE(
        std::find(progress.begin(), progress.end(), "Scanning directories for VSTi plug-ins: Kars-vst.so"),
        progress.end());
    EXPECT_EQ(progress.back(), "(closed)");
    EXPECT_GE(saves, 4) << "after every plug-in";
    EXPECT_STREQ(lastBlacklist.GetString("plugin", 0), (chosen + "/Broken.so").c_str());
    for (const auto& [name, instrument] : std::vector<std::pair<std::string, bool>>{
             {"synths/Kars-vst.so", true}, {"Nekobi-vst.so", true}, {"MVerb-vst.so", false}})
    {
        InstrumentManager::AvailablePluginInfo info;
        ASSERT_TRUE(InstrumentManager::Get()->FindAvailable((chosen + "/" + name).c_str(), &info)) << name;
        EXPECT_EQ(info.kind, available_kind::kVST2);
        EXPECT_EQ(info.isInstrument, instrument) << name;
    }

    // The options the page shows: the blacklist, and a second scan that passes over everything.
    PluginScanOptions::state options;
    ASSERT_TRUE(commands->Read(&options));
    EXPECT_EQ(options.blacklist, std::vector<std::string>{chosen + "/Broken.so"});
    informed.clear();
    PMessage again(plugin_command::kFolderChosen);
    again.AddInt32("result", 0);
    again.AddString("fullpathandfile", chosen.c_str());
    ASSERT_TRUE(commands->Handle(again));
    Settle();
    EXPECT_EQ(informed, std::vector<std::string>{"0 added, 4 skipped, 0 blacklisted plug-ins"});
}

// A cancelled dialog and a dialog answer that was not confirmed change nothing.
TEST_F(PluginScanCommandsTest, CancelledDialogsDoNothing)
{
    Make();
    panelAnswer.clear();
    ASSERT_TRUE(commands->Handle(PMessage(plugin_command::kAdd)));
    Settle();
    EXPECT_TRUE(posted.empty());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, FilePanelKind::OpenFile);
    EXPECT_STREQ(requests[0].title.String(), "Select a VST or VST3 plugin to add");

    for (int32_t result : {1, -1})
    {
        PMessage answer(plugin_command::kFileChosen);
        answer.AddInt32("result", result);
        answer.AddString("fullpathandfile", VQ_TEST_SYNTH_BUNDLE);
        EXPECT_TRUE(commands->Handle(answer));
        Settle();
    }
    PMessage noPath(plugin_command::kFolderChosen);
    noPath.AddInt32("result", 0);
    EXPECT_TRUE(commands->Handle(noPath));
    Settle();
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(refreshes, 0);
    EXPECT_FALSE(InstrumentManager::Get()->FindAvailable(VQ_TEST_SYNTH_BUNDLE));
    EXPECT_FALSE(commands->Handle(PMessage(FourCC("XXXX"))));
}

// 'VSAd' then 'VS@2': our own test instrument added by hand, and its folder kept.
TEST_F(PluginScanCommandsTest, AddingOneVST3ModuleByHand)
{
    Make();
    panelAnswer = VQ_TEST_SYNTH_BUNDLE;
    added.push_back(VQ_TEST_SYNTH_BUNDLE);
    ASSERT_TRUE(commands->Handle(PMessage(plugin_command::kAdd)));
    Settle();
    HandlePosted();
    Settle();
    EXPECT_EQ(folder, fs::path(VQ_TEST_SYNTH_BUNDLE).parent_path().string());
    InstrumentManager::AvailablePluginInfo info;
    ASSERT_TRUE(InstrumentManager::Get()->FindAvailable(VQ_TEST_SYNTH_BUNDLE, &info));
    EXPECT_EQ(info.kind, available_kind::kVST3);
    EXPECT_TRUE(info.isInstrument);
    EXPECT_TRUE(informed.empty()) << informed.front();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(progress.front(), "Reading VST3 Plugin Information: Please wait.");
}

// 'V31s' asks first; 'V3Sc' scans the user's VST3 folder: two modules added and one that crashes in its
// child blacklisted, the program unharmed.
TEST_F(PluginScanCommandsTest, TheVST3ScanOfTheUsersFolder)
{
    const std::string user = scratch / "home/.vst3";
    fs::create_directories(user);
    for (const std::string& bundle : {std::string(VQ_TEST_SYNTH_BUNDLE), std::string(VQ_TEST_FX_BUNDLE),
                                      std::string(VQ_TEST_CRASH_BUNDLE)})
    {
        fs::copy(bundle, user + "/" + fs::path(bundle).filename().string(), fs::copy_options::recursive);
        added.push_back(user + "/" + fs::path(bundle).filename().string());
    }
    Make();
    answerYes = false;
    ASSERT_TRUE(commands->Handle(PMessage(plugin_command::kAskScanVST3)));
    Settle();
    EXPECT_EQ(questions, std::vector<std::string>{"Scan VST3 plug-ins?"});
    EXPECT_TRUE(progress.empty()) << "declined";

    ASSERT_TRUE(commands->Handle(PMessage(plugin_command::kScanVST3)));
    Settle();
    EXPECT_EQ(questions.size(), 1u) << "'V3Sc' does not ask";
    EXPECT_EQ(informed, std::vector<std::string>{"2 added, 0 skipped, 1 blacklisted plug-ins"});
    EXPECT_TRUE(InstrumentManager::Get()->FindAvailable((user + "/VQ Test Synth.vst3").c_str()));
    EXPECT_TRUE(InstrumentManager::Get()->FindAvailable((user + "/VQ Test Fx.vst3").c_str()));
    EXPECT_FALSE(InstrumentManager::Get()->FindAvailable((user + "/VQ Test Crash.vst3").c_str()));
    EXPECT_TRUE(fs::exists(scratch / "data/VST3ScanLog.txt"));
    EXPECT_FALSE(fs::exists(settings + "/ScannedPlugin.txt"));
}

// One job at a time: a command that comes while a dialog is open is refused with a notice, and the options
// cannot be read or changed until the job ends.
TEST_F(PluginScanCommandsTest, OneJobAtATime)
{
    PMessage stored;
    PMessage list;
    list.AddString("plugin", "/x/Broken.so");
    stored.AddMessage("blacklist", list);
    Make(stored);
    {
        std::lock_guard lock(mutex);
        panelOpen = true;
    }
    ASSERT_TRUE(commands->Handle(PMessage(plugin_command::kScanVST)));
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return panelsAsked == 1; });
    }
    EXPECT_TRUE(commands->IsBusy());
    ASSERT_TRUE(commands->Handle(PMessage(plugin_command::kScanVST3)));
    EXPECT_EQ(informed, std::vector<std::string>{PluginScanCommands::kBusyText});
    PluginScanOptions::state options;
    EXPECT_FALSE(commands->Read(&options));
    commands->SetSkipFound(false);
    {
        std::lock_guard lock(mutex);
        panelOpen = false;
        changed.notify_all();
    }
    Settle();
    EXPECT_FALSE(commands->IsBusy());
    ASSERT_TRUE(commands->Read(&options));
    EXPECT_TRUE(options.skipFound) << "the change during the job was refused";
    EXPECT_EQ(options.blacklist, std::vector<std::string>{"/x/Broken.so"}) << "read from the settings";
    commands->ClearBlacklist();
    ASSERT_TRUE(commands->Read(&options));
    EXPECT_TRUE(options.blacklist.empty());
    EXPECT_EQ(saves, 1) << "clearing stores the empty list";
    EXPECT_EQ(lastBlacklist.GetString("plugin", 0), nullptr);
}

// The window may handle a dialog's answer before the dialog's thread has finished: the answer's scan still
// starts. The window's handling runs here while the dialog's thread is held inside its post.
TEST_F(PluginScanCommandsTest, ADialogsAnswerHandledAtOnceStartsItsJob)
{
    Make();
    panelAnswer = scratch / "empty";
    fs::create_directories(panelAnswer);
    std::promise<void> handled;
    std::shared_future<void> released = handled.get_future().share();
    bool accepted = false;
    onPost = [&](const PMessage& message)
    {
        // As if the window thread took the message at once, before this thread got any further.
        std::thread window([&] { accepted = commands->Handle(message) && informed.empty(); });
        window.join();
        handled.set_value();
    };
    ASSERT_TRUE(commands->Handle(PMessage(plugin_command::kScanVST)));
    released.wait();
    Settle();
    EXPECT_TRUE(accepted);
    EXPECT_EQ(informed, std::vector<std::string>{"0 added, 0 skipped, 0 blacklisted plug-ins"});
}

} // namespace
