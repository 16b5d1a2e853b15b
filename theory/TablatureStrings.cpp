#include "theory/TablatureStrings.h"

#include "framework/TArray.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{

guitar_tab_state gTabState;

constexpr double kNoPath = 1e30;
constexpr double kWorstAcceptedScore = 999.0;

guitar_position Placeholder(int pitch)
{
    return guitar_position{-1, -1, -1, static_cast<int8_t>(pitch & 0xFF)};
}

void FreeStringsSounding(guitar_tab_state& state, int8_t note)
{
    for (guitar_position& string : state.strings)
        if (string.fret >= 0 && string.note == note)
        {
            string.fret = -1;
            string.note = -1;
        }
}

void Occupy(guitar_tab_state& state, const guitar_position& position)
{
    if (position.string < 0 || position.string >= kGuitarMaxStrings || position.fret < 0) return;
    state.strings[position.string] = position;
    state.lastFret = position.fret;
    state.lastString = position.string;
}

bool StringSounding(const guitar_tab_state& state, int string)
{
    return string >= 0 && string < kGuitarMaxStrings && state.strings[string].fret >= 0;
}

// Octaves needed to bring pitch from below up to at least limit.
int OctavesUp(int pitch, int limit)
{
    return (limit - pitch + 11) / 12;
}

// The same moves for start and release, so that a release finds the string its start occupies.
int MovePitch(int pitch, const guitar_tab_state& state, int low, int high, int& flags)
{
    const int capo = std::max<int>(state.tuning.capo, 0);
    if (pitch < low + capo)
    {
        pitch += 12 * OctavesUp(pitch, low + capo);
        flags |= kGuitarTransposedUpForTuning;
    }
    if (pitch < low + state.fromFret)
    {
        pitch += 12 * OctavesUp(pitch, low + state.fromFret);
        flags |= kGuitarTransposedUpForFromFret;
    }
    if (pitch >= high + 24)
    {
        flags |= kGuitarTransposedDownForTuning;
        if (pitch > high + 24) pitch -= 12 * OctavesUp(high + 24, pitch);
    }
    if (pitch > high + state.toFret)
    {
        pitch -= 12 * OctavesUp(high + state.toFret, pitch);
        flags |= kGuitarTransposedDownForToFret;
    }
    return pitch;
}

void CollectCandidates(guitar_decision_tree_node& node, const guitar_tab_state& state)
{
    node.candidates.clear();
    if (node.fixedPosition && node.fixedString >= 0 && node.fixedFret >= 0)
    {
        // The note byte is the pitch, so that the release frees the string again.
        node.candidates.push_back(
            guitar_position{node.fixedString, node.fixedFret, -1, static_cast<int8_t>(node.pitch & 0xFF)});
        return;
    }
    if (node.pitch < 0 || node.pitch > 127) return;
    TArray<int> notes{node.pitch};
    TArray<guitar_fingering> fingerings;
    FindPossibleFingeringsForAbsoluteNotes(notes, fingerings, state.tuning, state.fromFret, state.toFret,
                                           state.maxSpread, state.maxFingers, guitar_sort_by_position);
    for (const guitar_fingering& fingering : fingerings)
    {
        for (int s = 0; s < fingering.Used(); ++s)
        {
            const guitar_position& position = fingering.positions[s];
            if (!position.IsPlayed()) continue;
            // Overlapping windows return one position several times; a repeat adds only equal paths.
            const bool known = std::any_of(node.candidates.begin(), node.candidates.end(),
                                           [&](const guitar_position& p) {
                                               return p.string == position.string && p.fret == position.fret;
                                           });
            if (!known) node.candidates.push_back(position);
            break;
        }
    }
}

// Every combination of the window's positions, scored as it completes; the first with the lowest score
// is kept, which is what scoring a full list of them in order would pick.
class PathSearch
{
public:
    PathSearch(const std::vector<guitar_decision_tree_node>& nodes, int contextBegin, int windowStart)
        : fNodes(nodes)
    {
        fContextLast = -1;
        fContextLow = 100;
        fContextSum = 0;
        for (int i = contextBegin; i < windowStart; ++i)
        {
            const int fret = nodes[static_cast<size_t>(i)].chosen.fret;
            if (nodes[static_cast<size_t>(i)].isRelease != 0 || fret < 0) continue;
            if (fContextLast >= 0) fContextSum += std::abs(fret - fContextLast);
            fContextLow = std::min(fContextLow, fret);
            fContextLast = fret;
        }
    }

    void Explore(int i, int d, guitar_tab_state state)
    {
        if (d == 0) return;
        const int n = static_cast<int>(fNodes.size());
        const size_t placeholders = fPath.size();
        while (i < n && fNodes[static_cast<size_t>(i)].isRelease != 0)
        {
            const int pitch = fNodes[static_cast<size_t>(i)].pitch;
            fPath.push_back(Placeholder(pitch));
            FreeStringsSounding(state, static_cast<int8_t>(pitch & 0xFF));
            ++i;
        }
        if (i >= n)
            Offer();
        else
            ExploreStart(i, d, state);
        fPath.resize(placeholders);
    }

    bool Found() const { return fBestScore < kNoPath; }
    double BestScore() const { return fBestScore; }
    const std::vector<guitar_position>& Best() const { return fBest; }

private:
    void ExploreStart(int i, int d, guitar_tab_state& state)
    {
        const guitar_decision_tree_node& node = fNodes[static_cast<size_t>(i)];
        int lastPlayed = -1;
        for (const guitar_position& p : fPath)
            if (p.fret >= 0) lastPlayed = p.fret;
        for (const guitar_position& candidate : node.candidates)
        {
            if (StringSounding(state, candidate.string)) continue;
            if (lastPlayed >= 0 && std::abs(candidate.fret - lastPlayed) > state.maxFretJump) continue;
            fPath.push_back(candidate);
            if (d - 1 == 0 || i + 1 >= static_cast<int>(fNodes.size()))
            {
                Offer();
            }
            else
            {
                guitar_tab_state next = state;
                if (candidate.fret >= 0 && candidate.string >= 0) Occupy(next, candidate);
                Explore(i + 1, d - 1, next);
            }
            fPath.pop_back();
        }
    }

    void Offer()
    {
        double sum = fContextSum;
        int last = fContextLast;
        int same = 0;
        int sameFret = 0;
        for (size_t j = 0; j < fPath.size(); ++j)
        {
            const guitar_position& p = fPath[j];
            if (p.fret < 0) continue;
            if (last >= 0) sum += std::abs(p.fret - last);
            for (size_t k = 0; k < j; ++k)
            {
                if (fPath[k].fret != p.fret) continue;
                ++sameFret;
                if (fPath[k].string == p.string) ++same;
            }
            last = p.fret;
        }
        const double score = 0.1 * fContextLow + sum - 0.4 * same - 0.2 * sameFret;
        if (score < fBestScore)
        {
            fBestScore = score;
            fBest = fPath;
        }
    }

    const std::vector<guitar_decision_tree_node>& fNodes;
    int fContextLast;
    int fContextLow;
    double fContextSum;
    std::vector<guitar_position> fPath;
    std::vector<guitar_position> fBest;
    double fBestScore = kNoPath;
};

} // namespace

guitar_tab_state& GetGuitarTabState()
{
    return gTabState;
}

void ResetGuitarTabState(const guitar_tuning& tuning, int8_t fromFret, int8_t toFret, int8_t maxSpread,
                         int8_t maxFingers)
{
    guitar_tab_state& state = gTabState;
    state = guitar_tab_state{};
    state.tuning = tuning;
    state.fromFret = fromFret;
    state.toFret = toFret;
    state.maxSpread = maxSpread;
    state.maxFingers = maxFingers;
    for (int i = 0; i < kGuitarMaxStrings; ++i)
        state.strings[i] = guitar_position{static_cast<int8_t>(i), -1, -1, -1};
}

guitar_error_t AssignGuitarPositions(std::vector<guitar_decision_tree_node>& nodes)
{
    guitar_tab_state& state = gTabState;
    const int strings = state.tuning.Strings();
    const int count = static_cast<int>(nodes.size());
    if (count == 0) return kGuitarFingeringFound;
    if (strings == 0) return kGuitarNoFingering;

    const int low = state.tuning.notes[0];
    const int high = state.tuning.notes[strings - 1];
    int flags = 0;
    for (guitar_decision_tree_node& node : nodes)
    {
        if (node.isRelease != 0)
        {
            node.candidates.clear();
            int ignored = 0;
            node.pitch = static_cast<int16_t>(MovePitch(node.pitch, state, low, high, ignored));
            continue;
        }
        node.pitch = static_cast<int16_t>(MovePitch(node.pitch, state, low, high, flags));
        CollectCandidates(node, state);
        if (node.candidates.empty()) return kGuitarNoFingering;
    }

    const int contextNotes = std::max<int>(state.contextNotes, 0);
    int a = 0;
    while (a < count)
    {
        const int c = std::min(a, contextNotes);
        int contextBegin = a;
        for (int found = 0; contextBegin > 0 && found < c;)
            if (nodes[static_cast<size_t>(--contextBegin)].isRelease == 0) ++found;

        PathSearch search(nodes, contextBegin, a);
        search.Explore(a, state.windowNotes - c, state);
        if (!search.Found() || search.BestScore() > kWorstAcceptedScore) return kGuitarNoFingering;
        const std::vector<guitar_position>& best = search.Best();

        // A window must place at least one note, whatever the settings say.
        int n = std::max(state.windowNotes - state.keepNotes - c, 1);
        size_t walked = 0;
        for (; walked < best.size(); ++walked)
        {
            const guitar_position& entry = best[walked];
            if (entry.fret < 0 && entry.string < 0)
            {
                FreeStringsSounding(state, entry.note);
                continue;
            }
            if (n == 0) break;
            Occupy(state, entry);
            --n;
        }
        for (size_t j = 0; j < best.size() && a + static_cast<int>(j) < count; ++j)
            nodes[static_cast<size_t>(a) + j].chosen = best[j];
        if (walked == 0) break; // cannot happen with n >= 1; never loop without progress
        a += static_cast<int>(walked);
    }
    return static_cast<guitar_error_t>(flags);
}
