// The benchmark program's entry: Google Benchmark's own, except that a benchmark which could not find its
// data fails the run instead of leaving a gap in the table that reads like a skip.
#include "BenchData.h"

#include <benchmark/benchmark.h>

#include <cstdio>

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (const int missing = gBenchMissingData.load(); missing > 0)
    {
        std::fprintf(stderr,
                     "velquor_bench: %d benchmark(s) could not find their data (see ERROR OCCURRED above)\n",
                     missing);
        return 1;
    }
    return 0;
}
