// Offline rendering of a short mixed composition (several General MIDI programs and the drums, five seconds
// at 48 kHz), end to end: by our hub (synthesiser made, font loaded, song played block by block) and by
// FluidSynth's own file renderer (`fluidsynth -F`) on the same composition exported as a MIDI file, with the
// same font. The goal is the hub within 1.1x of the fluidsynth program's time.
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"

#include "tests/playback/MixedComposition.h"
#include "tests/playback/SynthTestSupport.h"
#include "tests/support/RunProgram.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using test_support::RunProgram;
constexpr int32_t kRate = 48000;
constexpr int64_t kTotal = 5 * kRate;
constexpr int32_t kBlock = 512;

void BM_OfflineRenderHub(benchmark::State& state)
{
    std::vector<float> left(kBlock), right(kBlock);
    std::vector<MIDIOutputEvent> events(RTSongRendererHandler::kMaxEvents);
    for (auto _ : state)
    {
        SF2Roster roster(0.5f, false, false, nullptr, kRate);
        const int32_t font = roster.Load(kGeneralMidiFont.c_str());
        if (font <= 0)
        {
            state.SkipWithError("the General MIDI font is missing");
            return;
        }
        RTSongRendererHandler hub(&roster, kRate);
        hub.SetInternalClock(true);
        auto song = hub_test::MakeMixedComposition(roster, font);
        Song* played = song.get();
        auto* renderer = new RTSongRenderer(song.release(), true, false);
        hub.AddRenderer(renderer, played);
        renderer->Prepare(0, 0, -1, false);
        for (int64_t frame = 0; frame < kTotal; frame += kBlock)
        {
            int32_t count = 0;
            hub.RenderMIDI(false, 0, 0, kBlock, &count, events.data(), static_cast<int32_t>(events.size()));
            hub.RenderAudio(false, kBlock, left.data(), right.data());
        }
        benchmark::DoNotOptimize(left.data());
    }
}
BENCHMARK(BM_OfflineRenderHub)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OfflineRenderFluidSynthProgram(benchmark::State& state)
{
    if (access("/usr/bin/fluidsynth", X_OK) != 0)
    {
        state.SkipWithError("the fluidsynth program is not installed");
        return;
    }
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vq-offline-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string midi = (folder / "mixed.mid").string();
    const std::string wav = (folder / "mixed.wav").string();
    {
        SF2Roster roster(0.5f, false, false, nullptr, kRate);
        const int32_t font = roster.Load(kGeneralMidiFont.c_str());
        if (font <= 0 ||
            hub_test::MakeMixedComposition(roster, font)->ExportMIDI(midi.c_str(), 0, 0, false, true) != 0)
        {
            state.SkipWithError("the composition could not be exported");
            std::filesystem::remove_all(folder);
            return;
        }
    }
    for (auto _ : state)
        if (RunProgram({"fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.5", "-r", "48000", "-O",
                        "float", "-T", "wav", "-F", wav, kGeneralMidiFont, midi}) != 0)
        {
            state.SkipWithError("fluidsynth failed");
            break;
        }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_OfflineRenderFluidSynthProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
