#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/phraseeditor/PhraseThumbnails.h"
#include "framework/PFontManager.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "tests/ui/toolkit/TestWindow.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int kCommandNotes = 20000;

// The phrase editor page over a 20,000-note phrase; the goal is under 5 ms for a quantize or a legato.
struct LongPhrasePage
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    TestWindow window;
    std::unique_ptr<PhraseInstance> phrase = std::make_unique<PhraseInstance>();
    PhraseEditorElement2 element{nullptr, 0, EM_EDIT_NOTES};
    PhraseNoteList original{PhraseNoteList::kEmpty};

    LongPhrasePage()
    {
        const int length = kCommandNotes * 64;
        phrase->length = phrase->definition.length = length;
        original.length = length;
        for (int i = 0; i < kCommandNotes; ++i)
            original.AddEvent(PhraseNoteEvent(i * 64 + (i * 13) % 29, 40, 36 + (i * 7) % 48, 100));
        element.window = &window;
        element.AddPhraseInstance(phrase.get());
    }
    void Reset() { phrase->edit_notes = original; }
};
} // namespace

static void BM_PhraseEditorQuantize20000Notes(benchmark::State& state)
{
    LongPhrasePage page;
    for (auto _ : state)
    {
        state.PauseTiming();
        page.Reset();
        state.ResumeTiming();
        page.element.NoteCommand_Quantize(2);
        benchmark::DoNotOptimize(page.phrase->edit_notes.EventAt(0).start);
    }
}
BENCHMARK(BM_PhraseEditorQuantize20000Notes)->Unit(benchmark::kMillisecond);

static void BM_PhraseEditorLegato20000Notes(benchmark::State& state)
{
    LongPhrasePage page;
    for (auto _ : state)
    {
        state.PauseTiming();
        page.Reset();
        state.ResumeTiming();
        page.element.NoteCommand_Legato();
        benchmark::DoNotOptimize(page.phrase->edit_notes.EventAt(0).length);
    }
}
BENCHMARK(BM_PhraseEditorLegato20000Notes)->Unit(benchmark::kMillisecond);

// A browser row's picture of a 500-note phrase at 160 × 40: the goal is under 1 ms.
static void BM_PhraseThumbnail500Notes(benchmark::State& state)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    PhraseDef def;
    def.length = 500 * 64;
    def.notes.length = def.length;
    for (int i = 0; i < 500; ++i)
        def.notes.AddEvent(PhraseNoteEvent(i * 64, 48, 48 + (i * 5) % 24, 100));
    for (auto _ : state)
    {
        std::unique_ptr<PDrawSurface> picture = RenderPhraseThumbnail(def, 160, 40);
        benchmark::DoNotOptimize(picture.get());
    }
}
BENCHMARK(BM_PhraseThumbnail500Notes)->Unit(benchmark::kMicrosecond);
