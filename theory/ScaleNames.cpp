#include "theory/Scale.h"

#include "theory/PitchClass.h"
#include "theory/ScaleKinds.h"
#include "theory/ScaleLibrary.h"
#include "theory/ScaleNameLists.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace
{

struct RankedName
{
    const char* name;
    int rank;
};

constexpr std::array<RankedName, 13> kRankByName = {{
    {"Major", 0},
    {"Minor", 1},
    {"Harmonic Major", 10},
    {"Harmonic Minor", 11},
    {"Melodic Major", 12},
    {"Melodic Minor", 13},
    {"Ionian", 20},
    {"Dorian", 21},
    {"Phrygian", 22},
    {"Lydian", 23},
    {"Mixolydian", 24},
    {"Aeolian", 25},
    {"Locrian", 26},
}};

constexpr std::array<RankedName, 9> kRankByContainedName = {{
    {"Major", 30},
    {"Minor", 31},
    {"Ionian", 40},
    {"Dorian", 41},
    {"Phrygian", 42},
    {"Lydian", 43},
    {"Mixolydian", 44},
    {"Aeolian", 45},
    {"Locrian", 46},
}};

bool EqualsNoCase(const PString& text, const char* other)
{
    return CompareNoCase(text.String(), other) == 0;
}

bool IntervalsEqual(const ScaleNoteList& list, std::span<const int16_t> set)
{
    return std::equal(list.begin(), list.end(), set.begin(), set.end());
}

bool IsChromaticNamed(const Scale& scale)
{
    return IntervalsEqual(scale.intervals, kChromaticIntervals) &&
           (EqualsNoCase(scale.name, "Chromatic") || EqualsNoCase(scale.name, "None"));
}

// Key letters of a scale text: B, b, H and h are all B.
int KeyLetterValue(char c)
{
    switch (c)
    {
    case 'C':
    case 'c':
        return 0;
    case 'D':
    case 'd':
        return 2;
    case 'E':
    case 'e':
        return 4;
    case 'F':
    case 'f':
        return 5;
    case 'G':
    case 'g':
        return 7;
    case 'A':
    case 'a':
        return 9;
    case 'B':
    case 'b':
    case 'H':
    case 'h':
        return 11;
    default:
        return -1;
    }
}

} // namespace

PString Scale::GetName() const
{
    if (name == "Auto")
    {
        PString text("Auto");
        if (!chord.name.IsEmpty() && !chord.intervals.IsEmpty() && chord.valid != 0)
        {
            text += " (";
            BasicChord named(chord);
            text += named.GetName(0, this);
            text += ")";
        }
        return text;
    }
    PString text = GetNoteName(root, false, this, true);
    text += " ";
    text += name;
    return text;
}

int Scale::GetModeIndex() const
{
    if (name == "Major") return 0;
    if (name == "Minor") return 5;
    for (size_t i = 0; i < kModeNames.size(); ++i)
        if (name == kModeNames[i]) return static_cast<int>(i);
    return -1;
}

int Scale::GetSortRank() const
{
    for (const RankedName& entry : kRankByName)
        if (EqualsNoCase(name, entry.name)) return entry.rank;
    for (const RankedName& entry : kRankByContainedName)
        if (name.Contains(PString(entry.name))) return entry.rank;
    return intervals.Count() == 7 ? 100 : 200 + intervals.Count();
}

bool Scale::MatchesFilter(uint8_t flags) const
{
    if (flags == 0xFF) return true;
    const bool seven = intervals.Count() == 7;
    auto is = [this](int kind) { return IntervalsEqual(intervals, ScaleKindIntervals(kind)); };
    if ((flags & 0x80) != 0 && seven) return true;
    if ((flags & 0x01) != 0 && seven && (is(kMajorKind) || is(kMinorKind)) &&
        (EqualsNoCase(name, "Major") || EqualsNoCase(name, "Minor")))
        return true;
    if ((flags & 0x02) != 0 && seven && (is(kHarmonicMajorKind) || is(kHarmonicMinorKind)) &&
        name.Contains(PString("Harmonic"), false))
        return true;
    if ((flags & 0x04) != 0 && seven && (is(kMelodicMajorKind) || is(kMelodicMinorKind)) &&
        name.Contains(PString("Melodic"), false))
        return true;
    if ((flags & 0x08) != 0 && seven && std::any_of(kModeKinds.begin(), kModeKinds.end(), is) &&
        std::any_of(kModeNames.begin(), kModeNames.end(),
                    [this](const char* mode) { return EqualsNoCase(name, mode); }))
        return true;
    if ((flags & 0x10) != 0 && IsChromaticNamed(*this)) return true;
    if ((flags & 0x20) != 0 && !IsChromaticNamed(*this)) return true;
    return false;
}

void Scale::SetFromText(const char* text)
{
    if (text == nullptr) return;
    const char* p = text;
    int key = -1;
    while (*p != 0)
    {
        while (*p == ' ')
            ++p;
        key = KeyLetterValue(*p);
        if (key >= 0) break;
        while (*p != 0 && *p != ' ')
            ++p;
    }
    if (key < 0) return;
    ++p;
    if (*p == '#')
        ++key, ++p;
    else if (*p == 'b')
        --key, ++p;
    while (*p == ' ')
        ++p;

    if (ScaleLibrary* library = GetScaleLibrary())
    {
        Scale found;
        if (library->FindScale(p, &found)) *this = found;
    }
    root = static_cast<int16_t>(PitchClassOf(key));
    UpdateDegreeTable();
}

int32_t Scale::GetKindRank() const
{
    static constexpr const char* kModes[] = {"Ionian",     "Dorian",  "Phrygian", "Lydian",
                                             "Mixolydian", "Aeolian", "Locrian"};
    const std::string_view text = name.View();
    static constexpr std::pair<const char*, int32_t> kExact[] = {
        {"Major", 0},           {"Minor", 1},          {"Harmonic Major", 10},
        {"Harmonic Minor", 11}, {"Melodic Major", 12}, {"Melodic Minor", 13}};
    for (const auto& [exact, rank] : kExact)
        if (text == exact) return rank;
    for (int32_t i = 0; i < 7; ++i)
        if (text == kModes[i]) return 20 + i;
    if (text.find("Major") != std::string_view::npos) return 30;
    if (text.find("Minor") != std::string_view::npos) return 31;
    for (int32_t i = 0; i < 7; ++i)
        if (text.find(kModes[i]) != std::string_view::npos) return 40 + i;
    if (intervals.Count() == 7) return 100;
    return 200 + intervals.Count();
}
