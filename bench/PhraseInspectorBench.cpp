#include "editor/TESKEditor.h"
#include "editor/inspectors/phrase/UIPhraseInspector.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int kInspectorBenchPhrases = 200;

// A composition of 64 bars with 200 one-quarter phrases of four notes on one track, and the inspector over
// it.
struct PhraseInspectorBenchSong
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    std::unique_ptr<Song> song = std::make_unique<Song>();
    UIPhraseInspector* inspector = nullptr;
    Track* source = nullptr;
    Track* target = nullptr;

    PhraseInspectorBenchSong()
    {
        SongFragment* root = song->rootFragment;
        root->signature = TimeSignature::FourFour();
        auto* part = new SongFragment;
        root->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        for (int i = 0; i < 128; ++i)
        {
            auto* slot = new SongFragment;
            slot->length = 1024;
            line->AddChild(slot);
        }
        song->SetStructureChanged(false);
        song->UpdateStructure();
        source = song->AddInstrumentTrack(nullptr, 0);
        target = song->AddInstrumentTrack(nullptr, 0);
        for (int i = 0; i < kInspectorBenchPhrases; ++i)
        {
            auto phrase = std::make_unique<PhraseInstance>();
            phrase->definition.notes.Clear(256);
            for (int n = 0; n < 4; ++n)
                phrase->definition.notes.AddEvent(PhraseNoteEvent(n * 64, 48, 60 + n, 100));
            phrase->definition.length = phrase->length = 256;
            phrase->selected = 1;
            source->AddNewPhrase(std::move(phrase), i * 256);
        }
        editor.SetSong(song.get());
        inspector = new UIPhraseInspector(editor.GetBusContext(), &editor, false);
    }
    ~PhraseInspectorBenchSong() { editor.SetSong(nullptr); }
};
} // namespace

// The goal: a paste of 200 phrases under 20 ms.
static void BM_PhraseInspectorPaste200Phrases(benchmark::State& state)
{
    PhraseInspectorBenchSong bench;
    PMessage copy(FourCC("copy"));
    bench.inspector->MessageReceived(&copy);
    bench.source->DeselectAllPhrases();
    bench.source->selected = 0;
    bench.target->selected = 1;
    for (auto _ : state)
    {
        state.PauseTiming();
        while (bench.target->GetPhraseCount() > 0)
            bench.target->RemovePhrase(bench.target->GetPhrase(0), true, false);
        bench.editor.GetTransportModel().SetCursor(0);
        state.ResumeTiming();
        PMessage paste(FourCC("pasp"));
        bench.inspector->MessageReceived(&paste);
        benchmark::DoNotOptimize(bench.target->GetPhraseCount());
    }
}
BENCHMARK(BM_PhraseInspectorPaste200Phrases)->Unit(benchmark::kMillisecond);

// The goal: the inspector's refresh after a selection change with 50 selected phrases under 8 ms.
static void BM_PhraseInspectorRefresh50Selected(benchmark::State& state)
{
    PhraseInspectorBenchSong bench;
    for (int i = 50; i < kInspectorBenchPhrases; ++i)
        bench.source->GetPhrase(i)->selected = 0;
    PhraseInstance* first = bench.source->GetPhrase(0);
    for (auto _ : state)
    {
        bench.inspector->SetSelection(first, 0, nullptr);
        benchmark::DoNotOptimize(bench.inspector->CurrentPhrase());
    }
}
BENCHMARK(BM_PhraseInspectorRefresh50Selected)->Unit(benchmark::kMillisecond);
