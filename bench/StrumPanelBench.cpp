// The strum pattern generator's own panel built and laid out on the Generator page, as each edit of the
// pattern rebuilds it: 32 steps of six cells, each cell an icon button.
#include "editor/inspectors/phrase/UIPhraseInspector.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "generate/PhraseBuiltIns.h"
#include "generate/generators/GeneratorRegistry.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIIcons.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace
{
// A strum phrase whose pattern holds steps of every state: empty, muted, soft, normal and hard strings.
std::unique_ptr<PhraseInstance> StrumBenchPhrase(int steps)
{
    RegisterPhraseBuiltIns();
    auto phrase = std::make_unique<PhraseInstance>();
    for (const BuiltInGenerator& generator : BuiltInGenerators())
        if (std::strcmp(generator.name, "Strum Pattern Generator") == 0)
            phrase->definition.CopyFrom(*BuildGeneratorDef(generator), true);
    phrase->definition.flags |= PhraseDef::kGenerated;
    PhraseController* strum = phrase->definition.note_generator.get();
    if (strum == nullptr) return nullptr;
    PhraseParameter* pattern = strum->ParameterAt(strum->FindParameter("strumpattern"));
    if (pattern == nullptr) return nullptr;
    pattern->curve.RemoveAllPoints();
    for (int step = 0; step < steps; ++step)
    {
        uint32_t word = 0;
        for (int string = 0; string < 6; ++string)
            word |= static_cast<uint32_t>((step + string) % 5) << (5 * string);
        MIDICCPoint point;
        point.tick = static_cast<int32_t>(word);
        point.shape = 1;
        point.flags = 3;
        point.value = 3;
        pattern->curve.AppendPoint(point);
    }
    strum->SetParamValueByKey("lastusedstrm", static_cast<float>(steps));
    return phrase;
}
} // namespace

// The panel of 32 steps built and its limits found, as the inspector does after each cell click.
static void BM_StrumPanelBuild(benchmark::State& state)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    UIColorManager::Get();
    std::unique_ptr<PhraseInstance> phrase = StrumBenchPhrase(32);
    if (phrase == nullptr)
    {
        state.SkipWithError("no strum pattern generator");
        return;
    }
    UIPhraseInspector inspector(nullptr, nullptr, false);
    for (auto _ : state)
    {
        auto page = std::make_unique<UIElement>(VERTICAL, "generator_page", 0, 0);
        inspector.AddPhraseGeneratorControls(page.get(), phrase.get());
        page->CalculateGroupLimits();
        benchmark::DoNotOptimize(page->CountChildren());
    }
}
BENCHMARK(BM_StrumPanelBuild)->Unit(benchmark::kMillisecond);

// One icon button's asks of the icon cache: a cached icon and a code no icon has (an empty cell's).
static void BM_IconLookups(benchmark::State& state)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    GetIconBitmap(FourCC("pick"), 0xFF3080FF, 20, 0);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(GetIconBitmap(FourCC("pick"), 0xFF3080FF, 20, 0));
        benchmark::DoNotOptimize(GetIconBitmap(0, 0xFF3080FF, 20, 0));
    }
}
BENCHMARK(BM_IconLookups);
