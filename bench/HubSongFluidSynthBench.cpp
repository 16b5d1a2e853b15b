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
#include "bench/FluidSynthAloneSong.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>
#include <vector>

namespace
{
using namespace hub_bench;

double CpuMicros()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

void BM_HubSongOnFluidSynthAlone(benchmark::State& state)
{
    const auto frames = static_cast<int32_t>(state.range(0));
    const bool effects = state.range(1) != 0;
    FluidSynthAloneSong song(frames, effects);
    if (!song.Ok())
    {
        state.SkipWithError("the General MIDI font is missing");
        return;
    }
    std::vector<double> blockMicros;
    int64_t position = 0;
    for (auto _ : state)
    {
        const double start = CpuMicros();
        song.Play(position);
        blockMicros.push_back(CpuMicros() - start);
        benchmark::DoNotOptimize(song.Left().data());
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
    state.counters["active_voices"] = song.ActiveVoices();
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

// The synthesiser path of the program and the plug-in against that floor, in one run: the process-wide
// roster's set-up (one synthesiser with the outputs given as "outputs", reverb and chorus) plays the same
// notes, each queued at its frame as the song renderer queues them, one block ahead; FluidSynth alone plays
// them beside it, the one first in every other block, so that both meet the same caches. What the roster
// costs beyond the library (its channel buffers, mix, meters, queue and snapshots) is the difference.
void BM_HubSongOnRosterBesideFluidSynth(benchmark::State& state)
{
    const auto frames = static_cast<int32_t>(state.range(0));
    const auto outputs = static_cast<int32_t>(state.range(1));
    FluidSynthAloneSong alone(frames, true);
    SF2Roster roster(0.2f, true, true, nullptr, kHubRate, outputs, 1, true);
    const int32_t font = roster.Load(SF2Roster::kSystemGMFont);
    if (!alone.Ok() || font < 0)
    {
        state.SkipWithError("the General MIDI font is missing");
        return;
    }
    for (int32_t channel = 0; channel < FluidSynthAloneSong::kSynthChannels; ++channel)
        roster.SetChannelProgram(font, FluidSynthAloneSong::kFirstProgram + channel, 0, channel);
    roster.PrepareRendering();

    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    std::vector<double> rosterMicros;
    std::vector<double> aloneMicros;
    int64_t position = 0;
    // The song's events are queued up to here (frames from the roster's start).
    int64_t queued = 0;
    float rosterPeak = 0.0f;
    float alonePeak = 0.0f;
    for (auto _ : state)
    {
        for (const int64_t horizon = position + 2 * frames; queued < horizon; queued += frames)
        {
            const int64_t songStart = queued - queued % kSongFrames;
            FluidSynthAloneSong::ForEachEvent(queued % kSongFrames, queued % kSongFrames + frames,
                                              [&](int64_t time, bool on, int32_t channel, int note)
                                              {
                                                  roster.QueueEvent(songStart + time, on ? 0x90 : 0x80,
                                                                    static_cast<uint8_t>(channel),
                                                                    static_cast<uint8_t>(note), on ? 90 : 0);
                                              });
        }
        auto rosterBlock = [&]
        {
            const double start = CpuMicros();
            roster.RenderBlock(left.data(), right.data(), frames);
            rosterMicros.push_back(CpuMicros() - start);
        };
        auto aloneBlock = [&]
        {
            const double start = CpuMicros();
            alone.Play(position);
            aloneMicros.push_back(CpuMicros() - start);
        };
        if (position / frames % 2 == 0)
        {
            rosterBlock();
            aloneBlock();
        }
        else
        {
            aloneBlock();
            rosterBlock();
        }
        for (const float sample : left)
            rosterPeak = std::max(rosterPeak, std::fabs(sample));
        for (const float sample : alone.Left())
            alonePeak = std::max(alonePeak, std::fabs(sample));
        position += frames;
    }
    const double budget = frames * 1e6 / kHubRate;
    auto report = [&](const char* prefix, std::vector<double>& micros)
    {
        const double worstAfterFirst =
            micros.size() > 1 ? *std::max_element(micros.begin() + 1, micros.end()) : 0.0;
        std::sort(micros.begin(), micros.end());
        const std::string name(prefix);
        state.counters[name + "median_of_budget"] = micros[micros.size() / 2] / budget;
        state.counters[name + "p999_of_budget"] =
            micros[std::min(micros.size() - 1, micros.size() * 999 / 1000)] / budget;
        state.counters[name + "worst_after_first_of_budget"] = worstAfterFirst / budget;
        return micros[micros.size() / 2];
    };
    const double rosterMedian = report("", rosterMicros);
    const double aloneMedian = report("fluid_", aloneMicros);
    state.counters["median_vs_fluid"] = rosterMedian / aloneMedian;
    state.counters["peak"] = rosterPeak;
    state.counters["fluid_peak"] = alonePeak;
}
// Two passes of the song's eight bars at the plug-in's block, with the outputs of the program's one
// synthesiser and with one.
BENCHMARK(BM_HubSongOnRosterBesideFluidSynth)
    ->ArgNames({"frames", "outputs"})
    ->Args({512, SF2Roster::kOutputGroups})
    ->Args({512, 1})
    ->Iterations(2 * kSongFrames / 512)
    ->Unit(benchmark::kMicrosecond);

} // namespace
