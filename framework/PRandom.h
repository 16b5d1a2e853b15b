#pragma once

#include "framework/TArray.h"

#include <cstdint>

// The one random generator of the program: xoroshiro128+ (rotations 24 and 37, shift 16). Every musical
// choice draws from it, so its sequences are part of what a saved seed means: the step and the two fractions
// below must never change.
struct RandomState
{
    uint64_t s0 = 0;
    uint64_t s1 = 0;

    constexpr bool operator==(const RandomState&) const = default;
};

// The words of the process-wide state at start: a process that makes the same global draws in the same order
// gets the same values.
inline constexpr RandomState kGlobalRandomStart{0x2001DEC171800ABCull, 0x1969FEB24FEB6030ull};

// One step: returns s0 + s1 of the state before the step, then advances the state.
constexpr uint64_t RandomStep(RandomState& state)
{
    const uint64_t s0 = state.s0;
    const uint64_t s1 = state.s1;
    const uint64_t result = s0 + s1;
    const uint64_t t = s1 ^ s0;
    state.s0 = ((s0 << 24) | (s0 >> 40)) ^ t ^ (t << 16);
    state.s1 = (t << 37) | (t >> 27);
    return result;
}

// Bits 32 to 62 of a step's output over 2^31, rounded to float: the 64 largest values give exactly 1.0.
constexpr float RandomFraction31(uint64_t output)
{
    return static_cast<float>(static_cast<double>((output >> 32) & 0x7FFFFFFFu) * (1.0 / 2147483648.0));
}

// Bits 32 to 46 of a step's output over 2^15, in single precision: always below 1.
constexpr float RandomFraction15(uint64_t output)
{
    return static_cast<float>((output >> 32) & 0x7FFFu) * (1.0f / 32768.0f);
}

// The index that a fraction f picks among count elements: the last one above 0.999 (so a fraction of 1.0
// cannot give count), 0 for a fraction that is not >= 0 (NaN) and for no elements at all.
constexpr int32_t RandomIndexFromFraction(int32_t count, float f)
{
    if (count <= 0 || !(f >= 0.0f)) return 0;
    if (f > 0.999f) return count - 1;
    const auto index = static_cast<int32_t>(static_cast<float>(count) * f);
    return index < count ? index : count - 1;
}

// The global state is shared by every thread; each access below is guarded, so concurrent draws never race
// and every draw is one whole step.
RandomState GetGlobalRandomState();
// Callers that must repeat the same global draws save the state before and put it back afterwards.
void SetGlobalRandomState(const RandomState& state);

// While one lives, every use of the program-wide state on the thread that made it (the draws below, the
// seeds, GetGlobalRandomState and SetGlobalRandomState) goes to the state it was given instead. An editor
// that must repeat a run exactly gives it its own state: other threads may draw from the shared one at any
// time (a playing composition does), and each of their draws would otherwise shift the run's numbers. Scopes
// nest; the innermost one wins. The state must outlive the scope.
class ScopedRandomOverride
{
public:
    explicit ScopedRandomOverride(RandomState& state);
    ~ScopedRandomOverride();
    ScopedRandomOverride(const ScopedRandomOverride&) = delete;
    ScopedRandomOverride& operator=(const ScopedRandomOverride&) = delete;

private:
    RandomState* fPrevious;
};

// One step of the state (null: the global state) as a 31-bit fraction, 0 to 1 inclusive.
float RandomDouble(RandomState* state);
// One step of the global state as a 15-bit fraction, 0 to 32767/32768.
float RandomGlobalFraction15();

// Fills out from two steps of the global state mixed with the system time (SeedTimeMicros), so states seeded
// one after the other differ even within one microsecond. Returns out's second word; null gives 0.
uint64_t RandomSeed(RandomState* out);
// The same with the time given (microseconds since 1601, as SystemTimeMicros).
uint64_t RandomSeedAt(RandomState* out, int64_t micros);

// A random index below count: with a state its 31-bit fraction, without one the global 15-bit fraction.
// count <= 0 gives 0 (the draw is still made, so the sequence does not depend on the count).
int32_t RandomIndex(int32_t count, RandomState* state);

template <typename T> int32_t RandomIndex(const TArray<T>& array, RandomState* state)
{
    return RandomIndex(array.CountItems(), state);
}

// A random element drawn with the global 15-bit fraction; 0 for an empty array, which is never read.
inline float GetRandom(const TArray<float>& array)
{
    const int32_t index = RandomIndex(array.CountItems(), nullptr);
    return array.IsEmpty() ? 0.0f : *array.ItemAt(index);
}

// Exchanges each position i with a drawn position e (e = i moves one step on, or back at the last position);
// two items are simply exchanged without a draw. With a state its 31-bit fractions, without one the global
// 15-bit fraction. Stored selections depend on this exact order of draws.
void ShuffleItems(TArray<int>& items, RandomState* state);
