// The hub's small block on a machine busy with other work: the 64-frame hub block with the 16-track song
// (HubBenchPlayer.h) and FluidSynth alone on the same notes on one synthesiser (FluidSynthAloneSong.h, dry
// as the hub plays), in one run, the one first in every other block, so that both meet the same load and the
// same caches. bench/busy-build-load runs it beside a fixed load (a from-scratch build of the project on
// cores of its own); alone it measures the quiet machine.
//
// A block of the hub waits for the slowest of the threads its synthesisers render on, and a busy machine
// delays some thread now and then; FluidSynth alone runs on one. So the figures are the worst block after
// the first (the first starts the song on cold caches), the 99.9th percentile and the median, each in wall
// time and in the timing thread's processor time ("cpu_"), the hub's beside FluidSynth's ("fluid_") and as
// their ratio ("_vs_fluid"). Both run in the audio threads' scheduling class when the system grants it
// ("fifo" 1). The argument "parts" is the synthesisers the hub's roster spreads its channels over.
#include "bench/FluidSynthAloneSong.h"
#include "bench/HubBenchPlayer.h"
#include "bench/RealTimeSection.h"
#include "bench/ThreadCpuTime.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace
{
using namespace hub_bench;

struct BlockTimes
{
    std::vector<double> wall;
    std::vector<double> cpu;

    template <typename Block> void Time(Block&& block)
    {
        const double cpuStart = ThreadCpuMicros();
        const auto start = std::chrono::steady_clock::now();
        block();
        const auto end = std::chrono::steady_clock::now();
        cpu.push_back(ThreadCpuMicros() - cpuStart);
        wall.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
};

struct Figures
{
    double median = 0.0;
    double p999 = 0.0;
    double worstAfterFirst = 0.0;
};

Figures Summarise(std::vector<double> micros)
{
    Figures figures;
    if (micros.size() < 2) return figures;
    figures.worstAfterFirst = *std::max_element(micros.begin() + 1, micros.end());
    std::sort(micros.begin(), micros.end());
    figures.median = micros[micros.size() / 2];
    figures.p999 = micros[std::min(micros.size() - 1, micros.size() * 999 / 1000)];
    return figures;
}

void Report(benchmark::State& state, const std::string& clock, const Figures& hub, const Figures& alone,
            double budget)
{
    state.counters[clock + "median_of_budget"] = hub.median / budget;
    state.counters[clock + "p999_of_budget"] = hub.p999 / budget;
    state.counters[clock + "worst_of_budget"] = hub.worstAfterFirst / budget;
    state.counters[clock + "fluid_median_of_budget"] = alone.median / budget;
    state.counters[clock + "fluid_p999_of_budget"] = alone.p999 / budget;
    state.counters[clock + "fluid_worst_of_budget"] = alone.worstAfterFirst / budget;
    state.counters[clock + "median_vs_fluid"] = hub.median / alone.median;
    state.counters[clock + "p999_vs_fluid"] = hub.p999 / alone.p999;
    state.counters[clock + "worst_vs_fluid"] = hub.worstAfterFirst / alone.worstAfterFirst;
}

void BM_HubBlockBesideFluidSynth(benchmark::State& state)
{
    const auto frames = static_cast<int32_t>(state.range(0));
    const auto parts = static_cast<int32_t>(state.range(1));
    HubBenchPlayer hub(frames, true, parts);
    FluidSynthAloneSong alone(frames, false);
    if (!hub.Ok() || !alone.Ok())
    {
        state.SkipWithError("the General MIDI font is missing");
        return;
    }
    BlockTimes hubTimes;
    BlockTimes aloneTimes;
    // Per hub block, whether a helper went late in it.
    std::vector<bool> hubLate;
    int64_t position = 0;
    const bench_support::RealTimeSection realTime;
    for (auto _ : state)
    {
        auto hubBlock = [&]
        {
            const int64_t late = hub.Roster().LateHelperRuns();
            hubTimes.Time([&] { hub.Process(); });
            hubLate.push_back(hub.Roster().LateHelperRuns() != late);
        };
        auto aloneBlock = [&] { aloneTimes.Time([&] { alone.Play(position); }); };
        if (position / frames % 2 == 0)
        {
            hubBlock();
            aloneBlock();
        }
        else
        {
            aloneBlock();
            hubBlock();
        }
        benchmark::DoNotOptimize(hub.Left().data());
        benchmark::DoNotOptimize(alone.Left().data());
        position += frames;
        realTime.Breathe();
    }
    const double budget = frames * 1e6 / kHubRate;
    Report(state, "", Summarise(hubTimes.wall), Summarise(aloneTimes.wall), budget);
    // How often a block took over half its budget, and the processor time of the worst: a worst block far
    // over its processor time is one whose thread the system held up, which meets both sides alike.
    auto overHalf = [&](const std::vector<double>& micros)
    {
        return static_cast<double>(
            std::count_if(micros.begin() + 1, micros.end(), [&](double m) { return m > budget / 2; }));
    };
    auto worstCpu = [&](const BlockTimes& times)
    {
        const auto worst = std::max_element(times.wall.begin() + 1, times.wall.end());
        return times.cpu[static_cast<size_t>(worst - times.wall.begin())] / budget;
    };
    if (hubTimes.wall.size() > 1)
    {
        state.counters["over_half_budget"] = overHalf(hubTimes.wall);
        state.counters["fluid_over_half_budget"] = overHalf(aloneTimes.wall);
        state.counters["worst_block_cpu_of_budget"] = worstCpu(hubTimes);
        state.counters["fluid_worst_block_cpu_of_budget"] = worstCpu(aloneTimes);
    }
    Report(state, "cpu_", Summarise(hubTimes.cpu), Summarise(aloneTimes.cpu), budget);
    state.counters["synthesisers"] = hub.Roster().Synthesisers();
    // Runs a block of the hub went on without, one of its helpers late, and whether the worst block after
    // the first was one of them (its wait then was the longest helper wait).
    state.counters["late_runs"] = static_cast<double>(hub.Roster().LateHelperRuns());
    if (hubTimes.wall.size() > 1)
    {
        const auto worst = std::max_element(hubTimes.wall.begin() + 1, hubTimes.wall.end());
        state.counters["worst_late"] = hubLate[static_cast<size_t>(worst - hubTimes.wall.begin())] ? 1 : 0;
    }
    state.counters["fifo"] = realTime.Granted() ? 1 : 0;
}
// Two passes of the song's eight bars, for each number of synthesisers the roster may spread over.
BENCHMARK(BM_HubBlockBesideFluidSynth)
    ->ArgNames({"frames", "parts"})
    ->ArgsProduct({{64}, benchmark::CreateDenseRange(1, SF2Roster::kMaxParts, 1)})
    ->Iterations(2 * kSongFrames / 64)
    ->Unit(benchmark::kMicrosecond);

} // namespace
