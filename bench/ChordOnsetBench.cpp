// What a chord onset costs the synthesiser: the hub benchmarks' eight General MIDI programs each start a
// three-note chord at the same frame (24 note-ons, as the hub's song does on every eighth), and the 64-frame
// step that holds them is rendered. Measured twice: through our roster's queue and render step, and with
// libfluidsynth called directly (its note-ons, then one fluid_synth_nwrite_float of 64 frames), so that
// the share of a burst block that is the library's own work can be told from ours.
//
// Times are the thread's CPU time of the onset block alone ("cpu_us"), so a shared machine's other jobs do
// not count; the notes of the previous onset are released one block before, as the song's notes end just
// before the next ones start.
#include "bench/HubBenchSong.h"
#include "playback/SF2Roster.h"

#include <benchmark/benchmark.h>
#include <fluidsynth.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace
{
using namespace hub_bench;

constexpr int32_t kOnsetFrames = 64;
constexpr int kChordNotes[] = {48, 52, 55};
// A block of silence between releases and onsets lets the released voices run their release as they do in
// the song (the eighth notes are 120 of 128 ticks long).
constexpr int kBlocksBetweenOnsets = 8;

// Our roster renders through fluid_synth_nwrite_float as well (its per-channel buffers); the library marks it
// deprecated in favour of fluid_synth_process, which takes the same time for these buffers.
int RenderFrames(fluid_synth_t* synth, int frames, float** lefts, float** rights)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return fluid_synth_nwrite_float(synth, frames, lefts, rights, nullptr, nullptr);
#pragma GCC diagnostic pop
}

double CpuMicros()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

void Report(benchmark::State& state, std::vector<double>& onsetMicros)
{
    std::sort(onsetMicros.begin(), onsetMicros.end());
    const double budget = kOnsetFrames * 1e6 / kHubRate;
    state.counters["cpu_median_us"] = onsetMicros[onsetMicros.size() / 2];
    state.counters["cpu_worst_us"] = onsetMicros.back();
    state.counters["median_of_budget"] = onsetMicros[onsetMicros.size() / 2] / budget;
}

void BM_ChordOnsetThroughRoster(benchmark::State& state)
{
    SF2Roster roster(0.2f, false, false, nullptr, kHubRate);
    const int32_t font = LoadHubBenchFont(roster);
    if (font < 0)
    {
        state.SkipWithError("the General MIDI font is missing");
        return;
    }
    std::vector<float> left(kOnsetFrames), right(kOnsetFrames);
    std::vector<double> onsetMicros;
    int transpose = 0;
    for (auto _ : state)
    {
        // Channels 0-7 carry programs 16-23 (see LoadHubBenchFont).
        const int64_t onset = roster.Frame();
        for (int32_t channel = 0; channel < 8; ++channel)
            for (int note : kChordNotes)
                roster.QueueEvent(onset, 0x90, static_cast<uint8_t>(channel),
                                  static_cast<uint8_t>(note + transpose + channel), 90);
        const double start = CpuMicros();
        roster.RenderBlock(left.data(), right.data(), kOnsetFrames);
        onsetMicros.push_back(CpuMicros() - start);
        benchmark::DoNotOptimize(left.data());

        state.PauseTiming();
        const int64_t release = roster.Frame();
        for (int32_t channel = 0; channel < 8; ++channel)
            for (int note : kChordNotes)
                roster.QueueEvent(release, 0x80, static_cast<uint8_t>(channel),
                                  static_cast<uint8_t>(note + transpose + channel), 0);
        for (int i = 0; i < kBlocksBetweenOnsets; ++i)
            roster.RenderBlock(left.data(), right.data(), kOnsetFrames);
        transpose = (transpose + 1) % 12;
        state.ResumeTiming();
    }
    Report(state, onsetMicros);
}
BENCHMARK(BM_ChordOnsetThroughRoster)->Unit(benchmark::kMicrosecond);

void BM_ChordOnsetFluidSynthAlone(benchmark::State& state)
{
    fluid_settings_t* settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", kHubRate);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (fluid_synth_sfload(synth, "/usr/share/sounds/sf2/TimGM6mb.sf2", 1) == FLUID_FAILED)
    {
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        state.SkipWithError("the General MIDI font is missing");
        return;
    }
    for (int channel = 0; channel < 8; ++channel)
        fluid_synth_program_change(synth, channel, 16 + channel);
    std::vector<float> left(kOnsetFrames), right(kOnsetFrames);
    float* lefts[] = {left.data()};
    float* rights[] = {right.data()};
    std::vector<double> onsetMicros;
    int transpose = 0;
    for (auto _ : state)
    {
        const double start = CpuMicros();
        for (int channel = 0; channel < 8; ++channel)
            for (int note : kChordNotes)
                fluid_synth_noteon(synth, channel, note + transpose + channel, 90);
        RenderFrames(synth, kOnsetFrames, lefts, rights);
        onsetMicros.push_back(CpuMicros() - start);
        benchmark::DoNotOptimize(left.data());

        state.PauseTiming();
        for (int channel = 0; channel < 8; ++channel)
            for (int note : kChordNotes)
                fluid_synth_noteoff(synth, channel, note + transpose + channel);
        for (int i = 0; i < kBlocksBetweenOnsets; ++i)
            RenderFrames(synth, kOnsetFrames, lefts, rights);
        transpose = (transpose + 1) % 12;
        state.ResumeTiming();
    }
    Report(state, onsetMicros);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}
BENCHMARK(BM_ChordOnsetFluidSynthAlone)->Unit(benchmark::kMicrosecond);

} // namespace
