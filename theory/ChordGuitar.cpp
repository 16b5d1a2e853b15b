#include "theory/BasicChord.h"

#include "framework/TArray.h"
#include "theory/GuitarSetup.h"

namespace
{

// Limits of the searches that run when the setup's own limits find nothing: a wider window and one more
// finger, then a wider window still over the whole neck.
constexpr int8_t kRelaxedMinNotes = 4;
constexpr int8_t kRelaxedMaxFingers = 5;
constexpr int8_t kRelaxedSpread = 8;
constexpr int8_t kWidestSpread = 12;
constexpr int8_t kWholeNeckFrom = 0;
constexpr int8_t kWholeNeckTo = 23;

bool SamePositions(const guitar_fingering& a, const guitar_fingering& b)
{
    if (a.count != b.count) return false;
    for (int i = 0; i < a.Used(); ++i)
        if (a.positions[i].string != b.positions[i].string || a.positions[i].fret != b.positions[i].fret)
            return false;
    return true;
}

} // namespace

const guitar_fingering& BasicChord::GetGuitarFingering(bool recompute)
{
    const bool cached = fingering.count != 0;
    if (cached && !recompute && !(fingeringNotes == notes)) ResetFingering();
    if (fingering.count != 0 && !recompute) return fingering;

    if (notes.IsEmpty())
    {
        if (degreeMode != 0) return fingering;
        CalculateNotes(nullptr);
    }
    fingeringNotes = notes;

    TArray<int> pitches;
    for (int16_t pitch : notes)
        pitches.Add(pitch);
    const guitar_setup setup = CopyGlobalGuitarSetup();
    TArray<guitar_fingering> found;
    const guitar_error_t result =
        FindPossibleFingerings2(pitches, found, setup.tuning, setup.fromFret, setup.toFret, setup.maxSpread,
                                setup.maxFingers, setup.sorting, setup.minNotes, setup.minInterval);
    if (found.IsEmpty())
    {
        FindPossibleFingerings2(pitches, found, setup.tuning, setup.fromFret, setup.toFret, kRelaxedSpread,
                                kRelaxedMaxFingers, setup.sorting, kRelaxedMinNotes, setup.minInterval);
        if (found.IsEmpty())
            FindPossibleFingerings2(pitches, found, setup.tuning, kWholeNeckFrom, kWholeNeckTo, kWidestSpread,
                                    kRelaxedMaxFingers, setup.sorting, kRelaxedMinNotes, setup.minInterval);
        if (found.IsEmpty())
        {
            fingering.result = kGuitarNoFingering;
            return fingering;
        }
        fingering = *found.ItemAt(0);
        fingering.result = kGuitarConstraintsRelaxed;
        return fingering;
    }

    if (recompute && fingering.count != 0)
        for (int i = 0; i < found.CountItems(); ++i)
            if (SamePositions(*found.ItemAt(i), fingering)) return fingering;
    fingering = *found.ItemAt(0);
    fingering.result = result;
    return fingering;
}
