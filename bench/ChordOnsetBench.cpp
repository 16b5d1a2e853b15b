// What a chord onset costs the synthesiser: the hub benchmarks' eight General MIDI programs each start a
// three-note chord at the same frame (24 note-ons, as the hub's song does on every eighth), and the 64-frame
// step that holds them is rendered. Measured twice: through our roster's queue and render step, and with
// libfluidsynth called directly (its note-ons, then one fluid_synth_nwrite_float of 64 frames), so that
// the share of a burst block that is the library's own work can be told from ours.
//
// Times are the thread's CPU time of the onset block alone ("cpu_us"), so a shared machine's other jobs do
// not count. Between onsets the synthesiser runs as it does in the hub's song: the chord sounds for an eighth
// at 120 BPM and is let go 8 of its 128 ticks before the next one starts, so the voices still releasing at an
// onset are the ones the song leaves (a shorter cycle would pile releasing voices up to the polyphony limit,
// which the song never reaches). The library's own share is also given as the note-ons' time alone
// ("cpu_noteon_median_us", FluidSynth called directly).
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
// An eighth at 120 BPM is 12,000 frames: the chord is held for 120 of its 128 ticks, then released.
constexpr int kBlocksPerEighth = 12000 / kOnsetFrames;
constexpr int kBlocksReleasedBeforeOnset = kBlocksPerEighth * 8 / 128;
constexpr int kBlocksHeldAfterOnset = kBlocksPerEighth - kBlocksReleasedBeforeOnset - 1;

// Our roster renders its played channels through fluid_synth_process (per-channel buffers); this uses
// fluid_synth_nwrite_float, deprecated but the same time for these few buffers.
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
        for (int i = 0; i < kBlocksHeldAfterOnset; ++i)
            roster.RenderBlock(left.data(), right.data(), kOnsetFrames);
        const int64_t release = roster.Frame();
        for (int32_t channel = 0; channel < 8; ++channel)
            for (int note : kChordNotes)
                roster.QueueEvent(release, 0x80, static_cast<uint8_t>(channel),
                                  static_cast<uint8_t>(note + transpose + channel), 0);
        for (int i = 0; i < kBlocksReleasedBeforeOnset; ++i)
            roster.RenderBlock(left.data(), right.data(), kOnsetFrames);
        transpose = (transpose + 1) % 12;
        state.ResumeTiming();
    }
    Report(state, onsetMicros);
}
BENCHMARK(BM_ChordOnsetThroughRoster)->Unit(benchmark::kMicrosecond)->Iterations(400);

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
    std::vector<double> noteOnMicros;
    int transpose = 0;
    for (auto _ : state)
    {
        const double start = CpuMicros();
        for (int channel = 0; channel < 8; ++channel)
            for (int note : kChordNotes)
                fluid_synth_noteon(synth, channel, note + transpose + channel, 90);
        const double started = CpuMicros();
        RenderFrames(synth, kOnsetFrames, lefts, rights);
        onsetMicros.push_back(CpuMicros() - start);
        noteOnMicros.push_back(started - start);
        benchmark::DoNotOptimize(left.data());

        state.PauseTiming();
        for (int i = 0; i < kBlocksHeldAfterOnset; ++i)
            RenderFrames(synth, kOnsetFrames, lefts, rights);
        for (int channel = 0; channel < 8; ++channel)
            for (int note : kChordNotes)
                fluid_synth_noteoff(synth, channel, note + transpose + channel);
        for (int i = 0; i < kBlocksReleasedBeforeOnset; ++i)
            RenderFrames(synth, kOnsetFrames, lefts, rights);
        transpose = (transpose + 1) % 12;
        state.ResumeTiming();
    }
    Report(state, onsetMicros);
    std::sort(noteOnMicros.begin(), noteOnMicros.end());
    state.counters["cpu_noteon_median_us"] = noteOnMicros[noteOnMicros.size() / 2];
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
}
BENCHMARK(BM_ChordOnsetFluidSynthAlone)->Unit(benchmark::kMicrosecond)->Iterations(400);

} // namespace
