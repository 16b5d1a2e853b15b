#include "model/phrase/PhraseInstance.h"

#include "model/controller/PhraseController.h"

PhraseController* PhraseInstance::GetVariation(int index) const
{
    if (index < 0 || index >= GetVariationCount()) return nullptr;
    return variations[static_cast<size_t>(index)].get();
}

PhraseController* PhraseInstance::AddVariation(const PhraseController& source, int index)
{
    auto copy = std::make_unique<PhraseController>(source);
    PhraseController* added = copy.get();
    // A variation that follows another track is told the song's reference track as its first parameter;
    // that lookup needs the song model, until then the copy keeps the value it came with.
    if (index < 0 || index >= GetVariationCount())
        variations.push_back(std::move(copy));
    else
        variations.insert(variations.begin() + index, std::move(copy));
    return added;
}

void PhraseInstance::ClearVariations()
{
    variations.clear();
}
