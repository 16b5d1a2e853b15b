#include "model/song/Track.h"

#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"

#include <cstdint>
#include <cstdlib>

namespace
{
// How far back the join magnets look for the phrase that ends where this one starts.
constexpr int kMagnetLookBack = 8;
} // namespace

void Track::ApplyMagnet(PhraseInstance* p, int32_t index, const BasicChord& chord, const Scale& scale)
{
    if (p == nullptr || p->magnet_mode <= PhraseInstance::kMagnetOff) return;
    switch (p->magnet_mode)
    {
    case PhraseInstance::kMagnetNearest:
    case PhraseInstance::kMagnetAverage:
    {
        PhraseInstance* previous = nullptr;
        const int own = p->rendered_notes.GetHighestPitch();
        int bestGap = 0;
        for (int i = index - 1; i >= 0 && i >= index - kMagnetLookBack; --i)
        {
            PhraseInstance* candidate = phrases.ItemAt(i);
            if (candidate == nullptr || candidate == p) continue;
            if (int64_t{candidate->start} + candidate->GetLength() != p->start) continue;
            const int gap = std::abs(candidate->rendered_notes.GetHighestPitch() - own);
            if (previous == nullptr || gap < bestGap)
            {
                previous = candidate;
                bestGap = gap;
            }
        }
        if (previous == nullptr) return;
        if (p->magnet_mode == PhraseInstance::kMagnetNearest)
            p->AutoTransposeForMagnet_MinimizeNoteDifference(previous, &chord, &scale);
        else
            p->ApproachPreviousAverageHeight(previous, &chord, &scale);
        return;
    }
    case PhraseInstance::kMagnetEnvelopeHighest:
    case PhraseInstance::kMagnetEnvelopeAverage:
    case PhraseInstance::kMagnetEnvelopeInKey:
    {
        const PhraseController* envelope = hasPhraseEnvelope ? &phraseEnvelope
                                           : song != nullptr ? &song->globalEnvelope
                                                             : nullptr;
        if (envelope == nullptr) return;
        if (p->magnet_mode == PhraseInstance::kMagnetEnvelopeInKey)
        {
            p->FollowEnvelopeWithinKey(*envelope, &scale);
            return;
        }
        // ReadParameter gives 0 without parameters, else the fixed value or the curve at the tick.
        const float x = envelope->ReadParameter(0, p->start);
        if (p->magnet_mode == PhraseInstance::kMagnetEnvelopeHighest)
            p->AutoTransposeForMagnet_HighestNoteFollowsEnvelope(x, p->transpose_mode);
        else
            p->TransposeToAverageHeight(x, &chord, &scale);
        return;
    }
    default:
        return;
    }
}

PhraseController& Track::GetEnvelope()
{
    if (hasPhraseEnvelope == 0 && song != nullptr) phraseEnvelope = song->globalEnvelope;
    return phraseEnvelope;
}
