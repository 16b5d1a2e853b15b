#include "theory/BasicChord.h"

#include "theory/PitchClass.h"
#include "theory/Scale.h"
#include "theory/TheorySettings.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{

// Weight of each interval class in a chord's consonance.
constexpr std::array<float, 12> kConsonanceOfInterval = {1.0f, 0.1f,  0.3f,  0.5f, 0.6f, 0.55f,
                                                         0.2f, 0.85f, 0.25f, 0.5f, 0.2f, 0.1f};

struct DegreeIntervals
{
    int degree;
    std::array<int, 3> candidates; // in the order they are tested; 0 ends a shorter list
    bool reportsFound;
};

constexpr std::array<DegreeIntervals, 9> kDegreeIntervals = {{
    {2, {2, 0, 0}, false},
    {3, {3, 4, 0}, true},
    {4, {5, 0, 0}, false},
    {5, {6, 8, 7}, true},
    {6, {9, 0, 0}, false},
    {7, {10, 11, 0}, true},
    {9, {13, 15, 14}, true},
    {11, {16, 18, 17}, true},
    {13, {20, 22, 21}, true},
}};

BasicChord Resolved(const BasicChord& chord, const Scale* scale)
{
    BasicChord copy(chord);
    if (copy.degreeMode != 0) copy.ResolveScaleDegree(scale, false);
    return copy;
}

uint32_t Blend(uint32_t a, uint32_t b, int weightOfA, uint32_t alphaFrom)
{
    uint32_t result = alphaFrom & 0xFF000000u;
    for (int shift = 0; shift <= 16; shift += 8)
    {
        const uint32_t ca = (a >> shift) & 0xFF;
        const uint32_t cb = (b >> shift) & 0xFF;
        const uint32_t c =
            (ca * static_cast<uint32_t>(weightOfA) + cb * static_cast<uint32_t>(256 - weightOfA)) >> 8;
        result |= (c & 0xFF) << shift;
    }
    return result;
}

} // namespace

bool BasicChord::IsSameChord(const BasicChord& a, const BasicChord& b, const Scale* scale)
{
    // Chords without a scale degree resolve to themselves: compared as they stand, without copies.
    if (a.degreeMode == 0 && b.degreeMode == 0) return a.root == b.root && a.intervals == b.intervals;
    const BasicChord ra = Resolved(a, scale);
    const BasicChord rb = Resolved(b, scale);
    return ra.root == rb.root && ra.intervals == rb.intervals;
}

bool BasicChord::IsIdentical(const BasicChord& other) const
{
    const bool empty = name.IsEmpty() || intervals.IsEmpty();
    const bool otherEmpty = other.name.IsEmpty() || other.intervals.IsEmpty();
    if (empty || otherEmpty) return empty && otherEmpty;
    return intervals == other.intervals && bass == other.bass && bassAlteration == other.bassAlteration &&
           root == other.root && rootAlteration == other.rootAlteration && kind == other.kind &&
           degreeMode == other.degreeMode && VoicingNameText() == other.VoicingNameText();
}

bool BasicChord::ContainsPitch(int pitch, const Scale* scale, int* index) const
{
    const BasicChord chord = Resolved(*this, scale);
    const int pc = PitchClassOf(pitch);
    for (int i = 0; i < chord.intervals.Count(); ++i)
        if (PitchClassOf(chord.root + chord.intervals[i]) == pc)
        {
            if (index != nullptr) *index = i;
            return true;
        }
    return false;
}

bool BasicChord::ContainsChord(const BasicChord& other, const Scale* scale) const
{
    if (IsSameChord(*this, other, scale)) return true;
    if (intervals.Count() < other.intervals.Count()) return false;
    BasicChord mine = Resolved(*this, scale);
    BasicChord theirs = Resolved(other, scale);
    mine.CalculateNotes(scale);
    theirs.CalculateNotes(scale);
    for (int16_t pitch : theirs.notes)
    {
        bool found = false;
        for (int16_t own : mine.notes)
            found = found || PitchClassOf(own) == PitchClassOf(pitch);
        if (!found) return false;
    }
    return true;
}

int BasicChord::GetNearestChordPitch(int pitch, const Scale* scale) const
{
    const BasicChord chord = Resolved(*this, scale);
    auto isChordTone = [&chord](int p)
    {
        for (int16_t interval : chord.intervals)
            if (PitchClassOf(chord.root + interval) == PitchClassOf(p)) return true;
        return false;
    };
    for (int d = 0; d <= 7; ++d)
    {
        if (isChordTone(pitch + d)) return pitch + d;
        if (d > 0 && isChordTone(pitch - d)) return pitch - d;
    }
    return -1;
}

int BasicChord::GetTriadKind() const
{
    if (intervals.Count() < 3) return -1;
    const int third = intervals[1] - intervals[0];
    const int fifth = intervals[2] - intervals[0];
    if (third == 4 && fifth == 7) return kTriadMajor;
    if (third == 3 && fifth == 7) return kTriadMinor;
    if (third == 3 && fifth == 6) return kTriadDiminished;
    if (third == 4 && fifth == 8) return kTriadAugmented;
    return -1;
}

bool BasicChord::HasDegree(int degree, int* found) const
{
    for (const DegreeIntervals& entry : kDegreeIntervals)
    {
        if (entry.degree != degree) continue;
        bool any = false;
        for (int candidate : entry.candidates)
        {
            if (candidate == 0 || !intervals.Contains(static_cast<int16_t>(candidate))) continue;
            any = true;
            if (found != nullptr && entry.reportsFound) *found = candidate;
        }
        return any;
    }
    return false;
}

int BasicChord::GetPitchClassSet() const
{
    int mask = 0;
    for (int16_t interval : intervals)
        mask |= PitchClassMask(root + interval);
    return mask;
}

void BasicChord::CalculateConsonance()
{
    const int n = intervals.Count();
    if (n < 2)
    {
        // No pair to weigh: callers read 0 as "dissonant".
        consonance = 0.0f;
        return;
    }
    float sum = 0.0f;
    int pairs = 0;
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
        {
            sum += kConsonanceOfInterval[static_cast<size_t>(std::abs(intervals[j] - intervals[i]) % 12)];
            ++pairs;
        }
    consonance = sum / static_cast<float>(pairs);
}

uint32_t BasicChord::GetConsonanceColor()
{
    if (consonance == 0.0f || std::isnan(consonance)) CalculateConsonance();
    const auto harmonic = static_cast<uint32_t>(ReadTheorySetting(theory_settings::kHarmonyHarmonic));
    const auto medium = static_cast<uint32_t>(ReadTheorySetting(theory_settings::kHarmonyMedium));
    const auto dissonant = static_cast<uint32_t>(ReadTheorySetting(theory_settings::kHarmonyDisharmonic));

    const double x = static_cast<double>(consonance) - 0.3;
    if (std::isnan(x) || 3 * x < 0) return dissonant;
    if (3 * x > 1) return harmonic;
    if (3 * x >= 0.5)
    {
        const int w = static_cast<int>(std::clamp(x * 1533 - 255.5, 0.0, 255.0));
        return Blend(harmonic, medium, w, medium);
    }
    const int w = static_cast<int>(std::clamp(x * 1533, 0.0, 255.0));
    return Blend(medium, dissonant, w, dissonant);
}
