#include "theory/Scale.h"

#include "theory/PitchClass.h"

#include <algorithm>
#include <cstdlib>

namespace
{

// Brings offset into -11 … 11 by whole octaves, counting them in octave. Arithmetic instead of a loop, so
// that a wild pitch costs no time.
void NormaliseOffset(long long& offset, long long& octave)
{
    if (offset <= -12)
    {
        const long long k = -offset / 12;
        offset += 12 * k;
        octave -= k;
    }
    else if (offset >= 12)
    {
        const long long k = offset / 12;
        offset -= 12 * k;
        octave += k;
    }
}

constexpr int kFarPitch = 1 << 24;

int8_t ToInt8(long long value)
{
    return static_cast<int8_t>(std::clamp<long long>(value, -128, 127));
}

} // namespace

int Scale::FindNearestDegree(int pitch, int8_t* offset, int8_t* octave) const
{
    auto store = [&](long long off, long long oct)
    {
        NormaliseOffset(off, oct);
        if (offset != nullptr) *offset = ToInt8(off);
        if (octave != nullptr) *octave = ToInt8(oct);
    };
    if (intervals.IsEmpty())
    {
        store(0, 0);
        return -1;
    }

    const int pc = PitchClassOf(pitch);
    long long bestDistance = 1000;
    long long bestDifference = 0;
    long long bestOctave = 0;
    int best = -1;
    for (int i = 0; i < intervals.Count(); ++i)
    {
        const long long reference = 60LL + root + intervals[i];
        if (PitchClassOf(root + intervals[i]) == pc)
        {
            if (offset == nullptr) return i;
            store(pitch - reference, 0);
            return i;
        }
        // Move the pitch by octaves to within a tritone of the reference note.
        long long q = pitch;
        long long shift = 0;
        if (q < reference)
        {
            if (q < reference - 6)
            {
                const long long k = (reference - 6 - q + 11) / 12;
                q += 12 * k;
                shift -= k;
            }
        }
        else if (q >= reference + 6)
        {
            const long long k = (q - (reference + 6)) / 12 + 1;
            q -= 12 * k;
            shift += k;
        }
        const long long difference = q - reference;
        const long long distance = std::llabs(difference);
        // On a tie the scale note below the pitch wins.
        if (distance < bestDistance || (distance == bestDistance && bestDifference < 0 && q > reference))
        {
            bestDistance = distance;
            bestDifference = difference;
            bestOctave = shift;
            best = i;
        }
    }
    store(bestDifference, bestOctave);
    return best;
}

bool Scale::GetStepDistance(int fromPitch, int toPitch, int8_t* steps, bool targetMustBeInScale) const
{
    if (targetMustBeInScale && !ContainsNote(toPitch)) return false;

    long long from = fromPitch;
    const long long to = toPitch;
    long long count = 0;
    const int n = intervals.Count();
    if (from < to)
    {
        if (from <= to - 12)
        {
            const long long octaves = (to - from) / 12;
            from += 12 * octaves;
            count += octaves * n;
        }
        while (from < to)
        {
            ++from;
            if (from >= 128 || ContainsNote(static_cast<int>(from)))
            {
                if (from > to) break;
                ++count;
                if (from >= to) break;
            }
            else if (from > to)
                break;
        }
    }
    else if (from > to)
    {
        if (from >= to + 12)
        {
            const long long octaves = (from - to) / 12;
            from -= 12 * octaves;
            count -= octaves * n;
        }
        while (from > to)
        {
            --from;
            if (from <= 0 || ContainsNote(static_cast<int>(from)))
            {
                if (from < to) break;
                --count;
                if (from <= to) break;
            }
            else if (from < to)
                break;
        }
    }
    if (steps != nullptr) *steps = ToInt8(count);
    return true;
}

int Scale::TransposeByDegrees(int pitch, int steps) const
{
    // Pitches this far out are no notes; the guard also keeps the search below from overflowing.
    if (steps == 0 || pitch < -kFarPitch || pitch > kFarPitch || !ContainsNote(pitch)) return pitch;
    const int degree = degreeTable[static_cast<size_t>(PitchClassOf(pitch))].degree;
    const int n = intervals.Count();
    if (degree < 0 || n == 0) return pitch;

    const int target = static_cast<int>(((static_cast<long long>(degree) + steps) % n + n) % n);
    const int direction = steps > 0 ? 1 : -1;
    for (int k = 0; k < 24; ++k)
    {
        const int q = pitch + direction * k;
        if (ContainsNote(q) && degreeTable[static_cast<size_t>(PitchClassOf(q))].degree == target) return q;
    }
    return pitch;
}
