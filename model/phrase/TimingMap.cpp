/*
 * Converts ticks between straight time and a map that moves the beats within each bar, and stores
 * that map as a chunk. Both conversions reduce a tick to its place in the bar, find the beat there
 * and interpolate linearly between that beat's two positions, so the bar itself never changes.
 * They read the same positions array, which a signature change resets and loading refills.
 */
#include "model/phrase/TimingMap.h"

#include "framework/PBuffer.h"
#include "model/phrase/Chunk.h"
#include "model/song/TimeSignature.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kSignatureMarker = 0x01000000;

int64_t MapFloorMod(int64_t value, int64_t period)
{
    // The % operator keeps the sign of value: with a period of 1920, -1 gives -1, which becomes
    // 1919, the last tick of the bar before.
    const int64_t r = value % period;
    return r < 0 ? r + period : r;
}

int32_t Truncate(float value)
{
    // NaN fails comparison with itself and gives 0; the clamp then keeps the cast within int32_t,
    // since converting a float outside that range is undefined.
    if (!(value == value)) return 0;
    return static_cast<int32_t>(std::clamp(value, -2.0e9f, 2.0e9f));
}
} // namespace

TimingMap::TimingMap()
{
    for (int i = 0; i <= fNumerator; ++i)
        positions[i] = i * TicksPerBeat();
}

int32_t TimingMap::TicksPerBeat() const
{
    return TimeSignature(fNumerator, fDenominator).TicksPerBeat();
}

int32_t TimingMap::TicksPerBar() const
{
    return TimeSignature(fNumerator, fDenominator).TicksPerBar();
}

void TimingMap::SetSignature(uint16_t packed)
{
    const auto numerator = static_cast<int8_t>(packed & 0xFF);
    const auto denominator = static_cast<uint8_t>(packed >> 8);
    if (numerator == fNumerator && denominator == fDenominator) return;
    fNumerator = numerator;
    fDenominator = denominator;
    if (numerator < 0) return;
    // The new fields must be set before this loop, because TicksPerBeat reads them. The inclusive
    // bound also writes the end of the last beat.
    for (int i = 0; i <= std::min<int>(numerator, kMaxBeats); ++i)
        positions[i] = i * TicksPerBeat();
}

// Beats are counted within the bar from its start; a tick before 0 lies in the bar before, so the remainder
// is taken downward and every index stays inside the map.
int32_t TimingMap::MapTime(int32_t tick) const
{
    if (fNumerator <= 0) return tick;
    const int64_t beat = TicksPerBeat();
    const int64_t r = MapFloorMod(tick, TicksPerBar());
    const int k = static_cast<int>((r / beat) % std::min<int>(fNumerator, kMaxBeats));
    // A beat still in its straight place returns the tick exactly, with no float rounding.
    if (positions[k] == k * beat && positions[k + 1] == (k + 1) * beat) return tick;
    // With beats of 480 ticks, positions[1] = 600 and positions[2] = 960, tick 720 is halfway
    // through beat 1 and maps to 600 + 180 = 780.
    const float within = static_cast<float>(r - k * beat) / static_cast<float>(beat);
    const int64_t mapped = int64_t{tick} - r + positions[k] +
                           Truncate(within * static_cast<float>(int64_t{positions[k + 1]} - positions[k]));
    return static_cast<int32_t>(std::clamp<int64_t>(mapped, INT32_MIN, INT32_MAX));
}

int32_t TimingMap::UnmapTime(int32_t tick) const
{
    if (fNumerator <= 0) return 0;
    const int64_t beat = TicksPerBeat();
    const int64_t r = MapFloorMod(tick, TicksPerBar());
    const int beats = std::min<int>(fNumerator, kMaxBeats);
    for (int k = 0; k < beats; ++k)
    {
        // The half-open test passes over beats squeezed to no length, so the divisor below is
        // above zero. In the example of MapTime, 780 lies in 600 to 960 and returns to 480 + 240 =
        // 720.
        if (!(positions[k] <= r && r < positions[k + 1])) continue;
        if (positions[k] == k * beat && positions[k + 1] == (k + 1) * beat) return tick;
        const float within = static_cast<float>(r - positions[k]) /
                             static_cast<float>(int64_t{positions[k + 1]} - positions[k]);
        const int64_t unmapped = int64_t{tick} - r + k * beat + Truncate(within * static_cast<float>(beat));
        return static_cast<int32_t>(std::clamp<int64_t>(unmapped, INT32_MIN, INT32_MAX));
    }
    return 0;
}

void TimingMap::Flatten(PBuffer& out) const
{
    chunk::WriteHeader(&out, chunk::kTiming, chunk::VersionWidth::Int16, kChunkVersion);
    // The cast through uint8_t stops a negative numerator from sign-extending over the denominator
    // and the marker byte that Unflatten checks.
    out.AddInt32(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(fNumerator)) |
                                      static_cast<uint32_t>(fDenominator) << 8 | kSignatureMarker));
    // Every position the signature announces is written, so a reader finds the end of the chunk; beats past
    // those the map holds are written straight (a reader passes them over).
    for (int i = 0; i <= fNumerator; ++i)
        out.AddInt32(i <= kMaxBeats ? positions[i] : i * TicksPerBeat());
}

int32_t TimingMap::Unflatten(PBuffer& in)
{
    int32_t version = 0;
    if (!chunk::ReadHeader(&in, chunk::kTiming, chunk::VersionWidth::Int16, &version)) return -1;
    if (version != kChunkVersion || in.Remaining() < 4) return -1;
    const uint32_t signature = chunk::ReadUInt32(&in);
    if ((signature >> 24) != 1) return -1;
    fNumerator = static_cast<int8_t>(signature & 0xFF);
    fDenominator = static_cast<uint8_t>((signature >> 8) & 0xFF);
    if (fNumerator < 0) return 0;
    const int stored = fNumerator;
    fNumerator = static_cast<int8_t>(std::min<int>(stored, kMaxBeats));
    for (int i = 0; i <= stored; ++i)
    {
        const int32_t value = chunk::ReadInt32(&in);
        if (i <= kMaxBeats) positions[i] = value;
    }
    return 0;
}

bool TimingMap::IsWellFormed() const
{
    if (!TimeSignature(fNumerator, fDenominator).IsValid()) return false;
    if (positions[0] != 0 || positions[fNumerator] != TicksPerBar()) return false;
    // Equal neighbours pass, so a beat may have no length.
    for (int i = 1; i <= fNumerator; ++i)
        if (positions[i] < positions[i - 1]) return false;
    return true;
}
