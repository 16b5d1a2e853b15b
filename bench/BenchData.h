// Where the benchmarks find the checkout's data, and how a benchmark reports data it cannot find. "make
// bench" names the checkout in VQ_SOURCE_DIR; a benchmark run by hand finds it from the working folder or, in
// a build that kept absolute source paths, from this file's place. A missing file stops that benchmark with
// an error naming the path, and the whole run ends with a failing exit status (BenchMain.cpp): a timing left
// out because a path was wrong must not pass for a clean run.
#pragma once

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

inline std::atomic<int> gBenchMissingData{0};

inline std::filesystem::path BenchSourceFile(const std::filesystem::path& relative)
{
    if (const char* source = std::getenv("VQ_SOURCE_DIR"); source != nullptr && *source != 0)
        return std::filesystem::path(source) / relative;
    std::error_code error;
    if (std::filesystem::exists(relative, error)) return std::filesystem::absolute(relative, error);
    return std::filesystem::absolute(std::filesystem::path(__FILE__).parent_path().parent_path() / relative,
                                     error);
}

// Marks the run failed and stops this benchmark with a message that says what was looked for and where.
inline void BenchDataMissing(benchmark::State& state, const std::filesystem::path& path, const char* what)
{
    gBenchMissingData.fetch_add(1);
    const std::string message = std::string(what) + " missing: cannot read " + path.string() +
                                " (set VQ_SOURCE_DIR to the source checkout)";
    state.SkipWithError(message.c_str());
}
