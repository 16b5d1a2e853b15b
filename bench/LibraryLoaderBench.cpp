// Loading every default library at start-up from a seeded data folder that sits in the page cache (the
// folder is seeded and loaded once before timing). Goal: under 150 ms for the whole load. Each counter is
// the time of one step in microseconds, from its loading line to the next step's.
#include "loader/DataFolderSeeding.h"
#include "loader/LibraryLoader.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace
{

class SeededFolder
{
public:
    SeededFolder()
    {
        std::string pattern = std::filesystem::temp_directory_path().string() + "/vq-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) return;
        fRoot = pattern;
        fDataFolder = fRoot + "/VelquorV6";
        SeedDataFolder(VQ_BUNDLED_DATA_DIR, fDataFolder);
    }
    ~SeededFolder()
    {
        std::error_code error;
        if (!fRoot.empty()) std::filesystem::remove_all(fRoot, error);
    }
    const std::string& DataFolder() const { return fDataFolder; }

private:
    std::string fRoot;
    std::string fDataFolder;
};

void BM_LoadAllDefaultLibraries(benchmark::State& state)
{
    SeededFolder folder;
    using Clock = std::chrono::steady_clock;
    std::map<std::string, double> stepMicros;
    std::string step;
    Clock::time_point stepStart;
    auto mark = [&](const std::string& next)
    {
        const Clock::time_point now = Clock::now();
        if (!step.empty())
            stepMicros[step] += std::chrono::duration<double, std::micro>(now - stepStart).count();
        step = next;
        stepStart = now;
    };
    // Steps are told apart by their splash detail; the three without one fold into the step before.
    const SplashProgressCallback splash = [&](const char*, const char* detail, const char*)
    {
        if (std::string(detail) != "-") mark(detail);
    };
    // Page everything in once, so that the timed loads read from memory.
    LoadAllLibraries(folder.DataFolder().c_str(), {}, {});
    UnloadAllLibraries();
    for (auto _ : state)
    {
        LoadAllLibraries(folder.DataFolder().c_str(), {}, splash);
        mark("");
        state.PauseTiming();
        UnloadAllLibraries();
        state.ResumeTiming();
    }
    for (const auto& [name, micros] : stepMicros)
        state.counters[name + " us"] = benchmark::Counter(micros, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LoadAllDefaultLibraries)->Unit(benchmark::kMillisecond);

} // namespace
