#include "model/phrase/PhraseInstance.h"

#include "model/controller/PhraseController.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <string_view>
#include <utility>

PhraseController* PhraseInstance::GetVariation(int index) const
{
    if (index < 0 || index >= GetVariationCount()) return nullptr;
    return variations[static_cast<size_t>(index)].get();
}

PhraseController* PhraseInstance::AddVariation(const PhraseController& source, int index)
{
    auto copy = std::make_unique<PhraseController>(source);
    PhraseController* added = copy.get();
    // A variation that follows another track starts out following the song's reference track.
    if ((added->flags & PhraseControllerFlags::kFollowsTrack) != 0 && track != nullptr &&
        track->GetSong() != nullptr)
    {
        const Track* reference = track->GetSong()->FindRhythmSourceTrack(track);
        PhraseParameter* first = added->ParameterAt(0);
        if (reference != nullptr && first != nullptr) first->int_value = reference->GetID();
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

void PhraseInstance::RemoveVariation(int index)
{
    if (index < 0 || index >= GetVariationCount()) return;
    variations.erase(variations.begin() + index);
}

void PhraseInstance::RemoveVariationByName(const char* name, int indexHint)
{
    const std::string_view wanted = name != nullptr ? std::string_view(name) : std::string_view();
    auto named = [&](int i) { return variations[static_cast<size_t>(i)]->name.View() == wanted; };
    if (indexHint >= 0 && indexHint < GetVariationCount() && named(indexHint))
    {
        RemoveVariation(indexHint);
        return;
    }
    for (int i = 0; i < GetVariationCount(); ++i)
        if (named(i))
        {
            RemoveVariation(i);
            return;
        }
}

void PhraseInstance::MoveVariationUp(int index)
{
    if (index <= 0 || index >= GetVariationCount()) return;
    std::swap(variations[static_cast<size_t>(index)], variations[static_cast<size_t>(index - 1)]);
}

void PhraseInstance::MoveVariationDown(int index)
{
    if (index < 0 || index >= GetVariationCount() - 1) return;
    std::swap(variations[static_cast<size_t>(index)], variations[static_cast<size_t>(index + 1)]);
}

void PhraseInstance::CopyNotesToEditList()
{
    edit_notes = definition.notes;
}

void PhraseInstance::CommitEditList(bool keepLength)
{
    if (definition.IsGenerated())
        definition.flags |= PhraseDef::kRegenerateState;
    else
        FitLengthToNotes(keepLength);
    definition.notes = edit_notes;
}
