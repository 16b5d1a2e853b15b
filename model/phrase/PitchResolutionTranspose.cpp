/*
 * Moves chord notes, scale degrees and whole scales by a signed number of semitones, in a manner
 * chosen by the transpose mode. Chords are shifted by whole octaves or inverted by carrying their
 * outer notes over one another. Degrees and scales have the distance turned into a count of scale
 * steps, and the scale is then read that many places further on. Amount 0 or mode 0 changes
 * nothing, and other amounts are clamped before use.
 */
#include "model/phrase/PitchResolution.h"

#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PitchResolutionDetail.h"
#include "theory/Scale.h"

#include <algorithm>
#include <array>

namespace pitch_resolution
{
int ClampAmount(int amount)
{
    return std::clamp(amount, -kMaxTransposeAmount, kMaxTransposeAmount);
}

int CountScaleSteps(const Scale& scale, int from, int to)
{
    // The theory counts every semitone as a step at pitch 0 and below (and 128 and above); transposition
    // counts from pitch classes, so walk in octave 5 and add the whole octaves arithmetically.
    const int distance = to - from;
    const int octaves = distance / 12;
    // The rest has the sign of distance and lies within -11 to 11: from 0 to -14 gives octaves -1
    // and rest -2, walked from 60 to 58.
    const int rest = distance - 12 * octaves;
    const int base = 60 + (from % 12 + 12) % 12;
    int8_t steps = 0;
    scale.GetStepDistance(base, base + rest, &steps, false);
    return octaves * scale.intervals.Count() + steps;
}

// The rounding sets how soon part of an octave counts, alike in both directions. With 6, an amount
// of 5 gives 0 and 6 gives 1; with 11 every amount but 0 moves at least one octave, so 1 gives 1,
// 13 gives 2 and -1 gives -1.
int TransposeOctaves(int amount, int rounding)
{
    return amount > 0 ? (amount + rounding) / 12 : (amount - rounding) / 12;
}
} // namespace pitch_resolution

using namespace pitch_resolution;

void TransposeChordNotes(int mode, int amount, int count, int16_t* notes, bool guitarTrack)
{
    if (count <= 0 || amount == 0 || mode == 0 || notes == nullptr) return;
    if (guitarTrack && ReadPhraseSetting(phrase_settings::kAllowGuitarTranspose) == 0) return;
    amount = ClampAmount(amount);

    if (mode == PhraseInstance::kTransposeOctave)
    {
        const int shift = 12 * TransposeOctaves(amount, 6);
        for (int i = 0; i < count; ++i)
            notes[i] = static_cast<int16_t>(notes[i] + shift);
        return;
    }

    // Work in int: a note pushed past the 16-bit range must not wrap round and keep the loop going.
    std::array<int, 256> work{};
    const int n = std::min(count, static_cast<int>(work.size()));
    for (int i = 0; i < n; ++i)
        work[static_cast<size_t>(i)] = notes[i];
    const auto begin = work.begin();
    const auto end = work.begin() + n;

    if (amount > 0)
    {
        // The target is fixed before the loop because the lowest note changes with each pass. For
        // 60 64 67 and amount 4 it is 64: 60 rises by 12 * (7 / 12 + 1) to 72, above the highest,
        // and the new lowest, 64, ends the loop.
        const int target = *std::min_element(begin, end) + amount;
        while (true)
        {
            const auto lowest = std::min_element(begin, end); // the first of equals
            if (*lowest >= target) break;
            const int highest = *std::max_element(begin, end);
            *lowest += 12 * ((highest - *lowest) / 12 + 1);
        }
    }
    else
    {
        // The mirror image: 60 64 67 with amount -3 has target 64, so 67 drops to 55 and 64 is the
        // highest left.
        const int target = *std::max_element(begin, end) + amount;
        while (true)
        {
            const auto highest = std::max_element(begin, end);
            if (*highest <= target) break;
            const int lowest = *std::min_element(begin, end);
            *highest -= 12 * ((*highest - lowest) / 12 + 1);
        }
    }
    // A carried note keeps its slot, so the upward example leaves 72 64 67; only phrase mode puts
    // the notes back in ascending order.
    if (mode == PhraseInstance::kTransposePhrase) std::sort(begin, end);
    for (int i = 0; i < n; ++i)
        notes[i] = static_cast<int16_t>(work[static_cast<size_t>(i)]);
}

int16_t TransposeScaleDegree(int index, const Scale* scale, int mode, int amount)
{
    if (amount == 0 || mode == 0 || scale == nullptr) return static_cast<int16_t>(index);
    const int m = scale->intervals.Count();
    // An empty scale has no steps to count, and m is a divisor below.
    if (m == 0) return static_cast<int16_t>(index);
    amount = ClampAmount(amount);
    int from = 0;
    int to = 0;
    switch (mode)
    {
    case PhraseInstance::kTransposePhrase:
        // Measured from the root, the step count is the same for every index; notes mode measures
        // from the degree's own pitch, so its count can differ between degrees.
        from = scale->root;
        to = from + amount;
        break;
    case PhraseInstance::kTransposeOctave:
        from = scale->root;
        to = from + 12 * TransposeOctaves(amount, 11);
        break;
    case PhraseInstance::kTransposeNotes:
    {
        // An index outside the scale takes the interval of its degree in its own octave.
        int octave = index / m;
        int degree = index % m;
        if (degree < 0)
        {
            // Division rounds toward zero: in a seven-note scale index -1 gives octave 0 and
            // degree -1, corrected here to octave -1 and degree 6.
            degree += m;
            --octave;
        }
        from = scale->root + 12 * octave + scale->intervals[degree];
        to = from + amount;
        break;
    }
    default:
        return static_cast<int16_t>(index);
    }
    return static_cast<int16_t>(index + CountScaleSteps(*scale, from, to));
}

void TransposeScaleNotes(int mode, int amount, int count, int16_t* intervals)
{
    if (intervals == nullptr || count <= 0 || count > kScaleMaxNotes) return;
    // Without a move every interval maps onto itself: the scale copy below would be made for nothing.
    if (amount == 0 || mode == 0) return;
    // The results overwrite intervals one by one while later passes still need the old values,
    // hence the copy. With root 0 an interval serves directly as a pitch.
    Scale original;
    original.root = 0;
    for (int i = 0; i < count; ++i)
        original.intervals.Add(intervals[i]);
    const bool moves = amount != 0 && mode != 0;
    amount = ClampAmount(amount);

    for (int i = 0; i < count; ++i)
    {
        int k = i;
        if (moves)
        {
            switch (mode)
            {
            case PhraseInstance::kTransposePhrase:
                k += CountScaleSteps(original, 0, amount);
                break;
            case PhraseInstance::kTransposeOctave:
                k += CountScaleSteps(original, 0, 12 * TransposeOctaves(amount, 11));
                break;
            case PhraseInstance::kTransposeNotes:
                k += CountScaleSteps(original, original.intervals[i], original.intervals[i] + amount);
                break;
            default:
                break;
            }
        }
        int o = k / count;
        int r = k % count;
        // With seven notes k = 8 reads the second interval an octave up, and k = -1 becomes r = 6,
        // o = -1, the seventh interval an octave down.
        while (r < 0)
        {
            r += count;
            --o;
        }
        intervals[i] = static_cast<int16_t>(12 * o + original.intervals[r]);
    }
}
