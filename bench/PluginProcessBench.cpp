// The plug-in's process call as a host makes it: the bundle loaded by path through the SDK's hosting classes,
// its editor started with the hub benchmarks' 16-track song as the host's state and open in a host's window
// on a virtual X server, and the host's transport playing at 48 kHz in blocks of 512 frames.
//
// As in a host, two threads: the host's UI thread loads the plug-in, attaches the view to its window and runs
// its loop (the editor's timer, its frames and its X events: the song view follows the playing cursor); the
// host's audio thread, the benchmark's own, gives one block every 512 / 48000 s, in real time. Without Xvfb
// the editor paints in memory, its main-thread work run by the same UI thread ("embedded" 0).
//
// The song's eight sound-font tracks name the General MIDI font's presets, so the plug-in plays them through
// its synthesiser (the loudest sample is kept as "output_peak"; a run without sound fails). With the argument
// "synth" 0 all sixteen tracks play to MIDI output, which leaves the plug-in's own work.
//
// Beside each block the same thread plays the song's sound-font notes on FluidSynth alone with reverb and
// chorus (FluidSynthAloneSong.h), the one first in every other period, so that both meet the same caches,
// clock speed and neighbours: the goal is set against that floor, in the same run. Each block of either is
// timed on its own, wall clock and the thread's processor time ("cpu_"; on a shared machine a block's wall
// time also holds whatever ran on its core meanwhile, its processor time is its own work): the median, the
// 99.9th percentile and the worst block as shares of the block's real-time budget, the plug-in's against
// FluidSynth's ("_vs_fluid", goal: median 1.0 and 99.9th percentile 1.2 at most), which block was the worst
// and the page faults it took, and how many blocks went over their budget. The blocks run in the audio
// threads' scheduling class when the system grants it ("fifo" 1). The argument "parts" sets the plug-in's
// synthesisers (0: its own choice for the machine).
#include "bench/FluidSynthAloneSong.h"
#include "bench/HubBenchSong.h"
#include "bench/RealTimeSection.h"
#include "bench/ThreadCpuTime.h"
#include "bench/VirtualXServer.h"
#include "framework/PBuffer.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/Platform.h"
#include "platform/vst/PlugByteChunk.h"
#include "platform/vst/X11EmbedPlatform.h"
#include "plugin/PluginStateChunk.h"

#include "tests/plugin/VST3TestHost.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros follow it.
#include "tests/support/X11TestHost.h"

namespace plugin_process_bench
{
namespace
{
using namespace vst3_test_host;

constexpr int32 kPluginBlock = 512;
constexpr int32 kEditorWidth = 1260;
constexpr int32 kEditorHeight = 600;

// Page faults of the calling thread so far (minor and major).
int64_t ThreadFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// One side's blocks: wall and processor time, and the faults of each.
struct BlockTimes
{
    std::vector<double> wall;
    std::vector<double> cpu;
    std::vector<int64_t> faults;

    void Reserve(size_t blocks)
    {
        wall.reserve(blocks);
        cpu.reserve(blocks);
        faults.reserve(blocks);
    }
    template <typename Work> void Time(Work&& work)
    {
        const int64_t faultsBefore = ThreadFaults();
        const double cpuStart = ThreadCpuMicros();
        const auto start = std::chrono::steady_clock::now();
        work();
        const auto end = std::chrono::steady_clock::now();
        cpu.push_back(ThreadCpuMicros() - cpuStart);
        wall.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        faults.push_back(ThreadFaults() - faultsBefore);
    }
};

struct Spread
{
    double median = 0.0;
    double p999 = 0.0;
    double worst = 0.0;
};

Spread SpreadOf(std::vector<double> micros)
{
    std::sort(micros.begin(), micros.end());
    return {micros[micros.size() / 2], micros[std::min(micros.size() - 1, micros.size() * 999 / 1000)],
            micros.back()};
}

// Counters prefix + "median_of_budget" etc. for one side's times.
void Report(benchmark::State& state, const std::string& prefix, const Spread& spread, double budget)
{
    state.counters[prefix + "median_of_budget"] = spread.median / budget;
    state.counters[prefix + "p999_of_budget"] = spread.p999 / budget;
    state.counters[prefix + "worst_of_budget"] = spread.worst / budget;
}

// The song as the host's project holds it, written into body: its sound-font tracks name their General MIDI
// presets as the instrument library lists them (file and preset name), so that the plug-in, reading the song
// back, selects them and the tracks sound through its synthesiser. False when the library's preset list of
// the font is missing (the tracks would stay unnamed and the plug-in would give them presets of its choice).
bool WriteBenchSong(PBuffer& body, bool synthTracks)
{
    const std::filesystem::path presets =
        std::filesystem::path(VQ_BUNDLED_DATA_DIR) / "Instruments" / "TimGM6mb.sf2.vqINST";
    if (!std::filesystem::exists(presets)) return false;
    // The song is written while the library it names presets from is the program's.
    InstrumentDB library(presets.parent_path().c_str());
    library.LoadListFile(presets.parent_path().c_str(), presets.c_str(), 0);
    auto song = hub_bench::HubBenchSong(synthTracks);
    int32_t named = 0;
    for (int32_t t = 0; t < song->GetTrackCount(); ++t)
    {
        Track* track = song->GetTrack(t);
        if (track->instrument.kind != InstrumentKind::kSoundFont) continue;
        // The channel's program as LoadHubBenchFont gives it.
        const int32_t program = 16 + track->channel;
        for (DatabaseRecord* record : library.Records())
        {
            auto* preset = record != nullptr ? static_cast<Instrument*>(record->payload) : nullptr;
            if (preset == nullptr || preset->program != program || preset->bankMSB != 0) continue;
            const int32_t channel = track->channel;
            track->SetInstrument(preset);
            track->channel = channel;
            ++named;
            break;
        }
    }
    song->FlattenBinary(&body);
    return named == (synthTracks ? hub_bench::kHubTracks / 2 : 0);
}

bool HoldsBenchSong(const std::vector<uint8_t>& state)
{
    const ParsedStateChunk parsed = ParseStateChunk(state, 0);
    if (parsed.result <= 0 || parsed.stateLength == 0) return false;
    PBuffer body = PBuffer::Borrow(state.data() + parsed.stateStart, parsed.stateLength);
    Song song;
    return song.Unflatten(&body) == 0 && song.GetTrackCount() >= hub_bench::kHubTracks;
}

// The host's UI thread: the plug-in made, given the song and its view opened in the host's window, then the
// host's loop run until the audio thread is done.
class HostUIThread
{
public:
    enum class phase
    {
        Starting,
        Ready,
        Failed,
        Ended
    };

    HostUIThread(bool onX, bool synthTracks) : fOnX(onX), fSynthTracks(synthTracks)
    {
        fThread = std::thread([this] { Run(); });
    }
    ~HostUIThread() { Stop(); }

    // Waits until the plug-in processes (or failed to start); the error otherwise.
    std::string WaitUntilReady()
    {
        while (fPhase.load() == phase::Starting)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return fPhase.load() == phase::Ready ? std::string() : fError;
    }
    void Stop()
    {
        fStop.store(true);
        if (fThread.joinable()) fThread.join();
    }
    IAudioProcessor* Processor() { return fPlugin.processor.get(); }
    bool Embedded() const { return fEmbedded; }

private:
    void Fail(const std::string& error)
    {
        fError = error;
        fPhase.store(phase::Failed);
    }
    void Pump()
    {
        if (fWindow)
            fWindow->runLoop.PumpOnce(std::chrono::milliseconds(10));
        else
        {
            // No host loop: the platform's main-thread work is run here, as a host's loop would run it.
            if (auto* x11 = dynamic_cast<X11EmbedPlatform*>(Platform::Current())) x11->Service();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void Run()
    {
        std::string error;
        fModule = VST3::Hosting::Module::create(BundlePath(), error);
        if (fModule) fPlugin = Create(*fModule, &fHost);
        if (!fPlugin.Ok()) return Fail("the bundle did not load: " + error);
        PBuffer body;
        if (!WriteBenchSong(body, fSynthTracks))
            return Fail("the General MIDI font's preset list is missing");
        IByteChunk chunk;
        AppendStateChunk(chunk, StateGeometry{kEditorWidth, kEditorHeight, 0, 0},
                         std::span<const uint8_t>(body.Data(), static_cast<size_t>(body.Length())));
        SetState(fPlugin, std::vector<uint8_t>(chunk.Bytes().begin(), chunk.Bytes().end()));
        fView = owned(fPlugin.controller->createView(ViewType::kEditor));
        if (!fView) return Fail("the plug-in gave no view");
        if (fOnX)
        {
            fWindow = std::make_unique<x11_test_host::HostWindow>(kEditorWidth, kEditorHeight);
            if (!fWindow->Ok()) fWindow.reset();
        }
        if (fWindow)
        {
            fView->setFrame(fWindow.get());
            fView->attached(fWindow->Handle(), "X11EmbedWindowID");
            fEmbedded = !fWindow->Children().empty();
        }
        else
            fView->attached(nullptr, "X11EmbedWindowID");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!HoldsBenchSong(GetState(fPlugin)) && std::chrono::steady_clock::now() < deadline)
            Pump();
        if (!StartProcessing(fPlugin, kPluginBlock)) return Fail("the processor did not start");
        fPhase.store(phase::Ready);
        while (!fStop.load())
            Pump();
        StopProcessing(fPlugin);
        fView->removed();
        fView = nullptr;
        fWindow.reset();
        Terminate(fPlugin);
        fPlugin = Instance{};
        fModule.reset();
        fPhase.store(phase::Ended);
    }

    const bool fOnX;
    const bool fSynthTracks;
    std::thread fThread;
    std::atomic<phase> fPhase{phase::Starting};
    std::atomic<bool> fStop{false};
    std::string fError;
    HostApplication fHost;
    VST3::Hosting::Module::Ptr fModule;
    Instance fPlugin;
    IPtr<IPlugView> fView;
    std::unique_ptr<x11_test_host::HostWindow> fWindow;
    bool fEmbedded = false;
};

void BM_PluginProcess16Tracks(benchmark::State& state)
{
    const bool synthTracks = state.range(0) != 0;
    const auto parts = state.range(1);
    char folder[] = "/tmp/vq-plugin-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr)
    {
        state.SkipWithError("no scratch folder");
        return;
    }
    setenv("VELQUOR_DATA_ROOT", folder, 1);
    setenv("VELQUOR_BUNDLED_DATA", VQ_BUNDLED_DATA_DIR, 1);
    if (parts > 0)
        setenv("VELQUOR_SYNTH_PARTS", std::to_string(parts).c_str(), 1);
    else
        unsetenv("VELQUOR_SYNTH_PARTS");
    bool silent = false;
    {
        VirtualXServer server;
        const bool onX = server.Start("1920x1080x24");
        HostUIThread ui(onX, synthTracks);
        if (const std::string error = ui.WaitUntilReady(); !error.empty())
        {
            state.SkipWithError(error.c_str());
            return;
        }
        IAudioProcessor* processor = ui.Processor();

        // The editor renders the restored song's phrases after it became current: the host starts again until
        // the song sounds.
        Block block(kPluginBlock);
        for (int attempt = 0; attempt < 600; ++attempt)
        {
            block.SetTransport(false, 0, 0);
            block.outputEvents.clear();
            processor->process(block.data);
            block.SetTransport(true, 0, 0);
            block.outputEvents.clear();
            processor->process(block.data);
            if (block.outputEvents.getEventCount() > 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (block.outputEvents.getEventCount() == 0)
        {
            state.SkipWithError("the song never sounded");
            return;
        }

        const auto budget = std::chrono::nanoseconds(kPluginBlock * 1000000000LL / 48000);
        hub_bench::FluidSynthAloneSong alone(kPluginBlock, true);
        if (!alone.Ok())
        {
            state.SkipWithError("the General MIDI font is missing");
            return;
        }
        BlockTimes plugin;
        BlockTimes fluid;
        plugin.Reserve(static_cast<size_t>(state.max_iterations));
        fluid.Reserve(static_cast<size_t>(state.max_iterations));
        int64 position = kPluginBlock;
        int64_t events = 0;
        int64_t period = 0;
        std::optional<bench_support::RealTimeSection> realTime(std::in_place);
        auto due = std::chrono::steady_clock::now();
        // The loudest sample played: the song's sound-font tracks must be heard, or the blocks measured
        // leave the synthesiser's notes out.
        float peak = 0.0f;
        for (auto _ : state)
        {
            // The host's next block is due a block's time after the last one.
            due += budget;
            std::this_thread::sleep_until(due);
            block.SetTransport(true, position, static_cast<double>(position) / 24000.0);
            block.outputEvents.clear();
            auto pluginBlock = [&] { processor->process(block.data); };
            auto fluidBlock = [&] { alone.Play(position); };
            if (period++ % 2 == 0)
            {
                plugin.Time(pluginBlock);
                fluid.Time(fluidBlock);
            }
            else
            {
                fluid.Time(fluidBlock);
                plugin.Time(pluginBlock);
            }
            events += block.outputEvents.getEventCount();
            benchmark::DoNotOptimize(block.left.data());
            benchmark::DoNotOptimize(alone.Left().data());
            for (const float sample : block.left)
                peak = std::max(peak, std::fabs(sample));
            // Round the song's eight bars, as a host loop would.
            position = (position + kPluginBlock) % (hub_bench::kHubBars * 4 * 24000);
        }
        const bool fifo = realTime->Granted();
        state.counters["output_peak"] = peak;
        silent = synthTracks && peak < 1e-3f;
        realTime.reset();
        ui.Stop();

        const double budgetMicros = kPluginBlock * 1e6 / 48000.0;
        const auto worstAt = std::max_element(plugin.wall.begin(), plugin.wall.end()) - plugin.wall.begin();
        const auto worstCpuAt = std::max_element(plugin.cpu.begin(), plugin.cpu.end()) - plugin.cpu.begin();
        auto overBudget = [&](const std::vector<double>& micros)
        { return std::count_if(micros.begin(), micros.end(), [&](double m) { return m > budgetMicros; }); };
        const Spread wall = SpreadOf(plugin.wall);
        const Spread cpu = SpreadOf(plugin.cpu);
        const Spread fluidWall = SpreadOf(fluid.wall);
        const Spread fluidCpu = SpreadOf(fluid.cpu);
        Report(state, "", wall, budgetMicros);
        Report(state, "cpu_", cpu, budgetMicros);
        Report(state, "fluid_", fluidWall, budgetMicros);
        Report(state, "fluid_cpu_", fluidCpu, budgetMicros);
        state.counters["median_vs_fluid"] = wall.median / fluidWall.median;
        state.counters["p999_vs_fluid"] = wall.p999 / fluidWall.p999;
        state.counters["cpu_median_vs_fluid"] = cpu.median / fluidCpu.median;
        state.counters["cpu_p999_vs_fluid"] = cpu.p999 / fluidCpu.p999;
        state.counters["median_us"] = wall.median;
        state.counters["worst_us"] = wall.worst;
        state.counters["worst_block"] = static_cast<double>(worstAt);
        state.counters["worst_block_faults"] =
            static_cast<double>(plugin.faults[static_cast<size_t>(worstAt)]);
        state.counters["cpu_worst_block"] = static_cast<double>(worstCpuAt);
        state.counters["first_us"] = plugin.wall.front();
        state.counters["faults"] =
            static_cast<double>(std::accumulate(plugin.faults.begin(), plugin.faults.end(), int64_t{0}));
        state.counters["blocks_over_budget"] = static_cast<double>(overBudget(plugin.wall));
        state.counters["fluid_blocks_over_budget"] = static_cast<double>(overBudget(fluid.wall));
        state.counters["events_per_block"] =
            static_cast<double>(events) / static_cast<double>(plugin.wall.size());
        state.counters["embedded"] = ui.Embedded() ? 1 : 0;
        state.counters["fifo"] = fifo ? 1 : 0;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (silent) state.SkipWithError("the song's sound-font tracks made no sound");
}
// 4,000 blocks in real time: 43 s of playing, the song's eight bars about three times round.
BENCHMARK(BM_PluginProcess16Tracks)
    ->ArgNames({"synth", "parts"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({1, 4})
    ->Args({0, 0})
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(4000)
    ->UseRealTime();

} // namespace
} // namespace plugin_process_bench
