#include "model/phrase/PhraseNoteEvent.h"

#include "model/phrase/PhraseSettings.h"
#include "theory/BasicChord.h"
#include "theory/IntervalLabel.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"
#include "theory/ScaleNameLists.h"

#include <cstdlib>
#include <span>

namespace
{
bool IsUsableChord(const BasicChord* chord)
{
    return chord != nullptr && chord->valid != 0 && !chord->name.IsEmpty() && chord->notes.Count() > 0;
}

} // namespace

namespace
{
// Scale steps from a chord's root to a chord tone, by the semitones between them as chord symbols spell
// them: ♭9 and 9 one step, ♭3 and 3 two, 11 three, ♭5, 5 and ♯5 four, 13 five, ♭7 and 7 six.
constexpr int kHarmonicNameSteps[12] = {0, 1, 1, 2, 2, 3, 4, 4, 4, 5, 6, 6};

struct harmonic_spelling
{
    int degree = -1;
    int alteration = 0;
};

// The pitch class spelt on the degree: its offset from the scale's note there, kept within a tritone.
int HarmonicOffset(const Scale& scale, int pitchClass, int degree)
{
    int offset = PitchClassOf(pitchClass - scale.GetPitchClassOfDegree(degree, 0));
    return offset > 6 ? offset - 12 : offset;
}

// The pitch class as the chord spells it: the chord's root on the degree (one accidental at most) that
// leaves its tones with the fewest accidentals, each tone the chord-symbol steps above it; ties keep the
// scale's own spelling of the root. No degree when the pitch class is not one of the chord's tones.
harmonic_spelling SpellAsChordTone(const Scale& scale, int count, const BasicChord& chord, int pitchClass)
{
    BasicChord resolved = chord;
    resolved.ResolveScaleDegree(&scale);
    resolved.CalculateNotes(&scale);
    const int root = PitchClassOf(resolved.root);
    bool isTone = false;
    for (int i = 0; i < resolved.notes.Count(); ++i)
        isTone = isTone || PitchClassOf(resolved.notes[i]) == pitchClass;
    if (!isTone) return {};
    int8_t tableAlteration = 0;
    const int tableDegree = scale.GetDegreeOfNote(root, &tableAlteration);
    harmonic_spelling best;
    int bestCost = 0;
    for (int rootDegree = 0; rootDegree < count; ++rootDegree)
    {
        const int rootOffset = HarmonicOffset(scale, root, rootDegree);
        if (rootOffset < -1 || rootOffset > 1) continue;
        int cost = rootOffset != 0 ? 1 : 0;
        harmonic_spelling wanted;
        for (int i = 0; i < resolved.notes.Count(); ++i)
        {
            const int tone = PitchClassOf(resolved.notes[i]);
            const int degree = (rootDegree + kHarmonicNameSteps[PitchClassOf(tone - root)]) % count;
            const int offset = HarmonicOffset(scale, tone, degree);
            cost += offset < 0 ? -offset : offset;
            if (tone == pitchClass) wanted = {degree, offset};
        }
        const bool better =
            best.degree < 0 || cost < bestCost || (cost == bestCost && rootDegree == tableDegree);
        if (better && wanted.alteration >= -2 && wanted.alteration <= 2)
        {
            best = wanted;
            bestCost = cost;
        }
    }
    return best;
}
} // namespace

PString PhraseNoteEvent::GetHarmonicName(const Scale* scale, const BasicChord* chord) const
{
    if (scale == nullptr) return PString();
    const int count = static_cast<int>(scale->NumberingList().size());
    if (count == 0) return PString();
    const int pitchClass = PitchClassOf(note_rendered);
    int8_t alteration = 0;
    int degree = scale->GetDegreeOfNote(pitchClass, &alteration);
    if (degree < 0) return PString();
    if (alteration != 0 && IsUsableChord(chord))
    {
        const harmonic_spelling spelt = SpellAsChordTone(*scale, count, *chord, pitchClass);
        if (spelt.degree >= 0)
        {
            degree = spelt.degree;
            alteration = static_cast<int8_t>(spelt.alteration);
        }
    }
    return GetRomanNumeralText(degree, alteration);
}
