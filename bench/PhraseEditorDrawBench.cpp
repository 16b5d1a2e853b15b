#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "model/phrase/PhraseInstance.h"
#include "ui/toolkit/UIColorManager.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int kNotes = 2000;

// A phrase editor page over a 2,000-note phrase of 64 bars, filling a 1920 × 1080 window.
struct PianoRollPage
{
    std::unique_ptr<PhraseInstance> phrase = std::make_unique<PhraseInstance>();
    std::unique_ptr<PhraseEditorElement2> element;
    PDrawSurface surface;

    PianoRollPage()
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Get();
        const int length = 64 * 1024;
        phrase->length = phrase->definition.length = length;
        PhraseNoteList notes(PhraseNoteList::kEmpty);
        notes.length = length;
        for (int i = 0; i < kNotes; ++i)
        {
            PhraseNoteEvent& note = notes.AddEvent();
            note = PhraseNoteEvent(i * 32, 96, 36 + (i * 7) % 48, i % 128);
            if (i % 5 == 0) note.flags |= PhraseNoteEvent::kSelected;
        }
        phrase->edit_notes = notes;
        phrase->edit_lowest = 36;
        phrase->edit_highest = 83;
        element = std::make_unique<PhraseEditorElement2>(nullptr, 0x30074393, EM_EDIT_NOTES);
        element->keyboardWidth = 60;
        element->AddPhraseInstance(phrase.get());
        element->SetTickRange(0, length);
        element->SetOverlapStyle(1);
        const Scale major("Major", 0, nullptr);
        element->AddHarmonyRegion(0, length, &major);
        element->SetScaleShading(1);
        element->SetRowHeight(16);
        element->SetNoteAreaHeight(1080);
        element->ComputeNoteRange();
        element->ZoomToFitWidth(1860);
        element->SetFrame(PRect{0, 0, 1920, 1080});
        surface.InitFromRect(PRect{0, 0, 1920, 1080});
    }
};
} // namespace

static void BM_PhraseEditorDraw2000Notes(benchmark::State& state)
{
    PianoRollPage page;
    for (auto _ : state)
    {
        page.element->Draw(&page.surface);
        benchmark::DoNotOptimize(page.surface.Pixels());
    }
}
BENCHMARK(BM_PhraseEditorDraw2000Notes)->Unit(benchmark::kMillisecond);
