// Flattening and reading a settings-sized message: the settings file and every context's state go
// through this at start and at shutdown.
#include "framework/PMessage.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
int CountAll(const PMessage& m)
{
    int count = m.CountEntries();
    for (int i = 0; i < m.CountEntries(); ++i)
        if (const PMessage* nested = m.EntryAt(i)->Message()) count += CountAll(*nested);
    return count;
}

void Fill(PMessage& m, int entries, int seed)
{
    const uint8_t raw[40] = {1, 2, 3};
    for (int i = 0; i < entries; ++i)
    {
        const std::string name = "pref_" + std::to_string(seed) + "_" + std::to_string(i);
        const char* n = name.c_str();
        switch (i % 9)
        {
        case 0:
            m.AddInt32(n, i);
            break;
        case 1:
            m.AddFloat(n, float(i) * 0.5f);
            break;
        case 2:
            m.AddString(n, std::string(5 + i % 56, char('a' + i % 26)).c_str());
            break;
        case 3:
            m.AddBool(n, i & 1);
            break;
        case 4:
            m.AddRect(n, {float(i), 0, float(i) + 100, 50});
            break;
        case 5:
            m.AddPoint(n, {float(i), 2});
            break;
        case 6:
            m.AddDouble(n, i * 0.25);
            break;
        case 7:
            m.AddInt64(n, int64_t(i) << 33);
            break;
        case 8:
            m.AddData(n, message_type::Raw, sizeof raw, raw);
            break;
        }
    }
}

// About 4000 entries: 3000 top-level preferences and eight panels' states, one of them nesting another.
PMessage SettingsMessage()
{
    PMessage settings(FourCC("Sett"));
    Fill(settings, 3000, 0);
    for (int panel = 1; panel <= 8; ++panel)
    {
        PMessage state(FourCC("Stat"));
        Fill(state, 120, panel);
        if (panel == 8)
        {
            PMessage sub(FourCC("Stat"));
            Fill(sub, 40, 99);
            state.AddMessage("expanded", std::move(sub));
        }
        settings.AddMessage(("panel_" + std::to_string(panel)).c_str(), std::move(state));
    }
    return settings;
}

void SetCounters(benchmark::State& state, const PMessage& m, size_t bytes)
{
    state.counters["entries"] = CountAll(m);
    state.counters["bytes"] = double(bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_FlatMessageFlatten(benchmark::State& state)
{
    const PMessage m = SettingsMessage();
    std::vector<uint8_t> buffer(m.FlattenedSize());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(m.Flatten(buffer.data(), buffer.size()));
        benchmark::ClobberMemory();
    }
    SetCounters(state, m, buffer.size());
}
BENCHMARK(BM_FlatMessageFlatten);

// What a settings save does: measure, allocate, write.
void BM_FlatMessageFlattened(benchmark::State& state)
{
    const PMessage m = SettingsMessage();
    size_t bytes = 0;
    for (auto _ : state)
    {
        std::vector<uint8_t> flat = m.Flattened();
        bytes = flat.size();
        benchmark::DoNotOptimize(flat.data());
    }
    SetCounters(state, m, bytes);
}
BENCHMARK(BM_FlatMessageFlattened);

void BM_FlatMessageUnflatten(benchmark::State& state)
{
    const PMessage source = SettingsMessage();
    const std::vector<uint8_t> flat = source.Flattened();
    PMessage m;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(m.Unflatten(flat.data(), flat.size()));
        benchmark::ClobberMemory();
    }
    SetCounters(state, m, flat.size());
}
BENCHMARK(BM_FlatMessageUnflatten);
} // namespace
