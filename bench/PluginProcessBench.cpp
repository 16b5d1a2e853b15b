// The plug-in's process call as a host makes it: the bundle loaded by path through the SDK's hosting classes,
// its editor started with the hub benchmarks' 16-track song as the host's state, and the host's transport
// playing at 48 kHz in blocks of 512 frames.
//
// Each block is timed on its own; the counters give the median and the worst block, and both as a share of
// the block's real-time budget (512 / 48000 s). Target: under 1 %. The blocks run in the audio threads'
// scheduling class when the system grants it ("fifo" 1).
#include "bench/HubBenchSong.h"
#include "bench/RealTimeSection.h"
#include "framework/PBuffer.h"
#include "platform/vst/PlugByteChunk.h"
#include "plugin/PluginStateChunk.h"

#include "tests/plugin/VST3TestHost.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

namespace
{
using namespace vst3_test_host;

constexpr int32 kPluginBlock = 512;

bool HoldsBenchSong(const std::vector<uint8_t>& state)
{
    const ParsedStateChunk parsed = ParseStateChunk(state, 0);
    if (parsed.result <= 0 || parsed.stateLength == 0) return false;
    PBuffer body = PBuffer::Borrow(state.data() + parsed.stateStart, parsed.stateLength);
    Song song;
    return song.Unflatten(&body) == 0 && song.GetTrackCount() >= hub_bench::kHubTracks;
}

void BM_PluginProcess16Tracks(benchmark::State& state)
{
    char folder[] = "/tmp/vq-plugin-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
    {
        state.SkipWithError("no scratch folder");
        return;
    }
    setenv("VELQUOR_DATA_ROOT", folder, 1);
    setenv("VELQUOR_BUNDLED_DATA", VQ_BUNDLED_DATA_DIR, 1);
    {
        std::string error;
        VST3::Hosting::Module::Ptr module = VST3::Hosting::Module::create(BundlePath(), error);
        HostApplication host;
        Instance plugin = module ? Create(*module, &host) : Instance{};
        if (!plugin.Ok())
        {
            state.SkipWithError(("the bundle did not load: " + error).c_str());
            return;
        }
        auto song = hub_bench::HubBenchSong();
        PBuffer body;
        song->FlattenBinary(&body);
        IByteChunk chunk;
        AppendStateChunk(chunk, StateGeometry{1260, 600, 0, 0},
                         std::span<const uint8_t>(body.Data(), static_cast<size_t>(body.Length())));
        SetState(plugin, std::vector<uint8_t>(chunk.Bytes().begin(), chunk.Bytes().end()));
        IPtr<IPlugView> view = owned(plugin.controller->createView(ViewType::kEditor));
        view->attached(nullptr, "X11EmbedWindowID");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!HoldsBenchSong(GetState(plugin)) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        StartProcessing(plugin, kPluginBlock);

        // The editor renders the restored song's phrases after it became current: the host starts again until
        // the song sounds.
        Block block(kPluginBlock);
        for (int attempt = 0; attempt < 600; ++attempt)
        {
            block.SetTransport(false, 0, 0);
            block.outputEvents.clear();
            plugin.processor->process(block.data);
            block.SetTransport(true, 0, 0);
            block.outputEvents.clear();
            plugin.processor->process(block.data);
            if (block.outputEvents.getEventCount() > 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (block.outputEvents.getEventCount() == 0)
        {
            state.SkipWithError("the song never sounded");
            return;
        }

        std::vector<double> blockMicros;
        int64 position = kPluginBlock;
        int64_t events = 0;
        std::optional<bench_support::RealTimeSection> realTime(std::in_place);
        for (auto _ : state)
        {
            block.SetTransport(true, position, static_cast<double>(position) / 24000.0);
            block.outputEvents.clear();
            const auto start = std::chrono::steady_clock::now();
            plugin.processor->process(block.data);
            const auto end = std::chrono::steady_clock::now();
            blockMicros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
            events += block.outputEvents.getEventCount();
            realTime->Breathe();
            benchmark::DoNotOptimize(block.left.data());
            // Round the song's eight bars, as a host loop would.
            position = (position + kPluginBlock) % (hub_bench::kHubBars * 4 * 24000);
        }
        const bool fifo = realTime->Granted();
        realTime.reset();
        StopProcessing(plugin);
        view->removed();
        view = nullptr;
        Terminate(plugin);

        std::sort(blockMicros.begin(), blockMicros.end());
        const double budget = kPluginBlock * 1e6 / 48000.0;
        state.counters["events_per_block"] =
            static_cast<double>(events) / static_cast<double>(blockMicros.size());
        state.counters["median_us"] = blockMicros[blockMicros.size() / 2];
        state.counters["worst_us"] = blockMicros.back();
        state.counters["median_of_budget"] = blockMicros[blockMicros.size() / 2] / budget;
        state.counters["worst_of_budget"] = blockMicros.back() / budget;
        state.counters["fifo"] = fifo ? 1 : 0;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(BM_PluginProcess16Tracks)->Unit(benchmark::kMicrosecond)->Iterations(20000);

} // namespace
