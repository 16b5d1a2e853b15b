/*
 * Computes the root columns and the chord types of the list page from a chord, a scale and the
 * chord library, keeping no state of its own. ListChordTypes lists on the root that ListRootOf
 * gives, copies and deletes the library's results, sorts them by complexity and then filters by
 * notes.
 */
#include "editor/chordpalette/PaletteChordLists.h"

#include "framework/TList.h"
#include "theory/ChordDB.h"
#include "theory/Scale.h"

#include <algorithm>

std::vector<int> ListRootColumns(const Scale& scale, bool constrain)
{
    std::vector<int> roots;
    for (int k = 0; k < 12; ++k)
    {
        const int pitch = (scale.root + k) % 12;
        if (constrain && !scale.ContainsNote(pitch)) continue;
        roots.push_back(pitch);
    }
    return roots;
}

int ListRootOf(const BasicChord& current, const Scale& scale)
{
    // Resolves a copy, so the caller's chord keeps its degree form.
    BasicChord chord(current);
    if (chord.degreeMode != 0) chord.ResolveScaleDegree(&scale);
    if (chord.intervals.Count() == 0) return 0;
    if (chord.degreeMode != 0) return scale.GetPitchClassOfDegree(chord.root, chord.rootAlteration);
    return ((chord.root % 12) + 12) % 12;
}

std::vector<BasicChord> ListChordTypes(const BasicChord& current, const Scale& scale, bool constrain,
                                       bool notesFilter, uint16_t noteMask)
{
    TList<BasicChord*> found;
    CollectChordsForRoot(constrain ? &scale : nullptr, ListRootOf(current, scale), &found);
    std::vector<BasicChord> chords;
    for (BasicChord* chord : found)
    {
        chords.push_back(*chord);
        delete chord;
    }
    std::stable_sort(chords.begin(), chords.end(),
                     [](const BasicChord& a, const BasicChord& b)
                     { return ChordComplexity(a) < ChordComplexity(b); });
    if (!notesFilter) return chords;
    std::vector<BasicChord> kept;
    for (BasicChord& chord : chords)
    {
        chord.CalculateNotes(&scale);
        int sounding = 0;
        for (int n = 0; n < chord.intervals.Count() && n < chord.notes.Count(); ++n)
            sounding |= 1 << (((chord.notes[n] % 12) + 12) % 12);
        // With C and E wanted (0x011), C major sounds 0x091 and stays, while C minor sounds 0x089
        // and goes. A zero mask keeps every chord.
        if ((sounding & noteMask & 0xFFF) == (noteMask & 0xFFF)) kept.push_back(chord);
    }
    return kept;
}
