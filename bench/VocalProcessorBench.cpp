// The monophonic tracker over 60 s of a sung-like line at 44.1 kHz, and the NSDF
// of one 1024-sample frame through the FFT against the plain sum.
#include "playback/PitchNSDF.h"
#include "playback/VocalProcessor.h"
#include "playback/VocalProcessorSettings.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

constexpr int32_t kTrackerRate = 44100;

// Phrases of one second: a note with vibrato and a swell, a glide, a breath.
std::vector<float> SungMinute()
{
    std::vector<float> out(static_cast<size_t>(60 * kTrackerRate));
    double phase = 0;
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = double(i) / kTrackerRate;
        const double inPhrase = std::fmod(t, 1.0);
        const int phrase = static_cast<int>(t);
        const double note = 57 + (phrase * 5) % 12 + (inPhrase > 0.6 ? (inPhrase - 0.6) * 5 : 0);
        const double frequency =
            440 * std::pow(2.0, (note - 69) / 12 + 0.02 * std::sin(2 * std::numbers::pi * 5.5 * t));
        phase += 2 * std::numbers::pi * frequency / kTrackerRate;
        const double amplitude =
            inPhrase < 0.85 ? 0.2 + 0.3 * std::sin(std::numbers::pi * inPhrase / 0.85) : 0.0;
        out[i] = static_cast<float>(amplitude * (0.7 * std::sin(phase) + 0.2 * std::sin(2 * phase)));
    }
    return out;
}

void BM_MonophonicTrackerMinute(benchmark::State& state)
{
    static const std::vector<float> audio = SungMinute();
    for (auto _ : state)
    {
        VocalProcessor processor;
        processor.ApplySettings(VocalProcessorSettings());
        processor.SetOffline(true);
        processor.Prepare(kTrackerRate);
        processor.Process(kTrackerRate, static_cast<int32_t>(audio.size()), audio.data());
        std::vector<MIDIOutputEvent> events;
        processor.TakeEvents(events);
        benchmark::DoNotOptimize(events.data());
    }
    state.counters["x_realtime"] = benchmark::Counter(60.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MonophonicTrackerMinute)->Unit(benchmark::kMillisecond);

std::vector<float> Frame()
{
    std::vector<float> frame(1024);
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<float>(std::sin(0.05 * i) + 0.3 * std::sin(0.13 * i));
    return frame;
}

void BM_NSDFFft(benchmark::State& state)
{
    const std::vector<float> frame = Frame();
    PitchNSDF detector(1024);
    std::vector<float> nsdf;
    for (auto _ : state)
    {
        detector.ComputeNSDF(frame, nsdf);
        benchmark::DoNotOptimize(nsdf.data());
    }
}
BENCHMARK(BM_NSDFFft)->Unit(benchmark::kMicrosecond);

void BM_NSDFNaive(benchmark::State& state)
{
    const std::vector<float> frame = Frame();
    std::vector<float> nsdf;
    for (auto _ : state)
    {
        ComputeNSDFNaive(frame, nsdf);
        benchmark::DoNotOptimize(nsdf.data());
    }
}
BENCHMARK(BM_NSDFNaive)->Unit(benchmark::kMicrosecond);

} // namespace
