/*
 * Walks the melody sections from left to right and gives each a chord, either from functional
 * harmony rules with random variation or by scoring the chords of the library. Both ways go
 * through numeral names of the scale: a chord is picked, written as text such as "IIm", built
 * again from that text and then voiced. A section is voiced against the one before it, so the
 * order of the walk matters and an earlier chord must be final before the next is chosen. The
 * functional way carries its chances and the last degree in one state object for the whole walk;
 * the scoring way carries only a previous degree and draws nothing at random. A section without
 * notes ends with an empty interval list, and the walk goes on.
 */
#include "model/song/Harmonizer.h"

#include "framework/TList.h"
#include "theory/ChordDB.h"
#include "theory/Scale.h"

#include <algorithm>
#include <array>
#include <string>

namespace
{
// Indexed by degree, so the order must match the constants below: kV is 4 and gives "V".
constexpr std::array<const char*, 7> kNumerals = {"I", "II", "III", "IV", "V", "VI", "VII"};
constexpr int kI = 0;
constexpr int kII = 1;
constexpr int kIII = 2;
constexpr int kIV = 3;
constexpr int kV = 4;
constexpr int kVI = 5;
constexpr int kNoDegree = -1;

// The second modulo is for negative values: -1 % 12 is -1 in C++, and adding 12 before reducing
// again gives 11.
int HarmonizerPitchClass(int value)
{
    return ((value % 12) + 12) % 12;
}

// Uses the same bit layout as PitchClassMask, so the two can be combined directly. With root 9 and
// interval 3 the sum 12 wraps to 0 and sets 0x800.
int ScaleMask(const Scale& scale)
{
    int mask = 0;
    for (int16_t interval : scale.intervals)
        mask |= 0x800 >> HarmonizerPitchClass(scale.root + interval);
    return mask;
}

// Goes by the name, not the intervals: "Major" anywhere in it is enough. The answer selects both
// the secondary chords in ChooseDegree and the table in GetPreferredNextDegrees.
bool IsMajorScale(const Scale& scale)
{
    return std::string_view(scale.name.String()).find("Major") != std::string_view::npos;
}

// A chord's name as a numeral of the scale; "…5add7" becomes a seventh chord of the third the scale has
// over the root.
std::string RomanName(BasicChord& chord, const Scale* scale)
{
    std::string name(chord.GetDisplayName(1, scale, false, false, nullptr, false, false, nullptr).String());
    constexpr std::string_view kFifthAddSeventh = "5add7";
    if (name.size() >= kFifthAddSeventh.size() &&
        name.compare(name.size() - kFifthAddSeventh.size(), kFifthAddSeventh.size(), kFifthAddSeventh) == 0)
    {
        // Worked on as a copy so that the caller's chord keeps its form. A chord given by degree
        // has to be resolved first, because the thirds below are counted in semitones from a real
        // root.
        BasicChord resolved(chord);
        if (resolved.degreeMode != 0 && scale != nullptr) resolved.ResolveScaleDegree(scale);
        const int root = resolved.root + resolved.rootAlteration;
        const size_t at = name.size() - kFifthAddSeventh.size();
        // The major third is asked for first and wins if the scale holds both. "V5add7" has its
        // suffix at position 1 and becomes "V7" or "Vm7"; with neither third in the scale the name
        // stays as it was.
        if (scale != nullptr && scale->ContainsNote(root + 4))
            name.replace(at, kFifthAddSeventh.size(), "7");
        else if (scale != nullptr && scale->ContainsNote(root + 3))
            name.replace(at, kFifthAddSeventh.size(), "m7");
    }
    return name;
}

// Adds the seventh the scale holds over the chord's root and names the chord again.
void AddScaleSeventh(BasicChord& chord, const Scale& scale)
{
    BasicChord resolved(chord);
    if (resolved.degreeMode != 0) resolved.ResolveScaleDegree(&scale);
    const int root = resolved.root + resolved.rootAlteration;
    // The minor seventh has precedence over the major one. For V in C major the root is 7, and 7 +
    // 10 = 17 is F, a scale note, so 10 is added. If the scale holds neither, the chord keeps its
    // notes and its name.
    if (scale.ContainsNote(root + 10))
        chord.AddInterval(10);
    else if (scale.ContainsNote(root + 11))
        chord.AddInterval(11);
    else
        return;
    BasicChord named;
    IdentifyChord(chord, &named, false);
    // The new name is taken only if the identified chord has exactly these intervals; otherwise
    // the name would describe a different chord.
    if (named.intervals == chord.intervals)
    {
        chord.name = named.name;
        chord.shortNames = named.shortNames;
    }
}

// An accumulating chance: certain from 1.0 on, otherwise drawn; taking it costs 1.0, passing adds step.
struct Chance
{
    // May fall below zero: a chance taken early at 0.25 leaves -0.75, and several passes must add
    // their step before it can come again.
    float value = 0.0f;
    float step = 0.0f;

    bool Try(RandomState* random)
    {
        // At 1.0 or more nothing is drawn from random. With value and step at 0.25, three passes
        // raise it to 0.5, 0.75 and 1.0, so the fourth try is certain and leaves 0.
        const bool taken = value >= 1.0f || RandomDouble(random) < value;
        value += taken ? -1.0f : step;
        return taken;
    }
};

// Lives for one whole harmonisation. It refers to the caller's scale and random state without
// owning them, so both must outlive it.
struct BasicFunctionalState
{
    const Scale& scale;
    RandomState* random;
    uint32_t flags;
    int allowSecondary;
    Chance secondary;
    Chance seventh;
    int previous = kNoDegree;

    // The first degree, or the second when the draw or the previous chord says so.
    int Coin(int first, int second)
    {
        // The draw is made even when the previous chord settles the result. After I, Coin(kI, kIV)
        // gives IV whichever way it falls; it is open only when the previous degree is neither of
        // the two.
        int pick = RandomDouble(random) < 0.5f ? first : second;
        if (pick == previous) pick = pick == first ? second : first;
        return pick;
    }
    // Callers test this before trying the chance, so a section with no chord before it, or one
    // that would repeat alt, neither draws nor changes the chance.
    bool SecondaryAllowed(int alt) const { return allowSecondary != 0 && previous >= 0 && previous != alt; }
    // The secondary chord when its chance comes, else the default; a default that repeats the chord before
    // gives way to the secondary chord.
    int DefaultOrAlt(int fallback, int alt, bool repeat)
    {
        if (alt != kNoDegree && SecondaryAllowed(alt) && secondary.Try(random)) return alt;
        if (repeat && alt != kNoDegree && fallback == previous && allowSecondary != 0)
        {
            // This secondary chord comes without a draw but is charged like a drawn one, which
            // makes the next ones rarer.
            secondary.value -= 1.0f;
            return alt;
        }
        return fallback;
    }
};

// The degree for a main note on degree k of section i of n, and whether the dominant seventh is to be tried.
int ChooseDegree(BasicFunctionalState& s, int k, int i, int n, int current, bool& trySeventh)
{
    trySeventh = false;
    const uint32_t f = s.flags;
    const bool anyEnd = (f & (harmonize::kEndWithI | harmonize::kEndWithPerfectCadence |
                              harmonize::kEndWithImperfectCadence)) != 0;
    const bool cadence = (f & (harmonize::kEndWithPerfectCadence | harmonize::kEndWithImperfectCadence)) != 0;
    const bool perfect = (f & harmonize::kEndWithPerfectCadence) != 0;
    const bool imperfect = (f & harmonize::kEndWithImperfectCadence) != 0;
    const bool major = IsMajorScale(s.scale);
    switch (k)
    {
    case 0:
        if ((i == 0 && (f & harmonize::kStartWithI) != 0) || (i == n - 1 && anyEnd) ||
            (i == n - 3 && perfect))
            return kI;
        // Degrees I, IV and VI are offered because their triads share the scale's first note.
        if (s.SecondaryAllowed(kVI) && s.secondary.Try(s.random)) return kVI;
        return s.Coin(kI, kIV);
    case 1:
        if (i == n - 2 && cadence) return kV;
        if (i == n - 3 && imperfect) return kII;
        return s.DefaultOrAlt(kV, kII, true);
    case 2:
        if ((i == n - 1 && anyEnd) || (i == n - 3 && perfect)) return kI;
        return s.DefaultOrAlt(kI, major ? kIII : kVI, true);
    case 3:
        if (i == n - 3 && imperfect) return kII;
        return s.DefaultOrAlt(kIV, kII, true);
    case 4:
        if (i == 0 &&
            (f & (harmonize::kStartWithI | harmonize::kStartWithV | harmonize::kStartWithIOrV)) != 0)
        {
            if ((f & harmonize::kStartWithI) != 0) return kI;
            if ((f & harmonize::kStartWithV) != 0) return kV;
            return s.Coin(kI, kV);
        }
        if (i == n - 1 && anyEnd) return kI;
        if (i == n - 2 && cadence) return kV;
        if (i == n - 3 && perfect) return kI;
        if (major && s.SecondaryAllowed(kIII) && s.secondary.Try(s.random)) return kIII;
        return s.Coin(kI, kV);
    case 5:
        if (i == n - 3 && imperfect) return kII;
        return s.DefaultOrAlt(kIV, major ? kII : kVI, true);
    case 6:
        // In a major scale the seventh note always takes V, without touching the secondary chance;
        // in the other scales II may replace it, and then no seventh is tried.
        if (major)
        {
            trySeventh = true;
            return kV;
        }
        if (i == n - 2 && cadence)
        {
            trySeventh = true;
            return kV;
        }
        {
            const int chosen = s.DefaultOrAlt(kV, kII, true);
            trySeventh = chosen == kV;
            return chosen;
        }
    default:
        return current;
    }
}

// One name suffix per degree, to be joined to the numeral. Kinds other than minor, diminished and
// augmented get none, as do degrees beyond the end of a scale with fewer than seven notes.
std::array<std::string, 7> QualitySuffixes(const Scale& scale)
{
    std::array<std::string, 7> out;
    std::array<char, 12> kinds{};
    scale.GetTriadKinds(kinds.data());
    for (int d = 0; d < 7 && d < scale.intervals.Count(); ++d)
    {
        switch (kinds[static_cast<size_t>(d)])
        {
        case kTriadMinor:
            out[static_cast<size_t>(d)] = "m";
            break;
        case kTriadDiminished:
            out[static_cast<size_t>(d)] = "dim";
            break;
        case kTriadAugmented:
            out[static_cast<size_t>(d)] = "aug";
            break;
        default:
            break;
        }
    }
    return out;
}
} // namespace

void VoiceSectionChord(note_section_harm& section, const note_section_harm* previous, int mode,
                       const Scale* scale)
{
    if (mode == harmonize::kVoicingTopToMelody)
    {
        if (const std::optional<note_desc> main = section.GetMainNote())
            section.chord.PlaceTopNoteNear(main->pitch, scale);
        return;
    }
    // The remaining modes measure against the chord before. The first section, or one that follows
    // a section without a chord, keeps the position it was built with.
    if (mode < harmonize::kVoicingMinimizeDistance || mode > harmonize::kVoicingMinimizeTopMovement) return;
    if (previous == nullptr || previous->chord.intervals.Count() == 0) return;
    // The placement calls get the address of a copy, so the previous section's chord stays as it
    // was chosen.
    BasicChord before(previous->chord);
    if (mode == harmonize::kVoicingMinimizeDistance)
        section.chord.PlaceForVoiceLeading(&before, scale);
    else if (mode == harmonize::kVoicingMinimizeBassMovement)
        section.chord.PlaceBottomNoteNear(&before, scale);
    else
        section.chord.PlaceTopNoteNearChord(&before, scale);
}

TArray<int> GetPreferredNextDegrees(const Scale* scale, int previousDegree)
{
    using Row = std::array<std::initializer_list<int>, 7>;
    static const Row kMajor = {{{3, 4, 5}, {3, 4, 6}, {3, 5}, {0, 1, 4, 6}, {0, 5}, {1, 3, 4}, {0, 2}}};
    static const Row kHarmonicMinor = {{{3, 4, 5, 6}, {4, 6}, {4, 5}, {0, 4}, {0}, {1, 3}, {0, 2}}};
    static const Row kMelodicMinor = {
        {{1, 3, 4, 5, 6}, {4, 6, 0}, {0, 3, 4}, {0, 1, 4}, {0, 2}, {0, 1, 4}, {0, 1}}};
    static const Row kOther = {{{2, 3, 4, 5, 6}, {4, 5}, {3, 5, 6}, {0, 4, 6}, {0, 3}, {1, 3, 6}, {0, 2}}};
    TArray<int> out;
    // An empty list means no preference, which is what the adaptive search gets for its first
    // section.
    if (scale == nullptr || previousDegree < 0 || previousDegree > 6) return out;
    const std::string_view name = scale->name.String();
    // The substring test for "Major" comes before the exact names, and a scale that matches
    // nothing uses the last table.
    const Row& table = IsMajorScale(*scale)       ? kMajor
                       : name == "Harmonic Minor" ? kHarmonicMinor
                       : name == "Melodic Minor"  ? kMelodicMinor
                                                  : kOther;
    for (int degree : table[static_cast<size_t>(previousDegree)])
        out.Add(degree);
    return out;
}

void HarmonizeMelodyBasicFunctional(const Scale* scale, NoteSections& sections, RandomState* random,
                                    uint32_t flags, int allowSecondary, int allowDominant7, int inversion,
                                    PString& report)
{
    (void)report;
    if (scale == nullptr) return;
    // Each option sets both the starting value and the step: 1 starts at 0.25 and grows by 0.25,
    // while 2 starts at 0.5 and grows by 0.5.
    BasicFunctionalState state{*scale,
                               random,
                               flags,
                               allowSecondary,
                               {allowSecondary * 0.25f, allowSecondary * 0.25f},
                               {allowDominant7 * 0.25f, allowDominant7 * 0.25f}};
    const std::array<std::string, 7> suffixes = QualitySuffixes(*scale);
    const int n = static_cast<int>(sections.size());
    // Kept across sections, so a main note outside the scale repeats the last degree; before any
    // choice that is I.
    int chosen = kI;
    for (int i = 0; i < n; ++i)
    {
        note_section_harm& section = *sections[static_cast<size_t>(i)];
        const note_section_harm* previous = i > 0 ? sections[static_cast<size_t>(i - 1)].get() : nullptr;
        const std::optional<note_desc> main = section.GetMainNote();

        // Three or more pitch classes that make a chord of the library are that chord.
        if (section.CountPitchClasses(nullptr) >= 3)
        {
            BasicChord found;
            if (FindChordByMask(section.PitchClassMask(), -1, &found) == 0)
            {
                section.chord = BasicChord(RomanName(found, scale).c_str());
                VoiceSectionChord(section, previous, inversion, scale);
                state.previous = chosen;
                continue;
            }
        }
        if (!main)
        {
            // Neither chosen nor state.previous changes here, so after a gap the next section
            // still avoids repeating the last degree.
            section.chord.intervals.Clear();
            continue;
        }
        bool trySeventh = false;
        const int k = scale->GetDegreeOfNote(main->pitch, nullptr);
        if (k >= 0 && k <= 6) chosen = ChooseDegree(state, k, i, n, chosen, trySeventh);

        // In a major scale degree 1 becomes "II" + "m" = "IIm", while degree 4 stays "V".
        const std::string name =
            std::string(kNumerals[static_cast<size_t>(chosen)]) + suffixes[static_cast<size_t>(chosen)];
        section.chord = BasicChord(name.c_str());
        // The chance is tried, and so grows, only in sections where ChooseDegree asked for it. The
        // seventh has to be in the chord before voicing, so that the placement works on all its
        // notes.
        if (trySeventh && state.seventh.Try(random)) AddScaleSeventh(section.chord, *scale);
        VoiceSectionChord(section, previous, inversion, scale);
        state.previous = chosen;
    }
}

// Each section takes the first that applies: the previous chord, if only the main note counts and
// that chord holds it, else the library chord with the lowest score. Without a scale the sections
// are left untouched.
void HarmonizeMelodyAdaptive(const Scale* scale, NoteSections& sections, RandomState* random, uint32_t flags,
                             int allowSecondary, int allowOption, int inversion, PString& report)
{
    (void)random;
    (void)flags;
    (void)allowSecondary;
    (void)allowOption;
    (void)report;
    if (scale == nullptr) return;
    const int scaleMask = ScaleMask(*scale);
    int previousDegree = kNoDegree;
    for (size_t i = 0; i < sections.size(); ++i)
    {
        note_section_harm& section = *sections[i];
        const note_section_harm* previous = i > 0 ? sections[i - 1].get() : nullptr;
        const TArray<int> preferred = GetPreferredNextDegrees(scale, previousDegree);

        int classes = section.CountPitchClasses(nullptr);
        if (classes >= 4)
        {
            // This removes notes from the section itself, so the classes are counted again, and
            // the melody mask below is built only from what remains.
            section.DropIrrelevantNotes();
            classes = section.CountPitchClasses(nullptr);
        }
        const int melodyMask = section.PitchClassMask();
        // Zero stands for going by the main note alone, which also covers a section without notes.
        int wanted = 0;
        if (classes >= 3)
        {
            wanted = melodyMask;
        }
        else if (classes == 2)
        {
            const std::vector<note_desc> weights = section.GetPitchClassWeights();
            const int apart =
                std::abs(HarmonizerPitchClass(weights[0].pitch) - HarmonizerPitchClass(weights[1].pitch));
            // The list is sorted by weight, so entry 1 is the lighter. It counts only with at
            // least a quarter of the section and a class number more than 1 away: classes 0 and 4
            // with a lighter weight of 0.3 are both wanted, 0 and 1 are not.
            if (weights[1].weight >= 0.25f && apart > 1) wanted = melodyMask;
        }

        std::string name;
        if (wanted == 0)
        {
            const std::optional<note_desc> main = section.GetMainNote();
            if (!main)
            {
                section.chord.intervals.Clear();
                continue;
            }
            const int pitchClass = HarmonizerPitchClass(main->pitch);
            if (previous != nullptr && previous->chord.intervals.Count() > 0)
            {
                BasicChord before(previous->chord);
                if (before.degreeMode != 0) before.ResolveScaleDegree(scale);
                // A held chord avoids a needless change. C, E and G give the set 0x890, and a main
                // note E is 0x800 >> 4 = 0x080, which is in it, so the chord stays.
                if ((before.GetPitchClassSet() & (0x800 >> pitchClass)) != 0)
                    name = before.GetDisplayName(1, scale, false, false, nullptr, false, false, nullptr)
                               .String();
            }
            wanted = 0x800 >> pitchClass;
        }

        if (name.empty())
        {
            TList<BasicChord*> candidates;
            CollectChordsContainingMask(wanted, &candidates, false);
            struct Scored
            {
                BasicChord* chord;
                int score;
            };
            std::vector<Scored> scored;
            // Judged on the whole melody mask, not only on the wanted notes. One remaining note
            // outside the scale lifts the limit, and chords with foreign notes may then compete.
            const bool melodyInScale = (melodyMask & scaleMask) == melodyMask;
            for (BasicChord* candidate : candidates)
            {
                if (candidate->intervals.Count() < 3) continue;
                if (melodyInScale)
                {
                    if ((candidate->GetPitchClassSet() & ~scaleMask) != 0) continue;
                }
                // The lowest score wins. Three intervals add 0 and a fourth adds 8, more than the
                // 3 a preferred degree takes off: at complexity 2, a preferred triad scores -1 and
                // a preferred four-note chord 7.
                int score = candidate->GetComplexity() + 8 * candidate->intervals.Count() - 24;
                const int degree = scale->GetDegreeOfNote(candidate->root, nullptr);
                for (int d : preferred)
                    if (d == degree)
                    {
                        score -= 3;
                        break;
                    }
                scored.push_back({candidate, score});
            }
            // Stable, so chords with equal scores keep the order in which they were collected and
            // the result is repeatable.
            std::stable_sort(scored.begin(), scored.end(),
                             [](const Scored& a, const Scored& b) { return a.score < b.score; });
            if (!scored.empty()) name = RomanName(*scored.front().chord, scale);
            // The candidates belong to this function, and scored only points at them, so the name
            // has to be taken before they are deleted.
            for (BasicChord* candidate : candidates)
                delete candidate;
        }
        if (name.empty())
        {
            // No chord of the library holds these pitch classes: the section stays without one.
            section.chord.intervals.Clear();
            continue;
        }
        section.chord = BasicChord(name.c_str());
        VoiceSectionChord(section, previous, inversion, scale);
        previousDegree = section.chord.root;
    }
}
