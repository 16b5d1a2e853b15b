// Polyphonic transcription of 60 s of audio on one core, the feature model included (goal: at least 40 times
// faster than real time), and of 30 minutes in bounded memory (goal: peak resident memory at most 400 MB; the
// monophonic transcription of the same take at most 600 MB). The memory figures are the process's peak
// resident size during the run (the kernel's high-water mark, reset before it), beside the size before it;
// run a benchmark alone (--benchmark_filter) for the peak of a process that does nothing else.
#include "BenchData.h"
#include "fileio/AudioFile.h"
#include "fileio/FileUtilities.h"
#include "model/phrase/PhraseDef.h"
#include "playback/MonophonicAudioToMIDI.h"
#include "playback/VocalProcessorSettings.h"
#include "playback/transcription/HarmonicFeatureModel.h"
#include "playback/transcription/PolyphonicAudioToMIDI.h"
#include "playback/transcription/PolyphonicTranscriber.h"
#include "playback/transcription/TranscriptionNetworkModel.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int32_t kRate = 22050;

// Two voices of plucked tones, a new pair every half second, at t seconds.
float TwoVoicesAt(double t)
{
    const int step = static_cast<int>(t * 2);
    const double since = t - step * 0.5;
    const double upper = 440 * std::pow(2.0, ((step * 7) % 12) / 12.0);
    const double lower = 110 * std::pow(2.0, ((step * 5) % 12) / 12.0);
    const double decay = std::exp(-4 * since);
    return static_cast<float>(
        0.3 * decay *
        (std::sin(2 * std::numbers::pi * upper * t) + std::sin(2 * std::numbers::pi * lower * t)));
}

// Sample i of the two voices at 22050 Hz.
float TwoVoiceSample(int64_t i)
{
    return TwoVoicesAt(double(i) / kRate);
}

std::vector<float> TwoVoiceMinute()
{
    std::vector<float> out(static_cast<size_t>(60 * kRate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = TwoVoiceSample(static_cast<int64_t>(i));
    return out;
}

// The two voices for as long as asked, made as they are read: the take is never held whole.
class TwoVoiceAudio : public TranscriptionAudio
{
public:
    explicit TwoVoiceAudio(int64_t samples) : fSamples(samples) {}
    void Rewind() override { fAt = 0; }
    int64_t Read(float* out, int64_t count) override
    {
        const int64_t given = std::min(count, fSamples - fAt);
        for (int64_t i = 0; i < given; ++i)
            out[i] = TwoVoiceSample(fAt + i);
        fAt += given;
        return given;
    }

private:
    int64_t fSamples;
    int64_t fAt = 0;
};

// The kernel's figures for this process, in MB: VmRSS (now) or VmHWM (the peak since the last reset).
double ProcessMegabytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::strtod(line.c_str() + std::strlen(field) + 1, nullptr) / 1000.0;
    return 0;
}

// Resets the peak to the present size, so that a run's peak is its own and not an earlier benchmark's.
bool ResetPeakMemory()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

void ReportMemory(benchmark::State& state, double before, double peak)
{
    state.counters["rss_before_MB"] = before;
    state.counters["peak_rss_MB"] = peak;
    // What the run itself added: in a run of every benchmark, the process holds what earlier ones left.
    state.counters["peak_added_MB"] = peak - before;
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
    if (ReadWholeFile((ModelFolder() + "/log_spectrum_model.onnx").c_str(), model) <= 0)
    {
        BenchDataMissing(state, ModelFolder() + "/log_spectrum_model.onnx", "the feature model");
        return;
    }
    HarmonicFeatureModel features(model);
    std::vector<float> stack;
    for (auto _ : state)
    {
        int64_t frames = 0;
        const float* spectrum =
            features.LogSpectrum(audio.data(), static_cast<int64_t>(audio.size()), frames);
        stack.resize(static_cast<size_t>(frames) * HarmonicFeatureModel::kStackBins *
                     HarmonicFeatureModel::kStackChannels);
        StackHarmonics(spectrum, static_cast<int32_t>(frames), -100.0f, 100.0f, stack.data());
        benchmark::DoNotOptimize(stack.data());
    }
}
BENCHMARK(BM_FeatureModelMinute)->Unit(benchmark::kMillisecond)->Iterations(3);

// The four convolution networks alone, over the minute's harmonic stack.
void BM_TranscriptionNetworksMinute(benchmark::State& state)
{
    static const std::vector<float> audio = TwoVoiceMinute();
    std::vector<uint8_t> features, networks;
    if (ReadWholeFile((ModelFolder() + "/log_spectrum_model.onnx").c_str(), features) <= 0 ||
        ReadWholeFile((ModelFolder() + "/cnn_model.onnx").c_str(), networks) <= 0)
    {
        BenchDataMissing(state, ModelFolder(), "the transcription models");
        return;
    }
    HarmonicFeatureModel featureModel(features);
    int64_t frames = 0;
    const float* spectrum =
        featureModel.LogSpectrum(audio.data(), static_cast<int64_t>(audio.size()), frames);
    std::vector<float> stack(static_cast<size_t>(frames) * HarmonicFeatureModel::kStackBins *
                             HarmonicFeatureModel::kStackChannels);
    StackHarmonics(spectrum, static_cast<int32_t>(frames), -100.0f, 100.0f, stack.data());
    TranscriptionNetworkModel model(networks);
    ActivationMatrix contour, note, onset;
    for (auto _ : state)
    {
        model.Compute(stack.data(), static_cast<int32_t>(frames), contour, note, onset);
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

// The transcriber over a take of state.range(0) minutes made as it is read: its own memory, which is what
// grows with the take (the notes' activations and bends, about 800 bytes a frame).
void BM_PolyphonicTranscriptionLongTake(benchmark::State& state)
{
    const int64_t samples = state.range(0) * 60 * kRate;
    PolyphonicTranscriber transcriber;
    std::string error;
    if (!transcriber.LoadBuiltIn(&error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    transcriber.SetParameters(0.3f, 0.5f, 58.0f, true, true);
    double before = 0;
    double peak = 0;
    for (auto _ : state)
    {
        TwoVoiceAudio audio(samples);
        before = ProcessMegabytes("VmRSS:");
        if (!ResetPeakMemory()) state.SkipWithError("the peak resident size cannot be reset");
        if (!transcriber.Transcribe(audio, &error)) state.SkipWithError(error.c_str());
        peak = ProcessMegabytes("VmHWM:");
        benchmark::DoNotOptimize(transcriber.Notes().data());
    }
    ReportMemory(state, before, peak);
    state.counters["notes"] = static_cast<double>(transcriber.Notes().size());
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.range(0) * 60 * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PolyphonicTranscriptionLongTake)
    ->Arg(30)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// A clip of state.range(0) minutes, mono at 22050 Hz, held in memory as the program holds an audio phrase's
// clip, converted to a phrase by each method, which reads it where it is: the clip's own size is in
// rss_before_MB, and peak_added_MB is what the conversion holds.
AudioFile TwoVoiceClip(int64_t minutes)
{
    AudioFile clip(static_cast<size_t>(minutes * 60 * kRate), 1, kRate);
    std::span<float> samples = clip.Samples();
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = TwoVoiceSample(static_cast<int64_t>(i));
    return clip;
}

// Each run of a conversion from a fresh peak: the resident size before it, its peak and the notes it gave.
template <typename Convert> void MeasureConversion(benchmark::State& state, Convert convert)
{
    VocalProcessorSettings settings;
    double before = 0;
    double peak = 0;
    size_t notes = 0;
    for (auto _ : state)
    {
        PhraseDef phrase;
        std::string error;
        before = ProcessMegabytes("VmRSS:");
        if (!ResetPeakMemory()) state.SkipWithError("the peak resident size cannot be reset");
        const bool done = convert(settings, &phrase, &error);
        peak = ProcessMegabytes("VmHWM:");
        if (!done) state.SkipWithError(error.c_str());
        notes = static_cast<size_t>(phrase.notes.CountEvents());
    }
    ReportMemory(state, before, peak);
    state.counters["notes"] = static_cast<double>(notes);
}

void BM_AudioToMIDILongClip(benchmark::State& state, bool polyphonic)
{
    const AudioFile clip = TwoVoiceClip(state.range(0));
    MeasureConversion(state,
                      [&](const VocalProcessorSettings& settings, PhraseDef* phrase, std::string* error)
                      {
                          return polyphonic
                                     ? TranscribePolyphonicAudio(clip, settings, 120.0f, phrase, error)
                                     : TranscribeMonophonicAudio(clip, settings, 120.0f, phrase, error);
                      });
}
BENCHMARK_CAPTURE(BM_AudioToMIDILongClip, Polyphonic, true)
    ->Arg(30)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_AudioToMIDILongClip, Monophonic, false)
    ->Arg(30)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// A file of state.range(0) minutes at state.range(1) Hz with state.range(2) channels (16-bit WAV, the two
// voices on every channel) in a scratch folder, converted from the file by each method: either reads the clip
// from it a window at a time, so rss_before_MB holds no clip and neither does the peak. The file is written
// before the peak is reset and removed after the run.
class LongTakeFile
{
public:
    LongTakeFile(int64_t minutes, int32_t rate, int32_t channels)
    {
        std::string folder = (std::filesystem::temp_directory_path() / "vq-bench-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) return;
        fFolder = folder;
        const std::string path = folder + "/take.wav";
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        if (file == nullptr) return;
        const int64_t frames = minutes * 60 * rate;
        std::vector<float> block(static_cast<size_t>(65536 * channels));
        bool written = true;
        for (int64_t at = 0; at < frames && written; at += 65536)
        {
            const int64_t count = std::min<int64_t>(65536, frames - at);
            for (int64_t i = 0; i < count; ++i)
            {
                const float value = TwoVoicesAt(double(at + i) / rate);
                for (int32_t c = 0; c < channels; ++c)
                    block[static_cast<size_t>(i * channels + c)] = value;
            }
            written = sf_writef_float(file, block.data(), count) == count;
        }
        if (sf_close(file) == 0 && written) fPath = path;
    }
    ~LongTakeFile()
    {
        std::error_code ignored;
        if (!fFolder.empty()) std::filesystem::remove_all(fFolder, ignored);
    }
    const std::string& Path() const { return fPath; }

private:
    std::string fFolder;
    std::string fPath;
};

void BM_AudioToMIDILongFile(benchmark::State& state, bool polyphonic)
{
    const LongTakeFile take(state.range(0), static_cast<int32_t>(state.range(1)),
                            static_cast<int32_t>(state.range(2)));
    if (take.Path().empty())
    {
        state.SkipWithError("the take could not be written to a scratch folder");
        return;
    }
    MeasureConversion(state,
                      [&](const VocalProcessorSettings& settings, PhraseDef* phrase, std::string* error)
                      {
                          const char* path = take.Path().c_str();
                          return polyphonic ? TranscribePolyphonicFile(path, settings, 120.0f, phrase, error)
                                            : TranscribeMonophonicFile(path, settings, 120.0f, phrase, error);
                      });
}
BENCHMARK_CAPTURE(BM_AudioToMIDILongFile, Polyphonic, true)
    ->Args({30, 22050, 1})
    ->Args({30, 44100, 2})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_AudioToMIDILongFile, Monophonic, false)
    ->Args({30, 22050, 1})
    ->Args({30, 44100, 2})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace
