#include "model/phrase/PhraseInstance.h"

#include "model/controller/PhraseController.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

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
    // without one (or outside a song) it keeps the value it came with.
    if ((added->flags & PhraseControllerFlags::kFollowsTrack) != 0 && track != nullptr &&
        track->song != nullptr && !added->parameters.empty())
    {
        if (const Track* reference = track->song->FindRhythmSourceTrack(track))
            added->parameters[0].int_value = reference->id;
    }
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
