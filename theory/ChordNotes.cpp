#include "theory/BasicChord.h"

#include "theory/PitchClass.h"
#include "theory/Scale.h"
#include "theory/TheorySettings.h"

#include <algorithm>
#include <array>

namespace
{

int DegreeCount(const Scale& scale)
{
    return static_cast<int>(scale.NumberingList().size());
}

// Octave base of the root, kept in 64 bits: the octave may come from a file.
long long OctaveBase(int octave)
{
    return octave < 0 ? 60 : 12LL * octave;
}

struct ExtensionSlot
{
    int slot;
    int withoutScale;
    std::array<int, 3> candidates; // tried in order against the scale; 0 ends a shorter list
};

// The 7th, 9th, 11th and 13th a voicing may add to a chord that lacks them.
constexpr std::array<ExtensionSlot, 4> kExtensionSlots = {{
    {3, 11, {10, 11, 0}},
    {4, 14, {14, 13, 15}},
    {5, 17, {17, 16, 18}},
    {6, 21, {20, 19, 21}},
}};

// A minor key whose seventh degree lies a whole step below the tonic (natural minor, Dorian, Phrygian):
// there the diminished chords on vii are written for the raised seventh, the leading tone.
bool HasSubtonicInMinorKey(const Scale& scale)
{
    return scale.intervals.Count() == 7 && scale.intervals[6] == 10 && scale.GetTonality() == 1;
}

} // namespace

int BasicChord::LeadingToneRaise(const Scale* scale) const
{
    if (scale == nullptr || degreeMode == 0 || root != 6 || rootAlteration != 0) return 0;
    if (GetTriadKind() != kTriadDiminished) return 0;
    return HasSubtonicInMinorKey(*scale) ? 1 : 0;
}

void BasicChord::CalculateNotes(const Scale* scale)
{
    long long rootPitch = 0;
    if (degreeMode != 0)
    {
        if (kind != 0)
        {
            notes = intervals;
            ApplyVoicing();
            return;
        }
        if (scale == nullptr)
        {
            notes.Clear();
            voicedNotes.Clear();
            return;
        }
        const int count = DegreeCount(*scale);
        if (count > 0) root = static_cast<int16_t>(std::clamp<int>(root, 0, count - 1));
        rootPitch = scale->GetPitchClassOfDegree(root, 0) + OctaveBase(octave) + rootAlteration +
                    LeadingToneRaise(scale);
        for (int i = 0; i < intervals.Count(); ++i)
            notes[i] = static_cast<int16_t>(rootPitch + intervals[i]);
    }
    else
    {
        rootPitch = root + OctaveBase(octave);
        for (int i = 0; i < intervals.Count(); ++i)
            notes[i] = static_cast<int16_t>(kind == 0 ? rootPitch + intervals[i] : intervals[i]);
    }
    const int n = intervals.Count();
    notes.SetCount(n);

    // The scale's pitch classes as a set, made once: Scale::ContainsNote would look through its intervals
    // for each of the up to twelve candidates.
    int scaleClasses = 0;
    if (scale != nullptr && n <= kExtensionSlots.back().slot)
        for (int16_t interval : scale->intervals)
            scaleClasses |= 1 << PitchClassOf(scale->root + interval);
    for (const ExtensionSlot& slot : kExtensionSlots)
    {
        if (n > slot.slot) continue;
        // A scale that holds none of the candidates leaves the plain extension.
        int semitones = slot.withoutScale;
        if (scale != nullptr)
            for (int candidate : slot.candidates)
                if (candidate != 0 &&
                    (scaleClasses & (1 << PitchClassOf(static_cast<int>(rootPitch + candidate)))) != 0)
                {
                    semitones = candidate;
                    break;
                }
        notes[slot.slot] = static_cast<int16_t>(rootPitch + semitones);
    }
    ApplyVoicing();
}

int BasicChord::GetNotePitch(int index, const Scale* scale)
{
    if (intervals.IsEmpty()) return 60;
    CalculateNotes(scale);
    const int n = notes.Count();
    if (index >= 0) return index < n ? notes[index] : 60;
    if (n == 0) return 60;
    // Counted down from the top, an octave lower: -1 is the top note one octave down.
    const long long slot = ((static_cast<long long>(index) % n) + n) % n;
    const long long octaves = (static_cast<long long>(index) + 1) / n;
    return static_cast<int>(notes[static_cast<int>(slot)] + 12 * octaves - 12);
}

int BasicChord::GetBassPitch(const Scale* scale) const
{
    const long long base = OctaveBase(octave);
    if (degreeMode != 0 && scale != nullptr)
    {
        const bool hasBass = bass >= 0;
        const int degree = hasBass ? bass : root;
        const int alteration = hasBass ? bassAlteration : rootAlteration + LeadingToneRaise(scale);
        return static_cast<int>(scale->GetPitchClassOfDegree(degree, 0) + alteration + base);
    }
    return static_cast<int>((bass >= 0 ? bass % 12 : root) + base);
}

void BasicChord::ResolveScaleDegree(const Scale* scale, bool octaveFromDegree)
{
    if (scale == nullptr || degreeMode == 0) return;
    const int count = DegreeCount(*scale);
    if (count > 0) root = static_cast<int16_t>(std::clamp<int>(root, 0, count - 1));
    if (bass >= 0 && bass >= scale->intervals.Count())
        bass = static_cast<int16_t>(scale->intervals.Count() - 1);

    int h = scale->GetPitchClassOfDegree(root, 0) + rootAlteration + LeadingToneRaise(scale);
    rootAlteration = 0;
    int b = -1;
    if (bass >= 0)
    {
        b = scale->GetPitchClassOfDegree(bass, 0) + bassAlteration;
        bassAlteration = 0;
        if (b < 0) b += 120;
    }
    if (octave >= 0)
        octave += h / 12;
    else if (h / 12 > 0 && octaveFromDegree)
        octave = h / 12 + 5;
    // Octave 5 is where a chord without an octave sounds.
    if (octave == 5) octave = -1;

    degreeMode = 0;
    root = static_cast<int16_t>(PitchClassOf(h));
    bass = static_cast<int16_t>(b >= 0 ? b % 12 : -1);
}

bool BasicChord::ConvertToScaleDegree(const Scale* scale)
{
    status = 0;
    if (degreeMode != 0) return true;
    if (scale != nullptr)
    {
        ScaleDegree rootEntry = scale->DegreeTable()[static_cast<size_t>(PitchClassOf(root))];
        const bool leadingToneChord = GetTriadKind() == kTriadDiminished && HasSubtonicInMinorKey(*scale);
        // A flat-side key's table spells the leading tone as the lowered tonic (B in C minor as C flat);
        // the diminished chord on it is still vii°, the raised seventh.
        if (leadingToneChord && PitchClassOf(root) == PitchClassOf(scale->GetPitchClassOfDegree(6, 0) + 1))
            rootEntry = {6, 1};
        int alteration = rootEntry.alteration;
        if (rootEntry.degree == 6 && leadingToneChord)
        {
            // The numeral vii° names the leading-tone chord here: the raised seventh is its unaltered
            // place, and a diminished chord on the natural seventh has no numeral that reads back as it.
            if (alteration == 0)
            {
                status = 1;
                return false;
            }
            if (alteration == 1) alteration = 0;
        }
        if (rootEntry.degree >= 0)
        {
            root = rootEntry.degree;
            rootAlteration = static_cast<int8_t>(alteration);
            if (bass >= 0)
            {
                const ScaleDegree& bassEntry = scale->DegreeTable()[static_cast<size_t>(PitchClassOf(bass))];
                bass = bassEntry.degree;
                bassAlteration = bassEntry.alteration;
            }
            else
            {
                bass = -1;
                bassAlteration = 0;
            }
            degreeMode = 1;
            if (scale->ContainsChord(*this)) return true;
        }
    }
    status = 1;
    return false;
}

void BasicChord::UpdateSlashBassFromVoicing(const Scale* scale)
{
    if (ReadTheorySetting(theory_settings::kUseSlashNoteForVoicings) == 0) return;
    SetVoicingPattern(VoicingNameText());
    CalculateNotes(scale);
    if (!voicedNotes.IsEmpty())
    {
        const int lowest = PitchClassOf(voicedNotes[0]);
        if (degreeMode == 0)
        {
            bassAlteration = 0;
            bass = static_cast<int16_t>(lowest == root ? -1 : lowest);
        }
        else if (scale != nullptr)
        {
            if (lowest == scale->GetPitchClassOfDegree(root, rootAlteration) + LeadingToneRaise(scale))
            {
                bass = -1;
                bassAlteration = 0;
            }
            else
            {
                const ScaleDegree& entry = scale->DegreeTable()[static_cast<size_t>(lowest)];
                bass = entry.degree;
                bassAlteration = entry.alteration;
            }
        }
    }
    SetVoicing(VoicingNameText());
    CalculateNotes(scale);
}
