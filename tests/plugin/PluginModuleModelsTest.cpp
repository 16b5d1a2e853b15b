// The local generator's models end with the plug-in module: a host's unload (ModuleExit, then the module's
// end) releases whatever an editor loaded, and a module started again may load them again.
#include "ai/midigen/MIDIGenModels.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <unistd.h>

// The module's own start and end, which the SDK's ModuleEntry and ModuleExit call.
bool InitModule();
bool DeinitModule();

namespace
{

bool LoadTinyModels()
{
    const std::string folder = VQ_MIDIGEN_MODELS_DIR;
    const std::string base = folder + "/base.ort", token = folder + "/token.ort";
    return LoadMIDIGenModels(base.c_str(), token.c_str(), nullptr) != nullptr;
}

// Each check's own exit status, so that the parent says which failed.
int ModuleLifeWithModels()
{
    if (!InitModule()) return 10;
    if (!LoadTinyModels() || LiveMIDIGenModels() != 1) return 11;
    if (!DeinitModule()) return 12;
    if (LoadedMIDIGenModels() != nullptr || LiveMIDIGenModels() != 0) return 13;
    try
    {
        LoadTinyModels();
        return 14;
    }
    catch (const std::runtime_error& e)
    {
        if (std::string(e.what()) != kMIDIGenModelsEnded) return 15;
    }
    // Loaded again into the same process, which keeps the module's statics (it is never unmapped).
    if (!InitModule()) return 16;
    if (!LoadTinyModels()) return 17;
    if (!DeinitModule() || LiveMIDIGenModels() != 0) return 18;
    return 0;
}

} // namespace

// In a process of its own: the module's end takes the process's shared plug-in objects with it.
TEST(PluginModuleModelsDeathTest, TheModulesEndReleasesLoadedModelsAndAModuleStartedAgainLoadsThem)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(ModuleLifeWithModels()), testing::ExitedWithCode(0), "");
}
