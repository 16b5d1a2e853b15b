#include "theory/GuitarVoicing.h"

#include "theory/BasicChord.h"
#include "theory/GuitarTuning.h"

#include <vector>

void ApplyGuitarVoicing(BasicChord& chord, BasicChord* out)
{
    if (out == nullptr) return;
    const guitar_fingering& fingering = chord.GetGuitarFingering(false);
    // The voicing follows the standard tuning whatever tuning the user set up for tablature.
    const guitar_tuning standard;
    std::vector<short> pitches;
    for (int i = 0; i < fingering.Used(); ++i)
    {
        const guitar_position& position = fingering.positions[i];
        if (position.fret < 0 || position.string < 0 || position.string >= standard.Strings()) continue;
        pitches.push_back(static_cast<short>(standard.notes[position.string] + position.fret));
    }
    if (out != &chord) *out = chord;
    if (pitches.empty()) return;
    out->ClearVoicing();
    out->kind = 1;
    out->intervals.Assign(pitches);
    out->CalculateNotes(nullptr);
}
