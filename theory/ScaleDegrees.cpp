#include "theory/Scale.h"

#include "theory/PitchClass.h"
#include "theory/ScaleKinds.h"
#include "theory/ScaleNameLists.h"
#include "theory/TheorySettings.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace
{

// Roots that are spelled with sharps, for major keys and for the relative major of a mode.
constexpr std::array<int, 7> kSharpMajorRoots = {0, 2, 4, 6, 7, 9, 11};
constexpr std::array<int, 7> kSharpMinorRoots = {1, 3, 4, 6, 8, 9, 11};

constexpr std::array<std::string_view, 5> kMajorFamily = {"Major", "major", "Harmonic Major", "Melodic Major",
                                                          "Ionian"};
constexpr std::array<std::string_view, 5> kMinorFamily = {"Minor", "minor", "Harmonic Minor", "Melodic Minor",
                                                          "Aeolian"};

struct ModeOffset
{
    std::string_view name;
    int toRelativeMajor; // semitones from the mode's root up to its relative major
};

// C Dorian is a mode of B♭ major, so it is spelled with flats.
constexpr std::array<ModeOffset, 5> kModeOffsets = {{
    {"Dorian", 10},
    {"Phrygian", 8},
    {"Lydian", 7},
    {"Mixolydian", 5},
    {"Locrian", 1},
}};

template <size_t N> bool Contains(const std::array<int, N>& values, int value)
{
    return std::find(values.begin(), values.end(), value) != values.end();
}

template <size_t N> bool NameIn(const std::array<std::string_view, N>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

std::span<const int16_t> Scale::NumberingList() const
{
    if (traditionalNotation != 0) return ScaleKindIntervals(kMajorKind);
    if (!namingNotes.IsEmpty()) return namingNotes.Items();
    return intervals.Items();
}

void Scale::UpdateDegreeTable()
{
    traditionalNotation = ReadTheorySetting(theory_settings::kTraditionalNotation);
    const std::span<const int16_t> list = NumberingList();
    if (list.empty()) return;

    const bool flats = PrefersFlats() != 0;
    // The first numbering entry on each pitch class, found in one pass: every phrase read from a file builds
    // several scales, and searching the list again for every pitch class and alteration showed in loading.
    std::array<int, 12> firstEntry;
    firstEntry.fill(-1);
    for (size_t j = list.size(); j-- > 0;)
        firstEntry[static_cast<size_t>(PitchClassOf(root + list[j]))] = static_cast<int>(j);
    auto entryFor = [&firstEntry](int pitchClass) { return firstEntry[static_cast<size_t>(pitchClass)]; };
    for (int p = 0; p < 12; ++p)
    {
        ScaleDegree& entry = degreeTable[static_cast<size_t>(p)];
        const int exact = entryFor(p);
        if (exact >= 0)
        {
            entry = {static_cast<int8_t>(exact), 0};
            continue;
        }
        // Outside the scale: with flats the scale note above, lowered; with sharps the one below, raised.
        int alteration = 0;
        int found = -1;
        for (int d = 1; d <= 6 && found < 0; ++d)
        {
            alteration = flats ? -d : d;
            found = entryFor(PitchClassOf(p - alteration));
        }
        entry = {static_cast<int8_t>(found), static_cast<int8_t>(alteration)};
    }
}

int Scale::PrefersFlats() const
{
    const std::string_view scaleName = name.View();
    if (NameIn(kMajorFamily, scaleName)) return Contains(kSharpMajorRoots, root) ? 0 : 1;
    if (NameIn(kMinorFamily, scaleName)) return Contains(kSharpMinorRoots, root) ? 0 : 1;
    for (const ModeOffset& mode : kModeOffsets)
    {
        if (mode.name != scaleName) continue;
        const int relativeMajor = (root + mode.toRelativeMajor) % 12; // negative for a negative root
        return Contains(kSharpMajorRoots, relativeMajor) ? 0 : 1;
    }
    return -1;
}

int Scale::GetDegreeOfNote(int pitch, int8_t* alteration) const
{
    const ScaleDegree& entry = degreeTable[static_cast<size_t>(PitchClassOf(pitch))];
    if (alteration != nullptr)
    {
        *alteration = entry.alteration;
        return entry.degree;
    }
    return ContainsNote(pitch) ? entry.degree : -1;
}

int Scale::GetPitchClassOfDegree(int degree, int alteration) const
{
    const std::span<const int16_t> list = NumberingList();
    if (list.empty()) return PitchClassOf(root + alteration);
    degree = std::clamp(degree, 0, static_cast<int>(list.size()) - 1);
    for (int p = 0; p < 12; ++p)
    {
        const ScaleDegree& entry = degreeTable[static_cast<size_t>(p)];
        if (entry.degree == degree && entry.alteration == alteration) return p;
    }
    return PitchClassOf(list[static_cast<size_t>(degree)] + root + alteration);
}

PString Scale::GetRomanNumeralOfNote(int pitch) const
{
    const ScaleDegree& entry = degreeTable[static_cast<size_t>(PitchClassOf(pitch))];
    if (entry.degree < 0) return PString();
    PString text(DegreeAlterationPrefix(entry.alteration));
    text += kRomanNumerals[static_cast<size_t>(std::min<int>(entry.degree, 23))];
    return text;
}
