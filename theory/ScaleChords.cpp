#include "theory/Scale.h"

#include "framework/TArray.h"
#include "framework/TList.h"
#include "theory/ChordLibrary.h"
#include "theory/PitchClass.h"
#include "theory/ScaleKinds.h"
#include "theory/ScaleLibrary.h"

#include <array>

namespace
{

constexpr std::array<std::array<unsigned char, 3>, 4> kTriadIntervals = {{
    {0, 4, 7}, // major
    {0, 3, 7}, // minor
    {0, 3, 6}, // diminished
    {0, 4, 8}, // augmented
}};

// The library's chord of a triad kind, on root 0. Without a library only the intervals can be given.
void LookUpTriad(int triadKind, BasicChord* out)
{
    const auto& notes = kTriadIntervals[static_cast<size_t>(triadKind)];
    if (ChordLibrary* library = GetChordLibrary())
    {
        library->FindChord(notes.data(), static_cast<int>(notes.size()), out, false, false);
        return;
    }
    out->Clear();
    for (unsigned char interval : notes)
        out->AddInterval(interval);
}

void MakeAbsolute(BasicChord* chord, int root)
{
    chord->root = static_cast<int16_t>(root);
    chord->bass = -1;
    chord->rootAlteration = 0;
    chord->degreeMode = 0;
    chord->octave = -1;
}

} // namespace

uint8_t Scale::GetTriadFlags(int index) const
{
    if (index < 0 || index >= intervals.Count()) return 0;
    const int r = intervals[index];
    auto has = [this, r](int above)
    {
        const int pc = PitchClassOf(r + above);
        for (int16_t interval : intervals)
            if (PitchClassOf(interval) == pc) return true;
        return false;
    };
    uint8_t flags = 0;
    if (has(4) && has(7)) flags |= 1;
    if (has(3) && has(7)) flags |= 2;
    if (flags == 0)
    {
        if (has(3) && has(6)) flags |= 4;
        if (has(4) && has(8)) flags |= 8;
    }
    return flags;
}

void Scale::GetTriadKinds(char* out) const
{
    if (out == nullptr) return;
    for (int i = 0; i < intervals.Count(); ++i)
    {
        const uint8_t flags = GetTriadFlags(i);
        char kind = kTriadMajor;
        if ((flags & 1) != 0)
            kind = kTriadMajor;
        else if ((flags & 2) != 0)
            kind = kTriadMinor;
        else if ((flags & 4) != 0)
            kind = kTriadDiminished;
        else if ((flags & 8) != 0)
            kind = kTriadAugmented;
        out[i] = kind;
    }
}

void Scale::GetDiatonicTriads(TArray<BasicChord>& out) const
{
    out.MakeEmpty();
    for (int i = 0; i < intervals.Count(); ++i)
    {
        const int16_t r = intervals[i];
        if (noChordBaseNotes.Contains(r)) continue;
        int first = i;
        for (int j = 0; j < intervals.Count(); ++j)
            if (PitchClassOf(intervals[j]) == PitchClassOf(r))
            {
                first = j;
                break;
            }
        const uint8_t flags = GetTriadFlags(first);
        int triad = -1;
        if ((flags & 1) != 0)
            triad = kTriadMajor;
        else if ((flags & 2) != 0)
            triad = kTriadMinor;
        else if ((flags & 4) != 0)
            triad = kTriadDiminished;
        else if ((flags & 8) != 0)
            triad = kTriadAugmented;
        if (triad < 0) continue;

        const ScaleDegree& entry = degreeTable[static_cast<size_t>(PitchClassOf(r + root))];
        BasicChord chordOfDegree;
        LookUpTriad(triad, &chordOfDegree);
        chordOfDegree.degreeMode = 1;
        chordOfDegree.root = entry.degree;
        chordOfDegree.rootAlteration = entry.alteration;
        chordOfDegree.bass = -1;
        chordOfDegree.octave = -1;
        out.Add(chordOfDegree);
    }
}

void Scale::GetDiatonicChords(TArray<BasicChord>& out) const
{
    GetDiatonicTriads(out);
    for (int i = 0; i < out.CountItems(); ++i)
        out.ItemAt(i)->ResolveScaleDegree(this, false);
}

void Scale::GetTriadForNote(int pitch, BasicChord* out) const
{
    if (out == nullptr) return;
    // Base scores never tie, so the highest total is unique.
    const std::array<int, 4> scores = {
        4 + (ContainsNote(pitch + 4) ? 10 : 0) + (ContainsNote(pitch + 7) ? 10 : 0),
        3 + (ContainsNote(pitch + 3) ? 10 : 0) + (ContainsNote(pitch + 7) ? 10 : 0),
        2 + (ContainsNote(pitch + 3) ? 10 : 0) + (ContainsNote(pitch + 6) ? 10 : 0),
        1 + (ContainsNote(pitch + 4) ? 10 : 0) + (ContainsNote(pitch + 8) ? 10 : 0),
    };
    int best = 0;
    for (int k = 1; k < 4; ++k)
        if (scores[static_cast<size_t>(k)] > scores[static_cast<size_t>(best)]) best = k;

    BasicChord triad;
    LookUpTriad(best, &triad);
    // A chord's root is a pitch class; a MIDI pitch given here names its class.
    MakeAbsolute(&triad, PitchClassOf(pitch));
    *out = triad;
}

void Scale::GetTonicChord(BasicChord* out) const
{
    if (out == nullptr) return;
    ChordLibrary* library = GetChordLibrary();
    const int tonality = GetTonality();
    if (tonality == 0 || tonality == 1)
    {
        if (library != nullptr) library->GetChordByName(tonality == 0 ? "Major" : "Minor", out);
    }
    else
    {
        TList<BasicChord*> chords;
        if (library != nullptr) library->CollectChordsForRoot(this, root, &chords);
        if (chords.IsEmpty())
        {
            if (library != nullptr && library->GetChordByName("Major", out) == 0) out->root = 0;
            return;
        }
        *out = *chords.ItemAt(0);
        for (BasicChord* chordOnRoot : chords)
            delete chordOnRoot;
    }
    out->SetRoot(root);
}

void Scale::SetFromChord(const BasicChord* source)
{
    chord.valid = 0;
    if (source == nullptr) return;
    start = source->start;
    length = source->length;
    if (source->intervals.IsEmpty()) return;

    const int kind = IdentifyScaleKind(source->intervals.Count(), source->intervals.Data());
    chord = *source;
    Scale library;
    if (ScaleLibrary* scales = GetScaleLibrary())
    {
        const std::string_view kindName = kScaleKinds[static_cast<size_t>(kind)].name;
        scales->FindScale(PString(kindName.data(), static_cast<int>(kindName.size())).String(), &library);
    }
    name = library.name;
    intervals = library.intervals;
    root = static_cast<int16_t>(source->root < 0 ? source->root + 12 : source->root);
    UpdateDegreeTable();
}
