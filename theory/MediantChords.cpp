#include "theory/ChordSubstitutions.h"

#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/ChordLibrary.h"
#include "theory/ChordSuggestionNames.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"

#include <array>
#include <string>
#include <vector>

using namespace suggestion;

namespace
{

constexpr std::array<int, 4> kMediantSteps = {3, 4, 8, 9};
constexpr std::array<const char*, 8> kMediantLabels = {"+m3", "+M3", "-M3", "-m3",
                                                       "+m3", "+M3", "-M3", "-m3"};
constexpr std::array<const char*, 3> kClassTexts = {"Diatonic ", "Chromatic ", "Dbl.Chr. "};

// The chord with its third flipped between major and minor, named by the library.
BasicChord FlipThird(const BasicChord& chord, bool major)
{
    BasicChord flipped(chord);
    if (flipped.intervals.Count() >= 2)
    {
        const int gap = flipped.intervals[1] - flipped.intervals[0];
        if (gap >= 2 && gap <= 5)
            flipped.intervals[1] = static_cast<int16_t>(flipped.intervals[0] + (major ? 3 : 4));
    }
    std::vector<unsigned char> pitches;
    for (int16_t interval : flipped.intervals)
        pitches.push_back(static_cast<unsigned char>(flipped.root + interval));
    const int16_t bass = flipped.bass;
    const int8_t bassAlteration = flipped.bassAlteration;
    if (ChordDB* db = GetChordDB())
        db->FindOrCreateChord(pitches.data(), static_cast<int>(pitches.size()), &flipped, false, false);
    else if (ChordLibrary* library = GetChordLibrary())
        library->FindChord(pitches.data(), static_cast<int>(pitches.size()), &flipped, false, false);
    flipped.bass = bass;
    flipped.bassAlteration = bassAlteration;
    return flipped;
}

} // namespace

void GetMediantChords(const BasicChord* chord, const Scale* scale, TList<BorrowedChordInfo*>& out)
{
    if (chord == nullptr) return;
    const int kind = chord->GetTriadKind();
    if (kind != kTriadMajor && kind != kTriadMinor) return;
    const BasicChord absolute = AbsoluteCopy(*chord, scale);

    std::array<BasicChord, 8> candidates;
    const BasicChord flipped = FlipThird(absolute, kind == kTriadMajor);
    for (size_t i = 0; i < kMediantSteps.size(); ++i)
    {
        candidates[i] = absolute;
        candidates[i].root = static_cast<int16_t>(PitchClassOf(absolute.root + kMediantSteps[i]));
        candidates[i + 4] = flipped;
        candidates[i + 4].root = static_cast<int16_t>(PitchClassOf(absolute.root + kMediantSteps[i]));
    }

    // Common tones with the given chord: 2 diatonic, 1 chromatic, 0 doubly chromatic.
    std::array<int, 8> common{};
    for (size_t i = 0; i < candidates.size(); ++i)
        for (int k = 0; k < 3 && k < candidates[i].intervals.Count(); ++k)
            if (chord->ContainsPitch(candidates[i].root + candidates[i].intervals[k], scale)) ++common[i];

    for (int pass = 0; pass < 3; ++pass)
        for (size_t i = 0; i < candidates.size(); ++i)
            if (common[i] == 2 - pass)
            {
                const std::string label =
                    std::string(kClassTexts[static_cast<size_t>(pass)]) + kMediantLabels[i];
                out.AddItem(new BorrowedChordInfo(Symbol(candidates[i], 1, scale).String(), 1.0f,
                                                  label.c_str(), label.c_str()));
            }
}
