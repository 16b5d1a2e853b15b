#include "editor/TESKEditor.h"
#include "editor/inspectors/phrase/UIPhraseInspector.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "generate/generators/GeneratorRegistry.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElement.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace
{
// A four-bar phrase of the Arpeggiator on the only track of a four-bar composition, open on the inspector's
// Generator page.
struct GeneratorTabBenchSong
{
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    std::unique_ptr<Song> song = std::make_unique<Song>();
    UIPhraseInspector* inspector = nullptr;
    UIElement* tabs = nullptr;
    PhraseInstance* phrase = nullptr;
    PDrawSurface surface;

    GeneratorTabBenchSong()
    {
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Get();
        RegisterBuiltInGenerators(nullptr);
        SongFragment* root = song->rootFragment;
        root->signature = TimeSignature::FourFour();
        auto* part = new SongFragment;
        root->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        for (int i = 0; i < 4; ++i)
        {
            auto* slot = new SongFragment;
            slot->length = 1024;
            line->AddChild(slot);
        }
        song->SetStructureChanged(false);
        song->UpdateStructure();
        Track* track = song->AddInstrumentTrack(nullptr, 0);
        auto placed = std::make_unique<PhraseInstance>();
        for (const BuiltInGenerator& generator : BuiltInGenerators())
            if (std::strcmp(generator.name, "Arpeggiator") == 0)
                placed->definition.CopyFrom(*BuildGeneratorDef(generator), true);
        placed->definition.flags |= PhraseDef::kGenerated;
        placed->definition.length = placed->length = 4096;
        placed->selected = 1;
        phrase = track->AddNewPhrase(std::move(placed), 0);
        editor.SetSong(song.get());
        inspector = new UIPhraseInspector(editor.GetBusContext(), &editor, false);
        tabs = inspector->CreateTabbedPhraseView();
        PMessage open(FourCC("open"));
        open.AddPointer("phrase", phrase);
        inspector->MessageReceived(&open);
        surface.InitFromRect(PRect{0, 0, 520, 200});
    }
    ~GeneratorTabBenchSong()
    {
        delete inspector;
        delete tabs;
        editor.SetSong(nullptr);
    }
    PhraseEditorElement2* Preview() const
    {
        return dynamic_cast<PhraseEditorElement2*>(inspector->GeneratorPage()->FindChild("phrase_preview"));
    }
};
} // namespace

// The goal: one step of a slider drag (the value written, the edited copy of the four-bar generator phrase
// regenerated, its preview redrawn) under 8 ms.
static void BM_GeneratorTabSliderStep(benchmark::State& state)
{
    GeneratorTabBenchSong bench;
    PhraseEditorElement2* preview = bench.Preview();
    PhraseController* generator = bench.inspector->EditedPhrase()->definition.note_generator.get();
    PhraseParameter* slider = nullptr;
    for (PhraseParameter& parameter : generator->parameters)
        if (slider == nullptr && parameter.max > parameter.min &&
            (parameter.flags & PhraseParameter::kHidden) == 0)
            slider = &parameter;
    if (preview == nullptr || slider == nullptr)
    {
        state.SkipWithError("no preview or no slider on the Generator page");
        return;
    }
    preview->SetFrame(PRect{0, 0, 520, 200});
    bool up = false;
    for (auto _ : state)
    {
        up = !up;
        slider->value = up ? slider->max : slider->min;
        bench.inspector->RegenerateEditedPhrase(preview, false, false);
        preview->Draw(&bench.surface);
        benchmark::DoNotOptimize(bench.surface.Pixels());
    }
}
BENCHMARK(BM_GeneratorTabSliderStep)->Unit(benchmark::kMillisecond);

// The goal: a rebuild of the Rhythm and Generator pages for the same phrase under 10 ms.
static void BM_GeneratorTabRebuild(benchmark::State& state)
{
    GeneratorTabBenchSong bench;
    for (auto _ : state)
    {
        bench.inspector->UpdatePhraseGeneratorView();
        benchmark::DoNotOptimize(bench.inspector->GeneratorPage()->CountChildren());
    }
}
BENCHMARK(BM_GeneratorTabRebuild)->Unit(benchmark::kMillisecond);
