// Installing the bundle where hosts look: the install script copies the built bundle with its default data
// into a VST3 folder, replaces an older copy whole, refuses what is not a built bundle, and the installed
// copy, loaded from there with no environment pointing at any data, seeds a new data folder from its own.
// Where Ardour is installed, its own VST3 scanner loads the installed copy as that host does.
#include "tests/plugin/VST3TestHost.h"

#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace
{
using namespace vst3_test_host;
namespace fs = std::filesystem;

const std::string kBundleName = "Velquor 6.vst3";
const std::string kLibrary = "Contents/x86_64-linux/Velquor 6.so";
const std::string kChords = "Contents/Resources/data/Chords";

int Install(const std::string& bundle, const std::string& folder)
{
    return test_support::RunProgram({VQ_INSTALL_VST3_SCRIPT, bundle, folder});
}

// Whether any file below the folder has this name.
bool HoldsFileNamed(const std::string& folder, const std::string& name)
{
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().filename() == name) return true;
    return false;
}

std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

class PluginInstall : public ::testing::Test
{
protected:
    ScratchFolder scratch;
    std::string vst3 = scratch / "vst3";
};

TEST_F(PluginInstall, CopiesTheBundleWithItsDataAndReplacesAnOlderCopyWhole)
{
    ASSERT_TRUE(scratch.Ok());
    ASSERT_EQ(Install(VQ_VST3_BUNDLE, vst3), 0);
    const std::string installed = vst3 + "/" + kBundleName;
    EXPECT_TRUE(fs::is_regular_file(installed + "/" + kLibrary));
    EXPECT_TRUE(fs::is_directory(installed + "/" + kChords));
    EXPECT_EQ(Entries(vst3), std::vector<std::string>{kBundleName}) << "the work folder was left behind";

    // A file only the older copy had is gone after the next install: the bundle is replaced, not merged.
    WriteTextFile(installed + "/Contents/Resources/data/Chords/Stale.vqCHRD", "old");
    ASSERT_EQ(Install(std::string(VQ_VST3_BUNDLE) + "/", vst3), 0);
    EXPECT_FALSE(fs::exists(installed + "/Contents/Resources/data/Chords/Stale.vqCHRD"));
    EXPECT_TRUE(fs::is_regular_file(installed + "/" + kLibrary));
    EXPECT_EQ(Entries(vst3), std::vector<std::string>{kBundleName});
}

TEST_F(PluginInstall, RefusesWhatIsNotABuiltBundleAndLeavesTheFolderAsItWas)
{
    ASSERT_TRUE(scratch.Ok());
    fs::create_directories(scratch / "Empty.vst3/Contents/x86_64-linux");
    fs::create_directories(scratch / "NoData.vst3/Contents/x86_64-linux");
    WriteTextFile(scratch / "NoData.vst3/Contents/x86_64-linux/NoData.so", "");
    fs::create_directories(scratch / "plain/Contents/x86_64-linux");
    WriteTextFile(scratch / "plain/Contents/x86_64-linux/plain.so", "");
    for (const std::string& bad : {scratch / "missing.vst3", scratch / "Empty.vst3", scratch / "NoData.vst3",
                                   scratch / "plain", std::string()})
    {
        EXPECT_NE(Install(bad, vst3), 0) << bad;
        EXPECT_FALSE(fs::exists(vst3)) << bad;
    }
}

// The installed copy lies far from the build, and nothing names a data folder to copy from: the editor's
// first start still fills the new data folder from the bundle's own data.
TEST_F(PluginInstall, TheInstalledBundleSeedsANewDataFolderFromItsOwnData)
{
    ASSERT_TRUE(scratch.Ok());
    ASSERT_EQ(Install(VQ_VST3_BUNDLE, vst3), 0);
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv noBundle{"VELQUOR_BUNDLED_DATA", std::nullopt};
    NamedHost host{"Test Host"};
    std::string error;
    VST3::Hosting::Module::Ptr module = VST3::Hosting::Module::create(vst3 + "/" + kBundleName, error);
    ASSERT_TRUE(module) << error;
    Instance plugin = Create(*module, &host);
    ASSERT_TRUE(plugin.Ok());
    IPtr<IPlugView> view = owned(plugin.controller->createView(ViewType::kEditor));
    ASSERT_TRUE(view);
    ASSERT_EQ(view->attached(nullptr, "X11EmbedWindowID"), kResultTrue);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool seeded = false;
    while (!seeded && std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        seeded = HoldsFileNamed(scratch / "root", "DefaultChords.vqCHRD");
    }
    EXPECT_TRUE(seeded) << "the data folder was not filled from the installed bundle";
    view->removed();
    view = nullptr;
    Terminate(plugin);
    module.reset();
}

// Ardour's headless tools never scan VST3 plug-ins (only its window program does, through this scanner), so
// the scanner is as far as Ardour reaches without a display. It is not a build dependency: absent, the case
// skips.
TEST_F(PluginInstall, ArdoursScannerFindsTheInstalledInstrument)
{
    const std::string scanner = "/usr/lib/ardour7/ardour-vst3-scanner";
    if (access(scanner.c_str(), X_OK) != 0) GTEST_SKIP() << "Ardour 7 is not installed";
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a host built without the sanitizer cannot load this build's bundle";
#endif
    ASSERT_TRUE(scratch.Ok());
    ASSERT_EQ(Install(VQ_VST3_BUNDLE, vst3), 0);
    ScopedEnv home{"HOME", scratch / "home"};
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv libraries{"LD_LIBRARY_PATH", std::string("/usr/lib/ardour7")};
    std::string output;
    const int status = test_support::RunProgramCapturing({scanner, "-v", vst3 + "/" + kBundleName},
                                                         scratch / "scan.txt", &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("Found Plugin: Velquor 6"), std::string::npos) << output;
    EXPECT_NE(output.find("uid=\"0DE7AEF2DE004E4F536F727656513630\""), std::string::npos) << output;
    EXPECT_NE(output.find("category=\"Instrument|Synth\""), std::string::npos) << output;
    EXPECT_NE(output.find("n_outputs=\"2\""), std::string::npos) << output;
    EXPECT_NE(output.find("kEvent dir: kOutput type: kMain n_busses: 16"), std::string::npos) << output;
}

} // namespace
