// Rendering a long composition to an audio file (200 bars at 120, 16 tracks of quarter notes on General MIDI
// programs and the drums, 400 seconds at 48 kHz, float WAV) through the standalone's chain: the render
// thread, the hub and FluidSynth on TimGM6mb, drained into the file block by block. Against it FluidSynth's
// own file renderer (`fluidsynth -F`) on the same composition exported as a MIDI file, with the same font.
// Each pair runs dry (argument 0: no reverb, no chorus) and wet (argument 1: FluidSynth's reverb and chorus
// at their defaults on both sides). The goal is our render no slower than the fluidsynth program.
// VQ_FILE_RENDER_BENCH_KEEP names a folder that keeps our file of each run (ours-dry-N-parts.wav,
// ours-wet-N-parts.wav for N synthesisers), to compare renders before and after a change byte for byte, and
// the composition as a MIDI file (long.mid), to time the fluidsynth program against our whole process.
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/AudioRenderer.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "standalone/audio/AudioDeviceEngine.h"
#include "standalone/audio/AudioExportFormat.h"
#include "standalone/audio/AudioFileRender.h"

#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/support/RunProgram.h"

#include "ThreadCpuTime.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr int32_t kFileRate = 48000;
constexpr int kFileBars = 200;
constexpr int kFileTracks = 16;

std::unique_ptr<Song> LongComposition(SF2Roster& roster, int32_t font)
{
    auto song = hub_test::MakeSong(kFileBars);
    for (int channel = 0; channel < kFileTracks; ++channel)
    {
        const int program = channel == 9 ? 0 : 1 + channel * 7;
        Track* track = hub_test::AddNoteTrack(
            *song, InstrumentKind::kSoundFont, channel,
            hub_test::Clicks(*song, channel == 9 ? 36 + channel : 48 + 2 * channel, 200));
        if (channel == 9) track->type = Track::kTypePercussion;
        track->program = program;
        roster.SetChannelProgram(font, program > 0 ? program - 1 : 0, channel == 9 ? 128 : 0, channel);
    }
    return song;
}

std::filesystem::path BenchFolder()
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vq-file-render-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

bool Wet(const benchmark::State& state)
{
    return state.range(0) != 0;
}

// Second argument: the synthesisers the channels are spread over (the program's own roster takes the
// machine's, SF2Roster::MachineParts).
void BM_AudioFileRenderComposition(benchmark::State& state)
{
    const auto parts = static_cast<int32_t>(state.range(1));
    SF2Roster roster(0.5f, Wet(state), Wet(state), nullptr, kFileRate, SF2Roster::kOutputGroups, parts);
    const int32_t font = roster.Load(kGeneralMidiFont.c_str());
    if (font <= 0)
    {
        state.SkipWithError("the General MIDI font is missing");
        return;
    }
    RTSongRendererHandler hub(&roster, kFileRate);
    hub.SetInternalClock(true);
    auto output = std::make_unique<AudioRenderer>();
    auto devices = std::make_unique<AudioDeviceEngine>(*output);
    AudioDeviceEngine* engine = devices.get();
    output->AttachDevices(std::move(devices));
    output->LinkToHub(&hub);
    auto song = LongComposition(roster, font);
    hub.AddRenderer(new RTSongRenderer(song.get(), false, false), song.get());
    AudioFileRender render(*engine, hub);
    AudioFileRender::Settings settings;
    settings.decaySeconds = 0.0f;
    render.SetSettings(settings);
    render.SetReplaceQuestion([](const char*) { return true; });
    const std::filesystem::path folder = BenchFolder();
    const std::string path = (folder / "ours.wav").string();
    const double cpuBefore = ProcessCpuSeconds();
    for (auto _ : state)
        if (render.RenderToAudioFile(*song, path.c_str(), audio_export_format::kWAVFloat) != 0)
        {
            state.SkipWithError("the render failed");
            break;
        }
    // Every thread's share: the render thread's, the synthesisers' helpers' and the file writer's.
    state.counters["cpu_s"] = (ProcessCpuSeconds() - cpuBefore) / static_cast<double>(state.iterations());
    if (const char* keep = std::getenv("VQ_FILE_RENDER_BENCH_KEEP"); keep != nullptr && *keep != 0)
        std::filesystem::copy_file(path,
                                   std::filesystem::path(keep) / ((Wet(state) ? "ours-wet-" : "ours-dry-") +
                                                                  std::to_string(parts) + "-parts.wav"),
                                   std::filesystem::copy_options::overwrite_existing);
    output.reset();
    hub.RemoveAllRenderers();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_AudioFileRenderComposition)
    ->ArgsProduct({{0, 1}, {1, SF2Roster::MachineParts()}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

// Second argument: 0 runs fluidsynth as it comes (one core, 64-frame writes: the goal's peer); N runs it on N
// cores (`synth.cpu-cores`, its own threads sharing one synthesiser's voices) with 4,096-frame writes, with
// which its parallel render pays off (with 64-frame ones it takes longer than on one core). With 4,096-frame
// writes its file is the same on any number of cores, so N against 1 is what rendering in parallel costs
// FluidSynth itself.
void BM_AudioFileRenderFluidSynthProgram(benchmark::State& state)
{
    if (access("/usr/bin/fluidsynth", X_OK) != 0)
    {
        state.SkipWithError("the fluidsynth program is not installed");
        return;
    }
    const std::filesystem::path folder = BenchFolder();
    const std::string midi = (folder / "long.mid").string();
    const std::string wav = (folder / "theirs.wav").string();
    {
        SF2Roster roster(0.5f, false, false, nullptr, kFileRate);
        const int32_t font = roster.Load(kGeneralMidiFont.c_str());
        if (font <= 0 || LongComposition(roster, font)->ExportMIDI(midi.c_str(), 0, 0, false, true) != 0)
        {
            state.SkipWithError("the composition could not be exported");
            std::filesystem::remove_all(folder);
            return;
        }
    }
    if (const char* keep = std::getenv("VQ_FILE_RENDER_BENCH_KEEP"); keep != nullptr && *keep != 0)
        std::filesystem::copy_file(midi, std::filesystem::path(keep) / "long.mid",
                                   std::filesystem::copy_options::overwrite_existing);
    const std::string effects = Wet(state) ? "1" : "0";
    std::vector<std::string> command{"fluidsynth", "-ni", "-q",  "-R", effects, "-C",
                                     effects,      "-g",  "0.5", "-r", "48000", "-O",
                                     "float",      "-T",  "wav", "-F", wav};
    if (const int64_t cores = state.range(1); cores > 0)
        command.insert(command.end(),
                       {"-o", "synth.cpu-cores=" + std::to_string(cores), "-o", "audio.period-size=4096"});
    command.insert(command.end(), {kGeneralMidiFont, midi});
    const double cpuBefore = ChildrenCpuSeconds();
    for (auto _ : state)
        if (test_support::RunProgram(command) != 0)
        {
            state.SkipWithError("fluidsynth failed");
            break;
        }
    state.counters["cpu_s"] = (ChildrenCpuSeconds() - cpuBefore) / static_cast<double>(state.iterations());
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_AudioFileRenderFluidSynthProgram)
    ->ArgsProduct({{0, 1}, {0, 1, SF2Roster::MachineParts()}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
