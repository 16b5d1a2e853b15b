#include "editor/PhraseAutoTranspose.h"

#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <algorithm>
#include <set>

int ComparePhraseInstancesByStart(PhraseInstance* a, PhraseInstance* b)
{
    if (a->start != b->start) return a->start < b->start ? -1 : 1;
    const int lengthA = a->GetLength();
    const int lengthB = b->GetLength();
    if (lengthA != lengthB) return lengthA < lengthB ? -1 : 1;
    return 0;
}

bool AutoTransposeSelectedPhrases(std::vector<PhraseInstance*>& phrases, int transposeMode)
{
    std::sort(phrases.begin(), phrases.end(),
              [](PhraseInstance* a, PhraseInstance* b) { return ComparePhraseInstancesByStart(a, b) < 0; });
    if (phrases.size() < 3) return false;
    PhraseInstance* first = phrases.front();
    PhraseInstance* last = phrases.back();
    const int32_t span = last->start - first->start;
    // A run that starts and ends at one tick has no line to follow.
    if (span <= 0) return false;
    const double highestFirst = first->rendered_notes.GetHighestPitch();
    const double highestLast = last->rendered_notes.GetHighestPitch();
    const double slope = (highestLast - highestFirst) * 256.0 / span;

    std::set<Track*> changed;
    for (size_t i = 1; i + 1 < phrases.size(); ++i)
    {
        PhraseInstance* p = phrases[i];
        const double target = (p->start - first->start) / 256.0 * slope + highestFirst;
        const int amount =
            p->AutoTransposeForMagnet_HighestNoteFollowsEnvelope(static_cast<float>(target), transposeMode);
        p->SetTransposeAndInversion(amount, transposeMode, true);
        if (p->track != nullptr) changed.insert(p->track);
    }
    for (Track* track : changed)
    {
        track->MarkAllDirty(false);
        track->ClearStatus();
    }
    return true;
}
