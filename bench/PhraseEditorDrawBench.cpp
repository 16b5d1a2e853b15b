#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "model/phrase/PhraseInstance.h"
#include "tests/ui/toolkit/TestWindow.h"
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

// The note under the pointer in that phrase, at a spot with notes and at an empty one.
static void BM_PhraseEditorHitTest2000Notes(benchmark::State& state)
{
    PianoRollPage page;
    PhraseInstance* hit = nullptr;
    int index = -1;
    const float empty = page.element->RowTop(84) + 2;
    for (auto _ : state)
    {
        PhraseEditorElement2& element = *page.element;
        const PPoint onNote{element.XForTick(1000 * 32 + 10), element.RowTop(36 + (1000 * 7) % 48) + 2};
        benchmark::DoNotOptimize(element.HitNote(onNote, &hit, &index));
        benchmark::DoNotOptimize(element.HitNote(PPoint{900, empty}, &hit, &index));
    }
}
BENCHMARK(BM_PhraseEditorHitTest2000Notes)->Unit(benchmark::kMicrosecond);

// One position of a move drag of the 400 selected notes: the edit, the commit with its pitch resolution, the
// fit, and the redraw of the element.
static void BM_PhraseEditorDragStep2000Notes(benchmark::State& state)
{
    PianoRollPage page;
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    TestWindow window;
    page.element->window = &window;
    page.element->SetSnap(32);
    const PPoint press{page.element->XForTick(0) + 1, page.element->RowTop(36) + 2};
    bool right = false;
    for (auto _ : state)
    {
        right = !right;
        window.trackPoints = {PPoint{press.x + (right ? 8.0f : 0.0f), press.y}};
        page.element->NoteMoveLoop(press, true);
        page.element->Draw(&page.surface);
        benchmark::DoNotOptimize(page.surface.Pixels());
    }
}
BENCHMARK(BM_PhraseEditorDragStep2000Notes)->Unit(benchmark::kMillisecond);
