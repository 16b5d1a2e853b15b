// The editor's start: construction on the headless platform through the whole start-up job with every
// default library from a data folder that sits in the page cache (seeded and started once before timing).
// Goal: under 300 ms. The shutdown between two starts is not timed.
#include "editor/EditorShutdown.h"
#include "editor/StartupLog.h"
#include "editor/TESKEditor.h"
#include "framework/PApplication.h"
#include "platform/kit/HeadlessPlatform.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

class StartupFolder
{
public:
    StartupFolder()
    {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/vq-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) fRoot = pattern;
        ::setenv("VELQUOR_DATA_ROOT", fRoot.c_str(), 1);
        ::setenv("VELQUOR_BUNDLED_DATA", VQ_BUNDLED_DATA_DIR, 1);
    }
    ~StartupFolder()
    {
        std::error_code error;
        if (!fRoot.empty()) std::filesystem::remove_all(fRoot, error);
    }

private:
    std::string fRoot;
};

// One start, timed when state is given, and the shutdown outside the timing.
void StartAndStop(benchmark::State* state)
{
    auto* editor = new TESKEditor(nullptr, nullptr, nullptr, nullptr);
    editor->RunStartupJob(nullptr);
    if (state != nullptr) state->PauseTiming();
    ShutDownEditor(editor);
    RemoveStartupLogCallback();
    if (state != nullptr) state->ResumeTiming();
}

void BM_EditorStartup(benchmark::State& state)
{
    StartupFolder folder;
    HeadlessPlatform platform;
    Platform::SetCurrent(&platform);
    {
        PApplication application("", false);
        application.ChooseDataFolder();
        application.LoadSettings(application.DefaultSettingsPath().String());
        // Seeds the folder and pages everything in.
        StartAndStop(nullptr);
        for (auto _ : state)
            StartAndStop(&state);
    }
    Platform::SetCurrent(nullptr);
}
BENCHMARK(BM_EditorStartup)->Unit(benchmark::kMillisecond);

} // namespace
