#include "theory/BasicChord.h"

#include "theory/Voicing.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <vector>

namespace
{

constexpr const char* kFourthInversionFromTriadPattern =
    "4TH INV@1;1;1$1;1;1;1$1;1;1;1;0$1;1;1;1;0;0$1;1;1;1;0;0;0";

// The register the neighbour-based choices keep the chord in.
constexpr int kLowestPitch = 48;
constexpr int kHighestPitch = 72;
constexpr long long kNoMeasurement = 100000000;

// Sounding notes are sorted once voiced, but a chord without a voicing keeps its interval order.
int Lowest(const BasicChord& chord)
{
    return *std::min_element(chord.voicedNotes.begin(), chord.voicedNotes.end());
}

int Highest(const BasicChord& chord)
{
    return *std::max_element(chord.voicedNotes.begin(), chord.voicedNotes.end());
}

enum class Register
{
    Any,
    Window,
};

// Root position (null), then the inversions the chord's size allows.
std::vector<const char*> Candidates(const BasicChord& chord, std::initializer_list<const char*> base,
                                    const char* fourth)
{
    std::vector<const char*> candidates = {nullptr, kFirstInversionPattern, kSecondInversionPattern};
    candidates.insert(candidates.end(), base.begin(), base.end());
    if (chord.intervals.Count() > 3) candidates.push_back(kThirdInversionPattern);
    if (chord.intervals.Count() > 4) candidates.push_back(fourth);
    return candidates;
}

PString PatternOf(const char* candidate)
{
    return candidate == nullptr ? PString() : PString(candidate);
}

// Tries every octave and candidate; the smallest measurement wins, the earlier octave and candidate on ties.
// measure returns a negative value for a placement it cannot measure.
void PlaceBest(BasicChord& chord, const std::vector<const char*>& candidates, Register window,
               const Scale* scale, const std::function<long long(const BasicChord&)>& measure)
{
    long long best = kNoMeasurement;
    int bestOctave = -1;
    int bestCandidate = -1;
    for (int o = 0; o <= 7; ++o)
        for (size_t c = 0; c < candidates.size(); ++c)
        {
            chord.octave = o;
            chord.SetVoicingPattern(PatternOf(candidates[c]));
            chord.CalculateNotes(scale);
            if (chord.voicedNotes.IsEmpty()) continue;
            if (window == Register::Window &&
                (Lowest(chord) < kLowestPitch || Highest(chord) > kHighestPitch))
                continue;
            const long long distance = measure(chord);
            if (distance < 0 || distance >= best) continue;
            best = distance;
            bestOctave = o;
            bestCandidate = static_cast<int>(c);
        }

    if (bestCandidate < 0)
    {
        chord.octave = -1;
        chord.SetVoicing(PString());
    }
    else
    {
        chord.octave = bestOctave;
        chord.SetVoicing(PatternOf(candidates[static_cast<size_t>(bestCandidate)]));
    }
    // The notes follow the placement kept, not the last one tried.
    chord.CalculateNotes(scale);
}

// Readies the previous chord; false when there is nothing to measure against.
bool PrepareNeighbour(BasicChord* previous, const Scale* scale)
{
    if (previous == nullptr) return false;
    previous->CalculateNotes(scale);
    return !previous->voicedNotes.IsEmpty();
}

} // namespace

void BasicChord::PlaceTopNoteNear(int target, const Scale* scale)
{
    PlaceBest(*this, Candidates(*this, {}, kFourthInversionPattern), Register::Any, scale,
              [target](const BasicChord& chord)
              { return std::llabs(static_cast<long long>(Highest(chord)) - target); });
}

void BasicChord::PlaceBottomNoteNear(BasicChord* previous, const Scale* scale)
{
    const bool ready = PrepareNeighbour(previous, scale);
    PlaceBest(*this, Candidates(*this, {}, kFourthInversionFromTriadPattern), Register::Window, scale,
              [&](const BasicChord& chord)
              { return ready ? std::llabs(Lowest(chord) - Lowest(*previous)) : -1; });
}

void BasicChord::PlaceTopNoteNearChord(BasicChord* previous, const Scale* scale)
{
    const bool ready = PrepareNeighbour(previous, scale);
    PlaceBest(*this, Candidates(*this, {}, kFourthInversionPattern), Register::Window, scale,
              [&](const BasicChord& chord)
              { return ready ? std::llabs(Highest(chord) - Highest(*previous)) : -1; });
}

void BasicChord::PlaceForVoiceLeading(BasicChord* previous, const Scale* scale)
{
    const bool ready = PrepareNeighbour(previous, scale);
    PlaceBest(*this, Candidates(*this, {kThirdUpPattern, kDropThirdPattern}, kFourthInversionPattern),
              Register::Window, scale,
              [&](const BasicChord& chord)
              { return ready ? chord.GetVoiceLeadingDistance(*previous) : -1LL; });
}

int BasicChord::FindNearestChordTone(int pitch, int8_t* offset, int8_t* octaveOut) const
{
    int best = -1;
    int bestDistance = 0;
    int bestOffset = 0;
    int bestOctaves = 0;
    for (int i = 0; i < voicedNotes.Count(); ++i)
    {
        const int note = voicedNotes[i];
        // Octaves that bring the note to at most the pitch and less than 12 below it.
        const int difference = pitch - note;
        const int octaves = difference >= 0 ? difference / 12 : -((-difference + 11) / 12);
        const int copy = note + 12 * octaves;
        if (copy == pitch)
        {
            best = i;
            bestOffset = 0;
            bestOctaves = octaves;
            break;
        }
        const int below = pitch - copy;
        const int above = copy + 12 - pitch;
        const bool upper = above <= below;
        const int distance = upper ? above : below;
        if (best < 0 || distance < bestDistance)
        {
            best = i;
            bestDistance = distance;
            bestOffset = upper ? below - 12 : below;
            bestOctaves = upper ? octaves + 1 : octaves;
        }
    }
    if (offset != nullptr) *offset = static_cast<int8_t>(best < 0 ? 0 : bestOffset);
    if (octaveOut != nullptr) *octaveOut = static_cast<int8_t>(best < 0 ? 0 : bestOctaves);
    return best;
}
