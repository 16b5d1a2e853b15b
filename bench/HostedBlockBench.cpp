// The per-block cost of a hosted instrument in the standalone, rendered block by block at 256 frames and
// 48 kHz as the render thread does (event conversion, the plug-in's own process call, the mix): our own
// Velquor bundle as a VST3 instance, and Debian's Kars (dpf-plugins-vst) as a VST2 instance beside it. Each
// is fed a chord every few blocks, released later with an all-notes-off.
//
// Each block is timed on its own; the counters give the median and the worst block as a share of the block's
// real-time budget (256 / 48000 s). Run them on their own (--benchmark_filter=HostedBlock): the bundle serves
// one instance per process, and another benchmark's instance would leave this one inert.
//
// BM_HostedBlock16Tracks is the standalone's whole block with a hosted instrument that sounds: the hub's
// 16-track song, every track playing on one instance of Kars loaded through the standalone's hosted
// instruments, rendered by the playback hub as the render thread calls it (our own bundle plays no song of
// its own when hosted, so it would time a silent instrument). The counters give the median, the 99.9th
// percentile and the worst block; "peak" shows that the instrument sounded. Target: under 5 % of the budget.
#include "bench/HubBenchSong.h"
#include "bench/RealTimeSection.h"
#include "framework/PApplication.h"
#include "model/song/SongRenderWorker.h"
#include "playback/AudioRenderer.h"
#include "playback/HostBlockDriver.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/HostedRenderBuffers.h"
#include "standalone/hosting/VST2Plugin.h"
#include "standalone/hosting/VST3Plugin.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace
{
constexpr int32_t kHostedBlock = 256;
constexpr double kHostedRate = 48000.0;
constexpr const char* kKars = "/usr/lib/vst/Kars-vst.so";

bool MakeScratchRoot()
{
    char folder[] = "/tmp/vq-hosted-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) return false;
    setenv("VELQUOR_DATA_ROOT", folder, 1);
    setenv("VELQUOR_BUNDLED_DATA", VQ_BUNDLED_DATA_DIR, 1);
    return true;
}

// Renders blocks of one started instance (a VST3Plugin or a VST2Plugin: both have the same block interface)
// and reports the cost per block against the budget.
template <typename Plugin> void TimeBlocks(benchmark::State& state, Plugin& plugin)
{
    auto buffers = std::make_unique<HostedRenderBuffers>();
    std::vector<float> left(kHostedBlock), right(kHostedBlock);
    std::vector<double> micros;
    micros.reserve(static_cast<size_t>(state.max_iterations));
    int64_t position = 0;
    int64_t block = 0;
    float loudest = 0.0f;
    {
        const bench_support::RealTimeSection realTime;
        for (auto _ : state)
        {
            // A chord every 32 blocks, released 16 blocks later.
            if (block % 32 == 0)
                for (uint8_t note : {uint8_t(60), uint8_t(64), uint8_t(67)})
                    plugin.TimedEvents().Insert({0, 0, note, 100, 0, 0, position + 10});
            if (block % 32 == 16) plugin.TimedEvents().Insert({0xB0, 0, 123, 0, 0, 0, position});
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            const auto start = std::chrono::steady_clock::now();
            plugin.BlockEvents().SetBaseTime(position);
            plugin.RenderBlock(*buffers, position, kHostedBlock, left.data(), right.data(), nullptr);
            const auto end = std::chrono::steady_clock::now();
            micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
            benchmark::DoNotOptimize(left.data());
            for (float sample : left)
                loudest = std::max(loudest, sample < 0 ? -sample : sample);
            position += kHostedBlock;
            ++block;
        }
    }
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    const double budget = kHostedBlock / kHostedRate * 1e6;
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["worst_us"] = micros.back();
    state.counters["median_pct"] = 100.0 * micros[micros.size() / 2] / budget;
    state.counters["p999_pct"] =
        100.0 * micros[std::min(micros.size() - 1, micros.size() * 999 / 1000)] / budget;
    // Whether the instance made sound at all: a silent one times only the host's share.
    state.counters["peak"] = loudest;
}

void BM_HostedBlockVelquorBundle(benchmark::State& state)
{
    if (!MakeScratchRoot())
    {
        state.SkipWithError("no scratch folder");
        return;
    }
    auto plugin = std::make_unique<VST3Plugin>(VQ_VST3_BUNDLE, false);
    if (plugin->GetStatus() != 0)
    {
        state.SkipWithError("the bundle did not load");
        return;
    }
    plugin->Start(static_cast<int32_t>(kHostedRate), kHostedBlock);
    TimeBlocks(state, *plugin);
    plugin->Suspend();
}

void BM_HostedBlockKarsVST2(benchmark::State& state)
{
    if (access(kKars, R_OK) != 0)
    {
        state.SkipWithError("dpf-plugins-vst is not installed");
        return;
    }
    auto plugin = std::make_unique<VST2Plugin>(kKars, true);
    if (plugin->GetStatus() != 0 || !plugin->IsInstrument())
    {
        state.SkipWithError("Kars did not load as an instrument");
        return;
    }
    plugin->Start(static_cast<int32_t>(kHostedRate), kHostedBlock);
    TimeBlocks(state, *plugin);
    plugin->Suspend();
}
void BM_HostedBlock16Tracks(benchmark::State& state)
{
    if (access(kKars, R_OK) != 0)
    {
        state.SkipWithError("dpf-plugins-vst is not installed");
        return;
    }
    if (!MakeScratchRoot())
    {
        state.SkipWithError("no scratch folder");
        return;
    }
    // The hosted instruments load on the application's main thread.
    PApplication app("", false);
    app.Run();
    {
        RTSongRendererHandler hub(nullptr, hub_bench::kHubRate);
        AudioRenderer output;
        RTMidiEventHandler input(nullptr, &output, nullptr);
        HostBlockDriver driver(hub, output, &input);
        driver.SetupProcessing(hub_bench::kHubRate, kHostedBlock);
        hub.SetInternalClock(true);

        auto owned = hub_bench::HubBenchSong(false);
        Song* song = owned.get();
        HostedInstruments* instruments = HostedInstruments::Get();
        const instrument_id instance = instruments->LoadInstance(kKars, song->ContextKey(), 0);
        if (instance == 0 || instruments->GetVST2Object(instance) == nullptr)
        {
            state.SkipWithError("Kars did not load");
            app.Quit();
            return;
        }
        for (Track* track : song->tracks)
        {
            track->instrument.kind = InstrumentKind::kVSTInstrument;
            track->instrument.file = kKars;
            track->instrument.pluginInstance = instance;
        }
        hub.AttachHostedInstruments(instruments);
        SongRenderWorker worker(*song);
        song->RenderPhrases();
        auto* renderer = new RTSongRenderer(owned.release(), true, false);
        hub.AddRenderer(renderer, song);
        renderer->Prepare(0, 0, hub_bench::kHubBars * 1024, true);

        std::vector<MIDIOutputEvent> events(RTSongRendererHandler::kMaxEvents);
        std::vector<float> left(kHostedBlock), right(kHostedBlock);
        std::vector<double> micros;
        micros.reserve(static_cast<size_t>(state.max_iterations));
        HostBlock info;
        info.frames = kHostedBlock;
        float loudest = 0.0f;
        {
            const bench_support::RealTimeSection realTime;
            for (auto _ : state)
            {
                int32_t count = 0;
                const auto start = std::chrono::steady_clock::now();
                driver.Process(info, events.data(), static_cast<int32_t>(events.size()), &count, left.data(),
                               right.data());
                const auto end = std::chrono::steady_clock::now();
                micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
                benchmark::DoNotOptimize(left.data());
                for (float sample : left)
                    loudest = std::max(loudest, sample < 0 ? -sample : sample);
                realTime.Breathe();
            }
        }
        hub.AttachHostedInstruments(nullptr);
        instruments->ReleaseInstance(instance);
        if (!micros.empty())
        {
            std::sort(micros.begin(), micros.end());
            const double budget = kHostedBlock / kHostedRate * 1e6;
            state.counters["median_us"] = micros[micros.size() / 2];
            state.counters["worst_us"] = micros.back();
            state.counters["median_pct"] = 100.0 * micros[micros.size() / 2] / budget;
            state.counters["p999_pct"] =
                100.0 * micros[std::min(micros.size() - 1, micros.size() * 999 / 1000)] / budget;
            state.counters["peak"] = loudest;
        }
        // A silent instrument times only the host's share: the figures would mean nothing.
        if (loudest <= 0.0f) state.SkipWithError("the hosted instrument made no sound");
    }
    app.Quit();
}
} // namespace

BENCHMARK(BM_HostedBlock16Tracks)->Iterations(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostedBlockVelquorBundle)->Iterations(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostedBlockKarsVST2)->Iterations(20000)->Unit(benchmark::kMicrosecond);
