// Notes re-fitted to edited chords: each note's place against the chord it sounded under is kept under the
// chord that replaces it there.
#include "generate/recast/RecastEngine.h"

#include "model/phrase/PitchResolution.h"
#include "theory/BasicChord.h"

#include <vector>

namespace
{
using RefitEvent = PhraseNoteEvent;

const BasicChord* RefitChordAt(const std::vector<BasicChord>& chords, int32_t tick)
{
    for (const BasicChord& chord : chords)
        if (tick >= chord.start && tick < chord.start + chord.length) return &chord;
    return nullptr;
}
} // namespace

int RecastEngine::RefitNotesToChords(const std::vector<BasicChord>& chords)
{
    const std::vector<BasicChord> before = fChords;
    fChords = chords;
    PhraseNoteList refitted = fEdit;
    int changed = 0;
    for (int i = 0; i < refitted.CountEvents(); ++i)
    {
        RefitEvent& event = refitted.EventAt(i);
        if (event.IsDeleted() || (event.flags & RefitEvent::kFrozen) != 0) continue;
        const BasicChord* was = RefitChordAt(before, event.start);
        const BasicChord* now = RefitChordAt(fChords, event.start);
        if (was == nullptr || now == nullptr || BasicChord::IsSameChord(*was, *now, &fScale)) continue;
        // The old chord voiced as the note heard it, the note described against it, then sounded again.
        BasicChord heard = *was;
        heard.CalculateNotes(&fScale);
        RefitEvent placed = event;
        EncodePitchInChord(pitch_encoding::kChordRelativeAlt, event.note_rendered, &fScale, &heard,
                           &placed.flags, &placed.note_index, &placed.steps, &placed.semi, &placed.oct);
        BasicChord target = *now;
        const int16_t pitch = placed.CalculatePitch(&target, &fScale, false, false, 0, 0, true);
        if (pitch < 0 || pitch > 127 || pitch == event.note_rendered) continue;
        constexpr uint32_t kDescription = RefitEvent::kKindMask | RefitEvent::kSemiOffset |
                                          RefitEvent::kStepOffset | RefitEvent::kNonExistent |
                                          RefitEvent::kFromTop | RefitEvent::kExtended;
        event.flags = (event.flags & ~kDescription) | RefitEvent::kAbsoluteNote;
        event.note_rendered = pitch;
        event.note_fixed = pitch;
        event.note_index = static_cast<int8_t>(pitch);
        event.steps = 0;
        event.semi = 0;
        event.oct = 0;
        ++changed;
    }
    if (changed == 0)
    {
        // No note moved, but the chords changed: that is a step of its own, so that an undo gives them back.
        bool same = before.size() == fChords.size();
        for (size_t k = 0; same && k < before.size(); ++k)
            same = before[k].start == fChords[k].start && before[k].length == fChords[k].length &&
                   BasicChord::IsSameChord(before[k], fChords[k], &fScale);
        if (!same) PushHistory();
        return 0;
    }
    SelectAlgorithm(recast_algorithm::kManualEdit, true, true);
    fEdit = refitted;
    CommitRecast();
    return changed;
}
