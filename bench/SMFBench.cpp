// Standard MIDI File reading and writing at scale: a generated format-1 file of 16 tracks and 1,000,000
// channel events (notes, controllers, pitch bend), read into an event list and written back. Set
// VQ_SMF_BENCH_FILE to keep the generated file (to time other tools, such as midicsv, on the same bytes).
#include "fileio/SMFMemoryOutput.h"
#include "fileio/SMFReader.h"
#include "fileio/SMFWriter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr int kTracks = 16;
constexpr int kEventsPerTrack = 62'500;

struct Event
{
    int32_t delta;
    uint8_t status, data1, data2;
};

std::vector<std::vector<Event>> GeneratedTracks()
{
    std::vector<std::vector<Event>> tracks(kTracks);
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int t = 0; t < kTracks; ++t)
    {
        auto& events = tracks[static_cast<size_t>(t)];
        events.reserve(kEventsPerTrack);
        const uint8_t channel = static_cast<uint8_t>(t);
        while (static_cast<int>(events.size()) < kEventsPerTrack)
        {
            const uint8_t pitch = static_cast<uint8_t>(36 + next() % 60);
            const uint32_t kind = next() % 10;
            if (kind < 8)
            {
                events.push_back({static_cast<int32_t>(next() % 48), static_cast<uint8_t>(0x90 | channel),
                                  pitch, static_cast<uint8_t>(1 + next() % 127)});
                events.push_back(
                    {static_cast<int32_t>(next() % 200), static_cast<uint8_t>(0x80 | channel), pitch, 0});
            }
            else if (kind == 8)
            {
                events.push_back(
                    {0, static_cast<uint8_t>(0xB0 | channel), 7, static_cast<uint8_t>(next() % 128)});
            }
            else
            {
                events.push_back({3, static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(next() % 128),
                                  static_cast<uint8_t>(next() % 128)});
            }
        }
        events.resize(kEventsPerTrack);
    }
    return tracks;
}

std::vector<uint8_t> Write(const std::vector<std::vector<Event>>& tracks)
{
    SMFHooks hooks;
    SMFMemoryOutput out(hooks);
    SMFWriter writer(hooks);
    hooks.OnWriteTrack = [&](int index)
    {
        if (index == 0) return 0;
        for (const Event& e : tracks[static_cast<size_t>(index - 1)])
        {
            const uint8_t data[] = {e.data1, e.data2};
            writer.WriteChannelEvent(e.delta, e.status & 0xF0, e.status & 0x0F, data, 2);
        }
        return 0;
    };
    writer.WriteHeader(1, kTracks + 1, 96);
    for (int t = 0; t <= kTracks; ++t)
        writer.WriteTrackChunk(t, out);
    return std::move(out.bytes);
}

std::vector<std::vector<Event>> Read(const std::vector<uint8_t>& bytes)
{
    std::vector<std::vector<Event>> tracks;
    size_t position = 0;
    int64_t last = 0;
    SMFHooks hooks;
    SMFReader reader(hooks);
    hooks.Mf_getc = [&] { return position < bytes.size() ? bytes[position++] : -1; };
    hooks.InputSize = [&] { return static_cast<int>(bytes.size()); };
    hooks.OnTrackStart = [&]
    {
        tracks.emplace_back();
        tracks.back().reserve(kEventsPerTrack);
        last = 0;
    };
    auto add = [&](uint8_t status)
    {
        return [&, status](int channel, int a, int b)
        {
            const int64_t now = reader.CurrentTime();
            tracks.back().push_back({static_cast<int32_t>(now - last), static_cast<uint8_t>(status | channel),
                                     static_cast<uint8_t>(a), static_cast<uint8_t>(b)});
            last = now;
        };
    };
    hooks.OnNoteOn = add(0x90);
    hooks.OnNoteOff = add(0x80);
    hooks.OnControlChange = add(0xB0);
    hooks.OnPitchBend = add(0xE0);
    reader.mfread();
    return tracks;
}

const std::vector<uint8_t>& File()
{
    static const std::vector<uint8_t> bytes = []
    {
        std::vector<uint8_t> written = Write(GeneratedTracks());
        if (const char* path = std::getenv("VQ_SMF_BENCH_FILE"))
            if (FILE* f = std::fopen(path, "wb"))
            {
                std::fwrite(written.data(), 1, written.size(), f);
                std::fclose(f);
            }
        return written;
    }();
    return bytes;
}

void BM_ReadMillionEvents(benchmark::State& state)
{
    const auto& bytes = File();
    for (auto _ : state)
        benchmark::DoNotOptimize(Read(bytes).size());
    state.SetItemsProcessed(state.iterations() * kTracks * kEventsPerTrack);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_WriteMillionEvents(benchmark::State& state)
{
    const auto tracks = Read(File());
    for (auto _ : state)
        benchmark::DoNotOptimize(Write(tracks).size());
    state.SetItemsProcessed(state.iterations() * kTracks * kEventsPerTrack);
}

BENCHMARK(BM_ReadMillionEvents)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteMillionEvents)->Unit(benchmark::kMillisecond);

} // namespace
