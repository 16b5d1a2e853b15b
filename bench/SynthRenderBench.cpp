// The internal synthesiser on the audio path: 16 channels of the General MIDI font, each holding a
// three-note chord (sustained programs, so the voices last), a drum channel hit every quarter, rendered at
// 48 kHz in blocks of 64, 480 and 2048 frames with the queue feeding it as the song renderer would.
//
// Each block is timed on its own with std::chrono; the counters give the worst and the median block, and
// both as a share of the block's real-time budget (frames / 48000 s).
#include "playback/SF2Roster.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
constexpr int32_t kRate = 48000;
// Organs, strings, pads and brass: programs that hold while the key is down.
constexpr int32_t kSustainedPrograms[] = {16, 17, 19, 48, 49, 50, 52, 61, 88, 89, 90, 91, 94, 95, 20};

void BM_SynthRender16Channels(benchmark::State& state)
{
    const int32_t frames = static_cast<int32_t>(state.range(0));
    SF2Roster roster(0.2f, true, true, nullptr, kRate);
    const int32_t font = roster.Load("/usr/share/sounds/sf2/TimGM6mb.sf2");
    if (font < 0)
    {
        state.SkipWithError("the General MIDI font is missing");
        return;
    }
    for (int32_t c = 0; c < 15; ++c)
    {
        const int32_t channel = c < 9 ? c : c + 1;
        roster.SetChannelProgram(font, kSustainedPrograms[c], 0, channel);
        for (int32_t note : {48, 52, 55})
            roster.QueueEvent(0, 0x90, static_cast<uint8_t>(channel), static_cast<uint8_t>(note + c % 12),
                              90);
    }
    roster.SetChannelProgram(font, 0, 128, 9);

    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    std::vector<double> blockMicros;
    int64_t nextBeat = 0;
    for (auto _ : state)
    {
        // A kick and a hi-hat every quarter at 120 BPM, queued a block ahead like the renderer does.
        const int64_t horizon = roster.Frame() + 2 * frames;
        for (; nextBeat < horizon; nextBeat += kRate / 2)
        {
            roster.QueueEvent(nextBeat, 0x90, 9, 36, 110);
            roster.QueueEvent(nextBeat, 0x90, 9, 42, 80);
            roster.QueueEvent(nextBeat + 2400, 0x80, 9, 36, 0);
            roster.QueueEvent(nextBeat + 2400, 0x80, 9, 42, 0);
        }
        const auto start = std::chrono::steady_clock::now();
        roster.RenderBlock(left.data(), right.data(), frames);
        const auto end = std::chrono::steady_clock::now();
        blockMicros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        benchmark::DoNotOptimize(left.data());
    }
    std::sort(blockMicros.begin(), blockMicros.end());
    const double budget = frames * 1e6 / kRate;
    const double worst = blockMicros.back();
    const double median = blockMicros[blockMicros.size() / 2];
    state.counters["worst_us"] = worst;
    state.counters["median_us"] = median;
    state.counters["worst_of_budget"] = worst / budget;
    state.counters["median_of_budget"] = median / budget;
}
BENCHMARK(BM_SynthRender16Channels)->Arg(64)->Arg(480)->Arg(2048)->Unit(benchmark::kMicrosecond);

} // namespace
