#include "theory/BasicChord.h"

#include "theory/Voicing.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <vector>

namespace
{

// The variant for the chord's size, or for the largest smaller size the pattern has.
PString VariantForSize(const PString& pattern, int size)
{
    PString variant = GetVoicingVariant(pattern, size);
    while (variant.IsEmpty() && size > 0)
        variant = GetVoicingVariant(pattern, --size);
    return variant;
}

// Tone index an extension entry stands for.
int ExtensionTone(uint8_t header, int current)
{
    switch (header & 0xE0)
    {
    case kVoicing7th:
        return 3;
    case kVoicing9th:
        return 4;
    case kVoicing11th:
        return 5;
    case kVoicing13th:
        return 6;
    default:
        return current;
    }
}

// Past this many combinations the exhaustive voice-leading search gives way to the cheapest ordered
// matching; chords that large come only from extreme voicings.
constexpr long long kMaxCombinations = 1 << 22;

long long Combinations(int n, int k)
{
    long long result = 1;
    for (int i = 1; i <= k; ++i)
    {
        result = result * (n - k + i) / i;
        if (result > kMaxCombinations) return kMaxCombinations + 1;
    }
    return result;
}

// Sum of |long[p_i] - short[i]| over the cheapest increasing choice of positions.
long long CheapestMatching(std::span<const int16_t> shorter, std::span<const int16_t> longer)
{
    const size_t k = shorter.size();
    const size_t n = longer.size();
    constexpr long long kInfinite = 1LL << 60;
    // cost[j] = cheapest matching of the first i short notes within the first j long notes.
    std::vector<long long> cost(n + 1, 0);
    for (size_t i = 1; i <= k; ++i)
    {
        std::vector<long long> next(n + 1, kInfinite);
        for (size_t j = i; j <= n; ++j)
            next[j] = std::min(next[j - 1], cost[j - 1] + std::abs(longer[j - 1] - shorter[i - 1]));
        cost = std::move(next);
    }
    return cost[n];
}

} // namespace

void BasicChord::SetVoicing(PString text)
{
    voicingPattern = text;
    if (text.IsEmpty())
    {
        voicingTable.fill(0);
        extraPlacements.fill(0);
        extraPlacements[0] = kExtraPlacementsEnd;
        return;
    }
    EncodeVoicingPrimary(VariantForSize(text, intervals.Count()), voicingTable, extraPlacements);
}

void BasicChord::SetVoicingPattern(PString text)
{
    velocity = kNoChordVelocity;
    voicingPattern = text;
    extraPlacements.fill(0);
    extraPlacements[0] = kExtraPlacementsEnd;
    if (text.IsEmpty())
    {
        voicingTable.fill(0);
        return;
    }
    EncodeVoicingFull(VariantForSize(text, intervals.Count()), voicingTable);
}

PString BasicChord::VoicingNameText() const
{
    if (voicingPattern.IsEmpty() && voicingTable[0] != 0) return "Custom@" + VoicingTableToText(voicingTable);
    return PString(voicingPattern.String(), voicingPattern.Length());
}

PString& BasicChord::GetVoicingName()
{
    if (voicingPattern.IsEmpty() && voicingTable[0] != 0) voicingPattern = VoicingNameText();
    return voicingPattern;
}

void BasicChord::ApplyVoicing()
{
    if (voicingTable[0] == 0)
    {
        voicedNotes.Assign(notes.Items());
        return;
    }
    voicedEntries.fill(-1);
    std::vector<int> sounding;
    int at = 0;
    int tone = 0;
    while (at < kVoicingTableSize && voicingTable[static_cast<size_t>(at)] != 0)
    {
        const uint8_t header = voicingTable[static_cast<size_t>(at++)];
        if (header == kVoicingLeftOut)
        {
            if (tone < kChordMaxVoicedNotes) voicedEntries[static_cast<size_t>(tone)] = -1;
            ++tone;
            continue;
        }
        tone = ExtensionTone(header, tone);
        const int count = std::min<int>(header & 31, kVoicingTableSize - at);
        // Tones past the note slots have no pitch to place.
        const bool placed = tone < kChordMaxIntervals;
        for (int v = 0; v < count; ++v)
        {
            const int offset = static_cast<int8_t>(voicingTable[static_cast<size_t>(at + v)]);
            if (!placed) continue;
            const int pitch = notes[tone] + 12 * offset;
            if (v == 0 && tone < kChordMaxVoicedNotes)
                voicedEntries[static_cast<size_t>(tone)] =
                    static_cast<int32_t>((static_cast<uint32_t>(tone) << 16) |
                                         (static_cast<uint32_t>(static_cast<uint8_t>(offset)) << 24) |
                                         (static_cast<uint32_t>(pitch) & 0xFFFF));
            sounding.push_back(pitch);
        }
        at += count;
        ++tone;
    }
    std::sort(sounding.begin(), sounding.end());
    voicedNotes.Clear();
    for (int pitch : sounding)
        if (!voicedNotes.Add(static_cast<int16_t>(pitch))) break; // the lowest 64 are kept
    const int entries = std::min(tone, kChordMaxVoicedNotes);
    std::stable_sort(voicedEntries.begin(), voicedEntries.begin() + entries,
                     [](int32_t a, int32_t b)
                     { return static_cast<uint16_t>(a & 0xFFFF) < static_cast<uint16_t>(b & 0xFFFF); });
}

PString BasicChord::GetShortestInversion(PString& pattern)
{
    const TArray<PString> variants = GetVoicingVariants(pattern);
    int best = -1;
    for (int i = 0; i < variants.CountItems(); ++i)
        if (best < 0 || CountVoicingNotes(*variants.ItemAt(i)) < CountVoicingNotes(*variants.ItemAt(best)))
            best = i;
    return best < 0 ? PString() : *variants.ItemAt(best);
}

void BasicChord::ChooseInversionForVoiceLeading(bool search, const BasicChord* previous, const Scale* scale)
{
    auto restore = [this]
    {
        if (savedOctave < -9) return;
        octave = savedOctave;
        savedOctave = kNoSavedOctave;
        SetVoicing(savedVoicingPattern);
    };
    if (!search)
    {
        restore();
        return;
    }
    if (savedOctave >= -9) return;

    savedOctave = octave;
    savedVoicingPattern = voicingPattern;
    SetVoicing(PString());
    if (previous == nullptr)
    {
        restore();
        return;
    }

    std::vector<const char*> candidates = {nullptr, kFirstInversionPattern, kSecondInversionPattern,
                                           kThirdUpPattern, kDropThirdPattern};
    if (intervals.Count() > 3) candidates.push_back(kThirdInversionPattern);
    if (intervals.Count() > 4) candidates.push_back(kFourthInversionPattern);

    long long best = 100000000;
    int bestOctave = -1;
    int bestCandidate = -1;
    for (int o = 0; o <= 7; ++o)
        for (size_t c = 0; c < candidates.size(); ++c)
        {
            octave = o;
            SetVoicingPattern(PString(candidates[c]));
            CalculateNotes(scale);
            const int d = GetVoiceLeadingDistance(*previous);
            if (d < best)
            {
                best = d;
                bestOctave = o;
                bestCandidate = static_cast<int>(c);
            }
        }

    if (bestCandidate < 0)
    {
        restore();
        return;
    }
    octave = bestOctave;
    // The saved octave and pattern survive: the next search, or a restore, needs them.
    if (candidates[static_cast<size_t>(bestCandidate)] == nullptr)
        SetVoicing(PString());
    else
        SetVoicing(PString(candidates[static_cast<size_t>(bestCandidate)]));
    CalculateNotes(scale);
}

int BasicChord::GetVoiceLeadingDistance(const BasicChord& previous) const
{
    const std::span<const int16_t> a = voicedNotes.Items();
    const std::span<const int16_t> b = previous.voicedNotes.Items();
    if (a.size() == b.size())
    {
        long long sum = 0;
        for (size_t i = 0; i < a.size(); ++i)
            sum += std::abs(a[i] - b[i]);
        return static_cast<int>(sum);
    }
    const std::span<const int16_t> shorter = a.size() < b.size() ? a : b;
    const std::span<const int16_t> longer = a.size() < b.size() ? b : a;
    const int k = static_cast<int>(shorter.size());
    const int n = static_cast<int>(longer.size());
    if (Combinations(n, k) > kMaxCombinations) return static_cast<int>(CheapestMatching(shorter, longer));
    if (k == 0) return 0;

    // Every increasing choice of k positions, in lexicographic order. A choice replaces the best one only
    // when it costs no more and its signed total lies nearer zero. The choices are walked depth first, each
    // prefix's cost and total kept. Costs only add up, and each note still to place costs at least its
    // distance to the nearest note of the longer list: a prefix that with those least costs comes to more
    // than the best choice so far can give no choice that replaces it, and its completions are skipped.
    long long best = 1LL << 30;
    long long bestTotal = 1LL << 30;
    std::vector<int> positions(static_cast<size_t>(k));
    std::vector<long long> sums(static_cast<size_t>(k) + 1, 0);
    std::vector<long long> totals(static_cast<size_t>(k) + 1, 0);
    // From note i on: the least the notes can cost, and the range their signed total can lie in. A prefix
    // whose every completion has a total no nearer zero than the best choice's is skipped as well, and once
    // a choice balances exactly, none can replace it.
    std::vector<long long> least(static_cast<size_t>(k) + 1, 0);
    std::vector<long long> lowest(static_cast<size_t>(k) + 1, 0);
    std::vector<long long> highest(static_cast<size_t>(k) + 1, 0);
    const auto [lowPitch, highPitch] = std::minmax_element(longer.begin(), longer.end());
    for (int i = k - 1; i >= 0; --i)
    {
        const auto at = static_cast<size_t>(i);
        int nearest = INT_MAX;
        for (const int16_t pitch : longer)
            nearest = std::min(nearest, std::abs(pitch - shorter[at]));
        least[at] = least[at + 1] + nearest;
        lowest[at] = lowest[at + 1] + (*lowPitch - shorter[at]);
        highest[at] = highest[at + 1] + (*highPitch - shorter[at]);
    }
    int depth = 0;
    positions[0] = 0;
    while (depth >= 0)
    {
        const auto d = static_cast<size_t>(depth);
        if (positions[d] > n - k + depth)
        {
            // Every position at this depth is tried: on with the next one of the prefix before.
            if (--depth >= 0) ++positions[static_cast<size_t>(depth)];
            continue;
        }
        const int difference = longer[static_cast<size_t>(positions[d])] - shorter[d];
        sums[d + 1] = sums[d] + std::abs(difference);
        totals[d + 1] = totals[d] + difference;
        const long long balance = std::llabs(bestTotal);
        if (sums[d + 1] + least[d + 1] > best || totals[d + 1] + lowest[d + 1] >= balance ||
            totals[d + 1] + highest[d + 1] <= -balance || depth + 1 == k)
        {
            if (depth + 1 == k && sums[d + 1] <= best && std::llabs(totals[d + 1]) < balance)
            {
                best = sums[d + 1];
                bestTotal = totals[d + 1];
                if (bestTotal == 0) break;
            }
            ++positions[d];
            continue;
        }
        positions[d + 1] = positions[d] + 1;
        ++depth;
    }
    return static_cast<int>(best);
}
