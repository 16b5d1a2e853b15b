// A whole MIDI import at scale: a generated format-1 file of 16 tracks and 1,000,000 channel events (notes,
// controllers, pitch bend) loaded into the import model, analysed for chords and scales and converted into a
// composition; one of 32 tracks and 2,000,000 events, and one of 20,000 one-note tracks, through the import
// page with phrase detection. Set VQ_MIDI_IMPORT_BENCH_FILE to keep the generated file (to time midicsv on
// the same bytes).
#include "fileio/MIDITrackImport.h"
#include "fileio/SMFMemoryOutput.h"
#include "fileio/SMFWriter.h"
#include "model/song/Song.h"
#include "theory/ChordDB.h"
#include "theory/ScaleDB.h"

#include "BenchData.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace
{
constexpr int kImportTracks = 16;
constexpr int kImportEventsPerTrack = 62'500;

std::vector<uint8_t> GeneratedImportFile(int tracks)
{
    SMFHooks hooks;
    SMFMemoryOutput out(hooks);
    SMFWriter writer(hooks);
    hooks.OnWriteTrack = [&](int index)
    {
        if (index == 0) return 0;
        const int channel = (index - 1) % 16;
        uint32_t seed = 12345u + static_cast<uint32_t>(index);
        auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
        for (int written = 0; written < kImportEventsPerTrack;)
        {
            const uint8_t pitch = static_cast<uint8_t>(36 + next() % 60);
            const uint32_t kind = next() % 10;
            if (kind < 8 && written + 2 <= kImportEventsPerTrack)
            {
                const uint8_t on[] = {pitch, static_cast<uint8_t>(1 + next() % 127)};
                writer.WriteChannelEvent(static_cast<int>(next() % 48), 0x90, channel, on, 2);
                const uint8_t off[] = {pitch, 0};
                writer.WriteChannelEvent(static_cast<int>(next() % 200), 0x80, channel, off, 2);
                written += 2;
            }
            else if (kind == 8)
            {
                const uint8_t cc[] = {7, static_cast<uint8_t>(next() % 128)};
                writer.WriteChannelEvent(0, 0xB0, channel, cc, 2);
                ++written;
            }
            else
            {
                const uint8_t bend[] = {static_cast<uint8_t>(next() % 128),
                                        static_cast<uint8_t>(next() % 128)};
                writer.WriteChannelEvent(3, 0xE0, channel, bend, 2);
                ++written;
            }
        }
        return 0;
    };
    writer.WriteHeader(1, tracks + 1, 96);
    for (int t = 0; t <= tracks; ++t)
        writer.WriteTrackChunk(t, out);
    return std::move(out.bytes);
}

const std::vector<uint8_t>& ImportFile()
{
    static const std::vector<uint8_t> bytes = []
    {
        std::vector<uint8_t> written = GeneratedImportFile(kImportTracks);
        if (const char* path = std::getenv("VQ_MIDI_IMPORT_BENCH_FILE"))
            if (FILE* f = std::fopen(path, "wb"))
            {
                std::fwrite(written.data(), 1, written.size(), f);
                std::fclose(f);
            }
        return written;
    }();
    return bytes;
}

// What every import starts with: the file read into the page's records.
void ReadInto(MidiImportContext& context, const std::vector<uint8_t>& bytes)
{
    PString result, warnings;
    context.LoadMIDIBytes(result, bytes.data(), bytes.size(), "bench.mid", warnings);
    context.data.Finish();
}

void BM_ImportMillionEvents(benchmark::State& state)
{
    const auto& bytes = ImportFile();
    for (auto _ : state)
    {
        MidiImportContext context;
        ReadInto(context, bytes);
        benchmark::DoNotOptimize(context.data.records.size());
    }
    state.SetItemsProcessed(state.iterations() * kImportTracks * kImportEventsPerTrack);
}
BENCHMARK(BM_ImportMillionEvents)->Unit(benchmark::kMillisecond);

void BM_ImportAnalyseConvertMillionEvents(benchmark::State& state)
{
    const auto& bytes = ImportFile();
    for (auto _ : state)
    {
        MidiImportContext context;
        ReadInto(context, bytes);
        context.RunScaleAndChordDetection();
        Song* song = nullptr;
        context.ConvertToComposition(false, &song);
        std::unique_ptr<Song> owned(song);
        benchmark::DoNotOptimize(owned.get());
    }
    state.SetItemsProcessed(state.iterations() * kImportTracks * kImportEventsPerTrack);
}
BENCHMARK(BM_ImportAnalyseConvertMillionEvents)->Unit(benchmark::kMillisecond)->Iterations(1);

// Two million events in 32 tracks: the reader alone, then the import page's whole way with its defaults
// (analysis, conversion, phrase detection). Goal: the page takes under twice the reader's time. Each is
// run five times and compared by the medians: a page's run is one conversion, and the process's first
// one is slower than the rest (the memory it fills is new to the process), which the first line shows.
// Without a chord library every chord search finds nothing; the page as the editor runs it, with the shipped
// chord and scale libraries, is timed as well.
constexpr int kPageTracks = 32;

const std::vector<uint8_t>& TwoMillionEventFile()
{
    static const std::vector<uint8_t> bytes = GeneratedImportFile(kPageTracks);
    return bytes;
}

void BM_ReadTwoMillionEvents(benchmark::State& state)
{
    const auto& bytes = TwoMillionEventFile();
    for (auto _ : state)
    {
        MidiImportContext context;
        ReadInto(context, bytes);
        benchmark::DoNotOptimize(context.data.records.size());
    }
    state.SetItemsProcessed(state.iterations() * kPageTracks * kImportEventsPerTrack);
}
BENCHMARK(BM_ReadTwoMillionEvents)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The page's way in its steps, each step's milliseconds a counter of its own: where the page spends what it
// takes beyond the reader.
void ImportThroughThePage(benchmark::State& state)
{
    const auto& bytes = TwoMillionEventFile();
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    double read = 0, detect = 0, convert = 0, release = 0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        MidiImportContext context;
        ReadInto(context, bytes);
        const auto t1 = Clock::now();
        context.RunScaleAndChordDetection();
        context.autoDetectPhrases = 1;
        const auto t2 = Clock::now();
        Song* song = nullptr;
        context.ConvertToComposition(false, &song);
        std::unique_ptr<Song> owned(song);
        benchmark::DoNotOptimize(owned.get());
        const auto t3 = Clock::now();
        owned.reset();
        const auto t4 = Clock::now();
        read += ms(t1 - t0);
        detect += ms(t2 - t1);
        convert += ms(t3 - t2);
        release += ms(t4 - t3);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["read_ms"] = read / n;
    state.counters["detect_ms"] = detect / n;
    state.counters["convert_ms"] = convert / n;
    state.counters["release_ms"] = release / n;
    state.SetItemsProcessed(state.iterations() * kPageTracks * kImportEventsPerTrack);
}

void BM_ImportPageTwoMillionEventsWithPhraseDetection(benchmark::State& state)
{
    ImportThroughThePage(state);
}
BENCHMARK(BM_ImportPageTwoMillionEventsWithPhraseDetection)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);

// The shipped chord and scale libraries while a benchmark runs; libraries a benchmark before it left in place
// are used and kept.
class ShippedLibraries
{
public:
    explicit ShippedLibraries(benchmark::State& state)
    {
        fReady =
            Load(state, GetChordDB(), fChords, "data/Chords/DefaultChords.vqCHRD", "the chord library") &&
            Load(state, GetScaleDB(), fScales, "data/Scales/DefaultScales.vqSCAL", "the scale library");
    }
    bool Ready() const { return fReady; }

private:
    // A library already in place is kept; otherwise the shipped one is loaded into owned.
    template <typename Library>
    static bool Load(benchmark::State& state, const Library* present, std::unique_ptr<Library>& owned,
                     const char* path, const char* what)
    {
        if (present != nullptr) return true;
        owned = std::make_unique<Library>();
        const std::filesystem::path file = BenchSourceFile(path);
        if (owned->LoadListFile(nullptr, file.c_str(), 0) == 0) return true;
        BenchDataMissing(state, file, what);
        return false;
    }

    std::unique_ptr<ChordDB> fChords;
    std::unique_ptr<ScaleDB> fScales;
    bool fReady = false;
};

void BM_ImportPageTwoMillionEventsWithLibraries(benchmark::State& state)
{
    const ShippedLibraries libraries(state);
    if (libraries.Ready()) ImportThroughThePage(state);
}
BENCHMARK(BM_ImportPageTwoMillionEventsWithLibraries)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5);

// 20,000 tracks of one note each through the import page with its defaults: removing, sorting and placing
// each track's phrases and finding its channel must not look at every other track.
constexpr int kManyTracks = 20'000;

const std::vector<uint8_t>& ManyTrackFile()
{
    static const std::vector<uint8_t> bytes = []
    {
        SMFHooks hooks;
        SMFMemoryOutput out(hooks);
        SMFWriter writer(hooks);
        hooks.OnWriteTrack = [&](int index)
        {
            const int channel = index % 16 == 9 ? 0 : index % 16;
            const uint8_t on[] = {static_cast<uint8_t>(36 + index % 60), 100};
            writer.WriteChannelEvent(index % 100, 0x90, channel, on, 2);
            const uint8_t off[] = {on[0], 0};
            writer.WriteChannelEvent(90, 0x80, channel, off, 2);
            return 0;
        };
        writer.WriteHeader(1, kManyTracks, 96);
        for (int t = 0; t < kManyTracks; ++t)
            writer.WriteTrackChunk(t, out);
        return std::move(out.bytes);
    }();
    return bytes;
}

void BM_ImportPageTwentyThousandTracks(benchmark::State& state)
{
    const auto& bytes = ManyTrackFile();
    for (auto _ : state)
    {
        MidiImportContext context;
        ReadInto(context, bytes);
        context.RunScaleAndChordDetection();
        context.autoDetectPhrases = 1;
        Song* song = nullptr;
        context.ConvertToComposition(false, &song);
        std::unique_ptr<Song> owned(song);
        benchmark::DoNotOptimize(owned.get());
    }
    state.SetItemsProcessed(state.iterations() * kManyTracks);
}
BENCHMARK(BM_ImportPageTwentyThousandTracks)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace
