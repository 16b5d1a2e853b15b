// The per-block cost of a hosted instrument in the standalone: our own Velquor bundle loaded as a VST3
// instance, started at 48 kHz, fed a chord every few blocks and rendered block by block at 256 frames as the
// render thread does (event conversion, process context, process call, mix).
//
// Each block is timed on its own; the counters give the median and the worst block as a share of the block's
// real-time budget (256 / 48000 s). Run it on its own (--benchmark_filter=HostedBlock): the bundle serves one
// instance per process, and another benchmark's instance would leave this one inert.
#include "bench/RealTimeSection.h"
#include "standalone/hosting/HostedRenderBuffers.h"
#include "standalone/hosting/VST3Plugin.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace
{
constexpr int32_t kHostedBlock = 256;
constexpr double kHostedRate = 48000.0;

void BM_HostedBlockVelquorBundle(benchmark::State& state)
{
    char folder[] = "/tmp/vq-hosted-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
    {
        state.SkipWithError("no scratch folder");
        return;
    }
    setenv("VELQUOR_DATA_ROOT", folder, 1);
    setenv("VELQUOR_BUNDLED_DATA", VQ_BUNDLED_DATA_DIR, 1);
    auto plugin = std::make_unique<VST3Plugin>(VQ_VST3_BUNDLE, false);
    if (plugin->GetStatus() != 0)
    {
        state.SkipWithError("the bundle did not load");
        return;
    }
    plugin->Start(static_cast<int32_t>(kHostedRate), kHostedBlock);
    auto buffers = std::make_unique<HostedRenderBuffers>();
    std::vector<float> left(kHostedBlock), right(kHostedBlock);
    std::vector<double> micros;
    int64_t position = 0;
    int64_t block = 0;
    {
        const bench_support::RealTimeSection realTime;
        for (auto _ : state)
        {
            // A chord every 32 blocks, released 16 blocks later.
            if (block % 32 == 0)
                for (uint8_t note : {uint8_t(60), uint8_t(64), uint8_t(67)})
                    plugin->TimedEvents().Insert({0, 0, note, 100, 0, 0, position + 10});
            if (block % 32 == 16) plugin->TimedEvents().Insert({0xB0, 0, 123, 0, 0, 0, position});
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            const auto start = std::chrono::steady_clock::now();
            plugin->BlockEvents().SetBaseTime(position);
            plugin->RenderBlock(*buffers, position, kHostedBlock, left.data(), right.data(), nullptr);
            const auto end = std::chrono::steady_clock::now();
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
            benchmark::DoNotOptimize(left.data());
            position += kHostedBlock;
            ++block;
        }
    }
    plugin->Suspend();
    plugin.reset();
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    const double budget = kHostedBlock / kHostedRate * 1e6;
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["worst_us"] = micros.back();
    state.counters["median_pct"] = 100.0 * micros[micros.size() / 2] / budget;
    state.counters["p999_pct"] =
        100.0 * micros[std::min(micros.size() - 1, micros.size() * 999 / 1000)] / budget;
}
} // namespace

BENCHMARK(BM_HostedBlockVelquorBundle)->Iterations(20000)->Unit(benchmark::kMicrosecond);
