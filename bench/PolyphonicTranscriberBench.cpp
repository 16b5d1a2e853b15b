// Polyphonic transcription of 60 s of audio on one core, the feature model included (goal: at least 40 times
// faster than real time).
#include "BenchData.h"
#include "fileio/FileUtilities.h"
#include "playback/transcription/HarmonicFeatureModel.h"
#include "playback/transcription/PolyphonicTranscriber.h"
#include "playback/transcription/TranscriptionNetworkModel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <vector>

namespace
{

// Two voices of plucked tones, a new pair every half second, at 22050 Hz.
std::vector<float> TwoVoiceMinute()
{
    constexpr int32_t rate = 22050;
    std::vector<float> out(static_cast<size_t>(60 * rate));
    for (size_t i = 0; i < out.size(); ++i)
    {
        const double t = double(i) / rate;
        const int step = static_cast<int>(t * 2);
        const double since = t - step * 0.5;
        const double upper = 440 * std::pow(2.0, ((step * 7) % 12) / 12.0);
        const double lower = 110 * std::pow(2.0, ((step * 5) % 12) / 12.0);
        const double decay = std::exp(-4 * since);
        out[i] = static_cast<float>(
            0.3 * decay *
            (std::sin(2 * std::numbers::pi * upper * t) + std::sin(2 * std::numbers::pi * lower * t)));
    }
    return out;
}

std::string ModelFolder()
{
    return BenchSourceFile("data/models/basic-pitch").string();
}

// The feature stage alone, to see how the minute divides between it and the networks.
void BM_FeatureModelMinute(benchmark::State& state)
{
    static const std::vector<float> audio = TwoVoiceMinute();
    std::vector<uint8_t> model;
    if (ReadWholeFile((ModelFolder() + "/features_model.onnx").c_str(), model) <= 0)
    {
        BenchDataMissing(state, ModelFolder() + "/features_model.onnx", "the feature model");
        return;
    }
    HarmonicFeatureModel features(model);
    for (auto _ : state)
    {
        int64_t frames = 0;
        benchmark::DoNotOptimize(features.Compute(audio.data(), static_cast<int64_t>(audio.size()), frames));
    }
}
BENCHMARK(BM_FeatureModelMinute)->Unit(benchmark::kMillisecond)->Iterations(3);

// The four convolution networks alone, over the minute's harmonic stack.
void BM_TranscriptionNetworksMinute(benchmark::State& state)
{
    static const std::vector<float> audio = TwoVoiceMinute();
    std::vector<uint8_t> features, networks;
    if (ReadWholeFile((ModelFolder() + "/features_model.onnx").c_str(), features) <= 0 ||
        ReadWholeFile((ModelFolder() + "/cnn_model.onnx").c_str(), networks) <= 0)
    {
        BenchDataMissing(state, ModelFolder(), "the transcription models");
        return;
    }
    HarmonicFeatureModel featureModel(features);
    int64_t frames = 0;
    const float* stack = featureModel.Compute(audio.data(), static_cast<int64_t>(audio.size()), frames);
    TranscriptionNetworkModel model(networks);
    ActivationMatrix contour, note, onset;
    for (auto _ : state)
    {
        model.Compute(stack, static_cast<int32_t>(frames), contour, note, onset);
        benchmark::DoNotOptimize(onset.values.data());
    }
}
BENCHMARK(BM_TranscriptionNetworksMinute)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PolyphonicTranscriptionMinute(benchmark::State& state)
{
    static const std::vector<float> audio = TwoVoiceMinute();
    const std::string folder = ModelFolder();
    PolyphonicTranscriber transcriber;
    std::string error;
    if (!transcriber.Load(folder, &error))
    {
        BenchDataMissing(state, folder, ("the transcription models (" + error + ")").c_str());
        return;
    }
    transcriber.SetParameters(0.3f, 0.5f, 58.0f, true, true);
    for (auto _ : state)
    {
        transcriber.Transcribe(audio.data(), static_cast<int64_t>(audio.size()), &error);
        benchmark::DoNotOptimize(transcriber.Notes().data());
    }
    state.counters["x_realtime"] = benchmark::Counter(60.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PolyphonicTranscriptionMinute)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
