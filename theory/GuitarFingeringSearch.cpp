#include "theory/GuitarFingering.h"

#include "framework/TArray.h"
#include "theory/PitchClass.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <unordered_set>
#include <vector>

// Both searches walk windows of maxSpread + 1 frets from the lowest fret up. Within a window every string
// plays each of its candidates in turn, and is muted only when it has none there; every combination is a
// fingering, and the filters decide which survive. Done literally, the combinations grow as the product of
// the candidates per string, most of them rejected afterwards. This walk applies each filter as soon as the
// strings chosen so far decide it and drops duplicates as they appear, so it keeps exactly the survivors
// of the literal walk, in the literal walk's order.
//
// One detail of the literal walk reaches the result: a muted string's note byte is left from the last
// candidate that string held. Because the literal walk visits every string in every window, that is the
// last candidate the string had in the latest window that gave it any, which is what lastNote tracks.

namespace
{

struct Candidate
{
    int8_t fret;  // counted from the capo
    int8_t note;  // the byte stored in the position: pitch class or MIDI note
    int8_t sound; // MIDI note it sounds
    uint8_t target;
};

struct SearchSpec
{
    int strings = 0;
    int lo0 = 0; // window starts, counted from the capo
    int hi = -1;
    int spread = 0;
    int fretShift = 0; // added to the frets of the result
    int maxFingers = 4;
    int minPlayed = 1;
    int minInterval = 0;
    bool outerStringPlayed = false; // the first or the last string must sound
    int targets = 0;
    std::array<std::vector<Candidate>, kGuitarMaxStrings> candidates;
    std::array<int, 4> passStarts{};
    int passes = 0;
};

// Limits that no player uses (windows of dozens of frets over twelve strings) make the number of
// fingerings explode. The walk stops after this much work or this many fingerings, under a second and some
// tens of megabytes. A chord of up to six notes in any built-in tuning over 24 frets with windows of up to
// six frets takes at most a twentieth of the work and a sixth of the fingerings.
constexpr long kMaxSearchSteps = 16'000'000;
constexpr int kMaxFingerings = 1 << 18;

class FingeringWalk
{
public:
    FingeringWalk(const SearchSpec& spec, TArray<guitar_fingering>& out)
        : fSpec(spec), fOut(out), fAllTargets(static_cast<uint16_t>((1u << spec.targets) - 1))
    {
    }

    void Run()
    {
        if (fSpec.strings <= 0) return;
        fLastNote.fill(0);
        for (fLo = fSpec.lo0; fLo <= fSpec.hi && fSteps < kMaxSearchSteps; ++fLo)
        {
            OpenWindow();
            for (int p = 0; p < fSpec.passes; ++p)
            {
                const int start = fSpec.passStarts[p];
                if (start >= fSpec.strings) break;
                for (int k = 0; k < start; ++k)
                {
                    fFret[k] = -1;
                    fNote[k] = fLastNote[k];
                }
                Visit(start, Path{});
            }
        }
    }

private:
    struct Path
    {
        int played = 0;
        bool mutedAfterPlayed = false;
        int lowest = 0; // lowest fret played so far
        int above = 0;  // played strings fretted above lowest
        uint16_t covered = 0;
    };

    void OpenWindow()
    {
        for (int s = 0; s < fSpec.strings; ++s)
        {
            const std::vector<Candidate>& list = fSpec.candidates[s];
            const auto first = std::lower_bound(list.begin(), list.end(), fLo,
                                                [](const Candidate& c, int fret) { return c.fret < fret; });
            const auto last = std::upper_bound(list.begin(), list.end(), fLo + fSpec.spread,
                                               [](int fret, const Candidate& c) { return fret < c.fret; });
            fFirst[s] = static_cast<int>(first - list.begin());
            fEnd[s] = std::max(fFirst[s], static_cast<int>(last - list.begin()));
            if (fEnd[s] > fFirst[s]) fLastNote[s] = list[fEnd[s] - 1].note;
        }
        // A capo, or a window above the nut, puts a finger (or the capo) across the lowest fret.
        fBarreCertain = fSpec.fretShift > 0 || fLo > 0;
    }

    void Visit(int s, const Path& path)
    {
        if (++fSteps > kMaxSearchSteps) return;
        const int after = fSpec.strings - 1 - s;
        const int missing = std::popcount(static_cast<uint16_t>(fAllTargets & ~path.covered));
        if (missing > after + 1 || path.played + after + 1 < fSpec.minPlayed) return;

        if (fFirst[s] == fEnd[s])
        {
            fFret[s] = -1;
            fNote[s] = fLastNote[s];
            Path next = path;
            next.mutedAfterPlayed = path.played > 0;
            Continue(s, next);
            return;
        }
        // Every choice plays this string, and a played string after a muted gap never survives.
        if (path.mutedAfterPlayed) return;

        const std::vector<Candidate>& list = fSpec.candidates[s];
        for (int i = fFirst[s]; i < fEnd[s]; ++i)
        {
            const Candidate& c = list[i];
            if (TooClose(s, c.sound)) continue;
            Path next = path;
            if (path.played == 0)
            {
                next.lowest = c.fret;
                next.above = 0;
            }
            else if (c.fret < path.lowest)
            {
                next.lowest = c.fret;
                next.above = path.played;
            }
            else if (c.fret > path.lowest)
            {
                ++next.above;
            }
            // More strings can only add fingers.
            if (next.above + (fBarreCertain ? 1 : 0) > fSpec.maxFingers) continue;
            ++next.played;
            next.covered = static_cast<uint16_t>(path.covered | (1u << c.target));
            fFret[s] = c.fret;
            fNote[s] = c.note;
            fSound[s] = c.sound;
            Continue(s, next);
        }
    }

    void Continue(int s, const Path& path)
    {
        if (s + 1 < fSpec.strings)
            Visit(s + 1, path);
        else
            Emit(path);
    }

    bool TooClose(int s, int sound) const
    {
        if (fSpec.minInterval <= 0) return false;
        for (int k = 0; k < s; ++k)
            if (fFret[k] >= 0 && std::abs(fSound[k] - sound) < fSpec.minInterval) return true;
        return false;
    }

    void Emit(const Path& path)
    {
        const int last = fSpec.strings - 1;
        if (path.played == 0 || path.played < fSpec.minPlayed || path.covered != fAllTargets) return;
        if (fSpec.outerStringPlayed && fFret[0] < 0 && fFret[last] < 0) return;
        const int lowest = path.lowest + fSpec.fretShift;
        const int fingers = (lowest > 0 ? 1 : 0) + path.above;
        if (fingers > fSpec.maxFingers) return;

        std::array<int8_t, kGuitarMaxStrings> key;
        key.fill(-1);
        std::copy_n(fFret.begin(), fSpec.strings, key.begin());
        if (!fSeen.insert(key).second) return;
        if (fOut.CountItems() >= kMaxFingerings)
        {
            fSteps = kMaxSearchSteps;
            return;
        }

        guitar_fingering fingering;
        for (int k = 0; k < fSpec.strings; ++k)
        {
            const int fret = fFret[k] < 0 ? -1 : fFret[k] + fSpec.fretShift;
            fingering.positions[k] =
                guitar_position{static_cast<int8_t>(k), static_cast<int8_t>(fret), -1, fNote[k]};
        }
        fingering.count = static_cast<int8_t>(fSpec.strings);
        fingering.fingers = static_cast<int8_t>(fingers);
        fOut.Add(fingering);
    }

    struct KeyHash
    {
        size_t operator()(const std::array<int8_t, kGuitarMaxStrings>& key) const
        {
            size_t hash = 1469598103934665603u;
            for (int8_t b : key)
                hash = (hash ^ static_cast<uint8_t>(b)) * 1099511628211u;
            return hash;
        }
    };

    const SearchSpec& fSpec;
    TArray<guitar_fingering>& fOut;
    const uint16_t fAllTargets;
    int fLo = 0;
    bool fBarreCertain = false;
    long fSteps = 0;
    std::array<int, kGuitarMaxStrings> fFirst{};
    std::array<int, kGuitarMaxStrings> fEnd{};
    std::array<int8_t, kGuitarMaxStrings> fLastNote{};
    std::array<int8_t, kGuitarMaxStrings> fFret{};
    std::array<int8_t, kGuitarMaxStrings> fNote{};
    std::array<int, kGuitarMaxStrings> fSound{};
    std::unordered_set<std::array<int8_t, kGuitarMaxStrings>, KeyHash> fSeen;
};

// A capo below the nut means nothing: it counts as none. With it, no window starts below the nut.
int CapoOf(const guitar_tuning& tuning)
{
    return std::max<int>(tuning.capo, 0);
}

// Candidates of every string within the fret range (counted from the capo). A fret whose note would leave
// the MIDI range, or whose absolute number would not fit a fret byte, is not playable.
template <typename Match>
void CollectCandidates(SearchSpec& spec, const guitar_tuning& tuning, int capo, Match match)
{
    for (int s = 0; s < spec.strings; ++s)
    {
        for (int f = spec.lo0; f <= spec.hi; ++f)
        {
            const int sound = tuning.notes[s] + capo + f;
            if (sound < 0 || sound > 127 || f + capo > 127) continue;
            int8_t note = 0;
            const int target = match(sound, note);
            if (target >= 0)
                spec.candidates[s].push_back(Candidate{
                    static_cast<int8_t>(f), note, static_cast<int8_t>(sound), static_cast<uint8_t>(target)});
        }
    }
}

void SetPasses(SearchSpec& spec, int notes)
{
    // Extra passes with the lowest strings muted give chords on the upper strings.
    spec.passStarts = {0, 1, 2, 3};
    spec.passes = notes < 4 ? 4 : notes < 5 ? 3 : notes < 6 ? 2 : 1;
}

} // namespace

guitar_error_t FindPossibleFingerings2(const TArray<int>& notes, TArray<guitar_fingering>& out,
                                       guitar_tuning tuning, int8_t fromFret, int8_t toFret, int8_t maxSpread,
                                       int8_t maxFingers, guitar_fingering_sorting sorting, int8_t minNotes,
                                       int8_t minInterval)
{
    out.MakeEmpty();
    const int strings = tuning.Strings();

    std::vector<int> classes;
    for (int note : notes)
    {
        const int pc = PitchClassOf(note);
        if (std::find(classes.begin(), classes.end(), pc) == classes.end()) classes.push_back(pc);
    }
    guitar_error_t result = kGuitarFingeringFound;
    if (static_cast<int>(classes.size()) > strings)
    {
        classes.resize(static_cast<size_t>(strings));
        result = kGuitarTooManyNotes;
    }

    const int capo = CapoOf(tuning);
    SearchSpec spec;
    spec.strings = strings;
    spec.lo0 = std::max<int>(fromFret, capo) - capo;
    spec.hi = toFret - capo;
    spec.spread = maxSpread;
    spec.fretShift = capo;
    spec.maxFingers = maxFingers >= 1 && maxFingers <= 5 ? maxFingers : 4;
    spec.minPlayed = minNotes >= 3 && minNotes <= 6 ? minNotes : 6;
    spec.minInterval = minInterval;
    spec.outerStringPlayed = true;
    spec.targets = static_cast<int>(classes.size());
    SetPasses(spec, spec.minPlayed);
    CollectCandidates(spec, tuning, capo,
                      [&](int sound, int8_t& note)
                      {
                          const auto it = std::find(classes.begin(), classes.end(), PitchClassOf(sound));
                          if (it == classes.end()) return -1;
                          note = static_cast<int8_t>(*it);
                          return static_cast<int>(it - classes.begin());
                      });

    FingeringWalk(spec, out).Run();
    SortFingerings(out, sorting);
    return out.IsEmpty() ? kGuitarNoFingering : result;
}

void FindPossibleFingeringsForAbsoluteNotes(const TArray<int>& notes, TArray<guitar_fingering>& out,
                                            guitar_tuning tuning, int8_t fromFret, int8_t toFret,
                                            int8_t maxSpread, int8_t maxFingers, guitar_fingering_sorting)
{
    out.MakeEmpty();
    const int strings = tuning.Strings();
    const int count = notes.CountItems();
    // Each note needs a string of its own, and a note asked for twice can never be matched twice.
    if (count == 0 || count > strings) return;
    for (int i = 0; i < count; ++i)
    {
        const int note = *notes.ItemAt(i);
        if (note < 0 || note > 127) return;
        for (int j = 0; j < i; ++j)
            if (*notes.ItemAt(j) == note) return;
    }

    const int capo = CapoOf(tuning);
    SearchSpec spec;
    spec.strings = strings;
    // The same window as the chord search: frets from the capo up, so that the strings open at the capo
    // take part. The frets of the result stay counted from the capo.
    spec.lo0 = std::max<int>(fromFret, capo) - capo;
    spec.hi = toFret - capo;
    spec.spread = maxSpread;
    spec.fretShift = 0;
    spec.maxFingers = maxFingers >= 1 && maxFingers <= 4 ? maxFingers : 4;
    spec.minPlayed = count;
    spec.minInterval = 0;
    spec.outerStringPlayed = false;
    spec.targets = count;
    SetPasses(spec, count);
    CollectCandidates(spec, tuning, capo,
                      [&](int sound, int8_t& note)
                      {
                          for (int i = 0; i < count; ++i)
                          {
                              if (*notes.ItemAt(i) == sound)
                              {
                                  note = static_cast<int8_t>(sound);
                                  return i;
                              }
                          }
                          return -1;
                      });

    FingeringWalk(spec, out).Run();
    SortFingerings(out, guitar_sort_by_position);
}
