#include "theory/GuitarFingering.h"

#include "framework/TArray.h"

#include <algorithm>
#include <array>

namespace
{

constexpr int kNoPlayedFret = 100;

int HighestPlayedFret(const guitar_fingering& fingering)
{
    int highest = -1;
    for (int i = 0; i < fingering.Used(); ++i)
        highest = std::max<int>(highest, fingering.positions[i].fret);
    return highest;
}

} // namespace

int GetLowestPlayedFret(const guitar_fingering& fingering)
{
    int lowest = kNoPlayedFret;
    for (int i = 0; i < fingering.Used(); ++i)
        if (fingering.positions[i].IsPlayed()) lowest = std::min<int>(lowest, fingering.positions[i].fret);
    return lowest;
}

int CountPlayedStrings(const guitar_fingering& fingering)
{
    int played = 0;
    for (int i = 0; i < fingering.Used(); ++i)
        if (fingering.positions[i].IsPlayed()) ++played;
    return played;
}

int8_t GetFingerCount(const guitar_fingering& fingering)
{
    const int lowest = GetLowestPlayedFret(fingering);
    int fingers = lowest > 0 ? 1 : 0;
    for (int i = 0; i < fingering.Used(); ++i)
        if (fingering.positions[i].fret > lowest) ++fingers;
    return static_cast<int8_t>(fingers);
}

float GetFingeringScore(const guitar_fingering& fingering)
{
    const int played = CountPlayedStrings(fingering);
    const int span = played > 0 ? HighestPlayedFret(fingering) - GetLowestPlayedFret(fingering) : 0;
    return static_cast<float>(span + fingering.fingers + (6 - played));
}

bool FingeringBeforeByPosition(const guitar_fingering& a, const guitar_fingering& b)
{
    const int lowA = GetLowestPlayedFret(a), lowB = GetLowestPlayedFret(b);
    if (lowA != lowB) return lowA < lowB;
    const int playedA = CountPlayedStrings(a), playedB = CountPlayedStrings(b);
    if (playedA != playedB) return playedA > playedB;
    return a.fingers < b.fingers;
}

bool FingeringBeforeByFingers(const guitar_fingering& a, const guitar_fingering& b)
{
    if (a.fingers != b.fingers) return a.fingers < b.fingers;
    const int playedA = CountPlayedStrings(a), playedB = CountPlayedStrings(b);
    if (playedA != playedB) return playedA > playedB;
    return GetLowestPlayedFret(a) < GetLowestPlayedFret(b);
}

bool FingeringBeforeByStrings(const guitar_fingering& a, const guitar_fingering& b)
{
    const int playedA = CountPlayedStrings(a), playedB = CountPlayedStrings(b);
    if (playedA != playedB) return playedA > playedB;
    const int lowA = GetLowestPlayedFret(a), lowB = GetLowestPlayedFret(b);
    if (lowA != lowB) return lowA < lowB;
    return a.fingers < b.fingers;
}

bool FingeringBeforeByScore(const guitar_fingering& a, const guitar_fingering& b)
{
    const float scoreA = GetFingeringScore(a), scoreB = GetFingeringScore(b);
    if (scoreA != scoreB) return scoreA < scoreB;
    return FingeringBeforeByPosition(a, b);
}

void SortFingerings(TArray<guitar_fingering>& list, guitar_fingering_sorting sorting)
{
    // Stable, so that a list filtered before sorting comes out as the same list filtered after.
    switch (sorting)
    {
    case guitar_sort_by_position:
        std::stable_sort(list.begin(), list.end(), FingeringBeforeByPosition);
        break;
    case guitar_sort_by_fingers:
        std::stable_sort(list.begin(), list.end(), FingeringBeforeByFingers);
        break;
    case guitar_sort_by_strings:
        std::stable_sort(list.begin(), list.end(), FingeringBeforeByStrings);
        break;
    case guitar_sort_by_score:
        std::stable_sort(list.begin(), list.end(), FingeringBeforeByScore);
        break;
    default:
        break;
    }
}

void SetStringFret(guitar_fingering& fingering, int8_t string, int8_t fret)
{
    const int used = fingering.Used();
    for (int i = 0; i < used; ++i)
    {
        if (fingering.positions[i].string == string)
        {
            fingering.positions[i].fret = fret;
            return;
        }
    }
    if (used == kGuitarMaxStrings) return;
    fingering.positions[used] = guitar_position{string, fret, -1, 0};
    fingering.count = static_cast<int8_t>(used + 1);
    std::stable_sort(fingering.positions, fingering.positions + used + 1,
                     [](const guitar_position& a, const guitar_position& b) { return a.string < b.string; });
}
