// Saving and loading a composition of 200 bars and 16 tracks: 25 parts of one line of eight 4/4 bars, a
// chord per bar, and on every track one phrase of eight notes per bar, every fourth a linked copy.
#include "tests/model/song/LargeSong.h"

#include "framework/PBuffer.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseInstanceCompanion.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace
{

std::string TemporaryPath()
{
    const char* base = std::getenv("TMPDIR");
    return std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/vq-bench-" +
           std::to_string(::getpid()) + ".vqCOMP";
}

void InstallCompanions()
{
    static const bool installed = []
    {
        InstallPhraseDefCompanion();
        InstallPhraseInstanceCompanion();
        return true;
    }();
    (void)installed;
}

void BM_CompositionSave(benchmark::State& state)
{
    InstallCompanions();
    Song song;
    large_song::Build(song);
    const std::string path = TemporaryPath();
    for (auto _ : state)
        if (song.Save(path.c_str()) != 0) state.SkipWithError("save failed");
    PBuffer file;
    if (file.ReadFile(path.c_str()) == 0) state.counters["file_bytes"] = file.Capacity();
    // VQ_COMPOSITION_BENCH_KEEP names a place for the saved file, to compare a change's bytes with before.
    if (const char* keep = std::getenv("VQ_COMPOSITION_BENCH_KEEP"); keep != nullptr && *keep != 0)
        std::filesystem::copy_file(path, keep, std::filesystem::copy_options::overwrite_existing);
    std::remove(path.c_str());
}
BENCHMARK(BM_CompositionSave)->Unit(benchmark::kMillisecond);

// The floor under a save's time: the saved file's bytes written again the way a save writes them (a file
// beside the target, flushed to the disk, then moved into place), with nothing to pack.
void BM_CompositionFileWriteOnly(benchmark::State& state)
{
    InstallCompanions();
    Song song;
    large_song::Build(song);
    const std::string path = TemporaryPath();
    PBuffer file;
    if (song.Save(path.c_str()) != 0 || file.ReadFile(path.c_str()) != 0)
    {
        state.SkipWithError("save failed");
        return;
    }
    file.SetLength(file.Capacity());
    for (auto _ : state)
        if (file.WriteFile(path.c_str()) != 0) state.SkipWithError("write failed");
    std::remove(path.c_str());
}
BENCHMARK(BM_CompositionFileWriteOnly)->Unit(benchmark::kMillisecond);

void BM_CompositionLoad(benchmark::State& state)
{
    InstallCompanions();
    Song song;
    large_song::Build(song);
    const std::string path = TemporaryPath();
    if (song.Save(path.c_str()) != 0) state.SkipWithError("save failed");
    for (auto _ : state)
    {
        // The load alone: the song it fills is made and taken down outside the timing (taking down a
        // composition is part of closing one, about a fifth of the figure before).
        state.PauseTiming();
        auto loaded = std::make_unique<Song>();
        state.ResumeTiming();
        if (loaded->Load(path.c_str()) != 0) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded->tracks.CountItems());
        state.PauseTiming();
        loaded.reset();
        state.ResumeTiming();
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_CompositionLoad)->Unit(benchmark::kMillisecond);

// The same with the loaded song taken down inside the timing, as the figure was first measured.
void BM_CompositionLoadAndClose(benchmark::State& state)
{
    InstallCompanions();
    Song song;
    large_song::Build(song);
    const std::string path = TemporaryPath();
    if (song.Save(path.c_str()) != 0) state.SkipWithError("save failed");
    for (auto _ : state)
    {
        Song loaded;
        if (loaded.Load(path.c_str()) != 0) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded.tracks.CountItems());
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_CompositionLoadAndClose)->Unit(benchmark::kMillisecond);

// What the editor's Save followed by an Open costs; the goal is under 50 ms.
void BM_CompositionSaveAndLoad(benchmark::State& state)
{
    InstallCompanions();
    Song song;
    large_song::Build(song);
    const std::string path = TemporaryPath();
    for (auto _ : state)
    {
        if (song.Save(path.c_str()) != 0) state.SkipWithError("save failed");
        Song loaded;
        if (loaded.Load(path.c_str()) != 0) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(loaded.tracks.CountItems());
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_CompositionSaveAndLoad)->Unit(benchmark::kMillisecond);

void BM_CompositionFlatten(benchmark::State& state)
{
    InstallCompanions();
    Song song;
    large_song::Build(song);
    for (auto _ : state)
    {
        PBuffer out;
        song.FlattenBinary(&out);
        benchmark::DoNotOptimize(out.Length());
        state.counters["body_bytes"] = out.Length();
    }
}
BENCHMARK(BM_CompositionFlatten)->Unit(benchmark::kMillisecond);
} // namespace
