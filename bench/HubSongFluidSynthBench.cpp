// The floor under the hub's and the plug-in's blocks: the sound-font notes of the hub benchmarks' song
// (HubBenchSong.h: eight General MIDI programs on channels 0-7, three-note chords on every eighth at 120 BPM,
// each held 120 of its 128 ticks) played on libfluidsynth alone, as a program that only plays would play
// them: one synthesiser, one stereo output, each block's events given at its start, then the block rendered.
// No song, no channel buffers, no meters: what is left is the library's own work on these notes.
//
// Every block is timed on its own (the thread's CPU time), two passes of the song: the median, the 99.9th
// percentile and the worst block after the first, each as a share of the block's real-time budget. The
// arguments are the block (64 frames as the hub's smallest, 512 as the plug-in's host gives) and the effects
// (0 dry, as the hub benchmark plays; 1 with FluidSynth's reverb and chorus, as the plug-in plays).
#include "bench/HubBenchSong.h"

#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace
{
using namespace hub_bench;

constexpr int64_t kEighthFrames = kHubRate / 4; // 120 BPM
constexpr int64_t kHeldFrames = kEighthFrames * 120 / 128;
constexpr int kChordNotes[] = {48, 52, 55};
constexpr int32_t kSynthChannels = 8;
constexpr int64_t kSongFrames = kEighthFrames * 8 * kHubBars;

double CpuMicros()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// The song's note-ons and note-offs in [from, to), frames counted from the song's start.
void PlayEvents(fluid_synth_t* synth, int64_t from, int64_t to)
{
    const int64_t first = (from + kEighthFrames - 1) / kEighthFrames;
    for (int64_t eighth = first; eighth * kEighthFrames < to; ++eighth)
        for (int32_t channel = 0; channel < kSynthChannels; ++channel)
            for (const int note : kChordNotes)
                // The song's synthesiser track t (odd) plays on channel t / 2, its chord raised by t.
                fluid_synth_noteon(synth, channel, note + 2 * channel + 1, 90);
    // Note-offs fall held frames after their eighth.
    const int64_t firstOff = (from - kHeldFrames + kEighthFrames - 1) / kEighthFrames;
    for (int64_t eighth = std::max<int64_t>(firstOff, 0); eighth * kEighthFrames + kHeldFrames < to; ++eighth)
    {
        if (eighth * kEighthFrames + kHeldFrames < from) continue;
        for (int32_t channel = 0; channel < kSynthChannels; ++channel)
            for (const int note : kChordNotes)
                fluid_synth_noteoff(synth, channel, note + 2 * channel + 1);
    }
}

void BM_HubSongOnFluidSynthAlone(benchmark::State& state)
{
    const auto frames = static_cast<int32_t>(state.range(0));
    const bool effects = state.range(1) != 0;
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kHubRate);
    fluid_settings_setint(settings, "synth.reverb.active", effects ? 1 : 0);
    fluid_settings_setint(settings, "synth.chorus.active", effects ? 1 : 0);
    fluid_settings_setint(settings, "synth.threadsafe-api", 0);
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (fluid_synth_sfload(synth, SF2Roster::kSystemGMFont, 1) == FLUID_FAILED)
    {
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        state.SkipWithError("the General MIDI font is missing");
        return;
    }
    for (int32_t channel = 0; channel < kSynthChannels; ++channel)
        fluid_synth_program_change(synth, channel, 16 + channel);

    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    // The effects are mixed into the same pair, as FluidSynth's own file renderer mixes them.
    float* dry[] = {left.data(), right.data()};
    float* wet[] = {left.data(), right.data()};
    std::vector<double> blockMicros;
    int64_t position = 0;
    for (auto _ : state)
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        const double start = CpuMicros();
        PlayEvents(synth, position % kSongFrames, position % kSongFrames + frames);
        fluid_synth_process(synth, frames, 2, wet, 2, dry);
        blockMicros.push_back(CpuMicros() - start);
        benchmark::DoNotOptimize(left.data());
        position += frames;
    }
    const double budget = frames * 1e6 / kHubRate;
    const double worstAfterFirst =
        blockMicros.size() > 1 ? *std::max_element(blockMicros.begin() + 1, blockMicros.end()) : 0.0;
    std::sort(blockMicros.begin(), blockMicros.end());
    state.counters["median_of_budget"] = blockMicros[blockMicros.size() / 2] / budget;
    state.counters["p999_of_budget"] =
        blockMicros[std::min(blockMicros.size() - 1, blockMicros.size() * 999 / 1000)] / budget;
    state.counters["worst_after_first_of_budget"] = worstAfterFirst / budget;
    state.counters["median_us"] = blockMicros[blockMicros.size() / 2];
    state.counters["worst_after_first_us"] = worstAfterFirst;
    state.counters["active_voices"] = fluid_synth_get_active_voice_count(synth);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}
// Two passes of the song's eight bars.
BENCHMARK(BM_HubSongOnFluidSynthAlone)
    ->Args({64, 0})
    ->Iterations(2 * kSongFrames / 64)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HubSongOnFluidSynthAlone)
    ->Args({512, 1})
    ->Iterations(2 * kSongFrames / 512)
    ->Unit(benchmark::kMicrosecond);

} // namespace
