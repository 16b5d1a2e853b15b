// The playback hub's block as a host drives it (live input, MIDI, then sound): a 16-track song, eight tracks
// of MIDI output and eight on the General MIDI font, eighth notes in chords, looping, at 48 kHz in blocks of
// 64, 480 and 2048 frames.
//
// Each block is timed on its own; the counters give the worst and the median block, and both as a share of
// the block's real-time budget (frames / 48000 s). Target: under 10 %. The blocks run in the audio threads'
// scheduling class when the system grants it ("fifo" 1).
//
// Beside the wall-clock figures each block's thread CPU time is kept ("cpu_" counters): on a shared machine a
// block's wall time also holds whatever ran on the core meanwhile, while its CPU time is the block's own
// work. The first block after set-up is reported on its own ("cpu_first_of_budget"): set-up prepares the
// synthesiser (SF2Roster::PrepareRendering, so its buffers are in memory), but the block still starts the
// song's first chord on cold caches. The second argument 0 plays all sixteen tracks to MIDI output, leaving
// the synthesiser out: on every eighth the song starts 24 sound-font notes in one block, and
// ChordOnsetBench.cpp shows what that burst costs libfluidsynth itself.
#include "bench/HubBenchPlayer.h"
#include "bench/RealTimeSection.h"
#include "bench/ThreadCpuTime.h"
#include "playback/SF2Roster.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

namespace
{
using namespace hub_bench;

void BM_HubBlock16Tracks(benchmark::State& state)
{
    const int32_t frames = static_cast<int32_t>(state.range(0));
    const auto parts = static_cast<int32_t>(state.range(2));
    HubBenchPlayer player(frames, state.range(1) != 0, parts);
    if (!player.Ok())
    {
        state.SkipWithError("the General MIDI font is missing");
        return;
    }
    std::vector<double> blockMicros;
    std::vector<double> blockCpuMicros;
    const bench_support::RealTimeSection realTime;
    for (auto _ : state)
    {
        const double cpuStart = ThreadCpuMicros();
        const auto start = std::chrono::steady_clock::now();
        player.Process();
        const auto end = std::chrono::steady_clock::now();
        blockCpuMicros.push_back(ThreadCpuMicros() - cpuStart);
        blockMicros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        benchmark::DoNotOptimize(player.Left().data());
        realTime.Breathe();
    }
    // The first block starts the song's first chord on cold caches; the worst of the blocks after it is
    // what a running song meets.
    const double worstAfterFirst =
        blockMicros.size() > 1 ? *std::max_element(blockMicros.begin() + 1, blockMicros.end()) : 0.0;
    std::sort(blockMicros.begin(), blockMicros.end());
    const double budget = frames * 1e6 / kHubRate;
    state.counters["cpu_first_of_budget"] = blockCpuMicros.front() / budget;
    blockCpuMicros.erase(blockCpuMicros.begin());
    std::sort(blockCpuMicros.begin(), blockCpuMicros.end());
    if (!blockCpuMicros.empty())
    {
        state.counters["cpu_worst_of_budget"] = blockCpuMicros.back() / budget;
        state.counters["cpu_median_of_budget"] = blockCpuMicros[blockCpuMicros.size() / 2] / budget;
    }
    const double worst = blockMicros.back();
    const double median = blockMicros[blockMicros.size() / 2];
    // The worst block is whatever the scheduler did to this thread once; the 99.9th percentile is the hub's.
    const double p999 = blockMicros[std::min(blockMicros.size() - 1, blockMicros.size() * 999 / 1000)];
    state.counters["worst_us"] = worst;
    state.counters["median_us"] = median;
    state.counters["worst_of_budget"] = worst / budget;
    state.counters["worst_after_first_of_budget"] = worstAfterFirst / budget;
    state.counters["median_of_budget"] = median / budget;
    state.counters["p999_of_budget"] = p999 / budget;
    state.counters["fifo"] = realTime.Granted() ? 1 : 0;
}
BENCHMARK(BM_HubBlock16Tracks)
    ->ArgsProduct({{64, 480, 2048}, {1, 0}, {1, SF2Roster::MachineParts()}})
    ->ArgNames({"frames", "synth", "parts"})
    ->Unit(benchmark::kMicrosecond);

} // namespace
