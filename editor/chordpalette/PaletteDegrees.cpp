/*
 * Works out the triads a scale offers on its degrees, and the further chords listed under each.
 * DegreeChords turns the scale's triad flags into chords in degree form, and DegreeRowChords takes
 * one entry of that list and filters the whole chord library against its root, the scale, the
 * wanted extension and the wanted notes. DegreeSpanClass supplies the extension from the distance
 * between a chord's outer intervals. Nothing is kept between calls, so the list passed to
 * DegreeRowChords should come from the same scale.
 */
#include "editor/chordpalette/PaletteDegrees.h"

#include "framework/TList.h"
#include "theory/ChordDB.h"
#include "theory/Scale.h"

#include <algorithm>
#include <initializer_list>

namespace
{
// Looks the intervals up as keys above 60. The buffer holds three keys, so the list may not be
// longer.
bool LibraryTriad(std::initializer_list<int> intervals, BasicChord* out)
{
    ChordDB* library = GetChordDB();
    if (library == nullptr) return false;
    unsigned char pitches[3];
    int count = 0;
    for (int interval : intervals)
        pitches[count++] = static_cast<unsigned char>(60 + interval);
    // A match with a different number of intervals is refused, so the caller gets a triad or
    // nothing.
    return library->FindChord(pitches, count, out, false, false) >= 0 && out->intervals.Count() == count;
}

// Asks only whether the wanted intervals are present, in any order and with others beside them;
// IsExactly also compares count and order.
bool HasIntervals(const BasicChord& chord, std::initializer_list<int> wanted)
{
    for (int interval : wanted)
    {
        bool found = false;
        for (int16_t own : chord.intervals)
            found = found || own == interval;
        if (!found) return false;
    }
    return true;
}

bool IsExactly(const BasicChord& chord, std::initializer_list<int> wanted)
{
    if (chord.intervals.Count() != static_cast<int>(wanted.size())) return false;
    int i = 0;
    for (int interval : wanted)
        if (chord.intervals[i++] != interval) return false;
    return true;
}

int PitchClass(int pitch)
{
    return ((pitch % 12) + 12) % 12;
}

// Recalculates the chord's notes as a side effect, so the root has to be set before the call.
int SoundingMask(BasicChord& chord, const Scale& scale)
{
    chord.CalculateNotes(&scale);
    int mask = 0;
    for (int n = 0; n < chord.intervals.Count() && n < chord.notes.Count(); ++n)
        mask |= 1 << PitchClass(chord.notes[n]);
    return mask;
}

bool IsNoChordBase(const Scale& scale, int interval)
{
    for (int16_t note : scale.noChordBaseNotes)
        if (PitchClass(note) == PitchClass(interval)) return true;
    return false;
}
} // namespace

std::vector<palette_degree_chord> DegreeChords(const Scale& scale)
{
    std::vector<palette_degree_chord> chords;
    for (int h = 0; h < scale.intervals.Count(); ++h)
    {
        const int interval = scale.intervals[h];
        if (IsNoChordBase(scale, interval)) continue;
        // One bit for each triad: 1 major, 2 minor, 4 diminished, 8 augmented. A mask of 3 gives
        // two entries, while 12 gives a single diminished entry with augmentedToo set, and 8 alone
        // gives an augmented one.
        const uint8_t mask = scale.GetTriadFlags(h);
        const ScaleDegree& degree =
            scale.DegreeTable()[static_cast<size_t>(PitchClass(interval + scale.root))];
        const auto add = [&](std::initializer_list<int> intervals, bool mark)
        {
            palette_degree_chord entry;
            if (!LibraryTriad(intervals, &entry.chord)) return;
            // The lookup used absolute keys, so the degree and its alteration are written in
            // afterwards.
            entry.chord.degreeMode = 1;
            entry.chord.root = degree.degree;
            entry.chord.rootAlteration = degree.alteration;
            entry.chord.octave = -1;
            entry.chord.bass = -1;
            entry.augmentedToo = mark;
            chords.push_back(entry);
        };
        if (mask & 1) add({0, 4, 7}, false);
        if (mask & 2) add({0, 3, 7}, false);
        if (mask & 4)
            add({0, 3, 6}, (mask & 8) != 0);
        else if (mask & 8)
            add({0, 4, 8}, false);
    }
    return chords;
}

// {0, 4, 7, 10} spans 10 and gives 7; {0, 4, 7, 10, 14} spans 14 and gives 9. An empty chord
// counts as 5, and a span above 22 gives -1. The intervals are taken to be in ascending order.
int DegreeSpanClass(const BasicChord& chord)
{
    if (chord.intervals.Count() == 0) return 5;
    const int span = chord.intervals[chord.intervals.Count() - 1] - chord.intervals[0];
    if (span <= 8) return 5;
    if (span == 9) return 6;
    if (span <= 11) return 7;
    if (span == 12) return 8;
    if (span <= 15) return 9;
    if (span <= 18) return 11;
    if (span <= 22) return 13;
    return -1;
}

std::vector<BasicChord> DegreeRowChords(const std::vector<palette_degree_chord>& degrees, int index,
                                        const Scale& scale, int extension, bool notesFilter,
                                        uint16_t noteMask, bool twoNoteChords)
{
    std::vector<BasicChord> row;
    if (index < 0 || index >= static_cast<int>(degrees.size())) return row;
    const palette_degree_chord& entry = degrees[static_cast<size_t>(index)];
    BasicChord d(entry.chord);
    d.CalculateNotes(&scale);
    const int root = d.notes.Count() > 0 ? PitchClass(d.notes[0]) : 0;

    // A degree with both the major and the minor triad: chords holding the minor triad go to the minor
    // chord's columns alone.
    int parallel = 0;
    const auto listed = [&](int third)
    {
        // Changes only the third, so {0, 4, 7} becomes {0, 3, 7} on the same degree. Both callers
        // check for an exact triad first, which guarantees that intervals[1] exists.
        BasicChord other(entry.chord);
        other.intervals[1] = static_cast<int16_t>(third);
        for (const palette_degree_chord& candidate : degrees)
            if (BasicChord::IsSameChord(candidate.chord, other, &scale)) return true;
        return false;
    };
    if (IsExactly(entry.chord, {0, 4, 7}) && listed(3)) parallel = 1;
    if (IsExactly(entry.chord, {0, 3, 7}) && listed(4)) parallel = 2;

    TList<BasicChord*> library;
    CollectChordsForRoot(nullptr, 0, &library);
    for (BasicChord* stored : library)
    {
        // Copied and deleted before the first continue, so no filter below can leak a library
        // chord.
        BasicChord chord(*stored);
        delete stored;
        if (notesFilter)
        {
            // The sounding notes depend on the root, so it is set before the mask is taken. It is
            // set again further down for the case without a notes filter.
            chord.SetRoot(root);
            if ((SoundingMask(chord, scale) & noteMask & 0xFFF) != (noteMask & 0xFFF)) continue;
        }
        if (chord.intervals.Count() <= 2 && !twoNoteChords) continue;
        const int span = chord.intervals.Count() > 0
                             ? chord.intervals[chord.intervals.Count() - 1] - chord.intervals[0]
                             : 0;
        if (extension != 0)
        {
            // The span test also holds back very wide chords if extension is -1, the class
            // DegreeSpanClass gives them.
            if (span > 22 || DegreeSpanClass(chord) != extension) continue;
        }
        else
        {
            // Extension 0 takes what the other classes leave: spans below 9 or above 22, without
            // the plain triads. The augmented triad stays only where the degree's entry is marked
            // augmentedToo.
            if (span >= 9 && span <= 22) continue;
            if (chord.intervals.Count() == 3 && chord.intervals[0] == 0)
            {
                if (IsExactly(chord, {0, 3, 6}) || IsExactly(chord, {0, 3, 7}) || IsExactly(chord, {0, 4, 7}))
                    continue;
                if (IsExactly(chord, {0, 4, 8}) && !entry.augmentedToo) continue;
            }
        }
        chord.SetRoot(root);
        if (!scale.ContainsChord(chord)) continue;
        const bool minorTriad = HasIntervals(chord, {0, 3, 7});
        // Where a degree has both triads, {0, 3, 7, 10} is left out of the major row and kept in
        // the minor one; {0, 4, 7, 10} goes the other way.
        if (parallel == 1 && minorTriad) continue;
        if (parallel == 2 && !(chord.intervals.Count() >= 3 && minorTriad)) continue;
        row.push_back(chord);
    }
    return row;
}
