#pragma once

// The two fingering searches written out step by step, literally and slowly: every window combination is
// produced, then deduplicated pairwise and filtered. The searches under test prune and deduplicate while
// they walk; on small inputs they must give exactly this, byte for byte and in the same order.
//
// Where the searches under test refuse input (a negative capo, frets that leave the MIDI range, the absolute
// search's window starting at the capo), the reference does the same, so the comparison is about the walk.

#include "theory/GuitarFingering.h"
#include "theory/PitchClass.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace reference
{

struct Walk
{
    std::vector<std::vector<guitar_position>> candidates;
    int strings = 0;
    int spread = 0;
    guitar_position work[kGuitarMaxStrings];
    std::vector<guitar_fingering> out;

    void Enumerate(int s, int lo)
    {
        bool any = false;
        for (const guitar_position& c : candidates[s])
        {
            if (c.fret < lo || c.fret > lo + spread) continue;
            any = true;
            work[s] = c;
            Next(s, lo);
        }
        if (!any)
        {
            work[s].string = static_cast<int8_t>(s);
            work[s].fret = -1;
            Next(s, lo);
        }
    }

    void Next(int s, int lo)
    {
        if (s < strings - 1)
        {
            Enumerate(s + 1, lo);
            return;
        }
        guitar_fingering fingering;
        for (int k = 0; k < strings; ++k)
            fingering.positions[k] = work[k];
        fingering.count = static_cast<int8_t>(strings);
        out.push_back(fingering);
    }

    // The passes of one window: from string 0, then with the lowest one, two, three strings muted.
    void Window(int lo, int passes)
    {
        Enumerate(0, lo);
        for (int p = 1; p < passes && p < strings; ++p)
        {
            work[p - 1].fret = -1;
            Enumerate(p, lo);
        }
    }
};

inline int Played(const guitar_fingering& f)
{
    int n = 0;
    for (int i = 0; i < f.count; ++i)
        n += f.positions[i].fret >= 0;
    return n;
}

inline void RemoveDuplicates(std::vector<guitar_fingering>& list)
{
    std::vector<guitar_fingering> kept;
    for (const guitar_fingering& f : list)
    {
        bool seen = false;
        for (const guitar_fingering& k : kept)
        {
            bool same = k.count == f.count;
            for (int i = 0; same && i < f.count; ++i)
                same = k.positions[i].string == f.positions[i].string &&
                       k.positions[i].fret == f.positions[i].fret;
            if (same)
            {
                seen = true;
                break;
            }
        }
        if (!seen) kept.push_back(f);
    }
    list.swap(kept);
}

template <typename Keep> void RemoveIf(std::vector<guitar_fingering>& list, Keep keep)
{
    std::vector<guitar_fingering> kept;
    for (const guitar_fingering& f : list)
        if (keep(f)) kept.push_back(f);
    list.swap(kept);
}

inline bool GapBetweenPlayed(const guitar_fingering& f)
{
    int first = -1, last = -1;
    for (int i = 0; i < f.count; ++i)
        if (f.positions[i].fret >= 0)
        {
            if (first < 0) first = i;
            last = i;
        }
    for (int i = first + 1; first >= 0 && i < last; ++i)
        if (f.positions[i].fret < 0) return true;
    return false;
}

inline int8_t Fingers(const guitar_fingering& f)
{
    int m = 100;
    for (int i = 0; i < f.count; ++i)
        if (f.positions[i].fret >= 0) m = std::min<int>(m, f.positions[i].fret);
    int n = m > 0 ? 1 : 0;
    for (const guitar_position& p : f.positions)
        n += p.fret > m;
    return static_cast<int8_t>(n);
}

inline void Sort(std::vector<guitar_fingering>& list, int sorting)
{
    TArray<guitar_fingering> array(list.begin(), list.end());
    SortFingerings(array, static_cast<guitar_fingering_sorting>(sorting));
    list.assign(array.begin(), array.end());
}

inline guitar_error_t Chord(const std::vector<int>& notes, std::vector<guitar_fingering>& out,
                            guitar_tuning tuning, int fromFret, int toFret, int maxSpread, int maxFingers,
                            int sorting, int minNotes, int minInterval)
{
    std::vector<int> pcs;
    for (int n : notes)
        if (std::find(pcs.begin(), pcs.end(), PitchClassOf(n)) == pcs.end()) pcs.push_back(PitchClassOf(n));
    const int strings = tuning.Strings();
    guitar_error_t result = 0;
    if (strings < static_cast<int>(pcs.size()))
    {
        pcs.resize(static_cast<size_t>(strings));
        result = -2;
    }
    const int capo = std::max<int>(tuning.capo, 0);
    const int lo0 = std::max(fromFret, capo) - capo;
    const int hi = toFret - capo;

    Walk walk;
    walk.strings = strings;
    walk.spread = maxSpread;
    walk.candidates.resize(static_cast<size_t>(strings));
    for (int s = 0; s < strings; ++s)
        for (int f = lo0; f <= hi; ++f)
        {
            const int sound = tuning.notes[s] + capo + f;
            if (sound < 0 || sound > 127 || f + capo > 127) continue;
            const auto it = std::find(pcs.begin(), pcs.end(), PitchClassOf(sound));
            if (it != pcs.end())
                walk.candidates[s].push_back(guitar_position{static_cast<int8_t>(s), static_cast<int8_t>(f),
                                                             -1, static_cast<int8_t>(*it)});
        }
    if (minNotes < 3 || minNotes > 6) minNotes = 6;
    const int passes = minNotes < 4 ? 4 : minNotes < 5 ? 3 : minNotes < 6 ? 2 : 1;
    for (int lo = lo0; strings > 0 && lo <= hi; ++lo)
        walk.Window(lo, passes);

    std::vector<guitar_fingering>& list = walk.out;
    RemoveDuplicates(list);
    RemoveIf(list, [](const guitar_fingering& f) { return Played(f) > 0; });
    RemoveIf(list, [&](const guitar_fingering& f)
             { return f.positions[0].fret >= 0 || f.positions[strings - 1].fret >= 0; });
    RemoveIf(list, [](const guitar_fingering& f) { return !GapBetweenPlayed(f); });
    RemoveIf(list, [&](const guitar_fingering& f) { return Played(f) >= minNotes; });
    RemoveIf(list,
             [&](const guitar_fingering& f)
             {
                 for (int i = 0; i < f.count; ++i)
                     for (int j = i + 1; j < f.count; ++j)
                     {
                         const guitar_position &a = f.positions[i], &b = f.positions[j];
                         if (a.fret < 0 || b.fret < 0) continue;
                         if (std::abs((a.fret + tuning.notes[a.string]) - (b.fret + tuning.notes[b.string])) <
                             minInterval)
                             return false;
                     }
                 return true;
             });
    for (guitar_fingering& f : list)
        for (int i = 0; i < f.count; ++i)
            if (capo != 0 && f.positions[i].fret >= 0)
                f.positions[i].fret = static_cast<int8_t>(f.positions[i].fret + capo);
    for (guitar_fingering& f : list)
        f.fingers = Fingers(f);
    Sort(list, sorting);
    if (maxFingers < 1 || maxFingers > 5) maxFingers = 4;
    RemoveIf(list, [&](const guitar_fingering& f) { return f.fingers <= maxFingers; });
    RemoveIf(list,
             [&](const guitar_fingering& f)
             {
                 std::vector<bool> marked(pcs.size(), false);
                 for (int i = 0; i < f.count; ++i)
                 {
                     if (f.positions[i].fret < 0) continue;
                     for (size_t k = 0; k < pcs.size(); ++k)
                         if (pcs[k] == f.positions[i].note)
                         {
                             marked[k] = true;
                             break;
                         }
                 }
                 return std::find(marked.begin(), marked.end(), false) == marked.end();
             });
    out = list;
    return out.empty() ? -1 : result;
}

inline void Absolute(const std::vector<int>& notes, std::vector<guitar_fingering>& out, guitar_tuning tuning,
                     int fromFret, int toFret, int maxSpread, int maxFingers)
{
    const int strings = tuning.Strings();
    const int capo = std::max<int>(tuning.capo, 0);
    const int lo0 = std::max(fromFret, capo) - capo;
    const int hi = toFret - capo;
    const int n = static_cast<int>(notes.size());

    Walk walk;
    walk.strings = strings;
    walk.spread = maxSpread;
    walk.candidates.resize(static_cast<size_t>(strings));
    for (int s = 0; s < strings; ++s)
        for (int f = lo0; f <= hi; ++f)
        {
            const int sound = tuning.notes[s] + capo + f;
            if (sound < 0 || sound > 127 || f + capo > 127) continue;
            if (std::find(notes.begin(), notes.end(), sound) != notes.end())
                walk.candidates[s].push_back(guitar_position{static_cast<int8_t>(s), static_cast<int8_t>(f),
                                                             -1, static_cast<int8_t>(sound)});
        }
    const int passes = n < 4 ? 4 : n < 5 ? 3 : n < 6 ? 2 : 1;
    for (int lo = lo0; strings > 0 && lo <= hi; ++lo)
        walk.Window(lo, passes);

    std::vector<guitar_fingering>& list = walk.out;
    RemoveDuplicates(list);
    RemoveIf(list, [](const guitar_fingering& f) { return Played(f) > 0; });
    RemoveIf(list, [](const guitar_fingering& f) { return !GapBetweenPlayed(f); });
    RemoveIf(list, [&](const guitar_fingering& f) { return Played(f) >= n; });
    for (guitar_fingering& f : list)
        f.fingers = Fingers(f);
    Sort(list, guitar_sort_by_position);
    if (maxFingers < 1 || maxFingers > 4) maxFingers = 4;
    RemoveIf(list, [&](const guitar_fingering& f) { return f.fingers <= maxFingers; });
    RemoveIf(list,
             [&](const guitar_fingering& f)
             {
                 std::vector<bool> marked(notes.size(), false);
                 for (int i = 0; i < f.count; ++i)
                 {
                     if (f.positions[i].fret < 0) continue;
                     const int sound = tuning.notes[f.positions[i].string] + capo + f.positions[i].fret;
                     for (size_t k = 0; k < notes.size(); ++k)
                         if (notes[k] == sound)
                         {
                             marked[k] = true;
                             break;
                         }
                 }
                 return std::find(marked.begin(), marked.end(), false) == marked.end();
             });
    out = list;
}

} // namespace reference
