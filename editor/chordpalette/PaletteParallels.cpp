/*
 * Computes the chords of a church mode without touching the user interface. ParallelModeScale puts
 * the mode on the palette's root and refreshes its degree table, which ParallelModeChords then
 * reads to turn each chord root into a scale degree.
 */
#include "editor/chordpalette/PaletteParallels.h"

#include "theory/ChordDB.h"
#include "theory/ScaleLibrary.h"
#include "theory/ScaleNameLists.h"

#include <array>
#include <initializer_list>

namespace
{
int ParallelPitchClass(int pitch)
{
    return ((pitch % 12) + 12) % 12;
}

// Looks the pattern up as pitches from 60: {0, 3, 7} with a seventh of 10 becomes 60, 63, 67, 70.
// The interval count must match too, so a chord with fewer or more notes is refused.
bool ParallelLibraryChord(std::initializer_list<int> intervals, int seventh, BasicChord* out)
{
    ChordDB* library = GetChordDB();
    if (library == nullptr) return false;
    std::array<unsigned char, 4> pitches{};
    int count = 0;
    for (int interval : intervals)
        pitches[static_cast<size_t>(count++)] = static_cast<unsigned char>(60 + interval);
    if (seventh > 0) pitches[static_cast<size_t>(count++)] = static_cast<unsigned char>(60 + seventh);
    return library->FindChord(pitches.data(), count, out, false, false) >= 0 &&
           out->intervals.Count() == count;
}
} // namespace

Scale ParallelModeScale(int index, const Scale& palette)
{
    Scale mode;
    ScaleLibrary* library = GetScaleLibrary();
    const bool found = index >= 0 && index < static_cast<int>(kModeNames.size()) && library != nullptr &&
                       library->FindScale(kModeNames[static_cast<size_t>(index)], &mode);
    if (!found) mode = palette;
    mode.root = static_cast<int16_t>(ParallelPitchClass(palette.root));
    mode.UpdateDegreeTable();
    return mode;
}

std::vector<BasicChord> ParallelModeChords(const Scale& mode, bool sevenths)
{
    std::vector<BasicChord> chords;
    for (int t = 0; t < mode.intervals.Count(); ++t)
    {
        const int r = mode.intervals[t];
        const uint8_t mask = mode.GetTriadFlags(t);
        int seventh = 0;
        // The minor seventh is tried first. On G in C Ionian, 7 + 10 reaches F, so 10 is used;
        // with neither in the mode, the plain triad remains.
        if (mode.ContainsNote(mode.root + r + 10))
            seventh = 10;
        else if (mode.ContainsNote(mode.root + r + 11))
            seventh = 11;
        // The table is indexed by absolute pitch class, so the root must be added.
        const ScaleDegree& degree =
            mode.DegreeTable()[static_cast<size_t>(ParallelPitchClass(r + mode.root))];
        const auto add = [&](std::initializer_list<int> triad)
        {
            BasicChord chord;
            if (!ParallelLibraryChord(triad, sevenths ? seventh : 0, &chord)) return;
            chord.degreeMode = 1;
            chord.root = degree.degree;
            chord.rootAlteration = degree.alteration;
            chord.octave = -1;
            chord.bass = -1;
            chords.push_back(chord);
        };
        if (mask & 1) add({0, 4, 7});
        if (mask & 2) add({0, 3, 7});
        if (mask & 4) add({0, 3, 6});
        if (mask & 8) add({0, 4, 8});
    }
    return chords;
}
