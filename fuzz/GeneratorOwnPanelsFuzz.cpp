// The generators that the phrase inspector gives panels of their own (percussion, piano chord pattern, strum
// pattern, phrase container) built on the Generator page from a stored generator. Byte 0 picks the generator
// and byte 1 how the rest is read: even, as (position low, position high, value) triples written over the
// template's own "ctrl" chunk, so that a few bytes damage one field of a sound record; odd, as a whole chunk.
// Its low nibble's upper three bits, when set, fill the drum rows to one past the eight the panel allows. The
// panel must be built and taken apart again without fault, its sliders within their ranges.
#include "editor/inspectors/phrase/UIPhraseInspector.h"

#include "framework/PBuffer.h"
#include "framework/PFontManager.h"
#include "generate/PhraseBuiltIns.h"
#include "generate/generators/GeneratorRegistry.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr std::array<const char*, 4> kOwnPanelGenerators = {
    "Percussion Generator", "Piano Chord Pattern Generator", "Strum Pattern Generator", "Phrase Container"};

const BuiltInGenerator* OwnPanelGenerator(size_t which)
{
    for (const BuiltInGenerator& generator : BuiltInGenerators())
        if (std::strcmp(generator.name, kOwnPanelGenerators[which % kOwnPanelGenerators.size()]) == 0)
            return &generator;
    return nullptr;
}

void CheckOwnPanelSliders(UIElement* element)
{
    if (auto* slider = dynamic_cast<UISliderControl*>(element))
    {
        const float low = std::min(slider->Minimum(), slider->Maximum());
        const float high = std::max(slider->Minimum(), slider->Maximum());
        const float value = slider->RawValue();
        if (!std::isnan(low) && !std::isnan(high) && (std::isnan(value) || value < low || value > high))
            std::abort();
    }
    for (int i = 0; i < element->CountChildren(); ++i)
        CheckOwnPanelSliders(element->ChildAt(i));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The program lays its pages out in its own fonts, loaded at its start: without them every measurement
    // would look for a face again and find none.
    static const bool registered = (RegisterPhraseBuiltIns(), PFontManager::Get()->LoadEmbeddedFonts(), true);
    (void)registered;
    if (size < 2 || size > (1u << 20)) return 0;
    const BuiltInGenerator* generator = OwnPanelGenerator(data[0]);
    if (generator == nullptr) return 0;
    std::unique_ptr<PhraseDef> def = BuildGeneratorDef(*generator);
    if (def == nullptr || def->note_generator == nullptr) return 0;

    std::vector<uint8_t> chunk;
    if ((data[1] & 1) == 0)
    {
        PBuffer stored;
        def->note_generator->Flatten(&stored);
        chunk.assign(stored.Data(), stored.Data() + stored.Length());
        for (size_t i = 2; i + 2 < size && !chunk.empty(); i += 3)
            chunk[(size_t{data[i]} | size_t{data[i + 1]} << 8) % chunk.size()] = data[i + 2];
    }
    else
        chunk.assign(data + 2, data + size);
    PBuffer in = PBuffer::Borrow(chunk.data(), static_cast<int32_t>(chunk.size()));
    // A refused chunk may leave the generator partly read; its panel is built all the same, as a damaged
    // file's is.
    def->note_generator->Unflatten(&in);
    if (in.Length() > static_cast<int32_t>(chunk.size())) std::abort();
    PhraseController& controller = *def->note_generator;
    const int extraRows = (data[1] >> 1) & 7;
    if (extraRows > 0)
    {
        if (!controller.percussion_tracks)
            controller.percussion_tracks = std::make_unique<PhraseController::PercussionTrackList>();
        // One row past the eight is enough to pass the limit: every row is built alike, and each costs a
        // pop-up of every drum note. The bits pick where in the input the rows' notes and offsets are read.
        const int stored = controller.percussion_tracks->CountItems();
        for (int r = 0; r < std::max(1, 9 - stored); ++r)
        {
            auto* row = new PhraseController::PercussionTrackInfo();
            row->note = static_cast<int16_t>(data[(r + extraRows) % size] - 20);
            row->offset = data[(r + extraRows + 1) % size] * 97 - 4000;
            controller.percussion_tracks->AddItem(row);
        }
    }

    static UIPhraseInspector* inspector = new UIPhraseInspector(nullptr, nullptr, false);
    PhraseInstance phrase;
    phrase.definition.CopyFrom(*def, true);
    phrase.definition.flags |= PhraseDef::kGenerated;
    std::unique_ptr<UIElement> page(new UIElement(VERTICAL, "generator_page", 0, 0));
    inspector->AddPhraseGeneratorControls(page.get(), &phrase);
    CheckOwnPanelSliders(page.get());
    page->CalculateGroupLimits();
    return 0;
}
