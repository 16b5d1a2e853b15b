// Installing the bundle where hosts look: the install script copies the built bundle with its default data
// into a VST3 folder, replaces an older copy whole, refuses what is not a built bundle, and the installed
// copy, loaded from there with no environment pointing at any data, seeds a new data folder from its own.
// The bundle carries the libraries a Debian 12 system lacks and names no folder of the build or source tree:
// the SDK's validator loads the installed copy with the whole tree out of reach. Where Ardour is installed,
// its own VST3 scanner loads the installed copy as that host does.
#include "tests/plugin/VST3TestHost.h"

#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

namespace plugin_install_test
{

namespace
{
using namespace vst3_test_host;
namespace fs = std::filesystem;

const std::string kBundleName = "Velquor 6.vst3";
const std::string kLibrary = "Contents/x86_64-linux/Velquor 6.so";
const std::string kChords = "Contents/Resources/data/Chords";

// The bundle's own libraries, beside its module.
const std::string kOnnxRuntime = "Contents/x86_64-linux/libonnxruntime.so.1";
// The send bus module, which FluidSynth loads for the synthesisers' one reverb and chorus.
const std::string kSendBus = "Contents/x86_64-linux/velquor-send-bus.so";

// The source tree (the install script's) and the build tree (the bundle's).
std::string SourceTree()
{
    return fs::path(VQ_INSTALL_VST3_SCRIPT).parent_path().parent_path().string();
}
std::string BuildTree()
{
    return fs::path(VQ_VST3_BUNDLE).parent_path().string();
}

// What a tool printed to its standard output (and error), or "" when it could not run.
std::string Printed(const std::vector<std::string>& args, const std::string& scratchFile)
{
    std::string output;
    if (test_support::RunProgramCapturing(args, scratchFile, &output) != 0) return "";
    return output;
}

// The search paths a module's dynamic section names (RPATH and RUNPATH), as readelf prints them.
std::vector<std::string> SearchPaths(const std::string& library, const std::string& scratchFile)
{
    std::vector<std::string> paths;
    std::istringstream lines(Printed({"readelf", "-d", library}, scratchFile));
    for (std::string line; std::getline(lines, line);)
    {
        if (line.find("(RPATH)") == std::string::npos && line.find("(RUNPATH)") == std::string::npos)
            continue;
        const size_t open = line.find('[');
        const size_t close = line.rfind(']');
        if (open != std::string::npos && close != std::string::npos && close > open)
            paths.push_back(line.substr(open + 1, close - open - 1));
    }
    return paths;
}

bool HasDebugInfo(const std::string& library, const std::string& scratchFile)
{
    return Printed({"readelf", "-S", "-W", library}, scratchFile).find(".debug_info") != std::string::npos;
}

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

// Copied or installed, the bundle finds its libraries beside its module and nowhere else; the install keeps
// the files' times (hosts cache their scans by a module's time), and --strip-debug leaves the installed
// module without its debug information but with the build's time.
TEST_F(PluginInstall, TheBundleCarriesItsLibrariesNamesNoFolderOfTheTreeAndKeepsItsTimes)
{
    ASSERT_TRUE(scratch.Ok());
    const std::string built = std::string(VQ_VST3_BUNDLE) + "/" + kLibrary;
    EXPECT_TRUE(fs::is_regular_file(std::string(VQ_VST3_BUNDLE) + "/" + kOnnxRuntime));
    EXPECT_TRUE(fs::is_regular_file(std::string(VQ_VST3_BUNDLE) + "/" + kSendBus));
    EXPECT_EQ(SearchPaths(built, scratch / "readelf.txt"), std::vector<std::string>{"$ORIGIN"});

    ASSERT_EQ(Install(VQ_VST3_BUNDLE, vst3), 0);
    const std::string installed = vst3 + "/" + kBundleName;
    for (const std::string& file : {kLibrary, kOnnxRuntime, kSendBus})
    {
        ASSERT_TRUE(fs::is_regular_file(installed + "/" + file)) << file;
        EXPECT_EQ(fs::last_write_time(installed + "/" + file),
                  fs::last_write_time(std::string(VQ_VST3_BUNDLE) + "/" + file))
            << file;
    }
    const std::string dynamic =
        Printed({"readelf", "-d", installed + "/" + kLibrary}, scratch / "readelf.txt");
    ASSERT_FALSE(dynamic.empty()) << "readelf did not run";
    EXPECT_EQ(dynamic.find(SourceTree()), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find(BuildTree()), std::string::npos) << dynamic;
    // ONNX Runtime travels in the bundle but is loaded only when a model is first opened, from beside the
    // module.
    EXPECT_EQ(dynamic.find("[libonnxruntime.so.1]"), std::string::npos) << dynamic;
    // Nor does a host load libcurl with the plug-in: it comes when the plug-in first goes on the network.
    EXPECT_EQ(dynamic.find("[libcurl"), std::string::npos) << dynamic;

    const bool builtWithDebugInfo = HasDebugInfo(built, scratch / "sections.txt");
    ASSERT_EQ(test_support::RunProgram({VQ_INSTALL_VST3_SCRIPT, "--strip-debug", VQ_VST3_BUNDLE, vst3}), 0);
    EXPECT_FALSE(HasDebugInfo(installed + "/" + kLibrary, scratch / "sections.txt"));
    EXPECT_EQ(HasDebugInfo(built, scratch / "sections.txt"), builtWithDebugInfo)
        << "the build's copy changed";
    if (builtWithDebugInfo)
    {
        EXPECT_LT(fs::file_size(installed + "/" + kLibrary), fs::file_size(built));
    }
    EXPECT_EQ(fs::last_write_time(installed + "/" + kLibrary), fs::last_write_time(built));
    EXPECT_EQ(SearchPaths(installed + "/" + kLibrary, scratch / "readelf.txt"),
              std::vector<std::string>{"$ORIGIN"});
}

// Runs a program in a mount namespace of its own, with empty folders mounted over the build and source trees.
// False (the case then skips) when no such namespace can be made here.
bool RunWithTheTreeHidden(const std::vector<std::string>& program, const std::string& outputFile, int* status,
                          std::string* output)
{
    // Hidden in that order: the build tree may lie inside the source tree.
    const std::string script = "mount -t tmpfs none \"$1\" && mount -t tmpfs none \"$2\" || exit 97; "
                               "if [ -e \"$3\" ]; then echo 'the tree is still there'; exit 98; fi; "
                               "shift 3; exec \"$@\"";
    std::vector<std::string> hidden = {"sh", "-c", script, "sh", BuildTree(), SourceTree(), VQ_VST3_BUNDLE};
    hidden.insert(hidden.end(), program.begin(), program.end());
    // As we are, else as root of a user namespace of our own.
    for (const std::vector<std::string>& prefix :
         {std::vector<std::string>{"unshare", "-m"}, std::vector<std::string>{"unshare", "-r", "-m"}})
    {
        std::vector<std::string> run = prefix;
        run.insert(run.end(), hidden.begin(), hidden.end());
        *status = test_support::RunProgramCapturing(run, outputFile, output);
        if (*status != 97 && *status != -1 && output->find("unshare:") != 0) return true;
    }
    return false;
}

// The installed copy loads as a host loads it while the build and source trees cannot be reached at all: the
// SDK's validator (copied out of the tree first) and, where Ardour is installed, its scanner.
TEST_F(PluginInstall, TheInstalledCopyLoadsWithTheTreeOutOfReach)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const bool sanitized = true;
#else
    const bool sanitized = false;
#endif
    ASSERT_TRUE(scratch.Ok());
    for (const std::string& tree : {SourceTree(), BuildTree()})
        if (scratch.Path().rfind(tree + "/", 0) == 0)
            GTEST_SKIP() << "the scratch folder lies inside " << tree;
    ASSERT_EQ(Install(VQ_VST3_BUNDLE, scratch / "home/.vst3"), 0);
    const std::string validator = scratch / "validator";
    fs::copy_file(VQ_VST3_VALIDATOR, validator);
    const std::string installed = scratch / ("home/.vst3/" + kBundleName);
    ScopedEnv home{"HOME", scratch / "home"};
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv noBundle{"VELQUOR_BUNDLED_DATA", std::nullopt};
    ScopedEnv noLibraries{"LD_LIBRARY_PATH", std::nullopt};

    int status = 0;
    std::string output;
    if (!RunWithTheTreeHidden({validator, installed}, scratch / "validator.txt", &status, &output))
        GTEST_SKIP() << "no private mount namespace can be made here: " << output;
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("TestSuite : Velquor 6"), std::string::npos) << output;
    EXPECT_NE(output.find(" 0 tests failed"), std::string::npos) << output;

    const std::string scanner = "/usr/lib/ardour7/ardour-vst3-scanner";
    if (access(scanner.c_str(), X_OK) != 0 || sanitized) return;
    ScopedEnv libraries{"LD_LIBRARY_PATH", std::string("/usr/lib/ardour7")};
    ASSERT_TRUE(RunWithTheTreeHidden({scanner, "-v", installed}, scratch / "scan.txt", &status, &output));
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("Found Plugin: Velquor 6"), std::string::npos) << output;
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
} // namespace plugin_install_test
