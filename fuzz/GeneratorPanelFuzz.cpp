// A stored pitch generator shown as the parameter panel the phrase inspector builds for it. The bytes are
// laid out as the pitch generator target reads them (a byte picking the generator, four of phrase length and
// one of set-up, then the generator's "ctrl" chunk over a copy of its template), so the seeds are shared:
// values out of range, NaN, huge ranges and flags of a damaged file must build a panel whose sliders stay
// within their ranges, and the panel must be taken apart again without fault.
#include "editor/inspectors/phrase/UIGeneratorPanel.h"

#include "framework/PBuffer.h"
#include "generate/PhraseBuiltIns.h"
#include "generate/generators/GeneratorRegistry.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIElement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
std::vector<const BuiltInGenerator*> PanelGenerators()
{
    std::vector<const BuiltInGenerator*> pitch;
    for (const BuiltInGenerator& generator : BuiltInGenerators())
        if (!generator.rhythm) pitch.push_back(&generator);
    return pitch;
}

void CheckPanelSliders(UIElement* element)
{
    if (auto* slider = dynamic_cast<UISliderControl*>(element))
    {
        const float low = std::min(slider->Minimum(), slider->Maximum());
        const float high = std::max(slider->Minimum(), slider->Maximum());
        const float value = slider->RawValue();
        // A range with a NaN end has no inside; any other slider shows a value within its range.
        if (!std::isnan(low) && !std::isnan(high) && (std::isnan(value) || value < low || value > high))
            std::abort();
    }
    for (int i = 0; i < element->CountChildren(); ++i)
        CheckPanelSliders(element->ChildAt(i));
}

void BuildPanelOf(PhraseController* controller)
{
    if (controller == nullptr) return;
    int32_t reports = 0;
    std::unique_ptr<UIElement> panel(
        GenerateUI(controller, 0, [&reports](PhraseController*, int32_t, int32_t) { ++reports; }));
    CheckPanelSliders(panel.get());
    if (reports != 0) std::abort(); // building reports nothing
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = (RegisterPhraseBuiltIns(), true);
    static const std::vector<const BuiltInGenerator*> generators = PanelGenerators();
    (void)registered;
    if (size < 6 || size > (1u << 20) || generators.empty()) return 0;
    const BuiltInGenerator& generator = *generators[data[0] % generators.size()];
    std::unique_ptr<PhraseDef> def = BuildGeneratorDef(generator);
    if (def == nullptr || def->note_generator == nullptr) return 0;
    PBuffer in = PBuffer::Borrow(data + 6, static_cast<int32_t>(size - 6));
    // A refused chunk may leave the copy partly read; its panel is built all the same, as a damaged file's
    // is.
    def->note_generator->Unflatten(&in);
    if (in.Length() > static_cast<int32_t>(size - 6)) std::abort();
    BuildPanelOf(def->note_generator.get());
    BuildPanelOf(def->rhythm_generator.get());
    return 0;
}
