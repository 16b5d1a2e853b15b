#include "theory/UnknownChordName.h"

#include "theory/PitchClass.h"

#include <algorithm>
#include <array>

namespace
{

// Labels of the degree-label mode by semitones above the lowest pitch.
constexpr std::array<const char*, 23> kDegreeLabels = {"R",   "b2", "2",   "b3", "3",   "4",  "b5", "5",
                                                       "#5",  "6",  "b7",  "7",  "8",   "b9", "9",  "#9",
                                                       "b11", "11", "#11", "12", "b13", "13", "#13"};

constexpr int kMaxNewChordNumber = 999;

const char* DegreeLabel(int semitones)
{
    // Beyond the table the label repeats an octave lower: two octaves and a root read as "8".
    while (semitones >= static_cast<int>(kDegreeLabels.size()))
        semitones -= 12;
    return kDegreeLabels[static_cast<size_t>(semitones)];
}

PString NewChordName(const std::function<bool(const char*)>& nameTaken)
{
    PString name("New Chord");
    if (!nameTaken || !nameTaken(name.String())) return name;
    for (int n = 1; n <= kMaxNewChordNumber; ++n)
    {
        name = PString::Format("New Chord %d", n);
        if (!nameTaken(name.String())) return name;
    }
    return name;
}

} // namespace

PString NameUnknownChord(int mode, int count, const int16_t* pitches,
                         const std::function<bool(const char*)>& nameTaken)
{
    if (count <= 0 || pitches == nullptr) return PString("-");
    const int16_t* lowest = std::min_element(pitches, pitches + count);
    char buffer[kNoteNameBufferSize];
    PString name;
    switch (static_cast<UnknownChordNaming>(mode))
    {
    case UnknownChordNaming::NewChord:
        return NewChordName(nameTaken);
    case UnknownChordNaming::NotesWithOctave:
        for (int i = 0; i < count; ++i)
            name += GetNoteNameWithOctave(pitches[i], buffer, nullptr, false);
        return name;
    case UnknownChordNaming::Notes:
        for (int i = 0; i < count; ++i)
            name += GetNoteNameText(pitches[i], buffer, nullptr, false);
        return name;
    case UnknownChordNaming::SemitonesAbove:
        name = "(";
        for (const int16_t* p = pitches; p != pitches + count; ++p)
            if (p != lowest) name += PString::Format("+%d", *p - *lowest);
        name += ")";
        return name;
    default:
        name = "(";
        for (int i = 0; i < count; ++i)
        {
            if (i > 0) name += "-";
            name += DegreeLabel(pitches[i] - *lowest);
        }
        name += ")";
        return name;
    }
}
