// The standalone's render thread: one pass after a device callback of 256 frames at 48 kHz (the block
// chosen, the hub's MIDI and sound for it with 16 tracks, eight on FluidSynth, interleaved into the ring),
// and the device callback that takes the block out again.
//
// Each pass is timed on its own; the counters give the median, the 99.9th percentile and the worst pass as a
// share of the block's real-time budget (256 / 48000 s = 5.33 ms). Target: under 5 %.
#include "bench/HubBenchSong.h"
#include "model/song/SongRenderWorker.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "standalone/audio/AudioDeviceEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace
{
using namespace hub_bench;

constexpr int32_t kDeviceFrames = 256;

void BM_AudioRenderThreadBlock(benchmark::State& state)
{
    SF2Roster roster(0.2f, false, false, nullptr, kHubRate);
    if (LoadHubBenchFont(roster) < 0)
    {
        state.SkipWithError("the General MIDI font is missing");
        return;
    }
    RTSongRendererHandler hub(&roster, kHubRate);
    AudioRenderer output;
    output.LinkToHub(&hub);
    AudioDeviceEngine::Options options;
    options.startRenderThread = false; // the benchmark's thread is the render thread
    output.AttachDevices(std::make_unique<AudioDeviceEngine>(output, AudioBackends{}, std::move(options)));
    auto* engine = static_cast<AudioDeviceEngine*>(output.Devices());
    hub.SetInternalClock(true);

    auto owned = HubBenchSong();
    Song* song = owned.get();
    SongRenderWorker worker(*song);
    song->RenderPhrases();
    auto* renderer = new RTSongRenderer(owned.release(), true, false);
    hub.AddRenderer(renderer, song);
    renderer->Prepare(0, 0, kHubBars * 1024, true);

    std::vector<int16_t> device(static_cast<size_t>(kDeviceFrames) * 2);
    std::vector<double> passMicros;
    std::vector<double> callbackMicros;
    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        StreamFillCallback(device.data(), kDeviceFrames);
        const auto called = std::chrono::steady_clock::now();
        engine->RenderNextBlock();
        const auto end = std::chrono::steady_clock::now();
        callbackMicros.push_back(std::chrono::duration<double, std::micro>(called - begin).count());
        passMicros.push_back(std::chrono::duration<double, std::micro>(end - called).count());
        benchmark::DoNotOptimize(device.data());
    }
    output.AttachDevices(nullptr);
    std::sort(passMicros.begin(), passMicros.end());
    std::sort(callbackMicros.begin(), callbackMicros.end());
    const double budget = kDeviceFrames * 1e6 / kHubRate;
    const auto percentile = [](const std::vector<double>& sorted, size_t perMille)
    { return sorted[std::min(sorted.size() - 1, sorted.size() * perMille / 1000)]; };
    state.counters["median_us"] = percentile(passMicros, 500);
    state.counters["median_of_budget"] = percentile(passMicros, 500) / budget;
    state.counters["p999_of_budget"] = percentile(passMicros, 999) / budget;
    state.counters["worst_of_budget"] = passMicros.back() / budget;
    state.counters["callback_median_us"] = percentile(callbackMicros, 500);
}
BENCHMARK(BM_AudioRenderThreadBlock)->Unit(benchmark::kMicrosecond);

} // namespace
